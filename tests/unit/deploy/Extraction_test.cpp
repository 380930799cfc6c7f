/*
 * Tests single-item extraction. It covers joining names onto the work folder, creating and
 * recording missing folders, zlib inflation, the boxes shown for damaged, missing or refused
 * items, and the job's own path-length bound. It also checks the fixed runtime file list and that
 * piece-by-piece writing of large items ends exactly as a one-piece write would. The second group
 * of tests builds a fresh fake platform for each ExtractUnder call, so the scenarios share no
 * state.
 */
#include <zlib.h>

#include <ostream>

#include "package/PackageReader.h"

#include "tests/unit/deploy/JobFixture.h"

namespace {

using testpkg::Bytes;
using testpkg::Item;
using testpkg::Number;
using testpkg::Text;
using testpkg::Zlib;

const std::string kWork = "C:\\Temp\\Orvane0";

// Raw items are stored uncompressed, as opposed to Zlib ones.
Bytes Raw(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// This order is the order createdFiles must show after ExtractRuntimeFiles; the names are used as
// they stand.
const std::vector<std::string> kRuntimeNames = {
    "Zenthra.dll",
    "channels\\Quillet.dll",
    "channels\\Dirrow.dll",
    "channels\\Lodera.dll",
    "channels\\5C18E7A2-9B4D-4E61-B3F8-0D27C6A94E15.dll",
    "channels\\A7F29D03-6E1B-4C85-92A4-E8B53D07F6C1.dll",
    "channels\\19E4B6C8-D273-4A5F-8E01-C6A9F2B47D38.dll",
    "channels\\E82C07B5-31F9-4D6A-A5C3-7B14E96F02D8.dll",
    "3rd\\msvcr71.dll",
    "ORVStart.orv",
};

std::vector<Item> RuntimeItems() {
  std::vector<Item> items;
  for (const std::string& name : kRuntimeNames) {
    std::string upper = name;
    // The cast to unsigned char keeps toupper defined for bytes above 127.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    items.push_back(
        {"APPDATA", upper, name == "ORVStart.orv" ? Raw("TMKF-start") : Zlib("bytes of " + name)});
  }
  return items;
}

// This text is the box caption used whenever a named item cannot be extracted, including refused
// names.
const std::string kLocked = "Could not find resource";

// Recorded file paths keep the name exactly as passed, so a leading backslash yields a doubled
// one. Folders are normalized to backslashes and recorded once each. The two scene names reach one
// file, and the later write, "plain", wins.
TEST_F(JobTest, SeparatorsAndFoldersAreRecordedOnceInCreationOrder) {
  Install({{"APPDATA", "DATA/SUB/NOTES.TXT", Raw("n")},
           {"APPDATA", "\\DATA\\SCENE.TXT", Raw("a scene\r\n")},
           {"APPDATA", "DATA\\SCENE.TXT", Raw("plain")}});
  SetWorkDir(kWork);
  fp.files.AddDir(kWork);
  ASSERT_TRUE(Job().ExtractItem("data/sub/notes.txt", false));
  ASSERT_TRUE(Job().ExtractItem("\\data\\scene.txt", false));
  ASSERT_TRUE(Job().ExtractItem("data\\scene.txt", false));
  EXPECT_EQ(List(Job().createdDirs),
            (std::vector<std::string>{kWork + "\\data\\", kWork + "\\data\\sub\\"}));
  EXPECT_EQ(List(Job().createdFiles),
            (std::vector<std::string>{kWork + "\\data/sub/notes.txt", kWork + "\\\\data\\scene.txt",
                                      kWork + "\\data\\scene.txt"}));
  EXPECT_EQ(fp.files.Content(kWork + "\\data\\sub\\notes.txt"), "n");
  EXPECT_EQ(fp.files.Content(kWork + "\\data\\scene.txt"), "plain");
  EXPECT_TRUE(fp.ui.boxes.empty());
}

TEST_F(JobTest, MissingParentsOfTheTargetAreCreatedOutermostFirst) {
  Install({{"APPDATA", "A.TXT", Raw("a")}});
  fp.files.AddDir("D:\\");
  std::snprintf(Job().workDir, sizeof(Job().workDir), "D:\\Games\\Demo");
  ASSERT_TRUE(Job().ExtractItem("a.txt", false));
  EXPECT_EQ(List(Job().createdDirs),
            (std::vector<std::string>{"D:\\Games\\", "D:\\Games\\Demo\\"}));
}

// The existing "Data" matches "data" despite the case difference, so nothing is created or
// recorded.
TEST_F(JobTest, ExistingFoldersAreNotRecorded) {
  Install({{"APPDATA", "DATA\\X.TXT", Raw("x")}});
  SetWorkDir(kWork);
  fp.files.AddDir(kWork + "\\Data");
  ASSERT_TRUE(Job().ExtractItem("data\\x.txt", false));
  EXPECT_EQ(Job().createdDirs.Count(), 0);
}

TEST_F(JobTest, ZlibFormIsInflated) {
  const std::string text(5000, 'z');
  Install({{"APPDATA", "ORVANEVIEWER.EXE", Zlib(text)}});
  SetWorkDir(kWork);
  ASSERT_TRUE(Job().ExtractItem("OrvaneViewer.exe", true));
  EXPECT_EQ(fp.files.Content(kWork + "\\OrvaneViewer.exe"), text);
  // The second argument selects the zlib form, and the inflated buffer is freed after writing.
  EXPECT_EQ(Job().itemData, nullptr);  // the inflated copy is gone once written
}

// A flipped byte, a stored length one short, a cut middle, an overlarge claimed length, a
// too-short raw value and an empty one must each give the same "Error decompress" box, no file and
// no record.
TEST_F(JobTest, DamagedZlibItemsAreErrorDecompressAndWriteNothing) {
  Bytes damaged = Zlib(std::string(300, 'q'));
  damaged[5] ^= 0xFF;
  Bytes shortClaim = Zlib(std::string(300, 'q'));
  shortClaim[shortClaim.size() - 4] -= 1;  // stored length one too small
  Bytes cut = Zlib(std::string(300, 'q'));
  cut.erase(cut.begin() + 6, cut.end() - 4);
  Bytes huge = Zlib(std::string(10, 'q'));
  huge[huge.size() - 1] = 0x7F;  // claims far more than deflate can give
  const std::vector<Bytes> cases = {damaged, shortClaim, cut, huge, Raw("abc"), Raw("")};
  for (const Bytes& stored : cases) {
    fake::FakePlatform local;
    os::Platform p = local.Get();
    local.files.AddFile(local.system.moduleFileName,
                        testpkg::BuildFile({{"APPDATA", "Z.DLL", stored}}));
    local.files.AddDir(kWork);
    DeployJob job(p);
    std::snprintf(job.workDir, sizeof(job.workDir), "%s", kWork.c_str());
    EXPECT_FALSE(job.ExtractItem("z.dll", true));
    EXPECT_EQ(local.ui.boxes, (std::vector<fake::Box>{{"Error decompress", "Error", 0}}));
    EXPECT_FALSE(local.files.Exists(kWork + "\\z.dll"));
    EXPECT_EQ(job.createdFiles.Count(), 0);
  }
}

TEST_F(JobTest, MissingItemShowsItsNameAndKeepsFoldersRecorded) {
  Install({{"FILEINFO", "SUB\\MISSING.TXT", Raw("other category")}});
  SetWorkDir(kWork);
  EXPECT_FALSE(Job().ExtractItem("sub\\missing.txt", false));
  EXPECT_EQ(fp.ui.boxes, (std::vector<fake::Box>{{"sub\\missing.txt", kLocked, 0}}));
  EXPECT_EQ(List(Job().createdDirs), (std::vector<std::string>{kWork + "\\sub\\"}));
  EXPECT_FALSE(Job().ExtractItem(nullptr, false));
  EXPECT_EQ(fp.ui.boxes.size(), 1u);
}

// A zero-length item still creates the file and counts as one record.
TEST_F(JobTest, EmptyItemIsAnEmptyFileAndRecorded) {
  Install({{"APPDATA", "EMPTY.TXT", {}}});
  SetWorkDir(kWork);
  ASSERT_TRUE(Job().ExtractItem("empty.txt", false));
  EXPECT_TRUE(fp.files.Exists(kWork + "\\empty.txt"));
  EXPECT_EQ(Job().createdFiles.Count(), 1);
}

// A held target fails with no box and keeps its old content.
TEST_F(JobTest, LockedTargetFailsSilently) {
  Install({{"APPDATA", "A.TXT", Raw("a")}});
  SetWorkDir(kWork);
  fp.files.AddFile(kWork + "\\a.txt", "old");
  fp.faults.Hold(kWork + "\\a.txt");
  EXPECT_FALSE(Job().ExtractItem("a.txt", false));
  EXPECT_TRUE(fp.ui.boxes.empty());
  EXPECT_EQ(fp.files.Content(kWork + "\\a.txt"), "old");
}

// With 4096 bytes free, the 10,000-byte write falls short and the partial file is removed rather
// than recorded.
TEST_F(JobTest, ShortWriteRemovesThePartialFile) {
  Install({{"APPDATA", "BIG.BIN", Bytes(10000, 7)}});
  SetWorkDir(kWork);
  fp.files.SetFreeSpace(4096);
  EXPECT_FALSE(Job().ExtractItem("big.bin", false));
  EXPECT_FALSE(fp.files.Exists(kWork + "\\big.bin"));
  EXPECT_EQ(Job().createdFiles.Count(), 0);
}

// Every hostile name is refused with the same missing-resource box, and the disk ends holding only
// the paths that existed before.
TEST_F(JobTest, NamesThatLeaveTheWorkFolderAreRefused) {
  const std::vector<std::string> hostile = {
      "..",
      "a\\..\\b",
      "C:x",
      "C:\\x",
      "\\\\srv\\sh\\x",
      "\\\\?\\C:\\x",
      "file:ads",
      "dot.",
      "blank ",
      "NUL",
      "sub\\COM1.dll",
      "CON.txt",
      "",
      "\\",
      "tab\tname",
      "star*",
      "what?",
      "quote\"",
      "lt<",
      "gt>",
      "pipe|",
      "dir\\",
      "a\\\\b",
      "lpt9",
      "NUL .txt",
      "sub\\com\xB9.dll",
  };
  std::vector<Item> items;
  for (const std::string& name : hostile) items.push_back({"APPDATA", name, Raw("evil")});
  Install(items);
  SetWorkDir(kWork);
  for (const std::string& name : hostile) {
    // Clearing before each name makes every expectation hold exactly one box.
    fp.ui.boxes.clear();
    EXPECT_FALSE(Job().ExtractItem(name.c_str(), false)) << name;
    EXPECT_EQ(fp.ui.boxes, (std::vector<fake::Box>{{name, kLocked, 0}})) << name;
  }
  EXPECT_EQ(Job().createdFiles.Count(), 0);
  EXPECT_EQ(Job().createdDirs.Count(), 0);
  EXPECT_EQ(fp.files.AllPaths(),
            (std::vector<std::string>{"C:\\", "C:\\Downloads\\", "C:\\Downloads\\demo.exe",
                                      "C:\\Temp\\", "C:\\Temp\\Orvane0\\"}));
}

TEST_F(JobTest, OrdinaryNamesKeepWorking) {
  const std::vector<std::string> names = {"\\3rd\\x.dll", "channels/x.dll", "a.b.c",
                                          "Con2.txt",     "com10.dll",      "null\\ok.txt"};
  std::vector<Item> items;
  for (const std::string& name : names) items.push_back({"APPDATA", name, Raw("ok")});
  Install(items);
  SetWorkDir(kWork);
  for (const std::string& name : names) EXPECT_TRUE(Job().ExtractItem(name.c_str(), false)) << name;
}

TEST_F(JobTest, PathsBeyondTheBufferAreRefused) {
  // The job's own bound is under test, not the system's: the machine takes any length.
  fp.files.LimitPaths(fake::FakeFiles::kNoLimit, fake::FakeFiles::kNoLimit);
  // The work folder is 3 + 200 = 203 characters. The name is 399 - 203 - 1 = 195, so the joined
  // path is 203 + 1 + 195 = 399 characters and is accepted, while the extra x makes 400 and is
  // refused.
  const std::string work = "C:\\" + std::string(200, 'w');
  const std::string name = std::string(399 - work.size() - 1, 'n');
  Install({{"APPDATA", name, Raw("fits")}, {"APPDATA", name + "x", Raw("too long")}});
  SetWorkDir(work);
  EXPECT_TRUE(Job().ExtractItem(name.c_str(), false));
  EXPECT_FALSE(Job().ExtractItem((name + "x").c_str(), false));
  EXPECT_EQ(Job().createdFiles.Count(), 1);
}

TEST_F(JobTest, RuntimeFilesInOrder) {
  Install(RuntimeItems());
  SetWorkDir(kWork);
  ASSERT_TRUE(Job().ExtractRuntimeFiles());
  std::vector<std::string> expected;
  for (const std::string& name : kRuntimeNames) expected.push_back(kWork + "\\" + name);
  EXPECT_EQ(List(Job().createdFiles), expected);
  EXPECT_EQ(List(Job().createdDirs),
            (std::vector<std::string>{kWork + "\\channels\\", kWork + "\\3rd\\"}));
  EXPECT_EQ(fp.files.Content(kWork + "\\channels\\Dirrow.dll"), "bytes of channels\\Dirrow.dll");
  EXPECT_EQ(fp.files.Content(kWork + "\\ORVStart.orv"), "TMKF-start");  // written as stored
  EXPECT_TRUE(fp.ui.boxes.empty());
}

TEST_F(JobTest, RuntimeFilesStopAtTheFirstFailure) {
  std::vector<Item> items = RuntimeItems();
  // Index 3 is channels\Lodera.dll, so the three names before it are written and then the run
  // stops.
  items.erase(items.begin() + 3);  // no Lodera.dll
  Install(items);
  SetWorkDir(kWork);
  EXPECT_FALSE(Job().ExtractRuntimeFiles());
  EXPECT_EQ(Job().createdFiles.Count(), 3);
  // The missing item's own box comes first, then the installation error box with its icon.
  const std::vector<fake::Box> expected = {
      {"channels\\Lodera.dll", kLocked, 0},
      {"There was an error while trying to copy one of the installation files.\nPlease make "
       "sure no applications are running that might be locking some files.",
       "Installation Error", os::kMbIconError}};
  EXPECT_EQ(fp.ui.boxes, expected);
  EXPECT_FALSE(fp.files.Exists(kWork + "\\3rd"));
}

}  // namespace

