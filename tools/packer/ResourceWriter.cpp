// The resource tree is written anew into a section of its own rather than edited in place: the
// old section may be followed by others, and growing it would move them.
#include "tools/packer/ResourceWriter.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>

#include "tools/packer/Manifest.h"
#include "tools/packer/PeFile.h"

namespace packer {
namespace {

// Language 0x0409 with code page 0x04B0 is the pair the version resource's table key and
// Translation value name.
constexpr uint32_t kEnglishUs = 0x0409;
constexpr uint32_t kUnicodeCodePage = 0x04B0;
constexpr uint32_t kIconGroupId = 1;
constexpr uint32_t kSectionCharacteristics = 0x40000040;  // initialised data, readable

// A little-endian byte builder. PutU16At and PutU32At overwrite bytes already written, so their
// position must be at least 2 or 4 bytes before Size().
class Bytes {
 public:
  void U16(uint32_t value) {
    _data.push_back(uint8_t(value));
    _data.push_back(uint8_t(value >> 8));
  }
  void U32(uint32_t value) {
    U16(value & 0xFFFF);
    U16(value >> 16);
  }
  void Append(const std::vector<uint8_t>& bytes) {
    _data.insert(_data.end(), bytes.begin(), bytes.end());
  }
  void Align(size_t to) {
    while (_data.size() % to) _data.push_back(0);
  }
  void PutU16At(size_t at, uint32_t value) {
    _data[at] = uint8_t(value);
    _data[at + 1] = uint8_t(value >> 8);
  }
  void PutU32At(size_t at, uint32_t value) {
    PutU16At(at, value & 0xFFFF);
    PutU16At(at + 2, value >> 16);
  }
  size_t Size() const { return _data.size(); }
  std::vector<uint8_t>& Data() { return _data; }

 private:
  std::vector<uint8_t> _data;
};

uint32_t Load32(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
}

uint32_t Load16(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8;
}

// Rounds up to a multiple of to: 0x1234 to 0x200 gives 0x1400. An alignment of 0 leaves the value
// as it is. The result keeps only 32 bits.
uint32_t AlignUp(uint64_t value, uint32_t to) {
  return to == 0 ? uint32_t(value) : uint32_t((value + to - 1) / to * to);
}

// UTF-8 (as the command line gives it) to UTF-16; malformed bytes become U+FFFD.
std::u16string Utf16(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const uint8_t c = uint8_t(text[i]);
    // The lead byte sets the length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4. A
    // continuation byte or any other lead gives 0, which is malformed.
    const int length = c < 0x80         ? 1
                       : (c >> 5) == 6  ? 2
                       : (c >> 4) == 14 ? 3
                       : (c >> 3) == 30 ? 4
                                        : 0;
    uint32_t code = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
    bool ok = length > 0 && i + length <= text.size();
    for (int k = 1; ok && k < length; ++k) {
      const uint8_t next = uint8_t(text[i + k]);
      ok = (next & 0xC0) == 0x80;
      code = code << 6 | (next & 0x3F);
    }
    // A bad sequence becomes one U+FFFD and consumes a single byte, so decoding resumes at the
    // next byte.
    if (!ok) {
      out.push_back(u'\xFFFD');
      ++i;
      continue;
    }
    i += length;
    // Beyond U+FFFF a surrogate pair is written: U+1F600 minus 0x10000 is 0xF600, giving 0xD800 +
    // 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(char16_t(0xD800 + (code >> 10)));
      out.push_back(char16_t(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(char16_t(code));
    }
  }
  return out;
}

// The text is written with a NUL terminator, as version keys and values need.
void PutText(Bytes& out, const std::u16string& text) {
  for (char16_t c : text) out.U16(c);
  out.U16(0);
}

// One block of a version resource: length, value length, type, key, value, children; its length
// is filled in when the children are written.
class VersionBlock {
 public:
  // The header is the length (patched later), the value length, the type (1 for text) and the key,
  // then padding to 4. Blocks constructed later in the same scope are nested inside this one.
  // Destruction runs in reverse, so inner blocks close first and the outer length covers them.
  VersionBlock(Bytes& out, const char16_t* key, uint32_t valueLength, bool text)
      : _out(out), _start(out.Size()) {
    out.Align(4);
    _start = out.Size();
    out.U16(0);
    out.U16(valueLength);
    out.U16(text ? 1 : 0);
    PutText(out, key);
    out.Align(4);
  }
  // The length covers every byte written while the block was alive and is stored in 16 bits.
  ~VersionBlock() { _out.PutU16At(_start, uint32_t(_out.Size() - _start)); }

