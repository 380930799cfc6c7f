#include "deploy/KnownFolders.h"

#include <cstdint>
#include <utility>

namespace {

// FNV-1a: enough spread for folder paths, and a few instructions a byte.
uint32_t Hash(const std::string& key) {
  uint32_t h = 2166136261u;
  for (unsigned char c : key) h = (h ^ c) * 16777619u;
  return h;
}

}  // namespace

KnownFolders::Slot& KnownFolders::SlotOf(const std::string& key) {
  const size_t mask = _slots.size() - 1;
  size_t i = Hash(key) & mask;
  while (_slots[i].used && _slots[i].key != key) i = (i + 1) & mask;
  return _slots[i];
}

void KnownFolders::Grow() {
  std::vector<Slot> old = std::move(_slots);
  _slots.assign(old.empty() ? 16 : old.size() * 2, Slot{});
  for (Slot& s : old) {
    if (s.used) SlotOf(s.key) = std::move(s);
  }
}

bool& KnownFolders::Find(const std::string& key, bool* isNew) {
  // At most half full, so that every probe ends soon at an empty slot.
  if (2 * (_count + 1) > _slots.size()) Grow();
  Slot& slot = SlotOf(key);
  *isNew = !slot.used;
  if (*isNew) {
    slot.key = key;
    slot.used = true;
    ++_count;
  }
  return slot.flag;
}
