// Damaged and hostile packages, written by the package writer and then broken on purpose: cut
// short, bits flipped, offsets, counts, sizes and zlib claims out of range, long names, markers
// misplaced. Whole runs go through LauncherApp on the fake; each ends with exactly the boxes a
// missing or damaged package or item gives, and no allocation larger than the file justifies.
//
// Allocations are measured by replacing the global operator new/delete of the test program:
// every product allocation goes through them (PointerArray, reader blocks, inflate buffers),
// and a watch records the largest single request while it is active. The replacements forward
// to malloc and free, so ASan still checks every block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "app/LauncherApp.h"
#include "package/PackageEntry.h"
#include "package/PackageFormat.h"
#include "package/PackageReader.h"
#include "package/PackageWriter.h"
#include "platform/fake/FakePlatform.h"
#include "tests/unit/deploy/RunPackage.h"
#include "tests/unit/support/StubEngine.h"
#include "tests/unit/support/TestPackage.h"

// GCC sees the replaced delete's free() inlined into vector code that got its block from the
// replaced new and takes the pair for a mismatch; both sides are malloc and free here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

bool gWatching = false;
size_t gLargestRequest = 0;

void NoteRequest(size_t bytes) {
  if (gWatching) gLargestRequest = std::max(gLargestRequest, bytes);
}

void* Allocate(size_t bytes) {
  NoteRequest(bytes);
  return std::malloc(bytes > 0 ? bytes : 1);
}

}  // namespace