 private:
  Bytes& _out;
  size_t _start;
};

// "1.2" gives 1,2,0,0. "1.", "1..2" and "x" fail on an empty or non-digit part. A fifth part
// leaves the loop without reaching the end and fails. The 5-digit cap keeps stoul from overflowing
// before the range check.
bool ParseVersion(const std::string& text, uint16_t parts[4], std::string* why) {
  parts[0] = parts[1] = parts[2] = parts[3] = 0;
  size_t at = 0;
  for (int i = 0; i < 4 && at <= text.size(); ++i) {
    size_t end = text.find('.', at);
    if (end == std::string::npos) end = text.size();
    const std::string number = text.substr(at, end - at);
    if (number.empty() || number.size() > 5 ||
        number.find_first_not_of("0123456789") != std::string::npos || std::stoul(number) > 65535) {
      return *why = "version \"" + text + "\" is not 1 to 4 numbers of 0..65535", false;
    }
    parts[i] = uint16_t(std::stoul(number));
    at = end + 1;
    if (end == text.size()) return true;
  }
  return *why = "version \"" + text + "\" is not 1 to 4 numbers of 0..65535", false;
}

// An ICO file must have reserved 0, type 1 and a count above 0. It holds 16-byte entries with each
// image's size at +8 and offset at +12, and every image must lie inside the file, which AddIcons
// relies on.
bool ReadIcon(const std::string& path, std::vector<uint8_t>* out, std::string* why) {
  std::ifstream in(Utf8Path(path), std::ios::binary);
  if (!in) return *why = "cannot open " + path, false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (out->size() < 6 || Load16(*out, 0) != 0 || Load16(*out, 2) != 1 || Load16(*out, 4) == 0) {
    return *why = path + " is not an icon file", false;
  }
  const uint32_t count = Load16(*out, 4);
  if (6 + 16ull * count > out->size()) return *why = path + ": its directory is cut short", false;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = 6 + 16 * i;
    const uint64_t size = Load32(*out, entry + 8), offset = Load32(*out, entry + 12);
    if (size == 0 || offset + size > out->size()) {
      return *why = path + ": image " + std::to_string(i) + " runs past the file", false;
    }
  }
  return true;
}

// The icons of the file as RT_ICON resources numbered from firstId, and the group that names
// them.
void AddIcons(const std::vector<uint8_t>& ico, uint32_t firstId, std::vector<PeResource>* out) {
  // The group directory has the ICO file's 6-byte header followed by 14-byte entries. Each entry
  // copies the first 8 bytes of the file's entry and the size, then replaces the 32-bit offset
  // with the 16-bit id of the icon resource holding that image.
  const uint32_t count = Load16(ico, 4);
  Bytes group;
  group.U16(0);
  group.U16(1);
  group.U16(count);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = 6 + 16 * i;
    const uint32_t size = Load32(ico, entry + 8), offset = Load32(ico, entry + 12);
    // Width, height, colours and reserved, planes and bit count: as in the file.
    group.Append(std::vector<uint8_t>(ico.begin() + entry, ico.begin() + entry + 8));
    group.U32(size);
    group.U16(firstId + i);
    out->push_back({kRtIcon,
                    firstId + i,
                    kEnglishUs,
                    std::vector<uint8_t>(ico.begin() + offset, ico.begin() + offset + size),
                    {},
                    {}});
  }
  // The group is id 1; ApplyIdentity removes every earlier group before this is added.
  out->push_back({kRtGroupIcon, kIconGroupId, kEnglishUs, std::move(group.Data()), {}, {}});
}

// A directory entry's key: texts first (in order), then ids ascending, as the loader's binary
// search expects.
struct Key {
  std::u16string text;
  uint32_t id = 0;
  // Text keys sort before id keys, and each kind sorts among its own: {"A",0} < {"",5}, and {"",3}
  // < {"",5}.
  bool operator<(const Key& other) const {
    if (text.empty() != other.text.empty()) return !text.empty();
    return std::tie(text, id) < std::tie(other.text, other.id);
  }
};

