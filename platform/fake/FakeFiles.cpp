// The simulated file system of the host tests.
#include "platform/fake/FakeFiles.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/fake/FakeSystem.h"
#include "platform/fake/FakeText.h"

namespace fake {

namespace {

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 name devices in every folder, with any extension too.
bool IsDeviceName(const std::string& name) {
  // Only the part before the first dot counts, the whole name if there is none, with trailing
  // blanks dropped: "com1.log" and "NUL .txt" are devices, "COM0" and "COM10" are not.
  std::string base = Upper(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  return base.size() == 4 && (StartsWith(base, "COM") || StartsWith(base, "LPT")) &&
         base[3] >= '1' && base[3] <= '9';
}

// The null device: takes every write, reads as empty.
class NullDevice final : public os::File {
 public:
  // Reading reports zero bytes and succeeds.
  bool Read(void*, uint32_t, uint32_t* got) override { return *got = 0, true; }
  bool Write(const void*, uint32_t count, uint32_t* written) override {
    // Every byte is reported written and dropped.
    return *written = count, true;
  }
  bool Seek(uint64_t) override { return true; }
  bool Size(uint64_t* size) override { return *size = 0, true; }
};

}  // namespace

// A handle on one node's bytes, shared through the shared_ptr so every handle sees the others'
// writes; it counts itself in the node's readers or writers, which OpenRead, Create, CreateLock,
// Delete and Copy check for sharing.
class FakeFile final : public os::File {
 public:
  FakeFile(FakeFiles& files, std::string key, bool writer)
      : _files(files), _key(std::move(key)), _writer(writer) {
    // `at` throws if the key is missing, so callers create the node first.
    auto& node = _files._nodes.at(_key);
    _data = node.data;
    (writer ? node.writers : node.readers)++;
    ++_files._openHandles;
  }
  // The count is undone only if the node still holds this buffer; a node erased or replaced by
  // AddFile is left alone. The open-handle total drops in every case.
  ~FakeFile() override {
    auto it = _files._nodes.find(_key);
    if (it != _files._nodes.end() && it->second.data == _data) {
      (_writer ? it->second.writers : it->second.readers)--;
    }
    --_files._openHandles;
  }

  bool Read(void* buffer, uint32_t count, uint32_t* got) override {
    *got = 0;
    // The fault check comes first; a write handle cannot read; at or past the end the read gives 0
    // bytes and still succeeds.
    if (uint32_t code = _files._faults.Check("File::Read", _key)) return _files.Fail(code);
    if (_writer) return _files.Fail(os::kErrAccessDenied);
    if (_position < _data->size()) {
      *got = static_cast<uint32_t>(std::min<uint64_t>(count, _data->size() - _position));
      std::memcpy(buffer, _data->data() + _position, *got);
      _position += *got;
    }
    return true;
  }

  bool Write(const void* data, uint32_t count, uint32_t* written) override {
    *written = 0;
    uint64_t keep = 0;
    const uint32_t code = _files._faults.Check("File::Write", _key, &keep);
    if (!_writer) return _files.Fail(os::kErrAccessDenied);
    // A short write keeps its first bytes and fails; any other fault writes nothing.
    if (code != 0 && keep == 0) return _files.Fail(code);
    // Under a short-write fault n is keep capped at count, otherwise the whole count.
    uint32_t n = code != 0 ? static_cast<uint32_t>(std::min<uint64_t>(keep, count)) : count;
    const uint64_t newEnd = _position + n;
    const uint64_t growth = newEnd > _data->size() ? newEnd - _data->size() : 0;
    // Only growth costs space, and n is cut to fit: size 10, position 8, n 6 grows by 4; with 1
    // byte free n becomes 3 and the file ends at 11.
    if (growth > _files._freeSpace) n = static_cast<uint32_t>(n - (growth - _files._freeSpace));
    // The file grows and the growth is taken from the free space; resize fills any gap left by a
    // seek past the end with zeros.
    if (_position + n > _data->size()) {
      _files._freeSpace -= _position + n - _data->size();
      _data->resize(_position + n);
    }
    if (n > 0) std::memcpy(_data->data() + _position, data, n);
    _position += n;
    *written = n;
    // A short write keeps its bytes but fails with the fault's code; a write cut by free space
    // fails with disk full, and *written tells how much landed.
    if (code != 0) return _files.Fail(code);
    return n == count || _files.Fail(os::kErrDiskFull);
  }

