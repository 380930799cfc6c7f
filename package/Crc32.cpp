// CRC-32 with a byte table, computed eight bytes a step.
#include "package/Crc32.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORV_CRC_CLMUL 1
#endif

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

#ifdef ORV_CRC_CLMUL

// Carry-less multiplication folds 64 bytes a step (four lanes of 16), then reduces to 32 bits
// with Barrett's method: the bit-reflected constants of Intel's "Fast CRC Computation for
// Generic Polynomials Using PCLMULQDQ" for 0xEDB88320. Takes and gives the CRC register (not
// complemented); length is at least 64 and a multiple of 16. Many times the table's speed,
// which matters for items of hundreds of megabytes.
#define ORV_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

ORV_CLMUL_TARGET inline __m128i Load(const uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// into advanced by 128 bits (the constants k), plus next.
ORV_CLMUL_TARGET inline __m128i Fold(__m128i into, __m128i k, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(into, k, 0x00);
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(into, k, 0x11), next), low);
}

ORV_CLMUL_TARGET uint32_t FoldClmul(const uint8_t* p, size_t length, uint32_t c) {
  alignas(16) static const uint64_t k1k2[] = {0x0154442bd4, 0x01c6e41596};
  alignas(16) static const uint64_t k3k4[] = {0x01751997d0, 0x00ccaa009e};
  alignas(16) static const uint64_t k5k0[] = {0x0163cd6124, 0x0000000000};
  alignas(16) static const uint64_t poly[] = {0x01db710641, 0x01f7011641};
  __m128i x1 = Load(p), x2 = Load(p + 16), x3 = Load(p + 32), x4 = Load(p + 48);
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(c)));
  __m128i x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
  p += 64;
  length -= 64;
  while (length >= 64) {
    x1 = Fold(x1, x0, Load(p));
    x2 = Fold(x2, x0, Load(p + 16));
    x3 = Fold(x3, x0, Load(p + 32));
    x4 = Fold(x4, x0, Load(p + 48));
    p += 64;
    length -= 64;
  }
  // Four lanes into one, then the remaining blocks of 16.
  x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
  x1 = Fold(x1, x0, x2);
  x1 = Fold(x1, x0, x3);
  x1 = Fold(x1, x0, x4);
  while (length >= 16) {
    x1 = Fold(x1, x0, Load(p));
    p += 16;
    length -= 16;
  }
  // 128 bits to 64, then Barrett reduction to 32.
  __m128i x2b = _mm_clmulepi64_si128(x1, x0, 0x10);
  const __m128i mask = _mm_setr_epi32(~0, 0, ~0, 0);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2b);
  x0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
  x2b = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask), x0, 0x00), x2b);
  x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
  x2b = _mm_and_si128(x1, mask);
  x2b = _mm_clmulepi64_si128(x2b, x0, 0x10);
  x2b = _mm_and_si128(x2b, mask);
  x2b = _mm_clmulepi64_si128(x2b, x0, 0x00);
  x1 = _mm_xor_si128(x1, x2b);
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

bool HasClmul() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  }();
  return has;
}

#endif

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
#ifdef ORV_CRC_CLMUL
  if (length >= 64 && HasClmul()) {
    const size_t folded = length & ~size_t(15);
    c = FoldClmul(p, folded, c);
    p += folded;
    length -= folded;
  }
#endif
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
