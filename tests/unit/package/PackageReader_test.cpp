#include "package/PackageReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "package/PackageFormat.h"
#include "platform/fake/FakePlatform.h"
#include "tests/unit/support/TestPackage.h"

namespace {

using testpkg::BuildFile;
using testpkg::Bytes;
using testpkg::Item;
using testpkg::Marker;
using testpkg::Number;
using testpkg::SetTrailer;
using testpkg::Text;

Bytes LoadFixture(const std::string& name) {
  std::ifstream in(std::string(ORV_REFERENCE_FIXTURES) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

class ReaderTest : public ::testing::Test {
 protected:
  void Install(Bytes file) { fp.files.AddFile(fp.system.moduleFileName, std::move(file)); }
  std::unique_ptr<PackageReader> Open() { return std::make_unique<PackageReader>(platform); }
  uint32_t ReadNumber(PackageReader& r, const char* name, const char* category = nullptr) {
    uint32_t v = 0xEEEEEEEE;
    EXPECT_TRUE(r.ReadItem(name, &v, 4, category)) << name;
    return v;
  }
  fake::FakePlatform fp;
  os::Platform platform = fp.Get();
};

const std::vector<Item> kSmall = {
    {"APPDATA", "PROJECTTYPE", Number(1)},
    {"FILEINFO", "FILECOUNT", Number(2)},
    {"APPDATA", "INSTALLPATH", Text("C:\\Games\\Demo")},
    {"APPDATA", "DATA\\SCENE.TXT", {'a', ' ', 's', 'c', 'e', 'n', 'e', '\r', '\n'}},
};

TEST_F(ReaderTest, ReferencePackageReadsAsWritten) {
  Install(LoadFixture("run-small.bin"));
  auto r = Open();
  EXPECT_TRUE(fp.ui.boxes.empty());
  EXPECT_EQ(r->Entries().Count(), 11);
  EXPECT_EQ(r->PackageOffset(), 512u);
  EXPECT_EQ(r->HeaderLength(), 469u);
  EXPECT_EQ(ReadNumber(*r, "ProjectType"), 1u);
  EXPECT_EQ(ReadNumber(*r, "channelcount", "channelinfo"), 1u);
  char path[399] = {};
  ASSERT_TRUE(r->ReadItem("ItemNameID1", path, sizeof(path), "FILEINFO"));
  EXPECT_STREQ(path, "data/sub/notes.txt");

  ASSERT_TRUE(r->ReadItem("data\\scene.txt", nullptr, 0, nullptr));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r->Data()), r->Size()), "a scene\r\n");
  const auto entry = [&](int i) { return static_cast<const PackageEntry*>(r->Entries().Get(i)); };
  EXPECT_EQ(entry(0)->offset, 981u);
  EXPECT_EQ(entry(9)->offset, entry(8)->offset + entry(8)->size);
  // An empty item with crc 0 reads, and so does a read into a buffer of it.
  EXPECT_TRUE(r->ReadItem("DATA/SUB/NOTES.TXT", nullptr, 0, nullptr));
  EXPECT_EQ(r->Size(), 0u);
  uint8_t one = 0;
  EXPECT_TRUE(r->ReadItem("DATA/SUB/NOTES.TXT", &one, 1, nullptr));
  EXPECT_TRUE(fp.ui.boxes.empty());
}

TEST_F(ReaderTest, FirstEntryInIndexOrderWinsAndOtherCategoriesCountTowardOffsets) {
  Install(LoadFixture("duplicates.bin"));
  auto r = Open();
  EXPECT_EQ(ReadNumber(*r, "ProjectType"), 5u);
  EXPECT_EQ(ReadNumber(*r, "PROJECTTYPE", "fileinfo"), 7u);
  const auto* first = static_cast<const PackageEntry*>(r->Entries().Get(0));
  const auto* second = static_cast<const PackageEntry*>(r->Entries().Get(1));
  EXPECT_EQ(second->offset, first->offset + 4);
}

TEST_F(ReaderTest, LowerCaseMarkerAcceptedAtTheTrailingOffset) {
  Install(LoadFixture("type3-lowercase-marker.bin"));
  auto r = Open();
  EXPECT_EQ(ReadNumber(*r, "ProjectType"), 3u);
  EXPECT_TRUE(fp.ui.boxes.empty());
}

