// Runtime pieces for the launcher in place of the C++ library's (and zlib's) own.
//
// The launcher is built without exceptions, so every failure the library would report by
// throwing ends the process anyway: the throw finds no handler and terminate() aborts. The
// library's versions of these functions are what pull its whole exception machinery (throw,
// catch, personality, the unwinder, the exception classes with their strings) into the image.
// These do the same thing, ending the process at once, without any of it.
#include <bits/functexcept.h>

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

[[noreturn]] void OutOfMemory() {
  std::abort();
}

}  // namespace

// The throwing forms end the process where the library would throw bad_alloc; the nothrow
// forms answer null, as the library does when no new-handler is installed (the launcher sets
// none). Whatever a package can make large (the index, its texts and lookup table, the known
// folders, item blocks and pieces) takes the nothrow forms and fails as a broken index or a
// missing item does; the throwing forms serve only paths and texts of bounded size.
void* operator new(std::size_t size) {
  void* block = std::malloc(size ? size : 1);
  if (!block) OutOfMemory();
  return block;
}

void* operator new[](std::size_t size) {
  return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size ? size : 1);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size ? size : 1);
}

void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}

// What the containers and strings call on a broken precondition or a failed allocation.
namespace std {
void __throw_bad_alloc() {
  OutOfMemory();
}
void __throw_bad_array_new_length() {
  OutOfMemory();
}
void __throw_length_error(const char*) {
  std::abort();
}
void __throw_logic_error(const char*) {
  std::abort();
}
void __throw_out_of_range(const char*) {
  std::abort();
}
void __throw_out_of_range_fmt(const char*, ...) {
  std::abort();
}
void __throw_invalid_argument(const char*) {
  std::abort();
}
void __throw_bad_function_call() {
  std::abort();
}
}  // namespace std

// zlib's CRC-32, which its inflate code calls only to check gzip streams. The launcher decodes
// zlib streams only (checked with Adler-32), so this bitwise version stands in for zlib's own,
// whose tables would otherwise be linked for nothing. Same values, for any caller.
extern "C" uLong crc32(uLong crc, const Bytef* buf, uInt len) {
  if (buf == nullptr) return 0;
  uint32_t c = ~static_cast<uint32_t>(crc);
  while (len-- > 0) {
    c ^= *buf++;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}
