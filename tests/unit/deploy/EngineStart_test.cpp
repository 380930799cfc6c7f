/*
 * Tests the deploy job's engine start-up and its two list extractions. PATH gains the work
 * folder's channels and 3rd subfolders, the engine library is loaded, and the stub's entry points
 * are called in order. Failures stay silent. Channel DLLs and content files are written with
 * progress positions, recorded in list order and counted in the uninstall size. EngineTest::Ready
 * must run before ListsTest::Start. Start starts the engine, opens the file loader and creates the
 * progress window whose "pos" journal lines Positions reads back.
 */
#include "deploy/EngineInterface.h"
#include "install/RegistryNames.h"
#include "tests/unit/deploy/JobFixture.h"
#include "tests/unit/deploy/RunPackage.h"
#include "tests/unit/support/StubEngine.h"
#include "ui/ProgressWindow.h"

namespace {

// Every expected path in this file is built by appending to this folder, so the comparisons depend
// on it matching what Ready passes to SetWorkDir.
const std::string kWork = "C:\\Temp\\Orvane0";

class EngineTest : public JobTest {
 protected:
  // The stub engine is installed before each test so StartEngine finds the stub's entry points and
  // its journal starts fresh.
  void SetUp() override { stub::Install(fp); }
  // The order is package items, then work folder, then the engine library inside that folder.
  // StartEngine loads workDir\zenthra.dll, so without the last step it fails, as the end of the
  // failure test shows.
  void Ready(const runpkg::Options& o = {}) {
    Install(runpkg::Items(o));
    SetWorkDir(kWork);
    fp.files.AddFile(kWork + "\\zenthra.dll", "engine");
  }
  // "<unset>" keeps an absent PATH distinguishable from an empty one in the expectations.
  std::string Path() { return fp.system.env.count("PATH") ? fp.system.env["PATH"] : "<unset>"; }
};

// Each case runs ExtendPath twice; the second run must change nothing. "present" already holds the
// 3rd folder and stays as it was. "other case" differs from the work folder only in letter case
// and still gets both folders prepended. The 5000-character value survives whole behind them.
TEST_F(EngineTest, PathGainsTheTwoFoldersOnce) {
  const struct {
    const char* what;
    bool set;
    std::string before;
    std::string after;
  } cases[] = {
      {"usual", true, "C:\\Windows", kWork + "\\channels;" + kWork + "\\3rd;C:\\Windows"},
      {"present", true, "X;" + kWork + "\\3rd", "X;" + kWork + "\\3rd"},
      {"other case", true, "c:\\temp\\orvane0",
       kWork + "\\channels;" + kWork + "\\3rd;c:\\temp\\orvane0"},
      {"unset", false, "", kWork + "\\channels;" + kWork + "\\3rd"},
      {"very long", true, std::string(5000, 'p'),
       kWork + "\\channels;" + kWork + "\\3rd;" + std::string(5000, 'p')},
  };
  for (const auto& c : cases) {
    // PATH is cleared first so the "unset" case really starts without the variable.
    fp.system.env.erase("PATH");
    if (c.set) fp.system.env["PATH"] = c.before;
    // workDir is a fixed char array, so it is filled with a bounded snprintf rather than assigned.
    std::snprintf(Job().workDir, sizeof(Job().workDir), "%s", kWork.c_str());
    Job().ExtendPath();
    EXPECT_EQ(Path(), c.after) << c.what;
    Job().ExtendPath();
    EXPECT_EQ(Path(), c.after) << c.what << " (second time)";
  }
}

TEST_F(EngineTest, StartIntroducesTheProgramInOrder) {
  Ready();
  Job().SetOwner(reinterpret_cast<os::Instance>(0x400000), reinterpret_cast<os::Window>(0x99));
  // The start must succeed and leave exactly one library load, from the work folder.
  ASSERT_TRUE(Job().StartEngine());
  EXPECT_EQ(fp.journal.LibraryCalls(),
            (std::vector<std::string>{"load " + kWork + "\\zenthra.dll"}));
  // The stub journal fixes the order: get the control, give it the work folder, initialize, then
  // ask for the channel factory.
  EXPECT_EQ(stub::Engine().journal,
            (std::vector<std::string>{"GetEngineControlInstance", "SetWorkDir " + kWork,
                                      "Initialize OrvaneExe Window", "GetChannelFactory"}));
  EXPECT_NE(Job().engine.Factory(), nullptr);
  EXPECT_TRUE(fp.ui.boxes.empty());
}

// A missing export, a null control and a failing Initialize each make StartEngine return false
// with no box, while the library stays loaded and Module stays non-null.
TEST_F(EngineTest, StartFailuresAreSilentAndLeaveTheLibraryLoaded) {
  stub::EngineConfig noExport, nullControl, badInit;
  noExport.noExport = true;
  nullControl.nullControl = true;
  badInit.initializeFails = true;
  for (const auto& config : {noExport, nullControl, badInit}) {
    // Each configuration gets its own fake so the loaded-module count starts at zero.
    fake::FakePlatform local;
    os::Platform p = local.Get();
    stub::Install(local, config);
    // The package is placed at the module file name, where the job reads its items from.
    local.files.AddFile(local.system.moduleFileName, testpkg::BuildFile(runpkg::Items()));
    local.files.AddFile(kWork + "\\zenthra.dll", "engine");
    DeployJob job(p);
    std::snprintf(job.workDir, sizeof(job.workDir), "%s", kWork.c_str());
    EXPECT_FALSE(job.StartEngine());
    EXPECT_EQ(local.modules.Loaded(), 1);
    EXPECT_NE(job.engine.Module(), nullptr);
    EXPECT_TRUE(local.ui.boxes.empty());
  }
  // Without the library file nothing loads.
  SetWorkDir(kWork);
  // Here the fixture never adds zenthra.dll to the work folder, so nothing loads and Module stays
  // null.
  Install(runpkg::Items());
  EXPECT_FALSE(Job().StartEngine());
  EXPECT_EQ(Job().engine.Module(), nullptr);
}

class ListsTest : public EngineTest {
 protected:
  // Call only after Ready. The extraction methods report their progress through the window created
  // here.
  void Start() {
    ASSERT_TRUE(Job().StartEngine());
    ASSERT_TRUE(Job().engine.OpenFileLoader());
    Job().progress = new ProgressWindow(fp.dialogs);
    Job().progress->Create(nullptr, nullptr);
  }
  std::vector<std::string> Positions() {
    std::vector<std::string> out;
    for (const auto& line : fp.journal.Dialogs()) {
      // rfind with position 0 is a prefix test, and substr(4) drops the "pos " prefix to leave the
      // number.
      if (line.rfind("pos ", 0) == 0) out.push_back(line.substr(4));
    }
    return out;
  }
};

// With no channels and two channel DLLs, the positions are 150 for 0.3 and 224 for 0.45f on the
// same scale. 0.45f times that scale is just under 225 and truncates.
TEST_F(ListsTest, ChannelDllsReportProgressChannelsDoNot) {
  runpkg::Options o;
  o.channels = {};
  o.channelDlls = {"\\3rd\\a.dll", "\\3rd\\b.dll"};
  Ready(o);
  Start();
  ASSERT_TRUE(Job().ExtractChannels());
  EXPECT_EQ(Positions(), (std::vector<std::string>{"150", "224"}));  // 0.3 and 0.45f
  // A channel DLL's stored content is its own name, and it is written unchanged.
  EXPECT_EQ(fp.files.Content(kWork + "\\3rd\\b.dll"), "\\3rd\\b.dll");
}

// Four files step from 300 by 37.5: 300, 337.5, 375 and 412.5, truncated to 300, 337, 375 and 412.
TEST_F(ListsTest, ContentFilesAreWrittenAsStoredWithProgress) {
  runpkg::Options o;
  o.files = {"\\a.txt", "\\b.txt", "\\c.txt", "\\d.txt"};
  Ready(o);
  Start();
  ASSERT_TRUE(Job().ExtractContentFiles());
  EXPECT_EQ(Positions(), (std::vector<std::string>{"300", "337", "375", "412"}));
  EXPECT_EQ(fp.files.Content(kWork + "\\d.txt"), "content \\d.txt");
}

// The content files are written behind the list: each is still recorded in the list's order, a
// large one written in pieces keeps its place, and one the disk could not hold whole is neither
// left, recorded nor counted in the size, in the first batch of files or a later one.
TEST_F(ListsTest, ContentFilesAreRecordedInTheirOrderOnlyWhenWhole) {
  runpkg::Options o;
  // \a.txt appears twice and must be recorded twice, in its list position both times.
  o.files = {"\\a.txt", "\\big.bin", "\\c.txt", "\\d.txt", "\\a.txt"};
  // The 1100 extra files push the list past the first batch, so the second fault lands in a later
  // one.
  for (int i = 0; i < 1100; ++i) o.files.push_back("\\f" + std::to_string(i) + ".txt");
  std::vector<testpkg::Item> items = runpkg::Items(o);
  for (auto& item : items) {
    // (3 << 20) / 2 is 1,572,864 bytes, which the write comment says takes two pieces.
    if (item.name == runpkg::Upper("\\big.bin")) item.data.assign((3u << 20) / 2, 'b');
  }
  // PROJECTNAME gives the suffix of the uninstall key read back below.
  items.push_back({"APPDATA", "PROJECTNAME", testpkg::Text("Demo")});
  Install(items);
  SetWorkDir(kWork);
  fp.files.AddFile(kWork + "\\zenthra.dll", "engine");
  // Writes: a.txt, big.bin in two pieces, then c.txt (the 4th), d.txt, a.txt, f0.txt (the 7th).
  fp.faults.ShortNth("File::Write", 4, 3, os::kErrDiskFull);
  // f0.txt is the seventh write and each small file takes one, so write 7 + 1049 is f1049.txt's.
  fp.faults.ShortNth("File::Write", 7 + 1049, 3, os::kErrDiskFull);
  Start();
  ASSERT_TRUE(Job().ExtractContentFiles());

  // Recorded as joined: the work folder, a backslash, the name as the list gives it.
  std::vector<std::string> expected;
  for (const std::string& name : o.files) {
    // Only the two files whose writes came up short are missing from the expected record.
    if (name != "\\c.txt" && name != "\\f1049.txt") expected.push_back(kWork + "\\" + name);
  }
  const std::vector<std::string> recorded = List(Job().createdFiles);
  EXPECT_EQ(recorded.size(), expected.size());
  // Comparing entry by entry names the first index that differs, which a whole-vector mismatch
  // over 1100 entries would hide.
  for (size_t i = 0; i < recorded.size() && i < expected.size(); ++i) {
    ASSERT_EQ(recorded[i], expected[i]) << "entry " << i;
  }
  EXPECT_FALSE(fp.files.Exists(kWork + "\\c.txt"));
  EXPECT_FALSE(fp.files.Exists(kWork + "\\f1049.txt"));
  EXPECT_TRUE(fp.files.Exists(kWork + "\\f1050.txt"));
  // The failed files' handles are closed too, so only the package's handle remains.
  EXPECT_EQ(fp.files.OpenHandles(), 1);  // the package alone

  uint64_t bytes = 0;
  // The expected size is summed from what actually landed on disk, not from the stored item sizes.
  for (const std::string& path : expected) bytes += fp.files.Content(path).size();
  Job().WriteUninstallRegistry();
  os::RegValue size;
  ASSERT_TRUE(fp.registry.Get(os::RegRoot::LocalMachine,
                              std::string(regnames::kUninstallKey) + "Demo", "EstimatedSize",
                              &size));
  uint32_t kib = 0;
  // EstimatedSize is read as a little-endian 32-bit value from its first four bytes.
  for (size_t i = 0; i < 4 && i < size.data.size(); ++i) {
    kib |= uint32_t(uint8_t(size.data[i])) << (8 * i);
  }
  // The size is rounded up to whole KiB: 1025 bytes gives 2.
  EXPECT_EQ(kib, (bytes + 1023) / 1024);
}

// The replacement list counts three. ID1 is absent and is skipped without a box. ID2 names no item
// and gets a box with its name, yet the whole extraction still returns true.
TEST_F(ListsTest, MissingEntriesAreSkippedAndMissingItemsNamed) {
  std::vector<testpkg::Item> items = runpkg::Items();
  // A list of three whose second name is absent and whose third names no item.
  items.push_back({"FILEINFO", "FILECOUNT", testpkg::Number(3)});
  std::vector<testpkg::Item> changed;
  for (auto& item : items) {
    if (item.category == "FILEINFO") continue;
    changed.push_back(item);
  }
  changed.push_back({"FILEINFO", "FILECOUNT", testpkg::Number(3)});
  changed.push_back({"FILEINFO", "ITEMNAMEID0", testpkg::Text("\\data\\scene.txt")});
  changed.push_back({"FILEINFO", "ITEMNAMEID2", testpkg::Text("\\gone.txt")});
  Install(changed);
  SetWorkDir(kWork);
  fp.files.AddFile(kWork + "\\zenthra.dll", "engine");
  Start();
  ASSERT_TRUE(Job().ExtractContentFiles());
  EXPECT_EQ(fp.ui.boxes, (std::vector<fake::Box>{{"\\gone.txt", "Could not find resource", 0}}));
  EXPECT_TRUE(fp.files.Exists(kWork + "\\data\\scene.txt"));
}

// Without CHANNELDLLCOUNT the extraction fails with a box naming the count. The channels
// themselves were already written, since they come before the count lookup.
TEST_F(ListsTest, MissingCountsAreNamed) {
  std::vector<testpkg::Item> items;
  for (auto& item : runpkg::Items()) {
    if (item.name != "CHANNELDLLCOUNT") items.push_back(item);
  }
  Install(items);
  SetWorkDir(kWork);
  fp.files.AddFile(kWork + "\\zenthra.dll", "engine");
  Start();
  EXPECT_FALSE(Job().ExtractChannels());
  EXPECT_EQ(fp.ui.boxes, (std::vector<fake::Box>{{"Can't find ChannelDLLCount", "Error", 0}}));
  EXPECT_TRUE(fp.files.Exists(kWork + "\\channels\\Sky.dll"));  // the channels came first
}

}  // namespace