namespace {

// What one extraction left: its result, the boxes in order, and the target's state.
struct Outcome {
  bool result = false;
  std::vector<fake::Box> boxes;
  bool exists = false;
  // These values come from comparing the target's content with "old" and with the item's bytes.
  std::string state;  // "new" (the item's bytes), "old", "other" or "" when absent
  int recorded = 0;
  // The defaulted equality compares every field, and the stream operator below prints all of them
  // when gtest reports a mismatch.
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  out << "result " << o.result << ", exists " << o.exists << ", state " << o.state << ", recorded "
      << o.recorded << ", boxes";
  for (const fake::Box& b : o.boxes) out << " [" << b.text << " / " << b.caption << "]";
  return out;
}

Bytes Pattern(size_t size) {
  Bytes out(size);
  // The high term changes every 4096 bytes, so the output is not simply repeating, and a piece
  // written out of place changes the content.
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(i * 131 + (i >> 12));
  return out;
}

enum Scenario { kSound, kDamaged, kDamagedOverOld, kDiskFull, kDamagedOnFullDisk, kLockedOld };

// One stored item through ExtractItem under a scenario, on a fresh fake.
Outcome ExtractUnder(Scenario scenario, size_t size) {
  fake::FakePlatform fp;
  os::Platform platform = fp.Get();
  const Bytes data = Pattern(size);
  // The damaged flag asks the package builder to store the item so that reading it reports
  // corruption.
  const bool damaged =
      scenario == kDamaged || scenario == kDamagedOverOld || scenario == kDamagedOnFullDisk;
  fp.files.AddFile(fp.system.moduleFileName,
                   testpkg::BuildFile({{"APPDATA", "DATA\\SCENE.BIN", data, damaged}}));
  fp.files.AddDir(kWork);
  const std::string target = kWork + "\\data\\scene.bin";
  if (scenario == kDamagedOverOld || scenario == kLockedOld) fp.files.AddFile(target, "old");
  if (scenario == kLockedOld) fp.faults.Hold(target);
  // A third of the item's size lets the write start and then run out partway.
  if (scenario == kDiskFull || scenario == kDamagedOnFullDisk) fp.files.SetFreeSpace(size / 3);

  DeployJob job(platform);
  std::snprintf(job.workDir, sizeof(job.workDir), "%s", kWork.c_str());
  Outcome o;
  o.result = job.ExtractItem("data\\scene.bin", false);
  o.boxes = fp.ui.boxes;
  o.exists = fp.files.Exists(target);
  if (o.exists) {
    const std::string content = fp.files.Content(target);
    o.state = content == "old"                                   ? "old"
              : content == std::string(data.begin(), data.end()) ? "new"
                                                                 : "other";
  }
  o.recorded = job.createdFiles.Count();
  return o;
}

}  // namespace