TEST_F(ReaderTest, LowerCaseMarkerIsNotFoundByTheSearch) {
  Bytes file = LoadFixture("type3-lowercase-marker.bin");
  SetTrailer(file, 3);
  Install(file);
  auto r = Open();
  EXPECT_EQ(r->Entries().Count(), 0);
  uint32_t v;
  EXPECT_FALSE(r->ReadItem("ProjectType", &v, 4, nullptr));
  ASSERT_EQ(fp.ui.boxes.size(), 1u);
  EXPECT_EQ(fp.ui.boxes[0], (fake::Box{"Data header not found!", "", os::kMbOk}));
}

// The search reads 20 blocks of 9999 bytes and tries positions 0..9962 of each.
TEST_F(ReaderTest, MarkerSearchPositions) {
  struct Case {
    size_t markerAt;
    bool found;
  } cases[] = {{0, true},      {9962, true},        {9963, false},        {9999, true},
               {102400, true}, {199980 - 37, true}, {199980 - 36, false}, {199980, false}};
  for (const Case& c : cases) {
    fake::FakePlatform local;
    os::Platform p = local.Get();
    Bytes file = BuildFile(kSmall, c.markerAt);
    // The image holds a character 'M' at 0; a marker at 0 replaces it.
    SetTrailer(file, 5);  // points into the image: only the search can find the package
    local.files.AddFile(local.system.moduleFileName, file);
    PackageReader r(p);
    EXPECT_EQ(r.Entries().Count(), c.found ? 4 : 0) << c.markerAt;
    if (c.found) {
      EXPECT_EQ(r.PackageOffset(), c.markerAt);
      uint32_t v = 0;
      EXPECT_TRUE(r.ReadItem("ProjectType", &v, 4, nullptr));
      EXPECT_EQ(v, 1u);
      EXPECT_TRUE(local.ui.boxes.empty());
    } else {
      ASSERT_EQ(local.ui.boxes.size(), 1u) << c.markerAt;
      EXPECT_EQ(local.ui.boxes[0].text, "Data header not found!");
      EXPECT_EQ(local.ui.boxes[0].caption, "");  // the image's zeros at the trailing offset
    }
  }
}

TEST_F(ReaderTest, NotFoundShowsTheTextAtTheTrailingOffsetAsCaption) {
  Bytes file = BuildFile(kSmall);
  file[512 + 35] = 'X';  // no marker anywhere
  std::memcpy(file.data() + 16, "HELLO", 6);
  SetTrailer(file, 16);
  Install(file);
  auto r = Open();
  ASSERT_EQ(fp.ui.boxes.size(), 1u);
  EXPECT_EQ(fp.ui.boxes[0], (fake::Box{"Data header not found!", "HELLO", os::kMbOk}));
}

TEST_F(ReaderTest, MissingProgramFileGivesEmptyIndexAndEmptyCaption) {
  auto r = Open();
  EXPECT_EQ(r->Entries().Count(), 0);
  ASSERT_EQ(fp.ui.boxes.size(), 1u);
  EXPECT_EQ(fp.ui.boxes[0], (fake::Box{"Data header not found!", "", os::kMbOk}));
  uint32_t v;
  EXPECT_FALSE(r->ReadItem("ProjectType", &v, 4, nullptr));
  EXPECT_EQ(fp.ui.boxes.size(), 1u);
}

TEST_F(ReaderTest, ProgramFileIsTheModuleFileWhateverTheArguments) {
  Install(BuildFile(kSmall));
  auto r = Open();
  EXPECT_EQ(ReadNumber(*r, "projecttype"), 1u);
}

TEST_F(ReaderTest, BufferReadsChecksumAndSizeRules) {
  std::vector<Item> items = kSmall;
  items.push_back({"APPDATA", "TEXT51", Text(std::string(50, 'x'))});
  items.push_back({"APPDATA", "TEXT300", Text(std::string(299, 'y'))});
  items.push_back({"APPDATA", "PROJECTNAME", Text("Demo"), true});
  items.push_back({"APPDATA", "EMPTYBAD", {}, true});
  Install(BuildFile(items));
  auto r = Open();

  char buffer[399];
  std::memset(buffer, 0x55, sizeof(buffer));
  EXPECT_TRUE(r->ReadItem("Text51", buffer, 399, nullptr));
  EXPECT_EQ(std::string(buffer), std::string(50, 'x'));
  // Past the item come the bytes that follow it in the file: the next item's.
  EXPECT_EQ(buffer[51], 'y');

  EXPECT_FALSE(r->ReadItem("Text300", buffer, 259, nullptr));
  EXPECT_FALSE(r->ReadItem("ProjectName", buffer, 259, nullptr));
  EXPECT_FALSE(r->ReadItem("EmptyBad", buffer, 4, nullptr));
  EXPECT_FALSE(r->ReadItem("Missing", buffer, 4, nullptr));
  EXPECT_FALSE(r->ReadItem("ProjectType", buffer, 4, "FILEINFO"));
  const std::vector<fake::Box> expected = {
      {"Crc error corrupt file", "TEXT300", os::kMbOk},
      {"Crc error corrupt file", "PROJECTNAME", os::kMbOk},
      {"Crc error corrupt file", "EMPTYBAD", os::kMbOk},
  };
  EXPECT_EQ(fp.ui.boxes, expected);
}

