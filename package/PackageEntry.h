// One entry of the package index as kept in memory.
#pragma once

#include <cstdint>

struct PackageEntry {
  const char* category;  // NUL-terminated, as stored (upper case); at most 259 characters
  const char* name;      // NUL-terminated, as stored (upper case); at most 259 characters
  uint32_t size;         // stored bytes of the item
  uint32_t crc;          // CRC-32 of the stored bytes
  uint64_t offset;       // file offset of the item's first byte, from the sizes before it
};