// Items larger than a piece are written piece by piece; whatever happens, the user sees the
// boxes a one-piece read and write would show, in the same order, and the disk is left as it
// would leave it: a damaged item never replaces or leaves a file, a full disk leaves none.
TEST(StoredItemInPieces, EveryOutcomeIsTheOnePieceOutcome) {
  // A damaged item shows the CRC box captioned with the stored key, then the missing-resource box
  // with the name as called.
  const std::vector<fake::Box> damage = {{"Crc error corrupt file", "DATA\\SCENE.BIN", os::kMbOk},
                                         {"data\\scene.bin", "Could not find resource", os::kMbOk}};
  const struct {
    Scenario scenario;
    Outcome expected;
  } cases[] = {
      {kSound, {true, {}, true, "new", 1}},
      {kDamaged, {false, damage, false, "", 0}},
      {kDamagedOverOld, {false, damage, true, "old", 0}},
      {kDiskFull, {false, {}, false, "", 0}},
      {kDamagedOnFullDisk, {false, damage, false, "", 0}},
      {kLockedOld, {false, {}, true, "old", 0}},
  };
  const size_t small = 100 * 1000;
  // Two full pieces plus 4321 bytes force a third, partial piece.
  const size_t big = PackageReader::kPieceBytes * 2 + 4321;
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractUnder(c.scenario, small), c.expected) << "one piece, case " << c.scenario;
    EXPECT_EQ(ExtractUnder(c.scenario, big), c.expected) << "in pieces, case " << c.scenario;
  }
}

