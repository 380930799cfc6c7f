#include "package/ZlibForm.h"

#include <zlib.h>

#include <new>
#include <utility>

#include "package/PackageFormat.h"

namespace {

// Deflate never expands data by more than 1032:1; a trailer claiming more is damage, and
// allocating for it would only let a damaged item exhaust the address space.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kInflateSlack = 64;

uint32_t LoadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

namespace package {

bool InflateZlibForm(const uint8_t* stored, uint32_t size, std::unique_ptr<uint8_t[]>* out,
                     uint32_t* produced) {
  out->reset();
  *produced = 0;
  if (stored == nullptr || size < kZlibTrailerBytes) return false;
  const uint32_t streamBytes = size - kZlibTrailerBytes;
  const uint32_t claimed = LoadU32(stored + streamBytes);
  if (claimed > uint64_t(streamBytes) * kMaxInflateRatio + kInflateSlack) return false;
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[claimed > 0 ? claimed : 1]);
  if (block == nullptr) return false;
  uLongf length = claimed;
  if (uncompress(block.get(), &length, stored, streamBytes) != Z_OK) return false;
  *out = std::move(block);
  *produced = static_cast<uint32_t>(length);
  return true;
}

}  // namespace package