// This is the 16-byte directory header; its entries must follow right after it, named ones first.
void PutDirectory(Bytes& out, size_t named, size_t ids) {
  out.U32(0);  // characteristics
  out.U32(0);  // time stamp
  out.U32(0);  // version
  out.U16(uint32_t(named));
  out.U16(uint32_t(ids));
}

template <typename Map>
size_t NamedCount(const Map& map) {
  return size_t(std::count_if(map.begin(), map.end(),
                              [](const auto& entry) { return !entry.first.text.empty(); }));
}

// The resource section's bytes; data entries point at sectionRva + their offset.
std::vector<uint8_t> BuildTree(const std::vector<PeResource>& resources, uint32_t sectionRva) {
  // The tree is nested as type, name, language. A later resource with the same three keys replaces
  // an earlier one. The pointers refer into resources, which must not change while the tree is
  // built.
  std::map<Key, std::map<Key, std::map<uint32_t, const PeResource*>>> tree;
  for (const PeResource& r : resources) {
    tree[Key{r.typeText, r.type}][Key{r.nameText, r.name}][r.language] = &r;
  }
  Bytes out;
  // Directories first; entries naming texts, and leaves, are patched once those are placed.
  std::vector<std::pair<size_t, const PeResource*>> leaves;
  std::vector<std::pair<size_t, const std::u16string*>> textEntries;
  // Writes a directory with placeholder entries and returns where its first entry starts. The
  // caller then patches entry k's second word at first + 8k + 4, using the same map order.
  auto putEntries = [&](const auto& map) {
    PutDirectory(out, NamedCount(map), map.size() - NamedCount(map));
    const size_t first = out.Size();
    for (const auto& entry : map) {
      if (entry.first.text.empty()) {
        out.U32(entry.first.id);
      } else {
        textEntries.push_back({out.Size(), &entry.first.text});
        out.U32(0);
      }
      out.U32(0);
    }
    return first;
  };
  const size_t typeEntries = putEntries(tree);
  size_t t = 0;
  for (const auto& [type, names] : tree) {
    // Subdirectory offsets are from the section's start, with the high bit set to mark a
    // directory.
    out.PutU32At(typeEntries + 8 * t++ + 4, 0x80000000u | uint32_t(out.Size()));
    const size_t nameEntries = putEntries(names);
    size_t n = 0;
    for (const auto& [name, languages] : names) {
      out.PutU32At(nameEntries + 8 * n++ + 4, 0x80000000u | uint32_t(out.Size()));
      PutDirectory(out, 0, languages.size());
      for (const auto& [language, resource] : languages) {
        out.U32(language);
        leaves.push_back({out.Size(), resource});
        out.U32(0);
      }
    }
  }
  // Texts are placed after all directories. The entry's name word gets the high bit and the text's
  // offset; the text is stored as length plus units with no terminator.
  for (const auto& [at, text] : textEntries) {
    out.PutU32At(at, 0x80000000u | uint32_t(out.Size()));
    out.U16(uint32_t(text->size()));
    for (char16_t c : *text) out.U16(c);
  }
  // Data entries are 16 bytes: data RVA, size, code page and a reserved word. Their offsets have
  // no high bit, which marks them as leaves.
  out.Align(4);
  std::vector<size_t> dataEntries;
  for (auto& [at, resource] : leaves) {
    out.PutU32At(at, uint32_t(out.Size()));
    dataEntries.push_back(out.Size());
    out.U32(0), out.U32(uint32_t(resource->bytes.size())), out.U32(0), out.U32(0);
  }
  // Unlike every other offset in the tree, a data entry's first word is an RVA, so sectionRva is
  // added. Each resource's bytes start on an 8-byte boundary.
  for (size_t i = 0; i < leaves.size(); ++i) {
    out.Align(8);
    out.PutU32At(dataEntries[i], sectionRva + uint32_t(out.Size()));
    out.Append(leaves[i].second->bytes);
  }
  out.Align(8);
  return std::move(out.Data());
}

