/* The dialog resources and control ids of the launcher's two dialogs.
 *
 * Dialogs.rc builds the dialogs from them, the dialog classes address their controls by them,
 * and the Wine scenarios drive the dialogs by them (through scripts/contracts.py). Plain
 * #defines, one per line, because the resource compiler reads this file too; a copy would let
 * the scenarios press a button the dialog no longer has. */
#pragma once

/* Resource names (not numbers): Windows finds the dialogs by these texts. */
#define ORV_DIALOG_INSTALL_OPTIONS "IDD_ISNTALLDIALOG"
#define ORV_DIALOG_PROGRESS "IDD_PROGRESSBAR"

/* The install options dialog. */
#define ORV_ID_INSTALL 1
#define ORV_ID_PATH 1000
#define ORV_ID_BROWSE 1001
#define ORV_ID_CANCEL 1002

/* The progress window. */
#define ORV_ID_PROGRESS_BAR 1003
