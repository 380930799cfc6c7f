// A shell whose links are files of the fake file system ("LNK" and the fields, one a line).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/Platform.h"
#include "platform/fake/Faults.h"

namespace fake {

class FakeFiles;

class FakeShell final : public os::Shell {
 public:
  FakeShell(FakeFiles& files, Faults& faults) : _files(files), _faults(faults) {}
  // The shell answers the fault plan's "Shell::ProgramsFolder" and "Shell::CreateLink" faults
  // with E_FAIL; the error code of the rule is not what it reports.
  bool ProgramsFolder(os::Window owner, std::string* path) override;
  int32_t CreateLink(const os::ShellLink& link, const std::string& linkPath) override;

  std::string programsFolder =
      "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
  // Every link written, by its path as given.
  std::map<std::string, os::ShellLink> links;

 private:
  FakeFiles& _files;
  Faults& _faults;
};

}  // namespace fake