TEST_F(ReaderTest, ReadsWithoutBufferAreCheckedAndReplaceTheBlock) {
  std::vector<Item> items = kSmall;
  items.push_back({"APPDATA", "BROKEN.DLL", {1, 2, 3, 4, 5}, true});
  Install(BuildFile(items));
  auto r = Open();
  EXPECT_EQ(r->Data(), nullptr);
  EXPECT_EQ(r->Size(), 0u);
  ASSERT_TRUE(r->ReadItem("InstallPath", nullptr, 0, nullptr));
  EXPECT_STREQ(reinterpret_cast<char*>(r->Data()), "C:\\Games\\Demo");
  ASSERT_TRUE(r->ReadItem("data\\scene.txt", nullptr, 0, nullptr));
  EXPECT_EQ(r->Size(), 9u);
  EXPECT_EQ(std::memcmp(r->Data(), "a scene\r\n", 9), 0);

  // Not found: the last block stays.
  EXPECT_FALSE(r->ReadItem("nothing", nullptr, 0, nullptr));
  EXPECT_EQ(r->Size(), 9u);
  // A damaged item is never handed out.
  EXPECT_FALSE(r->ReadItem("broken.dll", nullptr, 0, nullptr));
  EXPECT_EQ(r->Data(), nullptr);
  ASSERT_EQ(fp.ui.boxes.size(), 1u);
  EXPECT_EQ(fp.ui.boxes[0], (fake::Box{"Crc error corrupt file", "BROKEN.DLL", os::kMbOk}));
}

TEST_F(ReaderTest, ProgramFileIsClosedWithTheReader) {
  Install(BuildFile(kSmall));
  {
    auto r = Open();
    EXPECT_EQ(fp.files.OpenHandles(), 1);
  }
  EXPECT_EQ(fp.files.OpenHandles(), 0);
}

// A damaged index keeps the whole entries read so far; nothing is read past the file and no
// item is located from a header whose length field is lost.
TEST_F(ReaderTest, MalformedIndexStopsCleanly) {
  const Bytes good = BuildFile(kSmall);
  const size_t p = 512;
  const size_t firstEntry = p + 40;
  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
    int entries;
  } cases[] = {
      {"category length 0", firstEntry, 0, 0},        {"category length 261", firstEntry, 261, 0},
      {"count huge", p + 36, 0x7FFFFFFF, 4},          {"count negative", p + 36, 0xFFFFFFFF, 0},
      {"name length 4096", firstEntry + 12, 4096, 0},
  };
  for (const Case& c : cases) {
    fake::FakePlatform local;
    os::Platform pl = local.Get();
    Bytes file = good;
    for (int i = 0; i < 4; ++i) file[c.offset + i] = static_cast<uint8_t>(c.value >> (8 * i));
    local.files.AddFile(local.system.moduleFileName, file);
    PackageReader r(pl);
    EXPECT_EQ(r.Entries().Count(), c.entries) << c.what;
    uint32_t v = 0;
    // A count that does not match the entries loses the header length: nothing is located.
    EXPECT_FALSE(r.ReadItem("ProjectType", &v, 4, nullptr)) << c.what;
    EXPECT_TRUE(local.ui.boxes.empty()) << c.what;
  }

  // A text without its NUL ends the index.
  Bytes file = good;
  file[firstEntry + 4 + 7] = 'X';  // "APPDATA\0" -> "APPDATAX"
  fake::FakePlatform local;
  os::Platform pl = local.Get();
  local.files.AddFile(local.system.moduleFileName, file);
  PackageReader r(pl);
  EXPECT_EQ(r.Entries().Count(), 0);
}