void* operator new(size_t bytes) {
  if (void* p = Allocate(bytes)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t bytes) {
  if (void* p = Allocate(bytes)) return p;
  throw std::bad_alloc();
}
void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
  return Allocate(bytes);
}
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept {
  return Allocate(bytes);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace {

using testpkg::Bytes;
using Boxes = std::vector<fake::Box>;

// What a file of this length may make the launcher allocate at once: a copy of the file (the
// reader's head search, an item block), and some bookkeeping.
constexpr size_t kBookkeepingBytes = 16 * 1024;

const fake::Box kNoProjectType = {"Can't find project type", "Error", os::kMbOk};

fake::Box DataHeaderNotFound(const std::string& caption) {
  return {"Data header not found!", caption, os::kMbOk};
}

fake::Box CrcError(const std::string& name) {
  return {"Crc error corrupt file", name, os::kMbOk};
}

uint32_t LoadU32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

void StoreU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

Bytes Image(size_t bytes) {
  Bytes image(bytes, 0);
  if (bytes >= 2) image[0] = 'M', image[1] = 'Z';
  return image;
}

// The items written by the package writer, after an image of imageBytes.
Bytes Write(const std::vector<testpkg::Item>& items, size_t imageBytes = 64,
            std::optional<uint32_t> trailer = std::nullopt) {
  package::PackageWriter writer;
  for (const testpkg::Item& item : items) {
    EXPECT_TRUE(writer.AddBytes(item.category, item.name, item.data)) << writer.Error();
  }
  if (trailer) writer.OverridePackageOffset(*trailer);
  Bytes file;
  EXPECT_TRUE(writer.Build(Image(imageBytes), &file)) << writer.Error();
  return file;
}

// Where each entry's fields lie in a file the writer made (package at p).
struct EntryFields {
  size_t categoryLength, category, nameLength, name, size, crc;
};

std::vector<EntryFields> Fields(const Bytes& file, size_t p) {
  std::vector<EntryFields> fields;
  size_t at = p + package::kMarkerLength + 4;
  for (uint32_t i = 0, n = LoadU32(file, p + package::kMarkerLength); i < n; ++i) {
    EntryFields f;
    f.categoryLength = at;
    f.category = at + 4;
    f.nameLength = f.category + LoadU32(file, at);
    f.name = f.nameLength + 4;
    f.size = f.name + LoadU32(file, f.nameLength);
    f.crc = f.size + 4;
    at = f.crc + 4;
    fields.push_back(f);
  }
  return fields;
}

// The caption of "Data header not found!": what stands at the trailing offset, up to a NUL.
std::string TextAt(const Bytes& file, uint32_t offset) {
  std::string text;
  for (size_t i = offset; i < file.size() && i < size_t(offset) + 36 && file[i] != 0; ++i) {
    text.push_back(static_cast<char>(file[i]));
  }
  return text;
}

struct Outcome {
  Boxes boxes;
  size_t largestRequest = 0;
  std::vector<fake::StartedProcess> started;
  std::vector<std::string> leftInTemp;
};

// One start of the program with this file: a whole run through LauncherApp on the fake, with
// the stub engine standing in for the engine library.
Outcome Launch(const Bytes& file) {
  fake::FakePlatform fp;
  os::Platform platform = fp.Get();
  fp.files.AddDir(fp.system.tempPath);
  fp.files.AddFile(fp.system.moduleFileName, file);
  stub::Install(fp);
  Outcome outcome;
  gLargestRequest = 0;
  gWatching = true;
  {
    LauncherApp app(platform);
    app.Init(reinterpret_cast<os::Instance>(0x400000), reinterpret_cast<os::Window>(0x1234));
    app.Run();
  }
  gWatching = false;
  outcome.largestRequest = gLargestRequest;
  outcome.boxes = fp.ui.boxes;
  outcome.started = fp.processes.started;
  for (const std::string& path : fp.files.AllPaths()) {
    if (path.rfind(fp.system.tempPath, 0) == 0 && path != fp.system.tempPath) {
      outcome.leftInTemp.push_back(path);
    }
  }
  return outcome;
}

size_t Justified(const Bytes& file) {
  return file.size() + kBookkeepingBytes;
}

// A package whose only setting is an ignored project type: a run that reads it shows nothing.
const std::vector<testpkg::Item> kQuiet = {
    {"APPDATA", "CHECKDX8", testpkg::Flag(0)},
    {"APPDATA", "INSTALLPATH", testpkg::Text("C:\\Games\\Demo")},
    {"APPDATA", "PROJECTTYPE", testpkg::Number(3)},  // last: read only if everything is whole
};

// A whole run-in-place package: ProjectType 1 and everything run mode reads.
std::vector<testpkg::Item> RunItems() {
  std::vector<testpkg::Item> items = {{"APPDATA", "PROJECTTYPE", testpkg::Number(1)}};
  for (const testpkg::Item& item : runpkg::Items()) items.push_back(item);
  return items;
}

TEST(MalformedPackage, CutAtEveryLength) {
  const size_t p = 64;
  const Bytes whole = Write(kQuiet, p);
  const std::vector<EntryFields> fields = Fields(whole, p);
  const size_t itemsStart = fields.back().crc + 4 + 4;  // after the last crc and HL
  for (size_t length = 0; length < whole.size(); ++length) {
    const Bytes cut(whole.begin(), whole.begin() + length);
    const Outcome run = Launch(cut);
    Boxes expected;
    if (length < p + package::kMarkerLength) {
      expected.push_back(
          DataHeaderNotFound(length >= 4 ? TextAt(cut, LoadU32(cut, length - 4)) : std::string()));
    }
    // The project type comes last: it reads only once its four bytes are all there.
    if (length < whole.size() - 4) expected.push_back(kNoProjectType);
    EXPECT_EQ(run.boxes, expected) << length;
    EXPECT_LE(run.largestRequest, Justified(cut)) << length;

    // The reader keeps the entries that came whole and locates items only from a whole index.
    fake::FakePlatform fp;
    os::Platform platform = fp.Get();
    fp.files.AddFile(fp.system.moduleFileName, cut);
    PackageReader reader(platform);
    int wholeEntries = 0;
    for (const EntryFields& f : fields) wholeEntries += (length >= f.crc + 4) ? 1 : 0;
    if (length < p + package::kMarkerLength) wholeEntries = 0;
    EXPECT_EQ(reader.Entries().Count(), wholeEntries) << length;
    uint8_t flag = 0xEE;
    const bool checkDxWhole = length >= itemsStart + 1;
    EXPECT_EQ(reader.ReadItem("CheckDx8", &flag, 1, nullptr), checkDxWhole) << length;
    if (checkDxWhole) {
      EXPECT_EQ(flag, 0);
    }
  }
}

// Every bit of the header (marker, count, entry, header length) and of the trailing offset.
TEST(MalformedPackage, EveryHeaderBitFlipped) {
  const size_t p = 64;
  const Bytes whole = Write({{"APPDATA", "PROJECTTYPE", testpkg::Number(3)}}, p);
  const EntryFields f = Fields(whole, p)[0];
  const size_t headerEnd = f.crc + 4 + 4;
  std::vector<size_t> offsets;
  for (size_t at = p; at < headerEnd; ++at) offsets.push_back(at);
  for (size_t at = whole.size() - 4; at < whole.size(); ++at) offsets.push_back(at);

  for (size_t at : offsets) {
    for (int bit = 0; bit < 8; ++bit) {
      Bytes file = whole;
      file[at] ^= static_cast<uint8_t>(1u << bit);
      const Outcome run = Launch(file);
      const std::string where = std::to_string(at) + " bit " + std::to_string(bit);
      EXPECT_LE(run.largestRequest, Justified(file)) << where;

      const uint8_t c = whole[at];
      const bool letter = (c >= 'A' && c <= 'Z');
      const bool inText = at < p + package::kMarkerLength ||
                          (at >= f.category && at < f.nameLength) || (at >= f.name && at < f.size);
      if (at >= whole.size() - 4 || (inText && letter && bit == 5)) {
        // A wrong trailing offset is repaired by the search; letters compare ignoring case.
        EXPECT_EQ(run.boxes, Boxes{}) << where;
      } else if (at < p + package::kMarkerLength) {
        EXPECT_EQ(run.boxes, (Boxes{DataHeaderNotFound(TextAt(file, p)), kNoProjectType})) << where;
      } else if (at >= f.crc && at < f.crc + 4) {
        EXPECT_EQ(run.boxes, (Boxes{CrcError("PROJECTTYPE"), kNoProjectType})) << where;
      } else {
        // Elsewhere the entry is lost, misplaced or fails its checksum.
        ASSERT_FALSE(run.boxes.empty()) << where;
        EXPECT_EQ(run.boxes.back(), kNoProjectType) << where;
        EXPECT_LE(run.boxes.size(), 2u) << where;
        if (run.boxes.size() == 2) {
          EXPECT_EQ(run.boxes[0], CrcError("PROJECTTYPE")) << where;
        }
      }
    }
  }
}

// The trailing offset in every wrong place, once with the marker where the search finds it and
// once with the package beyond the searched region.
TEST(MalformedPackage, TrailingOffsets) {
  struct Case {
    const char* what;
    uint32_t (*offset)(uint32_t p, uint32_t length);
  };
  const Case cases[] = {
      {"0", [](uint32_t, uint32_t) { return 0u; }},
      {"length - 4", [](uint32_t, uint32_t length) { return length - 4; }},
      {"length", [](uint32_t, uint32_t length) { return length; }},
      {"0xFFFFFFFF", [](uint32_t, uint32_t) { return 0xFFFFFFFFu; }},
      {"just before the marker", [](uint32_t p, uint32_t) { return p - 1; }},
      {"the entry count", [](uint32_t p, uint32_t) { return p + 36; }},
      {"the first item", [](uint32_t, uint32_t length) { return length - 8; }},
  };
  for (const size_t p : {size_t(512), size_t(200000)}) {
    const size_t length = Write(kQuiet, p).size();
    for (const Case& c : cases) {
      const uint32_t offset = c.offset(uint32_t(p), uint32_t(length));
      const Bytes file = Write(kQuiet, p, offset);
      const Outcome run = Launch(file);
      const std::string where = std::string(c.what) + " with the package at " + std::to_string(p);
      if (p < package::kSearchPositions) {
        EXPECT_EQ(run.boxes, Boxes{}) << where;
      } else {
        EXPECT_EQ(run.boxes, (Boxes{DataHeaderNotFound(TextAt(file, offset)), kNoProjectType}))
            << where;
      }
      EXPECT_LE(run.largestRequest, Justified(file)) << where;
    }
  }
  // The captions those give are what stands at the offset: the image's "MZ", the trailer's own
  // bytes, the count's first byte, nothing past the end.
  const Bytes far = Write(kQuiet, 200000, 0);
  EXPECT_EQ(TextAt(far, 0), "MZ");
  EXPECT_EQ(TextAt(far, 200000 + 36), "\x03");
}

// Entry counts: none, the right one, the largest, negative, and counts whose product with an
// entry's size (in the file, in memory, as a pointer) wraps at 2^32.
TEST(MalformedPackage, EntryCounts) {
  const size_t p = 64;
  const Bytes whole = Write({{"APPDATA", "PROJECTTYPE", testpkg::Number(3)}}, p);
  const uint32_t entryBytes = 16 + 8 + 12;
  const uint32_t wrapsInFile = uint32_t((uint64_t(1) << 32) / entryBytes + 1);
  const uint32_t wrapsInMemory = uint32_t((uint64_t(1) << 32) / sizeof(PackageEntry) + 1);
  const struct {
    uint32_t count;
    int entries;
  } cases[] = {{0, 0},          {1, 1},          {2, 1},           {0x7FFFFFFF, 1},
               {0xFFFFFFFF, 0}, {0x80000000, 0}, {wrapsInFile, 1}, {wrapsInMemory, 1},
               {0x20000000, 1}, {0x40000000, 1}};
  for (const auto& c : cases) {
    Bytes file = whole;
    StoreU32(file, p + 36, c.count);
    const Outcome run = Launch(file);
    EXPECT_EQ(run.boxes, c.count == 1 ? Boxes{} : Boxes{kNoProjectType}) << c.count;
    EXPECT_LE(run.largestRequest, Justified(file)) << c.count;

    fake::FakePlatform fp;
    os::Platform platform = fp.Get();
    fp.files.AddFile(fp.system.moduleFileName, file);
    PackageReader reader(platform);
    EXPECT_EQ(reader.Entries().Count(), c.entries) << c.count;
  }
}

// Item sizes: too small for the checksum, past the end of the file, and sums of sizes that
// would wrap a 32-bit offset back onto the project type's bytes.
TEST(MalformedPackage, ItemSizes) {
  const size_t p = 64;
  const std::vector<testpkg::Item> items = {{"APPDATA", "FILLER.A", testpkg::Bytes(8, 'a')},
                                            {"APPDATA", "FILLER.B", testpkg::Bytes(8, 'b')},
                                            {"APPDATA", "PROJECTTYPE", testpkg::Number(3)}};
  const Bytes whole = Write(items, p);
  const std::vector<EntryFields> f = Fields(whole, p);
  const struct {
    const char* what;
    std::vector<std::pair<int, uint32_t>> sizes;  // entry, stored size
    Boxes boxes;
  } cases[] = {
      {"0", {{2, 0}}, {CrcError("PROJECTTYPE"), kNoProjectType}},
      {"1", {{2, 1}}, {CrcError("PROJECTTYPE"), kNoProjectType}},
      {"3", {{2, 3}}, {CrcError("PROJECTTYPE"), kNoProjectType}},
      {"5: larger than the buffer", {{2, 5}}, {CrcError("PROJECTTYPE"), kNoProjectType}},
      {"past the end", {{2, 9}}, {kNoProjectType}},
      {"0xFFFFFFFF", {{2, 0xFFFFFFFF}}, {kNoProjectType}},
      {"an earlier item past the end", {{0, 0x7FFFFFFF}}, {kNoProjectType}},
      // 2^32 - 16 + 32: in 32 bits the project type would lie where it does in the file.
      {"sum wraps to the same place", {{0, 0xFFFFFFF0}, {1, 0x20}}, {kNoProjectType}},
      {"two halves wrap to zero", {{0, 0x80000000}, {1, 0x80000000}}, {kNoProjectType}},
  };
  for (const auto& c : cases) {
    Bytes file = whole;
    for (const auto& [entry, size] : c.sizes) StoreU32(file, f[entry].size, size);
    const Outcome run = Launch(file);
    EXPECT_EQ(run.boxes, c.boxes) << c.what;
    EXPECT_LE(run.largestRequest, Justified(file)) << c.what;

    // Read without a buffer, a huge item is refused before any block is made for it.
    fake::FakePlatform fp;
    os::Platform platform = fp.Get();
    fp.files.AddFile(fp.system.moduleFileName, file);
    PackageReader reader(platform);
    gLargestRequest = 0;
    gWatching = true;
    for (const char* name : {"filler.a", "filler.b", "projecttype"}) {
      reader.ReadItem(name, nullptr, 0, nullptr);
    }
    gWatching = false;
    EXPECT_LE(gLargestRequest, Justified(file)) << c.what;
  }
}

// Claims of the zlib form's trailer on the viewer, the first item a run decodes.
TEST(MalformedPackage, ZlibClaims) {
  const std::string viewer(3000, 'v');  // deflates to a few dozen bytes
  const Bytes packed = testpkg::Zlib(viewer);
  const auto withClaim = [&](uint32_t claim) {
    Bytes b = packed;
    StoreU32(b, b.size() - 4, claim);
    return b;
  };
  const Boxes refused = {{"Error decompress", "Error", os::kMbOk},
                         {"OrvaneViewer.exe not found", "P", os::kMbOk}};
  const struct {
    const char* what;
    Bytes stored;
    bool runs;
  } cases[] = {
      {"0", withClaim(0), false},
      {"1", withClaim(1), false},
      {"one short", withClaim(2999), false},
      {"0xFFFFFFFF", withClaim(0xFFFFFFFF), false},
      {"far above what the data gives", withClaim(uint32_t(packed.size()) * 2000), false},
      {"above, but within what deflate can give", withClaim(6000), true},
      {"no stream, only a claim", Bytes{0, 0, 0, 0}, false},
      {"shorter than a claim", Bytes{0x78, 0x9C, 3}, false},
  };
  for (const auto& c : cases) {
    std::vector<testpkg::Item> items = RunItems();
    for (testpkg::Item& item : items) {
      if (item.name == "ORVANEVIEWER.EXE") item.data = c.stored;
    }
    const Bytes file = Write(items);
    const Outcome run = Launch(file);
    if (c.runs) {
      EXPECT_EQ(run.boxes, Boxes{}) << c.what;
      EXPECT_EQ(run.started.size(), 1u) << c.what;
      EXPECT_EQ(run.leftInTemp, std::vector<std::string>{}) << c.what;
    } else {
      EXPECT_EQ(run.boxes, refused) << c.what;
      EXPECT_TRUE(run.started.empty()) << c.what;
    }
    // A claim is allocated only when deflate could fill it from the stored bytes.
    EXPECT_LE(run.largestRequest, std::max<size_t>(Justified(file), 6000)) << c.what;
  }
}

// Names without their NUL, and names at and past the 259-character limit.
TEST(MalformedPackage, NameLengths) {
  const size_t p = 64;
  const std::string longest(259, 'N');
  const std::vector<testpkg::Item> items = {{"APPDATA", longest, testpkg::Text("x")},
                                            {"APPDATA", "PROJECTTYPE", testpkg::Number(3)}};
  const Bytes whole = Write(items, p);
  const EntryFields f = Fields(whole, p)[0];
  // Longer names than the writer makes: the name grows by extra bytes, and so do L2 and HL.
  const auto longer = [&](size_t extra) {
    Bytes file = whole;
    file.insert(file.begin() + f.name, extra, 'N');
    StoreU32(file, f.nameLength, uint32_t(longest.size() + 1 + extra));
    const size_t hl = Fields(file, p).size() == 2 ? Fields(file, p)[1].crc + 4 : 0;
    StoreU32(file, hl, LoadU32(file, hl) + uint32_t(extra));
    return file;
  };
  Bytes noNul = whole;
  noNul[f.size - 1] = 'N';  // the name's terminator

  const struct {
    const char* what;
    Bytes file;
    bool read;
  } cases[] = {{"259 characters", whole, true},
               {"260 characters", longer(1), false},
               {"261 characters", longer(2), false},
               {"no NUL", noNul, false}};
  for (const auto& c : cases) {
    const Outcome run = Launch(c.file);
    EXPECT_EQ(run.boxes, c.read ? Boxes{} : Boxes{kNoProjectType}) << c.what;
    EXPECT_LE(run.largestRequest, Justified(c.file)) << c.what;
  }

  fake::FakePlatform fp;
  os::Platform platform = fp.Get();
  fp.files.AddFile(fp.system.moduleFileName, whole);
  PackageReader reader(platform);
  char text[2] = {};
  EXPECT_TRUE(reader.ReadItem(std::string(259, 'n').c_str(), text, 2, nullptr));
  EXPECT_STREQ(text, "x");
}

// The marker absent, twice, at the file's start and across the edge of a search block.
TEST(MalformedPackage, MarkerPlacement) {
  const Bytes quiet = Write(kQuiet, 64);
  const std::string marker = testpkg::Marker();

  Bytes absent = quiet;
  absent[64 + 10] = '#';
  // A decoy in the image: found first by the search, but its index is nonsense.
  Bytes decoy = quiet;
  std::memcpy(decoy.data() + 8, marker.data(), marker.size());
  StoreU32(decoy, 8 + 36, 0x00FFFFFF);
  Bytes decoyTrailerBroken = decoy;
  StoreU32(decoyTrailerBroken, decoy.size() - 4, 1);
  const auto atStart = Write(kQuiet, 0);
  const auto atStartByTheSearch = Write(kQuiet, 0, 0xFFFFFFF0);
  // A marker from 9980 to 10015 straddles the first two blocks and is missed.
  const auto acrossBlocks = Write(kQuiet, 9980, 7);
  const auto inSecondBlock = Write(kQuiet, 9999 + 20, 7);

  const struct {
    const char* what;
    const Bytes& file;
    Boxes boxes;
  } cases[] = {
      {"absent", absent, {DataHeaderNotFound(TextAt(absent, 64)), kNoProjectType}},
      {"twice, the trailer names the real one", decoy, {}},
      {"twice, the search finds the decoy", decoyTrailerBroken, {kNoProjectType}},
      {"at 0", atStart, {}},
      {"at 0, found by the search", atStartByTheSearch, {}},
      {"across a block edge", acrossBlocks, {DataHeaderNotFound(""), kNoProjectType}},
      {"in the second block", inSecondBlock, {}},
  };
  for (const auto& c : cases) {
    const Outcome run = Launch(c.file);
    EXPECT_EQ(run.boxes, c.boxes) << c.what;
    EXPECT_LE(run.largestRequest, Justified(c.file)) << c.what;
  }
}

// The damage that matters most on a whole run: a file item or a list item broken in place.
TEST(MalformedPackage, DamagedItemsInARun) {
  const auto damaged = [](const std::string& name) {
    std::vector<testpkg::Item> items = RunItems();
    for (testpkg::Item& item : items) item.badCrc = item.badCrc || item.name == name;
    return testpkg::BuildFile(items, 64);
  };
  const fake::Box viewerMissing = {"OrvaneViewer.exe not found", "P", os::kMbOk};
  const fake::Box installError = {
      "There was an error while trying to copy one of the installation files.\nPlease make sure "
      "no applications are running that might be locking some files.",
      "Installation Error", os::kMbIconError};
  const fake::Box resource = {"Zenthra.dll", "Could not find resource", os::kMbOk};
  const struct {
    const char* item;
    Boxes boxes;
  } cases[] = {
      {"ORVANEVIEWER.EXE",
       {CrcError("ORVANEVIEWER.EXE"),
        {"OrvaneViewer.exe", "Could not find resource", os::kMbOk},
        viewerMissing}},
      {"ZENTHRA.DLL", {CrcError("ZENTHRA.DLL"), resource, installError}},
      {"CHECKDX8", {CrcError("CHECKDX8"), {"Can't find project type CheckDx8", "Error", 0}}},
      {"CHANNELCOUNT", {CrcError("CHANNELCOUNT"), {"Can't find ChannelCount", "Error", 0}}},
      {"FILECOUNT", {CrcError("FILECOUNT"), {"Can't find FileCount", "Error", 0}}},
  };
  for (const auto& c : cases) {
    const Bytes file = damaged(c.item);
    const Outcome run = Launch(file);
    EXPECT_EQ(run.boxes, c.boxes) << c.item;
    EXPECT_TRUE(run.started.empty()) << c.item;
    EXPECT_LE(run.largestRequest, Justified(file)) << c.item;
  }
}

}  // namespace
