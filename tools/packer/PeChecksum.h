// The checksum field of a PE image, computed the way Windows' CheckSumMappedFile does it: the
// file summed as 16-bit little-endian words with the carries folded back in, the field's own four
// bytes taken as zero, a last odd byte as a word of its own, then the file's length added.
// Windows checks it only for drivers and boot images, but scanners take a zero or wrong one as a
// sign of a tampered program, so the packer writes it over the whole program, package included.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace packer {

class PeChecksum {
 public:
  // fieldOffset: where the image keeps its checksum (the optional header + 64).
  explicit PeChecksum(uint64_t fieldOffset) : _field(fieldOffset) {}

  // The file's bytes in order, in pieces of any length.
  void Add(std::span<const uint8_t> bytes);
  uint32_t Value() const;

 private:
  void AddByte(uint8_t byte);

  uint64_t _field;
  uint64_t _length = 0;
  uint32_t _sum = 0;
  std::optional<uint8_t> _low;  // the first byte of a word split between two pieces
};

// The field's offset in a PE image; nullopt when the bytes are not one.
std::optional<uint64_t> ChecksumFieldOffset(std::span<const uint8_t> image);

// The checksum of a whole file held in memory.
uint32_t ComputePeChecksum(std::span<const uint8_t> file, uint64_t fieldOffset);

// Reads the written program back and stores its checksum in the field. False with the reason
// when it cannot (a file that is no PE image is left as it is, and that is no failure).
bool WritePeChecksum(const std::string& path, std::string* why);

}  // namespace packer
