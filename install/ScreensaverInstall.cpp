// Installation as a screensaver.
#include <string>

#include "deploy/DeployJob.h"
#include "install/RecordNames.h"
#include "package/RuntimeItems.h"

namespace {

using itemnames::kScreensaver;

}  // namespace

bool DeployJob::ScreensaverMode() {
  // 259 bytes each into 260: always NUL-terminated. The project name's 259 bytes go into the
  // uninstall record as they are. "RunAfterInstall" is required although this mode does not
  // use its value.
  uint8_t checkDx = 0;
  uint8_t runAfterInstall = 0;
  char installPath[260] = {};
  char projectName[260] = {};
  if (!LoadSettings({{"CheckDx8", &checkDx, 1},
                     {"RunAfterInstall", &runAfterInstall, 1},
                     {"InstallPath", installPath, 259},
                     {"ProjectName", projectName, 259}})) {
    return false;
  }
  if (!BeginPlayerInstall(checkDx, projectName, installPath, "screen saver")) return false;
  CopyScreensaver();
  MoveBar(0.1f);
  return FinishPlayerInstall(projectName,
                             itemnames::kBelowFolder<records::kScreensaverRecord>.data(), true);
}

void DeployJob::CopyScreensaver() {
  ExtractItem(kScreensaver, true);  // a missing program shows in the failed copy
  const std::string source = std::string(workDir) + "\\" + kScreensaver;
  std::string systemDir;
  _platform.system.SystemDir(&systemDir);
  std::string name;
  if (!ReadProjectName(&name)) return;
  CopyToPlayerFolder(source, systemDir + "\\", name, ".scr",
                     "Unable to copy screensaver to system directory");
}