  bool Seek(uint64_t offset) override {
    if (uint32_t code = _files._faults.Check("File::Seek", _key)) return _files.Fail(code);
    // Any offset is accepted, even past the end; reads there give 0 bytes.
    _position = offset;
    return true;
  }

  bool Size(uint64_t* size) override {
    *size = _data->size();
    return true;
  }

 private:
  FakeFiles& _files;
  std::string _key;
  bool _writer;
  std::shared_ptr<std::vector<uint8_t>> _data;
  uint64_t _position = 0;
};

// A lock file lives in the tree while its handle is open and goes when it is closed, as the
// system deletes it: no journal entry, no fault counted.
class FakeLockFile final : public os::File {
 public:
  // The inner writer holds the writer count; `_data` lets the destructor tell whether the node is
  // still the one it made.
  FakeLockFile(FakeFiles& files, const std::string& key) : _files(files), _key(key) {
    _file = std::make_unique<FakeFile>(files, key, true);
    _data = files._nodes.at(key).data;
  }
  ~FakeLockFile() override {
    // The inner handle closes first so its count is undone while the node exists; then the node
    // goes only if it still holds this buffer.
    _file.reset();
    auto it = _files._nodes.find(_key);
    if (it != _files._nodes.end() && it->second.data == _data) _files._nodes.erase(it);
  }
  bool Read(void* buffer, uint32_t count, uint32_t* got) override {
    return _file->Read(buffer, count, got);
  }
  bool Write(const void* data, uint32_t count, uint32_t* written) override {
    return _file->Write(data, count, written);
  }
  bool Seek(uint64_t offset) override { return _file->Seek(offset); }
  bool Size(uint64_t* size) override { return _file->Size(size); }

 private:
  FakeFiles& _files;
  std::string _key;
  std::unique_ptr<os::File> _file;
  std::shared_ptr<std::vector<uint8_t>> _data;
};

// The tree starts with only C:\, which every path added later hangs under.
FakeFiles::FakeFiles(FakeSystem& system, Faults& faults, Journal& journal)
    : _system(system), _faults(faults), _journal(journal) {
  AddDir("C:\\");
}

// Returns false so callers can write `return Fail(code), nullptr;` and report the error through
// the system's last error.
bool FakeFiles::Fail(uint32_t code) {
  _system.SetLastError(code);
  return false;
}

// Keys are lower case, so lookups ignore case while each node keeps the case it was made with in
// `path`.
std::string FakeFiles::Key(const std::string& display) {
  return Lower(display);
}

// "C:\a\b" gives "C:\a", "C:\a" gives "C:\", and a path without a separator gives its first two
// characters plus a backslash.
std::string FakeFiles::Parent(const std::string& display) {
  const size_t slash = display.find_last_of('\\');
  if (slash == std::string::npos || slash <= 2) return display.substr(0, 2) + "\\";
  return display.substr(0, slash);
}

// Builds the absolute form: "C:\a\b" (a drive root keeps its backslash: "C:\"). Names with
// characters Windows refuses make the path invalid. Junctions on the way are followed, the last
// component only when followLast is set (deleting a link removes the link, not its target).
FakeFiles::Resolved FakeFiles::Resolve(const std::string& path, bool followLast) {
  // An empty path or one starting with two backslashes returns the default result, which is
  // invalid.
  Resolved r;
  std::string p = path;
  std::replace(p.begin(), p.end(), '/', '\\');
  if (p.empty() || StartsWith(p, "\\\\")) return r;
  std::string root;
  std::string rest;
  // A drive with a relative rest such as "d:x" takes the folder part of the current folder: with
  // "C:\work" current it gives "D:\work\x".
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
    root = Upper(p.substr(0, 1)) + ":";
    rest = p.substr(2);
    if (rest.empty() || rest[0] != '\\')
      rest = (_cwd.size() > 2 ? _cwd.substr(2) : "") + "\\" + rest;
  } else if (p[0] == '\\') {
    root = _cwd.substr(0, 2);
    rest = p;
  } else {
    root = _cwd.substr(0, 2);
    // "a\b" with "C:\work" current gives rest "\work\a\b"; a current root is stored as "C:",
    // giving "\a\b".
    rest = (_cwd.size() > 2 ? _cwd.substr(2) : "") + "\\" + p;
  }
  std::vector<std::string> parts;
  size_t start = 0;
  // `<=` lets the part after the last separator be read; empty parts from doubled or trailing
  // separators are skipped.
  while (start <= rest.size()) {
    size_t end = rest.find('\\', start);
    if (end == std::string::npos) end = rest.size();
    std::string part = rest.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // ".." at the root stays at the root.
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    // A colon inside a component is refused, so "C:\a:b" is invalid.
    if (part.find_first_of("<>:\"|?*") != std::string::npos) return r;
    for (char c : part) {
      if (static_cast<unsigned char>(c) < 32) return r;
    }
    // Windows drops trailing dots and blanks of a name.
    while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
    // A name made only of dots and blanks, such as "...", becomes empty and makes the path
    // invalid.
    if (part.empty()) return r;
    parts.push_back(part);
  }
  std::string out = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    out += "\\" + parts[i];
    // Each prefix is looked up as it is built; a junction replaces it with its target's path and
    // the later parts are appended there. The last part is looked up only with followLast.
    if (i + 1 == parts.size() && !followLast) break;
    auto it = _nodes.find(Key(out));
    if (it != _nodes.end() && !it->second.junctionTarget.empty()) {
      // `at` needs the target node to exist; AddJunction creates it.
      out = _nodes.at(it->second.junctionTarget).path;
    }
  }
  // A path with no parts is the drive root, "C:\".
  if (parts.empty()) out += "\\";
  r.valid = true;
  r.display = out;
  // Recorded so callers can refuse a file named like a folder, as in "C:\a.txt\".
  r.trailingSeparator = !parts.empty() && p.back() == '\\';
  // A device name counts in any folder, so "C:\x\nul" is a device.
  r.device = !parts.empty() && IsDeviceName(parts.back());
  return r;
}

