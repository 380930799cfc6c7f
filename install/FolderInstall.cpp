// Installation into a folder with Start-menu entries.
#include <string>

#include "deploy/DeployJob.h"
#include "package/RuntimeItems.h"
#include "ui/ProgressWindow.h"

namespace {

using itemnames::kUninstaller;
using itemnames::kViewer;
// The classic path limit, which a shell link's path must keep (see CreateShortcut).
constexpr size_t kMaxLinkPath = 259;

// Creates the folders on the way to a Start-menu link, recording each one it made. A link whose
// path is too long is never written, so no folder is made for it either.
void CreateLinkFolders(os::Files& files, PointerArray& createdDirs, const std::string& linkPath) {
  if (linkPath.size() > kMaxLinkPath) return;
  std::string prefix;
  for (size_t i = 0; i < linkPath.size(); ++i) {
    const char c = linkPath[i] == '/' ? '\\' : linkPath[i];
    prefix.push_back(c);
    if (c == '\\' && files.CreateDir(prefix)) RecordPath(createdDirs, prefix);
  }
}

}  // namespace

bool DeployJob::InstallMode() {
  uint8_t checkDx = 0;
  uint8_t runAfterInstall = 0;
  if (!LoadSettings({{"CheckDx8", &checkDx, 1}, {"RunAfterInstall", &runAfterInstall, 1}})) {
    return false;
  }
  if (checkDx != 0 && !CheckDirectX() &&
      _platform.ui.ShowMessage(
          "DirectX 9.0C or higher was not detected on this system\r\nPlease install DirectX 9.0C "
          "or higher before running the program that is installed.\r\nContinue installation?",
          "DirectX version check", os::kMbIconWarning | os::kMbYesNo) != os::kIdYes) {
    return false;
  }
  // 259 bytes each into 260: always NUL-terminated. The project name's 259 bytes go into the
  // uninstall record as they are.
  char installPath[260] = {};
  char shortcutName[260] = {};
  char projectName[260] = {};
  if (!LoadSettings({{"InstallPath", installPath, 259},
                     {"ShortCutName", shortcutName, 259},
                     {"ProjectName", projectName, 259}})) {
    return false;
  }
  if (!ChooseTargetFolder(projectName, installPath)) return false;

  // The first extraction creates the target folder and its missing parents.
  if (!ExtractItem(kViewer, true)) {
    Message("OrvaneViewer.exe not found", "P", os::kMbOk);
    return false;
  }
  MoveBar(0.05f);
  if (!ExtractRuntimeFiles()) return false;
  MoveBar(0.25f);

  std::string programs;
  if (_platform.shell.ProgramsFolder(ownerWindow, &programs)) {
    // "ShortCutName" is joined on without a separator: a leading backslash puts the entry
    // inside the Programs folder.
    const std::string link = programs + shortcutName + ".lnk";
    CreateLinkFolders(_platform.files, createdDirs, link);
    CreateShortcut((std::string(workDir) + "\\" + kViewer).c_str(), link.c_str(),
                   "Orvane Project Link", itemnames::kStartProject);
    RecordPath(createdFiles, link);
    const std::string uninstallLink = programs + shortcutName + " Uninstall.lnk";
    CreateShortcut((std::string(workDir) + "\\" + kUninstaller).c_str(), uninstallLink.c_str(),
                   "Orvane Uninstall Link", nullptr);
    RecordPath(createdFiles, uninstallLink);
  }
  MoveBar(0.3f);

  if (!StartEngine()) return false;
  ExtractItem(kUninstaller, true);  // an installation without its uninstaller still goes on
  if (!ExtractProjectFiles()) return false;
  // The saver is an engine object: the record is written before the engine goes.
  SaveRecords(projectName, nullptr, false, false);
  engine.Release();

  MoveBar(0.95f);
  if (progress != nullptr) progress->Destroy();
  delete progress;
  progress = nullptr;

  WriteUninstallRegistry();
  if (runAfterInstall != 0 && CheckDirectX()) {
    _platform.files.SetCurrentDir(workDir);
    LaunchViewer(false);
  } else {
    Message(
        "Installation successfully completed!\r\nYou are able to find the installed program in "
        "the Start menu.",
        projectName, os::kMbIconInformation);
  }
  return true;
}
