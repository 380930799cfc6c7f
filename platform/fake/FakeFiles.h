// The simulated file system. Paths follow Windows rules: '\' or '/', repeated separators, ASCII
// case ignored, a drive letter or the current folder in front, "." and ".." resolved, trailing
// dots and blanks dropped, device names (NUL, CON.txt, ...) naming devices in any folder, and the
// classic limits of the ANSI calls. Folders hold files and folders.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/fake/Faults.h"
#include "platform/fake/Journal.h"

namespace fake {

class FakeSystem;

class FakeFiles final : public os::Files {
 public:
  FakeFiles(FakeSystem& system, Faults& faults, Journal& journal);

  std::unique_ptr<os::File> OpenRead(const std::string& path) override;
  std::unique_ptr<os::File> Create(const std::string& path) override;
  bool Delete(const std::string& path) override;
  bool Copy(const std::string& from, const std::string& to, bool failIfExists) override;
  bool CreateDir(const std::string& path) override;
  bool RemoveDir(const std::string& path) override;
  os::PathInfo Query(const std::string& path) override;
  bool List(const std::string& pattern, std::vector<os::FoundItem>* items) override;
  bool SetCurrentDir(const std::string& path) override;
  // At once, on the caller's thread: Create, Write, close, and Delete when the write fell short,
  // the calls and their order the product made before it wrote behind.
  bool WriteBehind(const std::string& path, std::unique_ptr<uint8_t[]> data,
                   uint32_t count) override;
  void FinishWrites(std::vector<uint32_t>* failed) override;
  std::unique_ptr<os::File> CreateLock(const std::string& path) override;

  // Test set-up and inspection; paths as above. Missing parent folders are made.
  void AddFile(const std::string& path, const std::string& content);
  void AddFile(const std::string& path, std::vector<uint8_t> content);
  void AddDir(const std::string& path);
  // A junction: a folder entry that leads to another folder.
  void AddJunction(const std::string& path, const std::string& target);
  bool Exists(const std::string& path);
  bool IsDir(const std::string& path);
  std::string Content(const std::string& path);
  // Every path held, in display form, sorted (folders end with a backslash).
  std::vector<std::string> AllPaths();
  std::string CurrentDir() const { return _cwd; }
  // Number of files open right now.
  int OpenHandles() const { return _openHandles; }

  // The state of the simulated machine. A read-only folder (its access rights) refuses anything
  // created or removed in it; a read-only file (its attribute) refuses being replaced or
  // deleted; both with access denied.
  void MakeReadOnly(const std::string& folder);
  bool SetReadOnly(const std::string& file, bool readOnly);
  // Bytes that writes may still add in all; beyond it a write is short (disk full).
  void SetFreeSpace(uint64_t bytes) { _freeSpace = bytes; }
  // The limits of the ANSI calls: a path (made absolute) longer than maxPath characters fails
  // with kErrFilenameExcedRange, and so does a new folder longer than maxDir. Windows' own
  // limits unless changed.
  void LimitPaths(size_t maxPath = kMaxPath, size_t maxDir = kMaxDir) {
    _maxPath = maxPath, _maxDir = maxDir;
  }
  static constexpr size_t kMaxPath = 259;
  static constexpr size_t kMaxDir = 247;
  // For tests of the product's own bounds: a machine that takes paths of any length.
  static constexpr size_t kNoLimit = SIZE_MAX;

  // A loaded library maps its file: while mapped, it cannot be deleted or replaced.
  void Map(const std::string& path, int delta);

  struct Node {
    std::string path;  // display form, as first created
    bool directory = false;
    bool readOnly = false;
    std::string junctionTarget;  // key of the folder a junction leads to
    std::shared_ptr<std::vector<uint8_t>> data = std::make_shared<std::vector<uint8_t>>();
    int readers = 0;
    int writers = 0;
    int mapped = 0;
  };

 private:
  friend class FakeFile;
  friend class FakeLockFile;
  // A path made absolute and normalised; valid false when Windows refuses the name.
  struct Resolved {
    bool valid = false;
    std::string display;
    bool trailingSeparator = false;  // the path ended with '\' or '/'
    bool device = false;             // its last name is a device (NUL, CON.txt, ...)
  };
  Resolved Resolve(const std::string& path, bool followLast = true);
  bool Normalize(const std::string& path, std::string* display, bool followLast = true);
  static std::string Key(const std::string& display);
  static std::string Parent(const std::string& display);
  bool Fail(uint32_t code);
  bool ParentIsFolder(const std::string& display);
  // The error for a path that names nothing: file or path not found.
  uint32_t Missing(const std::string& display);
  // Counts an attempt on a held path; the code it fails with, or 0.
  uint32_t Refusal(const std::string& key);
  bool IsReadOnlyFolder(const std::string& parentKey) const;
  bool TooLong(const std::string& display, size_t limit) const { return display.size() > limit; }
  // The checks every call on one file makes: fault, name, limit. False with the error set.
  bool Admit(const char* op, const std::string& path, Resolved* resolved, bool followLast = true);
  Node* Find(const std::string& display);

  FakeSystem& _system;
  Faults& _faults;
  Journal& _journal;
  std::map<std::string, Node> _nodes;  // by lower-case key
  std::vector<std::string> _readOnly;
  // Since the last FinishWrites: the files WriteBehind made, and the places of those written
  // short.
  uint32_t _madeBehind = 0;
  std::vector<uint32_t> _shortBehind;
  std::string _cwd = "C:";
  uint64_t _freeSpace = UINT64_MAX;
  size_t _maxPath = kMaxPath;
  size_t _maxDir = kMaxDir;
  int _openHandles = 0;
};

}  // namespace fake