// `display` is written only when the path is valid.
bool FakeFiles::Normalize(const std::string& path, std::string* display, bool followLast) {
  Resolved r = Resolve(path, followLast);
  if (r.valid) *display = r.display;
  return r.valid;
}

// Checks run in a fixed order: injected fault against the path as given, then the name, then the
// length against _maxPath.
bool FakeFiles::Admit(const char* op, const std::string& path, Resolved* resolved,
                      bool followLast) {
  if (uint32_t code = _faults.Check(op, path)) return Fail(code);
  *resolved = Resolve(path, followLast);
  if (!resolved->valid) return Fail(os::kErrInvalidName);
  if (TooLong(resolved->display, _maxPath)) return Fail(os::kErrFilenameExcedRange);
  return true;
}

FakeFiles::Node* FakeFiles::Find(const std::string& display) {
  auto it = _nodes.find(Key(display));
  return it == _nodes.end() ? nullptr : &it->second;
}

// A junction counts as a folder, since its node is marked as a directory.
bool FakeFiles::ParentIsFolder(const std::string& display) {
  auto it = _nodes.find(Key(Parent(display)));
  return it != _nodes.end() && it->second.directory;
}

// Gives file-not-found when the parent folder exists and path-not-found when it does not.
uint32_t FakeFiles::Missing(const std::string& display) {
  return ParentIsFolder(display) ? os::kErrFileNotFound : os::kErrPathNotFound;
}

// The fault table is asked with the node's displayed path, or with the key when there is no node.
uint32_t FakeFiles::Refusal(const std::string& key) {
  auto it = _nodes.find(key);
  return _faults.Refusal(it != _nodes.end() ? it->second.path : key);
}

// Only the exact folder is read-only; its subfolders are not.
bool FakeFiles::IsReadOnlyFolder(const std::string& parentKey) const {
  return std::find(_readOnly.begin(), _readOnly.end(), parentKey) != _readOnly.end();
}