TEST_F(ReaderTest, ItemRunningPastTheFileIsNotFound) {
  std::vector<Item> items = kSmall;
  Bytes file = BuildFile(items);
  // Enlarge the last entry's size field far past the end of the file.
  const size_t sizeField = 512 + 40 + (4 + 8 + 4 + 12 + 8) + (4 + 9 + 4 + 10 + 8) +
                           (4 + 8 + 4 + 12 + 8) + (4 + 8 + 4 + 15);
  for (int i = 0; i < 4; ++i) file[sizeField + i] = static_cast<uint8_t>(0xFFFFFF00u >> (8 * i));
  Install(file);
  auto r = Open();
  EXPECT_EQ(r->Entries().Count(), 4);
  EXPECT_FALSE(r->ReadItem("data\\scene.txt", nullptr, 0, nullptr));
  EXPECT_EQ(ReadNumber(*r, "ProjectType"), 1u);
  EXPECT_TRUE(fp.ui.boxes.empty());
}

// A program cut short (an interrupted download) holds no package, or one whose reads fail or
// give exactly what was written: never other bytes, and no box but the reader's two.
TEST_F(ReaderTest, ShortFilesReadNothingWrong) {
  const Bytes good = BuildFile(kSmall, 16);
  const std::string scene = "a scene\r\n";
  const size_t sceneEnd = std::search(good.begin(), good.end(), scene.begin(), scene.end()) -
                          good.begin() + scene.size();
  for (size_t length = 0; length <= good.size(); ++length) {
    fake::FakePlatform local;
    os::Platform pl = local.Get();
    local.files.AddFile(local.system.moduleFileName, Bytes(good.begin(), good.begin() + length));
    PackageReader r(pl);
    uint32_t type = 0;
    const bool typeRead = r.ReadItem("ProjectType", &type, 4, nullptr);
    if (typeRead) {
      EXPECT_EQ(type, 1u) << length;
    }
    const bool sceneRead = r.ReadItem("data\\scene.txt", nullptr, 0, nullptr);
    if (sceneRead) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.Data()), r.Size()), scene) << length;
    }
    EXPECT_LE(r.Entries().Count(), 4) << length;
    for (const auto& box : local.ui.boxes) {
      EXPECT_TRUE(box.text == "Data header not found!" || box.text == "Crc error corrupt file")
          << length << ": " << box.text;
    }
    if (length == good.size()) {
      EXPECT_TRUE(typeRead && sceneRead);
    }
    if (length < sceneEnd) {
      EXPECT_FALSE(sceneRead) << length;
    }
  }
}

}  // namespace

namespace {

// Records what a piece read hands over; refuses once it holds refuseAfter bytes or more.
class RecordingSink final : public PackageReader::PieceSink {
 public:
  explicit RecordingSink(size_t refuseAfter = SIZE_MAX) : _refuseAfter(refuseAfter) {}
  bool Take(const uint8_t* data, uint32_t count) override {
    largest = std::max<size_t>(largest, count);
    bytes.insert(bytes.end(), data, data + count);
    return bytes.size() < _refuseAfter;
  }
  void Discard() override { ++discarded; }
  Bytes bytes;
  size_t largest = 0;
  int discarded = 0;

 private:
  size_t _refuseAfter;
};

Bytes Pattern(size_t size) {
  Bytes out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(i * 131 + (i >> 12));
  return out;
}

}  // namespace

// An item of two and a half pieces arrives whole, in order, never more than a piece at a time;
// the lookup rules are those of ReadItem.
TEST_F(ReaderTest, PieceReadsDeliverTheItemInBoundedPieces) {
  const Bytes big = Pattern(PackageReader::kPieceBytes * 5 / 2);
  Install(BuildFile({{"APPDATA", "DATA\\BIG.BIN", big}, {"FILEINFO", "DATA\\BIG.BIN", Number(1)}}));
  auto r = Open();
  uint32_t size = 0;
  ASSERT_TRUE(r->ItemSize("data\\big.bin", nullptr, &size));
  EXPECT_EQ(size, big.size());
  RecordingSink sink;
  EXPECT_EQ(r->ReadItemInPieces("data\\big.bin", nullptr, &sink),
            PackageReader::PieceResult::kDone);
  EXPECT_TRUE(sink.bytes == big);
  EXPECT_EQ(sink.largest, PackageReader::kPieceBytes);
  EXPECT_EQ(r->ReadItemInPieces("data\\big.bin", nullptr, nullptr),
            PackageReader::PieceResult::kDone);
  EXPECT_EQ(r->ReadItemInPieces("data\\big.bin", "fileinfo", nullptr),
            PackageReader::PieceResult::kDone);
  EXPECT_EQ(r->ReadItemInPieces("data\\absent.bin", nullptr, &sink),
            PackageReader::PieceResult::kAbsent);
  EXPECT_FALSE(r->ItemSize("data\\absent.bin", nullptr, &size));
  EXPECT_TRUE(fp.ui.boxes.empty());
}

