// What the packer needs to know of a Windows program image: its sections, the libraries it
// imports, its resources (the manifest's execution level) and whether it carries a signature.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace packer {

inline constexpr uint32_t kRtIcon = 3;
inline constexpr uint32_t kRtGroupIcon = 14;
inline constexpr uint32_t kRtVersion = 16;
inline constexpr uint32_t kRtManifest = 24;

inline constexpr char kAsInvoker[] = "asInvoker";
inline constexpr char kRequireAdministrator[] = "requireAdministrator";

struct PeSection {
  std::string name;
  uint32_t virtualAddress = 0;
  uint32_t virtualSize = 0;
  uint32_t rawOffset = 0;
  uint32_t rawSize = 0;
};

// One resource as stored: type, name and language, each an id or (type and name) a text, and
// its bytes.
struct PeResource {
  uint32_t type = 0;
  uint32_t name = 0;
  uint32_t language = 0;
  std::vector<uint8_t> bytes;
  std::u16string typeText;  // set when the type is named by a text (then type is unused)
  std::u16string nameText;  // likewise for the name
};

class PeFile {
 public:
  // False, with the reason, when the bytes are not a PE image whose headers lie inside them.
  bool Parse(std::span<const uint8_t> bytes, std::string* why);

  bool Is64() const { return _is64; }
  const std::vector<PeSection>& Sections() const { return _sections; }
  // Offset of the headers' fields the resource writer changes.
  uint32_t OptionalHeaderOffset() const { return _optionalHeader; }
  uint32_t SectionTableOffset() const { return _sectionTable; }
  uint32_t DataDirectoryOffset(int index) const;
  uint32_t SectionAlignment() const { return _sectionAlignment; }
  uint32_t FileAlignment() const { return _fileAlignment; }
  uint32_t SizeOfHeaders() const { return _sizeOfHeaders; }

  // The first manifest's requested execution level; empty when there is none.
  std::string ExecutionLevel() const;
  // The certificate table (a signature), when the data directory names one.
  bool Signed() const { return _certificateSize != 0; }
  uint32_t CertificateOffset() const { return _certificateOffset; }
  uint32_t CertificateSize() const { return _certificateSize; }
  // The imported libraries' names as written in the image.
  std::vector<std::string> Imports() const;
  // Every resource; false when the tree is damaged.
  bool Resources(std::vector<PeResource>* out) const;
  // The file offset of an address inside a section's raw bytes; nullopt outside them.
  std::optional<uint32_t> Offset(uint32_t rva, uint32_t length = 1) const;

 private:
  uint32_t U32(uint64_t offset) const;
  uint16_t U16(uint64_t offset) const;
  std::vector<uint8_t> FirstResource(uint32_t type) const;

  std::span<const uint8_t> _bytes;
  bool _is64 = false;
  uint32_t _optionalHeader = 0;
  uint32_t _sectionTable = 0;
  uint32_t _directories = 0;
  uint32_t _directoryCount = 0;
  uint32_t _sectionAlignment = 0;
  uint32_t _fileAlignment = 0;
  uint32_t _sizeOfHeaders = 0;
  uint32_t _certificateOffset = 0;
  uint32_t _certificateSize = 0;
  std::vector<PeSection> _sections;
};

// The execution level a package of that "ProjectType" needs: the installations (2, 5, 6) write
// where only administrators may; run in place and every type that does nothing must not ask.
const char* ExecutionLevelFor(int32_t projectType);

}  // namespace packer