std::unique_ptr<os::File> FakeFiles::OpenRead(const std::string& path) {
  Resolved r;
  if (!Admit("Files::OpenRead", path, &r)) return nullptr;
  // A device name opens the null device without any node.
  if (r.device) return std::make_unique<NullDevice>();
  Node* node = Find(r.display);
  if (node == nullptr) return Fail(Missing(r.display)), nullptr;
  if (node->directory) return Fail(os::kErrAccessDenied), nullptr;
  // A file named with a trailing separator as if it were a folder.
  if (r.trailingSeparator) return Fail(os::kErrInvalidName), nullptr;
  if (uint32_t code = Refusal(Key(r.display))) return Fail(code), nullptr;
  // Readers may share a file; any open writer blocks a new reader.
  if (node->writers > 0) return Fail(os::kErrSharingViolation), nullptr;
  return std::make_unique<FakeFile>(*this, Key(r.display), false);
}

std::unique_ptr<os::File> FakeFiles::Create(const std::string& path) {
  Resolved r;
  if (!Admit("Files::Create", path, &r)) return nullptr;
  if (r.device) return std::make_unique<NullDevice>();
  // The parent must exist and be a folder, junctions included.
  if (!ParentIsFolder(r.display)) return Fail(os::kErrPathNotFound), nullptr;
  const std::string key = Key(r.display);
  // A read-only folder refuses even a file that does not yet exist.
  if (IsReadOnlyFolder(Key(Parent(r.display)))) return Fail(os::kErrAccessDenied), nullptr;
  auto it = _nodes.find(key);
  if (it != _nodes.end()) {
    Node& node = it->second;
    if (node.directory || node.readOnly) return Fail(os::kErrAccessDenied), nullptr;
    if (r.trailingSeparator) return Fail(os::kErrInvalidName), nullptr;
    if (uint32_t code = Refusal(key)) return Fail(code), nullptr;
    // Any open handle or mapping blocks truncating an existing file.
    if (node.readers > 0 || node.writers > 0 || node.mapped > 0) {
      return Fail(os::kErrSharingViolation), nullptr;
    }
    // The old bytes go back to the free space before the file is emptied.
    _freeSpace += node.data->size();
    node.data->clear();
  } else {
    if (r.trailingSeparator) return Fail(os::kErrInvalidName), nullptr;
    Node node;
    node.path = r.display;
    _nodes.emplace(key, std::move(node));
  }
  // The change is journaled only after every check has passed.
  _journal.Add(Journal::Kind::Change, "create " + r.display);
  return std::make_unique<FakeFile>(*this, key, true);
}

bool FakeFiles::WriteBehind(const std::string& path, std::unique_ptr<uint8_t[]> data,
                            uint32_t count) {
  // A failing Create returns false and counts no index; a short write deletes the file and records
  // its index among writes since the last FinishWrites, yet still returns true, so the failure
  // shows only through FinishWrites.
  auto file = Create(path);
  if (file == nullptr) return false;
  uint32_t written = 0;
  file->Write(data.get(), count, &written);
  file.reset();
  if (written != count) {
    Delete(path);
    _shortBehind.push_back(_madeBehind);
  }
  ++_madeBehind;
  return true;
}

void FakeFiles::FinishWrites(std::vector<uint32_t>* failed) {
  *failed = std::move(_shortBehind);
  _shortBehind.clear();
  _madeBehind = 0;
}

bool FakeFiles::Delete(const std::string& path) {
  Resolved r;
  // The last component is not followed, so deleting a junction name acts on the link itself.
  if (!Admit("Files::Delete", path, &r, false)) return false;
  auto it = _nodes.find(Key(r.display));
  if (it == _nodes.end()) return Fail(Missing(r.display));
  if (it->second.directory) return Fail(os::kErrAccessDenied);
  if (r.trailingSeparator) return Fail(os::kErrInvalidName);
  if (IsReadOnlyFolder(Key(Parent(r.display)))) return Fail(os::kErrAccessDenied);
  if (it->second.readOnly) return Fail(os::kErrAccessDenied);
  // Checks run from name to folder rules, read-only flag, injected refusal, open handles and
  // finally mappings.
  if (uint32_t code = Refusal(it->first)) return Fail(code);
  if (it->second.readers > 0 || it->second.writers > 0) return Fail(os::kErrSharingViolation);
  // A mapped image cannot be deleted.
  if (it->second.mapped > 0) return Fail(os::kErrAccessDenied);
  // The file's bytes go back to the free space.
  _freeSpace += it->second.data->size();
  _journal.Add(Journal::Kind::Change, "delete " + it->second.path);
  _nodes.erase(it);
  return true;
}