// A damaged item is reported as such, once, after its bytes were dropped, whether or not the
// sink took them all; a sink that refuses a sound item hears nothing from the reader.
TEST_F(ReaderTest, PieceReadsReportDamageWhateverTheSinkDid) {
  const Bytes big = Pattern(PackageReader::kPieceBytes * 2 + 77);
  Install(BuildFile({{"APPDATA", "SOUND.BIN", big}, {"APPDATA", "DAMAGED.BIN", big, true}}));
  auto r = Open();
  const fake::Box crcBox{"Crc error corrupt file", "DAMAGED.BIN", os::kMbOk};
  struct Case {
    const char* name;
    size_t refuseAfter;
    PackageReader::PieceResult result;
    int discarded;
  } cases[] = {
      {"sound.bin", SIZE_MAX, PackageReader::PieceResult::kDone, 0},
      {"sound.bin", 1, PackageReader::PieceResult::kRefused, 0},
      {"damaged.bin", SIZE_MAX, PackageReader::PieceResult::kDamaged, 1},
      {"damaged.bin", 1, PackageReader::PieceResult::kDamaged, 1},
  };
  for (const Case& c : cases) {
    fp.ui.boxes.clear();
    RecordingSink sink(c.refuseAfter);
    EXPECT_EQ(r->ReadItemInPieces(c.name, nullptr, &sink), c.result) << c.name;
    EXPECT_EQ(sink.discarded, c.discarded) << c.name;
    const bool damaged = c.result == PackageReader::PieceResult::kDamaged;
    EXPECT_EQ(fp.ui.boxes, damaged ? std::vector<fake::Box>{crcBox} : std::vector<fake::Box>{})
        << c.name;
  }
  // A file cut short inside the item: damage, not absence, once the index said it was there.
  fp.ui.boxes.clear();
  fp.faults.FailNth("File::Read", fp.faults.Calls("File::Read") + 2, os::kErrCrc);
  EXPECT_EQ(r->ReadItemInPieces("sound.bin", nullptr, nullptr),
            PackageReader::PieceResult::kDamaged);
  EXPECT_EQ(fp.ui.boxes.size(), 1u);
}

// Small reads are served from a window of the file: across window edges, in any order, and
// beside reads that move the file, each still gets exactly its own bytes.
TEST_F(ReaderTest, SmallReadsGetTheirBytesInAnyOrder) {
  std::vector<Item> items;
  const int kNames = 4000;  // about 160 KB of texts: several windows
  for (int i = 0; i < kNames; ++i) {
    items.push_back(
        {"FILEINFO", "ITEMNAMEID" + std::to_string(i),
         Text("\\data\\folder" + std::to_string(i % 37) + "\\file" + std::to_string(i))});
    if (i % 500 == 0) items.push_back({"APPDATA", "BLOB" + std::to_string(i), Bytes(3000, 9)});
  }
  Install(BuildFile(items));
  auto r = Open();
  std::vector<int> order;
  for (int i = 0; i < kNames; ++i) order.push_back(i);
  for (int i = 0; i < kNames; ++i) order.push_back((i * 1543) % kNames);
  for (int i : order) {
    char name[400] = {};
    ASSERT_TRUE(r->ReadItem(("ItemNameID" + std::to_string(i)).c_str(), name, 399, "FILEINFO"))
        << i;
    ASSERT_EQ(std::string(name),
              "\\data\\folder" + std::to_string(i % 37) + "\\file" + std::to_string(i))
        << i;
    if (i % 500 == 0) {
      ASSERT_TRUE(r->ReadItem(("blob" + std::to_string(i)).c_str(), nullptr, 0, nullptr));
    }
  }
  EXPECT_TRUE(fp.ui.boxes.empty());
}