// Appends a section holding the tree and points the resource directory at it.
bool AddResourceSection(const PeFile& pe, const std::vector<PeResource>& resources,
                        std::vector<uint8_t>* image, std::string* why) {
  // The new header takes the slot after the last one and must end before the first section's raw
  // bytes, or before SizeOfHeaders when no section has any.
  const size_t count = pe.Sections().size();
  const uint64_t headerEnd = pe.SectionTableOffset() + 40ull * (count + 1);
  uint64_t firstRaw = pe.SizeOfHeaders();
  for (const PeSection& s : pe.Sections()) {
    if (s.rawSize) firstRaw = std::min<uint64_t>(firstRaw, s.rawOffset);
  }
  if (headerEnd > firstRaw) return *why = "no room for another section header", false;
  // A section's extent is the larger of its virtual and raw sizes, so the new section lies past
  // both.
  uint64_t virtualEnd = pe.SizeOfHeaders(), rawEnd = pe.SizeOfHeaders();
  for (const PeSection& s : pe.Sections()) {
    virtualEnd = std::max<uint64_t>(
        virtualEnd, uint64_t(s.virtualAddress) + std::max(s.virtualSize, s.rawSize));
    rawEnd = std::max<uint64_t>(rawEnd, uint64_t(s.rawOffset) + s.rawSize);
  }
  // The new section is put at the file's end, so the file must end exactly where the last
  // section's raw bytes end.
  if (rawEnd < image->size()) return *why = "the image carries bytes after its sections", false;
  if (rawEnd > image->size()) return *why = "the image is cut short", false;
  // For example, an end of 0x5234 with 0x1000 alignment puts the new section at RVA 0x6000.
  const uint32_t rva = AlignUp(virtualEnd, pe.SectionAlignment());
  const std::vector<uint8_t> tree = BuildTree(resources, rva);
  // The file is padded to FileAlignment, then the tree is added and padded again, so the raw size
  // is aligned while the virtual size is the tree's exact length.
  const uint32_t rawOffset = AlignUp(image->size(), pe.FileAlignment());
  const uint32_t rawSize = AlignUp(tree.size(), pe.FileAlignment());
  image->resize(rawOffset, 0);
  image->insert(image->end(), tree.begin(), tree.end());
  image->resize(uint64_t(rawOffset) + rawSize, 0);

  Bytes header;
  const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
  header.Append(std::vector<uint8_t>(name, name + 8));
  header.U32(uint32_t(tree.size()));
  header.U32(rva);
  header.U32(rawSize);
  header.U32(rawOffset);
  header.U32(0), header.U32(0), header.U32(0);  // relocations, line numbers, their counts
  header.U32(kSectionCharacteristics);
  std::copy(header.Data().begin(), header.Data().end(),
            image->begin() + pe.SectionTableOffset() + 40 * count);
  // The old tree's section keeps its bytes under another name, so that tools that look for
  // ".rsrc" by name find the new one.
  for (size_t i = 0; i < count; ++i) {
    // The old section keeps its bytes, but the resource directory no longer points at them.
    if (pe.Sections()[i].name == ".rsrc") {
      std::memcpy(image->data() + pe.SectionTableOffset() + 40 * i, ".rsrc0\0", 8);
    }
  }

  Bytes patch;
  auto put32 = [&](uint64_t at, uint32_t value) {
    for (int k = 0; k < 4; ++k) (*image)[at + k] = uint8_t(value >> (8 * k));
  };
  // The COFF header is the 20 bytes before the optional header, with the 16-bit section count at
  // +2.
  const uint32_t coff = pe.OptionalHeaderOffset() - 20;
  (*image)[coff + 2] = uint8_t(count + 1);
  (*image)[coff + 3] = uint8_t((count + 1) >> 8);
  // SizeOfImage, at +56, now ends with the new section, which is the last in the address space.
  put32(pe.OptionalHeaderOffset() + 56,
        AlignUp(uint64_t(rva) + tree.size(), pe.SectionAlignment()));
  put32(pe.OptionalHeaderOffset() + 64, 0);  // checksum: recomputed by whoever signs
  // Resource directory entry (index 2): its RVA, then its size.
  put32(pe.DataDirectoryOffset(2), rva);
  put32(pe.DataDirectoryOffset(2) + 4, uint32_t(tree.size()));
  return true;
}

}  // namespace

