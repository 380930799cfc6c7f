// Resource ids of the driver's selftest program, whose dialogs stand in for the launcher's: the
// same control ids, so that the driver is tested the way the scenarios use it.
#pragma once

#include "ui/DialogIds.h"

#define IDD_SELFTEST 100
#define IDD_SELFPROGRESS 101
#define IDC_PATH ORV_ID_PATH
#define IDC_BROWSE ORV_ID_BROWSE
#define IDC_CANCEL ORV_ID_CANCEL
#define IDC_PROGRESS ORV_ID_PROGRESS_BAR
