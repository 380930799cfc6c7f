// Shortcuts and the registry records of an installation.
#include <cstring>
#include <string>

#include "deploy/DeployJob.h"
#include "install/RegistryNames.h"
#include "package/RuntimeItems.h"

namespace {

constexpr const char* kUninstaller = itemnames::kBelowFolder<itemnames::kUninstaller>.data();
constexpr const char* kViewer = itemnames::kBelowFolder<itemnames::kViewer>.data();
using regnames::kUninstallKey;
using regnames::kViewersKey;
// The classic path limit of the shell link fields and of the uninstall command's buffer.
constexpr size_t kMaxShellPath = 259;
constexpr int32_t kEInvalidArg = static_cast<int32_t>(0x80070057);

}  // namespace

int32_t DeployJob::CreateShortcut(const char* target, const char* linkPath, const char* description,
                                  const char* arguments) {
  if (target == nullptr || linkPath == nullptr || description == nullptr) return kEInvalidArg;
  // A path cut to fit would name another file: a link that does not fit is not written.
  if (std::strlen(linkPath) > kMaxShellPath || std::strlen(target) > kMaxShellPath ||
      std::strlen(workDir) > kMaxShellPath) {
    return kEInvalidArg;
  }
  os::ShellLink link;
  link.target = target;
  link.workingDir = workDir;
  link.description = description;
  if (arguments != nullptr) {
    link.arguments = arguments;
    link.hasArguments = true;
  }
  const int32_t result = _platform.shell.CreateLink(link, linkPath);
  if (result >= 0) CountWrittenFile(linkPath);
  return result;
}

void DeployJob::CountWrittenFile(const std::string& path) {
  auto file = _platform.files.OpenRead(path);
  uint64_t size = 0;
  if (file != nullptr && file->Size(&size)) _bytesWritten += size;
}

bool DeployJob::ReadProjectName(std::string* name) {
  char buffer[260] = {};
  if (!LoadSettings({{"ProjectName", buffer, 259}})) return false;
  *name = buffer;
  return true;
}

void DeployJob::WriteViewerRegistry() {
  std::string name;
  if (!ReadProjectName(&name)) return;
  const std::string key = kViewersKey + name;
  auto opened = _platform.registry.Create(os::RegRoot::LocalMachine, key);
  if (opened == nullptr) {
    Message("Error can't write in registry", key, os::kMbOk);
    return;
  }
  opened->SetString(regnames::kDisplayName, workDir);
}

void DeployJob::WriteUninstallRegistry() {
  std::string name;
  if (!ReadProjectName(&name)) return;
  const std::string key = kUninstallKey + name;
  // Quoted, or Windows would try the folder's words one by one as programs.
  const std::string command = "\"" + std::string(workDir) + kUninstaller + "\"";
  if (command.size() > kMaxShellPath) {
    // An entry whose command names another program must not exist at all.
    Message("Error can't write in registry", key, os::kMbOk);
    return;
  }
  {
    auto opened = _platform.registry.Create(os::RegRoot::LocalMachine, key);
    if (opened == nullptr) {
      Message("Error can't write in registry", key, os::kMbOk);
      return;
    }
    opened->SetString(regnames::kDisplayName, name);
  }
  auto again = _platform.registry.Create(os::RegRoot::LocalMachine, key);
  if (again == nullptr) return;
  again->SetString(regnames::kUninstallString, command);

  // What Apps & features shows besides the name: the viewer's icon where this installation put
  // one, else the uninstaller's; the folder; the size in KiB; and no Modify or Repair buttons,
  // which would only start the uninstaller again.
  const std::string viewer = std::string(workDir) + kViewer;
  bool hasViewer = false;
  for (int32_t i = 0; i < createdFiles.Count() && !hasViewer; ++i) {
    hasViewer = viewer == static_cast<const char*>(createdFiles.Get(i));
  }
  again->SetString(regnames::kDisplayIcon,
                   hasViewer ? viewer : std::string(workDir) + kUninstaller);
  again->SetString("InstallLocation", workDir);
  constexpr uint64_t kMaxKiB = 0xFFFFFFFFu;
  const uint64_t kib = (_bytesWritten + 1023) / 1024;
  again->SetDword("EstimatedSize", static_cast<uint32_t>(kib < kMaxKiB ? kib : kMaxKiB));
  again->SetDword("NoModify", 1);
  again->SetDword("NoRepair", 1);
}
