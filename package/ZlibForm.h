// The zlib form of an item: a zlib stream followed by its uncompressed length (u32, little
// endian). Decoded in one call into a block of exactly that length, as the runtime files need.
#pragma once

#include <cstdint>
#include <memory>

namespace package {

// Decodes stored (size bytes of the zlib form) into *out, *produced bytes long. False for a
// form shorter than its trailer, a length no deflate stream could reach from this many bytes,
// a block that cannot be allocated, or anything but Z_OK from zlib.
bool InflateZlibForm(const uint8_t* stored, uint32_t size, std::unique_ptr<uint8_t[]>* out,
                     uint32_t* produced);

}  // namespace package
