// The folders a job has met, by path, each with a flag: a small open-addressing hash set, so
// that the launcher carries none of the library's hash-table machinery for its one use of one.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class KnownFolders {
 public:
  // The flag of key, added as true when key is new; *isNew tells which. The reference lasts
  // until the next call.
  bool& Find(const std::string& key, bool* isNew);

 private:
  struct Slot {
    std::string key;
    bool used = false;
    bool flag = true;
  };
  Slot& SlotOf(const std::string& key);
  void Grow();

  std::vector<Slot> _slots;
  size_t _count = 0;
};