bool FakeFiles::Copy(const std::string& from, const std::string& to, bool failIfExists) {
  // The injected fault is matched against the destination, not the source.
  if (uint32_t code = _faults.Check("Files::Copy", to)) return Fail(code);
  std::string source, target;
  if (!Normalize(from, &source) || !Normalize(to, &target)) return Fail(os::kErrInvalidName);
  auto it = _nodes.find(Key(source));
  if (it == _nodes.end()) return Fail(Missing(source));
  if (it->second.directory) return Fail(os::kErrAccessDenied);
  if (uint32_t code = Refusal(it->first)) return Fail(code);
  if (it->second.writers > 0) return Fail(os::kErrSharingViolation);
  if (failIfExists && _nodes.count(Key(target)) > 0) return Fail(os::kErrFileExists);
  // The bytes are copied out before Create, which would empty them first if both names lead to the
  // same file.
  const std::vector<uint8_t> bytes = *it->second.data;
  auto file = Create(to);
  if (file == nullptr) return false;
  uint32_t written = 0;
  // Create's own checks apply to the target; the result is that of the single write, which can be
  // short on a full disk.
  return file->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), &written);
}

bool FakeFiles::CreateDir(const std::string& path) {
  std::string display;
  if (uint32_t code = _faults.Check("Files::CreateDir", path)) return Fail(code);
  if (!Normalize(path, &display)) return Fail(os::kErrInvalidName);
  // Folders use their own limit, _maxDir, not _maxPath.
  if (TooLong(display, _maxDir)) return Fail(os::kErrFilenameExcedRange);
  const std::string key = Key(display);
  // An existing name, file or folder, reports already-exists before the parent is checked.
  if (_nodes.count(key) > 0) return Fail(os::kErrAlreadyExists);
  if (!ParentIsFolder(display)) return Fail(os::kErrPathNotFound);
  if (IsReadOnlyFolder(Key(Parent(display)))) return Fail(os::kErrAccessDenied);
  Node node;
  node.path = display;
  node.directory = true;
  _nodes.emplace(key, std::move(node));
  _journal.Add(Journal::Kind::Change, "mkdir " + display);
  return true;
}

bool FakeFiles::RemoveDir(const std::string& path) {
  Resolved r;
  // The last component is not followed, so removing a junction removes the link even if its target
  // has contents.
  if (!Admit("Files::RemoveDir", path, &r, false)) return false;
  const std::string key = Key(r.display);
  auto it = _nodes.find(key);
  if (it == _nodes.end()) return Fail(Missing(r.display));
  if (!it->second.directory) return Fail(os::kErrDirectory);
  if (IsReadOnlyFolder(Key(Parent(r.display)))) return Fail(os::kErrAccessDenied);
  if (it->second.junctionTarget.empty()) {
    const std::string prefix = key + "\\";
    // Children sort right after "key\"; a sibling such as "key.lock" may sort in between.
    auto next = _nodes.lower_bound(prefix);
    // One lookup is enough: all descendants sort together from the first key at or after "key\".
    if (next != _nodes.end() && StartsWith(next->first, prefix)) return Fail(os::kErrDirNotEmpty);
  }
  // The root check comes after the emptiness check, so a nonempty root reports not-empty.
  if (r.display.size() <= 3) return Fail(os::kErrAccessDenied);  // a drive root
  if (uint32_t code = Refusal(key)) return Fail(code);
  // Windows keeps the current folder of a process open: it cannot be removed.
  if (Key(_cwd) == key) return Fail(os::kErrSharingViolation);
  _journal.Add(Journal::Kind::Change, "rmdir " + it->second.path);
  _nodes.erase(it);
  return true;
}