// The streamed item is not kept whole anywhere: neither the job nor the reader holds it after.
TEST_F(JobTest, StoredItemInPiecesLeavesNoWholeCopy) {
  // One byte over a piece forces two pieces. The small item is extracted first so any buffer it
  // left would show in the checks below.
  Install({{"APPDATA", "BIG.BIN", Pattern(PackageReader::kPieceBytes + 1)},
           {"APPDATA", "SMALL.BIN", Raw("small")}});
  SetWorkDir(kWork);
  ASSERT_TRUE(Job().ExtractItem("small.bin", false));
  ASSERT_TRUE(Job().ExtractItem("big.bin", false));
  EXPECT_EQ(Job().itemData, nullptr);
  EXPECT_EQ(Job().reader->Data(), nullptr);
  EXPECT_EQ(fp.files.Content(kWork + "\\big.bin").size(), PackageReader::kPieceBytes + 1);
}

// A folder that could not be made once (a passing refusal) is tried again for the next item.
TEST_F(JobTest, FolderThatFailedOnceIsTriedAgain) {
  Install({{"APPDATA", "DATA\\A.TXT", Raw("a")}, {"APPDATA", "DATA\\B.TXT", Raw("b")}});
  SetWorkDir(kWork);
  // C:\, C:\Temp\ and the work folder are tried first; then data\ is refused once.
  fp.faults.FailNth("Files::CreateDir", fp.faults.Calls("Files::CreateDir") + 4,
                    os::kErrAccessDenied);
  EXPECT_FALSE(Job().ExtractItem("data\\a.txt", false));
  EXPECT_TRUE(Job().ExtractItem("data\\b.txt", false));
  EXPECT_EQ(List(Job().createdDirs), std::vector<std::string>{kWork + "\\data\\"});
  EXPECT_EQ(List(Job().createdFiles), std::vector<std::string>{kWork + "\\data\\b.txt"});
  EXPECT_TRUE(fp.ui.boxes.empty());
}
