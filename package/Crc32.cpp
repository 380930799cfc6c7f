// CRC-32 with a byte table, computed eight bytes a step.
#include "package/Crc32.h"

#include <cstring>

namespace {

// slice[0] is the byte table; slice[k][i] is slice[0][i] advanced by k more zero bytes
// (slicing-by-8, same values). The same for every Crc32, so made once.
struct Slices {
  uint32_t slice[8][256];
  Slices() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      slice[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = slice[0][i];
      for (int k = 1; k < 8; ++k) {
        c = slice[0][c & 0xFF] ^ (c >> 8);
        slice[k][i] = c;
      }
    }
  }
};

const Slices& TheSlices() {
  static const Slices slices;
  return slices;
}

}  // namespace

void Crc32::BuildTable() {
  std::memcpy(table, TheSlices().slice[0], sizeof(table));
}

uint32_t Crc32::Compute(const void* data, size_t length) const {
  return Update(0, data, length);
}

uint32_t Crc32::Update(uint32_t crc, const void* data, size_t length) const {
  const auto* p = static_cast<const uint8_t*>(data);
  const uint32_t(&slice)[8][256] = TheSlices().slice;
  uint32_t c = ~crc;
  // Eight bytes at a time: the same as eight steps of the byte loop below (little-endian words).
  while (length >= 8) {
    uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + 4, 4);
    lo ^= c;
    c = slice[7][lo & 0xFF] ^ slice[6][(lo >> 8) & 0xFF] ^ slice[5][(lo >> 16) & 0xFF] ^
        slice[4][lo >> 24] ^ slice[3][hi & 0xFF] ^ slice[2][(hi >> 8) & 0xFF] ^
        slice[1][(hi >> 16) & 0xFF] ^ table[hi >> 24];
    p += 8;
    length -= 8;
  }
  while (length-- > 0) c = table[(c ^ *p++) & 0xFF] ^ (c >> 8);
  return ~c;
}