os::PathInfo FakeFiles::Query(const std::string& path) {
  os::PathInfo info;
  Resolved r;
  if (uint32_t code = _faults.Check("Files::Query", path)) return Fail(code), info;
  // The last component is not followed, so a junction reports as a directory and a reparse point;
  // any failure leaves `exists` false.
  r = Resolve(path, false);
  if (!r.valid) return Fail(os::kErrInvalidName), info;
  if (TooLong(r.display, _maxPath)) return Fail(os::kErrFilenameExcedRange), info;
  const Node* node = Find(r.display);
  if (node == nullptr) return Fail(Missing(r.display)), info;
  // A folder may be named with a trailing separator; a file may not.
  if (!node->directory && r.trailingSeparator) return Fail(os::kErrInvalidName), info;
  info.exists = true;
  info.directory = node->directory;
  info.reparsePoint = !node->junctionTarget.empty();
  return info;
}

bool FakeFiles::List(const std::string& pattern, std::vector<os::FoundItem>* items) {
  items->clear();
  if (uint32_t code = _faults.Check("Files::List", pattern)) return Fail(code);
  std::string folderPath = pattern;
  std::replace(folderPath.begin(), folderPath.end(), '/', '\\');
  const size_t slash = folderPath.find_last_of('\\');
  // Only a pattern with a separator is accepted; a bare "*" fails as a missing path.
  if (slash == std::string::npos) return Fail(os::kErrPathNotFound);
  const std::string wildcard = folderPath.substr(slash + 1);
  // The product lists whole folders only; other patterns are not simulated.
  if (wildcard != "*" && wildcard != "*.*") return Fail(os::kErrInvalidName);
  folderPath.resize(slash);
  // "C:" becomes "C:\" so the root is listed rather than the current folder.
  if (folderPath.size() == 2 && folderPath[1] == ':') folderPath += "\\";
  std::string display;
  if (!Normalize(folderPath, &display)) return Fail(os::kErrInvalidName);
  // The length counts the resolved folder plus the separator and wildcard.
  if (TooLong(display + pattern.substr(slash), _maxPath)) {
    return Fail(os::kErrFilenameExcedRange);
  }
  const std::string key = Key(display);
  auto it = _nodes.find(key);
  if (it == _nodes.end() || !it->second.directory) return Fail(os::kErrPathNotFound);
  // Only folders below a root get the "." and ".." entries.
  if (display.size() > 3) {
    items->push_back({".", true});
    items->push_back({"..", true});
  }
  // The root key already ends with a backslash, so no second one is added.
  const std::string prefix = display.size() <= 3 ? key : key + "\\";
  for (auto n = _nodes.lower_bound(prefix); n != _nodes.end() && StartsWith(n->first, prefix);
       ++n) {
    // The folder itself and anything deeper than one level are skipped; names keep their displayed
    // case.
    if (n->first == key || n->first.find('\\', prefix.size()) != std::string::npos) continue;
    const std::string& shown = n->second.path;
    items->push_back({shown.substr(shown.find_last_of('\\') + 1), n->second.directory});
  }
  return true;
}

bool FakeFiles::SetCurrentDir(const std::string& path) {
  Resolved r;
  if (!Admit("Files::SetCurrentDir", path, &r)) return false;
  auto it = _nodes.find(Key(r.display));
  // A missing folder or a file gives file-not-found.
  if (it == _nodes.end() || !it->second.directory) return Fail(os::kErrFileNotFound);
  _cwd = it->second.path;
  // The root is stored as "C:" so that Resolve, which takes everything after the drive, adds no
  // extra separator.
  if (_cwd.size() == 3) _cwd.resize(2);
  return true;
}

// Checks match Create's, except that a mapping does not block it and no journal entry is written.
std::unique_ptr<os::File> FakeFiles::CreateLock(const std::string& path) {
  Resolved r;
  if (!Admit("Files::CreateLock", path, &r)) return nullptr;
  if (r.device) return std::make_unique<NullDevice>();
  if (!ParentIsFolder(r.display)) return Fail(os::kErrPathNotFound), nullptr;
  if (IsReadOnlyFolder(Key(Parent(r.display)))) return Fail(os::kErrAccessDenied), nullptr;
  const std::string key = Key(r.display);
  auto it = _nodes.find(key);
  if (it != _nodes.end()) {
    if (it->second.directory || it->second.readOnly) return Fail(os::kErrAccessDenied), nullptr;
    if (uint32_t code = Refusal(key)) return Fail(code), nullptr;
    if (it->second.readers > 0 || it->second.writers > 0) {
      return Fail(os::kErrSharingViolation), nullptr;
    }
    it->second.data->clear();
  } else {
    Node node;
    node.path = r.display;
    _nodes.emplace(key, std::move(node));
  }
  return std::make_unique<FakeLockFile>(*this, key);
}

