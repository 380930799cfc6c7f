/*
 * Remembers folder keys with a flag in an open-addressing table with linear probing. Find and Add
 * both use IndexOf, which returns the slot holding the key or the first free one on its probe
 * path; each key is copied with its hash kept, so Grow reinserts without hashing again.
 */
#include "deploy/KnownFolders.h"

#include <cstring>
#include <new>
#include <utility>

namespace {

// FNV-1a: enough spread for folder paths, and a few instructions a byte.
uint32_t Hash(const char* key, size_t length) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < length; ++i) h = (h ^ static_cast<unsigned char>(key[i])) * 16777619u;
  return h;
}

}  // namespace

size_t KnownFolders::IndexOf(const char* key, size_t length, uint32_t hash) const {
  const size_t mask = _capacity - 1;
  // The probe always ends because Add keeps at least one slot free.
  size_t i = hash & mask;
  for (;; i = (i + 1) & mask) {
    const Slot& slot = _slots[i];
    if (slot.key == nullptr) return i;
    if (slot.hash == hash && slot.length == length &&
        std::memcmp(slot.key.get(), key, length) == 0) {
      return i;
    }
  }
}

bool KnownFolders::Grow() {
  size_t capacity = _capacity == 0 ? 16 : _capacity * 2;
  std::unique_ptr<Slot[]> slots(new (std::nothrow) Slot[capacity]);
  if (slots == nullptr) return false;
  // After the swaps, slots and capacity hold the old table, whose entries are moved into the new
  // one.
  std::swap(_slots, slots);
  std::swap(_capacity, capacity);
  for (size_t i = 0; i < capacity; ++i) {
    Slot& old = slots[i];
    if (old.key != nullptr) _slots[IndexOf(old.key.get(), old.length, old.hash)] = std::move(old);
  }
  return true;
}

const bool* KnownFolders::Find(const std::string& key) const {
  if (_count == 0) return nullptr;
  const Slot& slot = _slots[IndexOf(key.data(), key.size(), Hash(key.data(), key.size()))];
  return slot.key != nullptr ? &slot.flag : nullptr;
}

bool KnownFolders::Add(const std::string& key, bool flag) {
  // At most half full, so that every probe ends soon at a free slot.
  if (2 * (_count + 1) > _capacity && !Grow()) return false;
  const uint32_t hash = Hash(key.data(), key.size());
  Slot& slot = _slots[IndexOf(key.data(), key.size(), hash)];
  if (slot.key == nullptr) {
    slot.key.reset(new (std::nothrow) char[key.size() + 1]);
    if (slot.key == nullptr) return false;
    std::memcpy(slot.key.get(), key.c_str(), key.size() + 1);
    slot.length = key.size();
    slot.hash = hash;
    ++_count;
  }
  slot.flag = flag;
  return true;
}
