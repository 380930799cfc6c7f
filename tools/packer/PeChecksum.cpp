// The checksum is a one's-complement-like sum over 16 bits; it is computed in a stream so that a
// program of any size is read once, in pieces, without holding it whole.
#include "tools/packer/PeChecksum.h"

#include <fstream>
#include <vector>

#include "tools/packer/Manifest.h"
#include "tools/packer/PeFile.h"

namespace packer {
namespace {

// The checksum field sits at offset 64 of the optional header in both PE32 and PE32+ images, so
// this offset alone finds it once the optional header is located.
constexpr uint64_t kChecksumInOptionalHeader = 64;
constexpr size_t kFieldBytes = 4;
// Enough of the file's start to hold the headers up to the checksum field.
constexpr size_t kHeadBytes = 4096;

}  // namespace

// Bytes inside the field's four bytes count as zero, so the result does not depend on whatever
// checksum is already stored. Bytes are paired into little-endian words, and the first byte of a
// pair waits in _low. This keeps words on even file offsets however the pieces are cut: 0x34 then
// 0x12 adds 0x1234.
void PeChecksum::AddByte(uint8_t byte) {
  if (_length >= _field && _length < _field + kFieldBytes) byte = 0;
  ++_length;
  if (!_low) {
    _low = byte;
    return;
  }
  _sum += uint32_t(*_low) | uint32_t(byte) << 8;
  // Folding the carry keeps _sum at most 0xFFFF: 0xFFFF + 0x0002 = 0x10001 becomes 0x0001 + 0x1 =
  // 0x0002.
  _sum = (_sum & 0xFFFF) + (_sum >> 16);
  _low.reset();
}

void PeChecksum::Add(std::span<const uint8_t> bytes) {
  for (uint8_t byte : bytes) AddByte(byte);
}

// An odd last byte counts as a word with a zero high byte. The length is added last, and only its
// low 32 bits are kept by the cast. For example, a folded sum of 0xFFFF over 16 bytes gives
// 0x1000F.
uint32_t PeChecksum::Value() const {
  uint32_t sum = _sum;
  if (_low) {
    sum += *_low;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return uint32_t(sum + _length);
}

// Parse's reason is dropped; nullopt only tells the caller the bytes are not a PE image.
std::optional<uint64_t> ChecksumFieldOffset(std::span<const uint8_t> image) {
  PeFile pe;
  std::string why;
  if (!pe.Parse(image, &why)) return std::nullopt;
  return pe.OptionalHeaderOffset() + kChecksumInOptionalHeader;
}

uint32_t ComputePeChecksum(std::span<const uint8_t> file, uint64_t fieldOffset) {
  PeChecksum checksum(fieldOffset);
  checksum.Add(file);
  return checksum.Value();
}

// There are two passes. The first reads up to kHeadBytes to find the field, and headers that do
// not fit there make the file count as no PE image, which is left untouched. The second streams
// the whole file in 1 MiB chunks.
bool WritePeChecksum(const std::string& path, std::string* why) {
  std::fstream file(Utf8Path(path), std::ios::binary | std::ios::in | std::ios::out);
  if (!file) return *why = "cannot open " + path + " to write its checksum", false;
  std::vector<uint8_t> chunk(1 << 20);
  file.read(reinterpret_cast<char*>(chunk.data()), std::streamsize(kHeadBytes));
  const std::optional<uint64_t> field =
      ChecksumFieldOffset(std::span<const uint8_t>(chunk.data(), size_t(file.gcount())));
  if (!field) return true;
  // A file shorter than kHeadBytes leaves eof and fail set, and these would make the rewind and
  // every later read fail.
  file.clear();
  file.seekg(0);
  PeChecksum checksum(*field);
  // A short last read sets eof, but gcount still reports its bytes, so the partial chunk is added
  // before the loop stops.
  while (file) {
    file.read(reinterpret_cast<char*>(chunk.data()), std::streamsize(chunk.size()));
    checksum.Add(std::span<const uint8_t>(chunk.data(), size_t(file.gcount())));
  }
  // Only bad() marks a real read error; eof and fail are the normal end of the loop.
  if (file.bad()) return *why = "cannot read " + path + " back for its checksum", false;
  // The eof left by the loop must be cleared, or seekp and write would do nothing.
  file.clear();
  const uint32_t value = checksum.Value();
  const char bytes[kFieldBytes] = {char(value), char(value >> 8), char(value >> 16),
                                   char(value >> 24)};
  file.seekp(std::streamoff(*field));
  file.write(bytes, kFieldBytes);
  file.close();
  // close flushes the written bytes, and a failed flush sets failbit, which this check catches.
  if (!file) return *why = "cannot write the checksum into " + path, false;
  return true;
}

}  // namespace packer