// Makes every missing folder from the drive down without faults or journal: "C:\a\b" visits "C:\",
// "C:\a" and "C:\a\b". Existing nodes, even files, are kept as they are.
void FakeFiles::AddDir(const std::string& path) {
  std::string display;
  if (!Normalize(path, &display)) return;
  std::string walk;
  size_t pos = 0;
  while (pos != std::string::npos) {
    pos = display.find('\\', pos + 1);
    walk = display.substr(0, pos == std::string::npos ? display.size() : pos);
    if (walk.size() == 2) walk += "\\";
    if (_nodes.count(Key(walk)) == 0) {
      Node node;
      node.path = walk;
      node.directory = true;
      _nodes.emplace(Key(walk), std::move(node));
    }
  }
}

void FakeFiles::AddFile(const std::string& path, const std::string& content) {
  AddFile(path, std::vector<uint8_t>(content.begin(), content.end()));
}

// Any node at that key is replaced with a fresh one, so handles open on the old buffer no longer
// count against it; the bytes do not reduce the free space.
void FakeFiles::AddFile(const std::string& path, std::vector<uint8_t> content) {
  std::string display;
  if (!Normalize(path, &display)) return;
  AddDir(Parent(display));
  Node node;
  node.path = display;
  *node.data = std::move(content);
  _nodes[Key(display)] = std::move(node);
}

void FakeFiles::AddJunction(const std::string& path, const std::string& target) {
  std::string display, targetDisplay;
  // The link path is not followed but the target is, and the target folder is created if missing;
  // the node stores the target's key for Resolve to look up.
  if (!Normalize(path, &display, false) || !Normalize(target, &targetDisplay)) return;
  AddDir(targetDisplay);
  AddDir(Parent(display));
  Node node;
  node.path = display;
  node.directory = true;
  node.junctionTarget = Key(targetDisplay);
  _nodes[Key(display)] = std::move(node);
}

bool FakeFiles::Exists(const std::string& path) {
  // Goes through Query, so injected faults and the last error apply here too.
  return Query(path).exists;
}

bool FakeFiles::IsDir(const std::string& path) {
  return Query(path).directory;
}

std::string FakeFiles::Content(const std::string& path) {
  std::string display;
  // Bypasses faults and sharing; a missing file and an empty file both give "".
  if (!Normalize(path, &display)) return {};
  auto it = _nodes.find(Key(display));
  if (it == _nodes.end()) return {};
  return std::string(it->second.data->begin(), it->second.data->end());
}

std::vector<std::string> FakeFiles::AllPaths() {
  std::vector<std::string> out;
  for (const auto& [key, node] : _nodes) {
    // Folders end with a backslash, the root appearing once as "C:\"; entries come in key order.
    out.push_back(node.directory && node.path.back() != '\\' ? node.path + "\\" : node.path);
  }
  return out;
}

void FakeFiles::MakeReadOnly(const std::string& folder) {
  std::string display;
  if (Normalize(folder, &display)) {
    // Resolved paths end with a backslash only at the root, which keeps it so the key matches what
    // Parent gives.
    if (display.size() > 3 && display.back() == '\\') display.pop_back();
    _readOnly.push_back(Key(display));
  }
}

bool FakeFiles::SetReadOnly(const std::string& file, bool readOnly) {
  std::string display;
  if (!Normalize(file, &display)) return Fail(os::kErrInvalidName);
  Node* node = Find(display);
  if (node == nullptr) return Fail(Missing(display));
  // The flag may be set on a folder too; Create, CreateLock and Delete refuse files that have it.
  node->readOnly = readOnly;
  return true;
}

void FakeFiles::Map(const std::string& path, int delta) {
  std::string display;
  if (!Normalize(path, &display)) return;
  // A mapping count above 0 makes Create and Delete refuse the file; an unknown path is ignored.
  if (Node* node = Find(display)) node->mapped += delta;
}

}  // namespace fake
