/*
 * Simulates loading libraries. Load consults the fault plan, requires the path to name an existing
 * file of the fake file system, and then matches the lower-cased file name against the registered
 * libraries. Each successful load is recorded with its path and maps that file; Free undoes the
 * newest matching load. Symbol looks up a loaded module's exports.
 */
#include "platform/fake/FakeModules.h"

#include <algorithm>

#include "platform/fake/FakeFiles.h"
#include "platform/fake/FakeSystem.h"
#include "platform/fake/FakeText.h"

namespace fake {

os::Module FakeModules::Load(const std::string& path) {
  _journal.Add(Journal::Kind::Library, "load " + path);
  if (uint32_t code = _faults.Check("Modules::Load")) return _system.SetLastError(code), nullptr;
  const os::PathInfo info = _files.Query(path);
  if (!info.exists || info.directory) return _system.SetLastError(os::kErrModNotFound), nullptr;
  std::string name = path;
  std::replace(name.begin(), name.end(), '/', '\\');
  // When there is no backslash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole
  // name is kept; for example "C:/app/Zenthra.DLL" becomes "zenthra.dll".
  name = Lower(name.substr(name.find_last_of('\\') + 1));
  auto it = _libraries.find(name);
  // An existing file whose name was never registered fails as a bad format, not as missing.
  if (it == _libraries.end()) return _system.SetLastError(os::kErrBadExeFormat), nullptr;
  // Every load is recorded separately, so a library loaded twice needs two Free calls before its
  // file is unmapped.
  _loads.emplace_back(&it->second, path);
  _files.Map(path, +1);
  _journal.Add(Journal::Kind::Change, "load " + path);
  return &it->second;
}

void* FakeModules::Symbol(os::Module module, const char* name) {
  if (module == nullptr) return nullptr;
  if (uint32_t code = _faults.Check("Modules::Symbol", name)) {
    return _system.SetLastError(code), nullptr;
  }
  auto* library = static_cast<Library*>(module);
  auto it = library->exports.find(name);
  if (it == library->exports.end()) return _system.SetLastError(os::kErrProcNotFound), nullptr;
  return it->second;
}

bool FakeModules::Free(os::Module module) {
  _journal.Add(Journal::Kind::Library, "free");
  // Searching from the newest entry means Free undoes the latest load of this module and unmaps
  // the path that load used.
  auto load = std::find_if(_loads.rbegin(), _loads.rend(),
                           [module](const auto& l) { return l.first == module; });
  if (module == nullptr || load == _loads.rend()) return false;
  _files.Map(load->second, -1);
  // std::next(load).base() turns the reverse iterator into the forward iterator of the same
  // element.
  _loads.erase(std::next(load).base());
  _journal.Add(Journal::Kind::Change, "free");
  return true;
}

void FakeModules::Register(const std::string& fileName, std::map<std::string, void*> exports) {
  // Registering the same name again replaces its exports in place, and the Library keeps its
  // address, so modules already handed out stay valid.
  _libraries[Lower(fileName)].exports = std::move(exports);
}

}  // namespace fake
