// Installation as a media-player visualization plug-in.
#include <string>

#include "deploy/DeployJob.h"
#include "install/RecordNames.h"
#include "install/RegistryNames.h"
#include "package/RuntimeItems.h"

namespace {

using itemnames::kPlugin;
constexpr auto& kCommandKey = regnames::kPlayerCommandKey;
constexpr auto& kUserKey = regnames::kPlayerUserKey;
// Both registry values are read into a 513-byte buffer.
constexpr uint32_t kMaxValueBytes = 513;

// A registry value's text: up to its first NUL, or all of it when it has none.
std::string ValueText(const os::RegValue& value) {
  return value.data.substr(0, value.data.find('\0'));
}

// The player's folder from its open command: the program path is the quoted text after an
// opening quote, or the text up to the first blank when there is none; the folder is that
// path up to and including its last backslash (empty without one).
std::string FolderOfCommand(const std::string& command) {
  std::string program;
  if (!command.empty() && command[0] == '"') {
    program = command.substr(1, command.find('"', 1) - 1);
  } else {
    program = command.substr(0, command.find(' '));
  }
  const size_t lastBackslash = program.rfind('\\');
  return lastBackslash == std::string::npos ? std::string() : program.substr(0, lastBackslash + 1);
}

// Finds the player's folder: the open command under the classes root, then the user key's
// default value as it is, then the user's choice after agreeing. False when the user declines
// or closes the browser.
bool FindPlayerFolder(os::Platform& platform, const std::string& projectName, std::string* folder) {
  os::RegValue value;
  if (platform.registry.Read(os::RegRoot::ClassesRoot, kCommandKey, "", kMaxValueBytes, &value)) {
    *folder = FolderOfCommand(ValueText(value));
    return true;
  }
  if (platform.registry.Read(os::RegRoot::CurrentUser, kUserKey, nullptr, kMaxValueBytes, &value)) {
    *folder = ValueText(value);
    return true;
  }
  if (platform.ui.ShowMessage(
          "WinAmp 2.x or 5.x installation folder could not be detected by the installer. This "
          "program needs WinAmp 2.x or 5.x (not 3.x) to run.\nWould you like to continue and "
          "manually select your WinAmp folder?",
          projectName, os::kMbIconWarning | os::kMbYesNo) != os::kIdYes) {
    return false;
  }
  return platform.dialogs.BrowseForFolder(nullptr, "Select Main WinAmp Install Folder",
                                          os::kBifReturnOnlyFsDirs | os::kBifEditBox, folder);
}

}  // namespace

bool DeployJob::VisPluginMode() {
  // 259 bytes each into 260: always NUL-terminated. The project name's 259 bytes go into the
  // uninstall record as they are. "WinampVersion" is required although this mode does not use
  // its value.
  uint8_t checkDx = 0;
  char startupDirectory[260] = {};
  char projectName[260] = {};
  uint8_t playerVersion = 0;
  if (!LoadSettings({{"CheckDx8", &checkDx, 1},
                     {"StartupDirectory", startupDirectory, 259},
                     {"ProjectName", projectName, 259},
                     {"WinampVersion", &playerVersion, 1, "Can't find winamp version"}})) {
    return false;
  }
  if (!BeginPlayerInstall(checkDx, projectName, startupDirectory, "winamp plugin")) return false;
  ExtractItem(kPlugin, true);  // a missing plug-in shows in the failed copy

  std::string playerFolder;
  if (!FindPlayerFolder(_platform, projectName, &playerFolder)) return false;
  // A folder from the command text ends with a backslash: the doubled one is kept as composed.
  CopyToPlayerFolder(std::string(workDir) + "\\" + kPlugin, playerFolder + "\\Plugins\\vis_",
                     projectName, ".dll", "Unable to copy plug-in to WinAmp plug-in directory");
  MoveBar(0.1f);
  return FinishPlayerInstall(projectName, itemnames::kBelowFolder<records::kPluginRecord>.data(),
                             false);
}