bool MakeVersionResource(const PublisherIdentity& identity, std::vector<uint8_t>* out,
                         std::string* why) {
  const std::string fileText = identity.fileVersion.empty() ? "0.0.0.0" : identity.fileVersion;
  const std::string productText =
      identity.productVersion.empty() ? fileText : identity.productVersion;
  uint16_t file[4], product[4];
  if (!ParseVersion(fileText, file, why) || !ParseVersion(productText, product, why)) return false;
  Bytes bytes;
  {
    VersionBlock root(bytes, u"VS_VERSION_INFO", 52, false);
    bytes.U32(0xFEEF04BD);
    bytes.U32(0x00010000);
    bytes.U32(uint32_t(file[0]) << 16 | file[1]);
    bytes.U32(uint32_t(file[2]) << 16 | file[3]);
    bytes.U32(uint32_t(product[0]) << 16 | product[1]);
    bytes.U32(uint32_t(product[2]) << 16 | product[3]);
    bytes.U32(0x3F);     // flags mask
    bytes.U32(0);        // flags
    bytes.U32(0x40004);  // VOS_NT_WINDOWS32
    bytes.U32(1);        // VFT_APP
    bytes.U32(0);
    bytes.U32(0), bytes.U32(0);  // date
    {
      // The inner scope closes the table and then the strings block, so both lengths are set
      // before VarFileInfo starts.
      VersionBlock strings(bytes, u"StringFileInfo", 0, true);
      // The key is the language 0409 and code page 04B0, matching the Translation value below.
      VersionBlock table(bytes, u"040904B0", 0, true);
      const std::pair<const char16_t*, std::string> fields[] = {
          {u"CompanyName", identity.company},
          {u"FileDescription", identity.description},
          {u"FileVersion", fileText},
          {u"LegalCopyright", identity.copyright},
          {u"ProductName", identity.productName},
          {u"ProductVersion", productText}};
      for (const auto& [key, value] : fields) {
        // Empty fields are left out. FileVersion and ProductVersion always get a non-empty text
        // from the defaults above, so both always appear.
        if (value.empty()) continue;
        const std::u16string text = Utf16(value);
        // The value length counts UTF-16 units, including the terminating NUL.
        VersionBlock field(bytes, key, uint32_t(text.size() + 1), true);
        PutText(bytes, text);
      }
    }
    {
      VersionBlock variables(bytes, u"VarFileInfo", 0, true);
      // The Translation value is 4 bytes: one language and code-page pair.
      VersionBlock translation(bytes, u"Translation", 4, false);
      bytes.U16(kEnglishUs);
      bytes.U16(kUnicodeCodePage);
    }
  }
  *out = std::move(bytes.Data());
  return true;
}

bool ApplyIdentity(const PublisherIdentity& identity, std::vector<uint8_t>* image,
                   std::string* why) {
  PeFile pe;
  if (!pe.Parse(*image, why)) return *why = "not a Windows program: " + *why, false;
  // A signed image is refused before any change is made.
  if (pe.Signed()) return *why = "already signed", false;
  std::vector<PeResource> resources;
  if (!pe.Resources(&resources)) return *why = "its resources cannot be read", false;

  if (!identity.icon.empty()) {
    std::vector<uint8_t> ico;
    if (!ReadIcon(identity.icon, &ico, why)) return false;
    // New icons are numbered after the highest existing icon id, so icons still present are not
    // overwritten. Icons 1..3 give firstId 4. Old groups are removed, so the new group is the only
    // one.
    uint32_t firstId = 1;
    for (const PeResource& r : resources) {
      if (r.typeText.empty() && r.type == kRtIcon) firstId = std::max(firstId, r.name + 1);
    }
    std::erase_if(resources,
                  [](const PeResource& r) { return r.typeText.empty() && r.type == kRtGroupIcon; });
    AddIcons(ico, firstId, &resources);
  }
  PublisherIdentity versionOnly = identity;
  // The icon is cleared on a copy so that the icon alone does not decide the Empty() test.
  versionOnly.icon.clear();
  if (!versionOnly.Empty()) {
    std::vector<uint8_t> version;
    if (!MakeVersionResource(identity, &version, why)) return false;
    // Every earlier version resource is replaced by a single one with id 1.
    std::erase_if(resources,
                  [](const PeResource& r) { return r.typeText.empty() && r.type == kRtVersion; });
    resources.push_back({kRtVersion, 1, kEnglishUs, std::move(version), {}, {}});
  }
  return AddResourceSection(pe, resources, image, why);
}

// The given resources become the whole new tree; nothing of the old tree is kept unless the caller
// passes it in.
bool WriteResources(const std::vector<PeResource>& resources, std::vector<uint8_t>* image,
                    std::string* why) {
  PeFile pe;
  if (!pe.Parse(*image, why)) return *why = "not a Windows program: " + *why, false;
  if (pe.Signed()) return *why = "already signed", false;
  return AddResourceSection(pe, resources, image, why);
}

}  // namespace packer
