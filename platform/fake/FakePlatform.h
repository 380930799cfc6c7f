// A simulated Windows for the host tests, assembled from its backends: an in-memory file system
// with Windows path rules, an environment, a registry, libraries and processes, recorded message
// boxes and dialogs with scripted answers. One fault plan injects every failure; one journal
// records, in order, what changed and what was made to fail.
#pragma once

#include "platform/Platform.h"
#include "platform/fake/FakeDialogs.h"
#include "platform/fake/FakeFiles.h"
#include "platform/fake/FakeModules.h"
#include "platform/fake/FakeProcesses.h"
#include "platform/fake/FakeRegistry.h"
#include "platform/fake/FakeShell.h"
#include "platform/fake/FakeSystem.h"
#include "platform/fake/FakeUi.h"
#include "platform/fake/Faults.h"
#include "platform/fake/Journal.h"

namespace fake {

class FakePlatform {
 public:
  FakePlatform() = default;
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  // The whole fake as the product code takes it.
  os::Platform Get();

  Journal journal;
  Faults faults{journal};
  FakeSystem system{faults};
  FakeFiles files{system, faults, journal};
  FakeRegistry registry{system, faults};
  FakeModules modules{files, system, faults, journal};
  FakeProcesses processes{files, system, faults, journal};
  FakeUi ui;
  FakeDialogs dialogs{system, faults, journal};
  FakeShell shell{files, faults};
};

}  // namespace fake
