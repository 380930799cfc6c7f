// Libraries the tests compile in: "loading" a file whose name was registered gives that module's
// exports, provided the file exists in the fake file system. A loaded library maps its file, as
// Windows does: the file cannot be deleted until the library is freed.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/Platform.h"
#include "platform/fake/Faults.h"
#include "platform/fake/Journal.h"

namespace fake {

class FakeFiles;
class FakeSystem;

class FakeModules final : public os::Modules {
 public:
  FakeModules(FakeFiles& files, FakeSystem& system, Faults& faults, Journal& journal)
      : _files(files), _system(system), _faults(faults), _journal(journal) {}

  os::Module Load(const std::string& path) override;
  void* Symbol(os::Module module, const char* name) override;
  bool Free(os::Module module) override;

  // Registers a library by its file name (no folder), e.g. "zenthra.dll".
  void Register(const std::string& fileName, std::map<std::string, void*> exports);
  // Number of loads not yet freed.
  int Loaded() const { return static_cast<int>(_loads.size()); }

 private:
  struct Library {
    std::map<std::string, void*> exports;
  };
  FakeFiles& _files;
  FakeSystem& _system;
  Faults& _faults;
  Journal& _journal;
  std::map<std::string, Library> _libraries;             // by lower-case file name
  std::vector<std::pair<Library*, std::string>> _loads;  // each load and the file it maps
};

}  // namespace fake
