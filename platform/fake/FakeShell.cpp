/*
 * ProgramsFolder makes the configured folder exist in the fake file system and reports it.
 * CreateLink writes the link's fields, one per line, into a file there and remembers the link by
 * the path it was given.
 */
#include "platform/fake/FakeShell.h"

#include "platform/fake/FakeFiles.h"

namespace fake {

bool FakeShell::ProgramsFolder(os::Window, std::string* path) {
  // A fault here returns false without setting any last error.
  if (_faults.Check("Shell::ProgramsFolder") != 0) return false;
  _files.AddDir(programsFolder);
  *path = programsFolder;
  return true;
}

int32_t FakeShell::CreateLink(const os::ShellLink& link, const std::string& linkPath) {
  if (_faults.Check("Shell::CreateLink", linkPath) != 0) return os::kHrFail;
  auto file = _files.Create(linkPath);
  // If the file cannot be created, for example in a read-only folder, the link fails with E_FAIL
  // and is not recorded.
  if (file == nullptr) return os::kHrFail;
  const std::string content = "LNK\n" + link.target + "\n" + link.arguments + "\n" +
                              link.workingDir + "\n" + link.description + "\n";
  uint32_t written = 0;
  file->Write(content.data(), static_cast<uint32_t>(content.size()), &written);
  links[linkPath] = link;
  return 0;
}

}  // namespace fake
