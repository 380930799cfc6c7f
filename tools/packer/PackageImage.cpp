// The packer's view of a package: found and indexed by the launcher's own reader, then
// described with the reasons the launcher never gives.
#include "tools/packer/PackageImage.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "package/PackageEntry.h"
#include "package/PackageFormat.h"
#include "package/PackageReader.h"
#include "tools/packer/PeFile.h"
#include "tools/packer/ReadOnlyPlatform.h"

namespace packer {
namespace {

uint32_t LoadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Why the launcher's reader stopped before the end of the index. The reader stops silently; the
// packer names the entry it could not take whole.
std::string IndexProblem(const PackageImage& image) {
  if (image.declaredCount >= 0 && image.entries.size() < size_t(image.declaredCount)) {
    return "entry " + std::to_string(image.entries.size()) +
           ": a text length outside 1..260, a text without its NUL, or fields running past the "
           "file";
  }
  return "header length runs past the file";
}

// The launcher's reader refuses a length field above what deflate can give (1032:1, and a little
// slack) before it allocates; the packer refuses the same, so a hostile length field cannot make
// it inflate more than the file justifies.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kInflateSlack = 64;

bool IsTextByte(uint8_t c) {
  return c >= 0x20 || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

uint64_t PackageImage::ComputedHeaderLength() const {
  uint64_t length = package::kHeaderFixedBytes;
  for (const ImageEntry& entry : entries) {
    length += package::kEntryFixedBytes + entry.category.size() + 1 + entry.name.size() + 1;
  }
  return length;
}

PackageImage ReadPackageImage(const std::string& path, std::span<const uint8_t> file) {
  PackageImage image;
  image.fileSize = file.size();
  if (file.size() >= package::kTrailerBytes) {
    image.trailingOffset = LoadU32(file.data() + file.size() - package::kTrailerBytes);
  }
  PeFile pe;
  std::string why;
  if (pe.Parse(file, &why)) {
    image.executionLevel = pe.ExecutionLevel();
    image.certificateOffset = pe.CertificateOffset();
    image.certificateSize = pe.CertificateSize();
  }

  ReadOnlyPlatform platform(path);
  const PackageReader reader(platform.Get());
  if (!platform.Messages().empty() || file.size() < package::kMarkerLength) return image;
  image.packageOffset = reader.PackageOffset();
  image.foundBy =
      image.packageOffset == image.trailingOffset ? FoundBy::TrailingOffset : FoundBy::MarkerSearch;
  char marker[package::kMarkerLength + 1];
  package::JoinMarker(marker);
  image.markerUpperCase =
      uint64_t(image.packageOffset) + package::kMarkerLength <= file.size() &&
      std::memcmp(file.data() + image.packageOffset, marker, package::kMarkerLength) == 0;
  const uint64_t countAt = uint64_t(image.packageOffset) + package::kMarkerLength;
  if (countAt + 4 <= file.size()) image.declaredCount = int32_t(LoadU32(file.data() + countAt));

  const PointerArray& entries = reader.Entries();
  for (int32_t i = 0; i < entries.Count(); ++i) {
    const auto* read = static_cast<const PackageEntry*>(entries.Get(i));
    ImageEntry entry;
    entry.category = read->category;
    entry.name = read->name;
    entry.size = read->size;
    entry.crc = read->crc;
    entry.offset = read->offset;
    image.entries.push_back(std::move(entry));
  }
  image.indexWhole = reader.IndexWhole();
  if (image.indexWhole) {
    image.headerLength = reader.HeaderLength();
  } else {
    image.indexProblem = IndexProblem(image);
  }
  return image;
}

bool LooksLikeZlibForm(std::span<const uint8_t> bytes) {
  // The shortest stream (header, an empty final block, Adler-32) is 8 bytes; then the length.
  if (bytes.size() < 8 + package::kZlibTrailerBytes) return false;
  const uint8_t cmf = bytes[0];
  const uint8_t flg = bytes[1];
  const bool deflate = (cmf & 0x0F) == 8 && (cmf >> 4) <= 7;
  const bool checked = ((uint32_t(cmf) << 8) | flg) % 31 == 0;
  const bool presetDictionary = (flg & 0x20) != 0;
  return deflate && checked && !presetDictionary;
}

bool InflateZlibForm(std::span<const uint8_t> bytes, std::vector<uint8_t>* out, std::string* why) {
  if (bytes.size() < package::kZlibTrailerBytes)
    return *why = "shorter than its length field", false;
  const size_t streamBytes = bytes.size() - package::kZlibTrailerBytes;
  const uint32_t stored = LoadU32(bytes.data() + streamBytes);
  if (stored > streamBytes * kMaxInflateRatio + kInflateSlack) {
    return *why = "length field says " + std::to_string(stored) +
                  " bytes, more than deflate can give from this stream (1032 times its size)",
           false;
  }

  z_stream z{};
  if (inflateInit(&z) != Z_OK) return *why = "zlib could not start", false;
  // Fed and drained in pieces so that a length field that lies costs no memory up front.
  uint8_t chunk[64 * 1024];
  uint64_t produced = 0;
  size_t consumed = 0;
  int result = Z_OK;
  if (out != nullptr) out->clear();
  while (result == Z_OK) {
    const size_t feed = std::min<size_t>(streamBytes - consumed, 1u << 30);
    z.next_in = const_cast<Bytef*>(bytes.data() + consumed);
    z.avail_in = uInt(feed);
    z.next_out = chunk;
    z.avail_out = sizeof(chunk);
    result = inflate(&z, Z_NO_FLUSH);
    consumed += feed - z.avail_in;
    const size_t got = sizeof(chunk) - z.avail_out;
    produced += got;
    if (produced > stored) break;  // no need to inflate a stream that already says too much
    if (out != nullptr) out->insert(out->end(), chunk, chunk + got);
  }
  inflateEnd(&z);

  if (produced > stored) {
    return *why = "length field says " + std::to_string(stored) + " bytes, the stream gives more",
           false;
  }

  if (result == Z_DATA_ERROR || result == Z_NEED_DICT || result == Z_MEM_ERROR) {
    return *why = "damaged zlib stream", false;
  }
  if (result != Z_STREAM_END) return *why = "zlib stream is cut short", false;
  if (consumed != streamBytes) {
    return *why = std::to_string(streamBytes - consumed) +
                  " bytes between the stream's end and its length field",
           false;
  }
  if (produced != stored) {
    return *why = "length field says " + std::to_string(stored) + " bytes, the stream gives " +
                  std::to_string(produced),
           false;
  }
  return true;
}

std::string GuessForm(std::span<const uint8_t> bytes) {
  if (bytes.size() == 1) return "flag";
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "TMKF", 4) == 0) return "tmkf";
  if (bytes.size() >= 1 && bytes.back() == 0 &&
      std::all_of(bytes.begin(), bytes.end() - 1, IsTextByte)) {
    return "text";
  }
  if (bytes.size() == 4) return "number";
  if (LooksLikeZlibForm(bytes)) return "zlib";
  return "raw";
}

std::string ValuePreview(const std::string& form, std::span<const uint8_t> bytes) {
  if (form == "flag") return std::to_string(bytes[0]);
  if (form == "number") return std::to_string(LoadU32(bytes.data()));
  if (form == "text") {
    std::string text(bytes.begin(), bytes.end() - 1);
    if (text.size() > 60) text = text.substr(0, 57) + "...";
    return "\"" + text + "\"";
  }
  if (form == "zlib") {
    return std::to_string(LoadU32(bytes.data() + bytes.size() - package::kZlibTrailerBytes)) +
           " bytes inflated";
  }
  return "";
}

}  // namespace packer
