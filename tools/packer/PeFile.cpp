// Every offset read from the image is checked against its bytes: the packer may be handed any
// file as a launcher or as a package item.
#include "tools/packer/PeFile.h"

#include <cstring>
#include <functional>

namespace packer {
namespace {

// These are data directory indices as the PE format numbers them: 1 imports, 2 resources, 4
// certificate table.
constexpr uint32_t kResourceDirectory = 2;
constexpr uint32_t kImportDirectory = 1;
constexpr uint32_t kCertificateDirectory = 4;
// In a resource directory entry, this bit on the name word means an offset to a text. On the
// target word it means an offset to a subdirectory rather than to a data entry.
constexpr uint32_t kSubdirectoryBit = 0x80000000u;
constexpr int kMaxResourceDepth = 3;  // type, name, language

}  // namespace

// Reads little-endian. A field that would run past the bytes reads as 0, and callers take 0 as
// "absent", for example an import or resource RVA.
uint32_t PeFile::U32(uint64_t offset) const {
  if (offset + 4 > _bytes.size()) return 0;
  const uint8_t* p = _bytes.data() + offset;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t PeFile::U16(uint64_t offset) const {
  if (offset + 2 > _bytes.size()) return 0;
  return uint16_t(_bytes[offset] | _bytes[offset + 1] << 8);
}

// The MZ header gives the PE signature's offset at 0x3C. The 20-byte COFF header follows the
// 4-byte signature, holding the section count at +6 and the optional header's size at +20. The
// optional header starts at pe + 24, and its magic chooses the PE32 (0x10B) or PE32+ (0x20B) field
// offsets.
bool PeFile::Parse(std::span<const uint8_t> bytes, std::string* why) {
  _bytes = bytes;
  _sections.clear();
  if (bytes.size() < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z')
    return *why = "no MZ header", false;
  const uint32_t pe = U32(0x3C);
  // The 24 bytes are the signature plus the COFF header, so the section count and optional size
  // read below lie inside the file.
  if (uint64_t(pe) + 24 > bytes.size() || std::memcmp(bytes.data() + pe, "PE\0\0", 4) != 0) {
    return *why = "no PE header", false;
  }
  const uint16_t sectionCount = U16(pe + 6);
  const uint16_t optionalSize = U16(pe + 20);
  _optionalHeader = pe + 24;
  const uint16_t magic = U16(_optionalHeader);
  if (magic != 0x10B && magic != 0x20B) return *why = "unknown optional header", false;
  _is64 = magic == 0x20B;
  _sectionAlignment = U32(_optionalHeader + 32);
  _fileAlignment = U32(_optionalHeader + 36);
  _sizeOfHeaders = U32(_optionalHeader + 60);
  // PE32+ has wider image base and stack and heap fields, so the directory count moves from 92 to
  // 108.
  _directoryCount = U32(_optionalHeader + (_is64 ? 108 : 92));
  _directories = _optionalHeader + (_is64 ? 112 : 96);
  _sectionTable = _optionalHeader + optionalSize;
  // Only up to 16 directories are checked against the section table, but _directoryCount keeps the
  // stored value. Reads of index 4 happen only when the count exceeds 4, so they fall inside the
  // checked range.
  if (uint64_t(_sectionTable) + 40ull * sectionCount > bytes.size() ||
      uint64_t(_directories) + 8ull * std::min<uint32_t>(_directoryCount, 16) > _sectionTable) {
    return *why = "headers run past the file", false;
  }
  for (uint32_t i = 0; i < sectionCount; ++i) {
    const uint32_t at = _sectionTable + 40 * i;
    PeSection section;
    // Section names are 8 bytes padded with NULs and carry no terminator when all 8 are used, so
    // strnlen caps the name at 8.
    section.name.assign(reinterpret_cast<const char*>(bytes.data() + at),
                        strnlen(reinterpret_cast<const char*>(bytes.data() + at), 8));
    section.virtualSize = U32(at + 8);
    section.virtualAddress = U32(at + 12);
    section.rawSize = U32(at + 16);
    section.rawOffset = U32(at + 20);
    _sections.push_back(section);
  }
  // Reset here so that parsing a second image with the same PeFile does not keep the first one's
  // signature.
  _certificateOffset = _certificateSize = 0;
  if (_directoryCount > kCertificateDirectory) {
    // The only directory that holds a file offset rather than an address.
    _certificateOffset = U32(DataDirectoryOffset(kCertificateDirectory));
    _certificateSize = U32(DataDirectoryOffset(kCertificateDirectory) + 4);
  }
  return true;
}

uint32_t PeFile::DataDirectoryOffset(int index) const {
  return _directories + 8 * uint32_t(index);
}

// The first section whose raw bytes hold all of [rva, rva + length) and lie inside the file is
// used. Example: VA 0x1000, raw offset 0x400, raw size 0x200, rva 0x1010, length 4 gives 0x410.
// Addresses past rawSize give nullopt even inside virtualSize, since they have no file bytes.
std::optional<uint32_t> PeFile::Offset(uint32_t rva, uint32_t length) const {
  for (const PeSection& s : _sections) {
    const uint64_t inside = uint64_t(rva) - s.virtualAddress;
    if (rva >= s.virtualAddress && inside + length <= s.rawSize &&
        uint64_t(s.rawOffset) + inside + length <= _bytes.size()) {
      return uint32_t(s.rawOffset + inside);
    }
  }
  return std::nullopt;
}

// Import descriptors are 20 bytes with the name's RVA at +12. The walk ends at a zero name (the
// terminating descriptor) or at any address that does not map into the file.
std::vector<std::string> PeFile::Imports() const {
  std::vector<std::string> names;
  if (_directoryCount <= kImportDirectory) return names;
  const uint32_t rva = U32(DataDirectoryOffset(kImportDirectory));
  if (rva == 0) return names;
  for (uint32_t descriptor = rva;; descriptor += 20) {
    const std::optional<uint32_t> at = Offset(descriptor, 20);
    if (!at) break;
    const uint32_t nameRva = U32(*at + 12);
    if (nameRva == 0) break;
    const std::optional<uint32_t> name = Offset(nameRva);
    if (!name) break;
    const char* text = reinterpret_cast<const char*>(_bytes.data() + *name);
    // The length is bounded by the file's end, so a name with no NUL stops there.
    names.emplace_back(text, strnlen(text, _bytes.size() - *name));
    if (names.size() > 4096) break;  // a loop in a damaged table
  }
  return names;
}

// A directory is a 16-byte header with named and id entry counts at +12 and +14, followed by
// 8-byte entries. Every offset in the tree is relative to the root. A leaf's data entry instead
// holds an RVA (at 0) and a size (at 4).
bool PeFile::Resources(std::vector<PeResource>* out) const {
  out->clear();
  if (_directoryCount <= kResourceDirectory) return true;
  const uint32_t rootRva = U32(DataDirectoryOffset(kResourceDirectory));
  if (rootRva == 0) return true;
  const std::optional<uint32_t> root = Offset(rootRva, 16);
  if (!root) return false;
  uint32_t ids[kMaxResourceDepth] = {};
  std::u16string texts[kMaxResourceDepth];
  // A resource text is a 16-bit length followed by that many UTF-16 units, with no terminator. The
  // whole span is checked before any unit is read.
  const auto readText = [&](uint32_t offset, std::u16string* text) {
    const std::optional<uint32_t> at = Offset(rootRva + offset, 2);
    if (!at) return false;
    const uint32_t length = U16(*at);
    if (!Offset(rootRva + offset, 2 + 2 * length)) return false;
    text->clear();
    for (uint32_t k = 0; k < length; ++k) text->push_back(char16_t(U16(*at + 2 + 2 * k)));
    return true;
  };
  std::function<bool(uint32_t, int)> walk = [&](uint32_t directory, int depth) {
    const std::optional<uint32_t> at = Offset(rootRva + directory, 16);
    if (!at) return false;
    const uint32_t count = uint32_t(U16(*at + 12)) + U16(*at + 14);
    for (uint32_t i = 0; i < count; ++i) {
      const std::optional<uint32_t> entry = Offset(rootRva + directory + 16 + 8 * i, 8);
      if (!entry) return false;
      const uint32_t id = U32(*entry);
      const uint32_t target = U32(*entry + 4);
      // ids and texts hold the path from the root to the current entry. Each level's slot is
      // overwritten for every entry, so a leaf is pushed with its own type and name.
      texts[depth].clear();
      if ((id & kSubdirectoryBit) && !readText(id & ~kSubdirectoryBit, &texts[depth])) return false;
      ids[depth] = (id & kSubdirectoryBit) ? 0 : id;
      const bool subdirectory = (target & kSubdirectoryBit) != 0;
      // Levels 0 and 1 must point to subdirectories and level 2 to data entries. This also stops
      // the recursion after three levels, so a tree that points back at itself cannot recurse
      // without end.
      if (subdirectory != (depth + 1 < kMaxResourceDepth)) return false;
      if (subdirectory) {
        if (!walk(target & ~kSubdirectoryBit, depth + 1)) return false;
        continue;
      }
      const std::optional<uint32_t> leaf = Offset(rootRva + target, 16);
      if (!leaf) return false;
      const uint32_t size = U32(*leaf + 4);
      const std::optional<uint32_t> data = Offset(U32(*leaf), size);
      if (!data) return false;
      out->push_back({ids[0], ids[1], ids[2],
                      std::vector<uint8_t>(_bytes.begin() + *data, _bytes.begin() + *data + size),
                      texts[0], texts[1]});
      if (out->size() > 65536) return false;
    }
    return true;
  };
  return walk(0, 0);
}

// The false from Resources is ignored: entries read before a damaged part are still searched. Only
// types given by an id match.
std::vector<uint8_t> PeFile::FirstResource(uint32_t type) const {
  std::vector<PeResource> resources;
  Resources(&resources);
  for (PeResource& resource : resources) {
    if (resource.typeText.empty() && resource.type == type) return std::move(resource.bytes);
  }
  return {};
}

// The manifest is searched as text, not parsed as XML. level= must come before the '>' closing
// requestedExecutionLevel, its quote character is read, and the value runs to the matching quote.
// Example: level="asInvoker" gives asInvoker.
std::string PeFile::ExecutionLevel() const {
  const std::vector<uint8_t> manifest = FirstResource(kRtManifest);
  const std::string text(manifest.begin(), manifest.end());
  const size_t element = text.find("requestedExecutionLevel");
  if (element == std::string::npos) return {};
  const size_t end = text.find('>', element);
  const size_t level = text.find("level=", element);
  // level + 7 < size guarantees that the quote at level + 6 exists and that a value may follow it.
  if (level == std::string::npos || level > end || level + 7 >= text.size()) return {};
  const char quote = text[level + 6];
  const size_t close = text.find(quote, level + 7);
  if ((quote != '"' && quote != '\'') || close == std::string::npos) return {};
  return text.substr(level + 7, close - level - 7);
}

const char* ExecutionLevelFor(int32_t projectType) {
  switch (projectType) {
    case 2:  // into a folder
    case 5:  // a screensaver
    case 6:  // a media-player plug-in
      return kRequireAdministrator;
    // Any other value, including negative or unknown ones, gets asInvoker.
    default:
      return kAsInvoker;
  }
}

}  // namespace packer
