// The folders a job has met, by path, each with a flag: a small open-addressing hash set, so
// that the launcher carries none of the library's hash-table machinery for its one use of one.
// Its memory comes from non-throwing allocations: running out only means a folder is not
// remembered, never the end of the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class KnownFolders {
 public:
  KnownFolders() = default;
  KnownFolders(const KnownFolders&) = delete;
  KnownFolders& operator=(const KnownFolders&) = delete;

  // The flag kept for key, or null when key is not known.
  const bool* Find(const std::string& key) const;
  // Keeps key (not known yet) with its flag; false, and nothing kept, when memory runs out.
  bool Add(const std::string& key, bool flag);

 private:
  struct Slot {
    std::unique_ptr<char[]> key;  // NUL-terminated; null for a free slot
    size_t length = 0;
    uint32_t hash = 0;
    bool flag = false;
  };
  size_t IndexOf(const char* key, size_t length, uint32_t hash) const;
  bool Grow();

  std::unique_ptr<Slot[]> _slots;
  size_t _capacity = 0;  // a power of two, or 0
  size_t _count = 0;
};
