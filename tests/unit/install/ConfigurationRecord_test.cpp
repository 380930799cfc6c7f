/*
 * Tests how the job writes a configuration record through a file saver channel from the stub
 * engine. Write installs the package, sets the work folder, hands the job a fresh saver and
 * releases it afterwards; Record parses the saver calls the stub logged. The record holds the
 * start path, a fixed value of twenty and, for the screensaver, two options read from the package.
 * The tests cover a missing option, a saver that cannot open and paths too long to fit; the
 * record's path is added to createdFiles in all of these cases but a missing option.
 */
#include "install/ConfigurationRecord.h"

#include "deploy/EngineInterface.h"
#include "tests/unit/deploy/JobFixture.h"
#include "tests/unit/install/PlayerPackage.h"

namespace {

using Lines = std::vector<std::string>;

class ConfigurationRecordTest : public JobTest {
 protected:
  void SetUp() override { stub::Install(fp); }
  // Writes one record from a job over the package, in the given folder.
  bool Write(const std::string& folder, const char* fileName, bool options,
             const playerpkg::Options& o = {}) {
    Install(playerpkg::Items(o));
    SetWorkDir(folder);
    // The test owns this saver and drops its reference once the job has used it.
    FileSaverChannel* saver = stub::NewSaver();
    const bool ok = Job().SaveConfigurationRecord(saver, fileName, options);
    saver->Release(1);
    return ok;
  }
  // Turns the logged saver calls into the path opened, the chunks written and whether the record
  // was closed.
  record::Record Record() { return record::Read(stub::Engine().saverCalls); }
};

TEST_F(ConfigurationRecordTest, ScreensaverRecordHoldsTheStartPathTwentyAndBothOptions) {
  playerpkg::Options o;
  // 0xA5 is 165, which appears as the SCQC line below.
  o.doQuitCgr = 0xA5;
  o.doSmallPreview = 1;
  ASSERT_TRUE(Write("C:\\Games\\Demo", "\\screensaver.cfg", true, o));
  const record::Record r = Record();
  EXPECT_EQ(r.path, "C:\\Games\\Demo\\screensaver.cfg");
  EXPECT_TRUE(r.complete);
  EXPECT_EQ(playerpkg::ConfigLines(r),
            (Lines{"SCFP C:\\Games\\Demo\\ORVStart.orv", "SCTI 20", "SCQC 165", "SCSP 1"}));
  // Chunk 1 is the SCTI value, written as four bytes.
  EXPECT_EQ(r.chunks[1].data, std::string("\x14\0\0\0", 4));  // little-endian
  EXPECT_EQ(List(Job().createdFiles), Lines{"C:\\Games\\Demo\\screensaver.cfg"});
  EXPECT_TRUE(fp.files.Exists("C:\\Games\\Demo\\screensaver.cfg"));
  EXPECT_TRUE(fp.ui.boxes.empty());
}

TEST_F(ConfigurationRecordTest, PluginRecordIsTheFirstTwoChunksAndNeedsNoOptions) {
  playerpkg::Options o;
  // With the options flag false, the job never reads these items, so their absence does no harm.
  o.install.without = {"DoQuitCgr", "DoSmallPreview"};
  ASSERT_TRUE(Write("D:\\", "\\winamp.cfg", false, o));
  const record::Record r = Record();
  // A folder ending in a backslash is used as it is.
  EXPECT_EQ(r.path, "D:\\\\winamp.cfg");
  EXPECT_TRUE(r.complete);
  EXPECT_EQ(playerpkg::ConfigLines(r), (Lines{"SCFP D:\\\\ORVStart.orv", "SCTI 20"}));
  EXPECT_EQ(List(Job().createdFiles), Lines{"D:\\\\winamp.cfg"});
  EXPECT_TRUE(fp.ui.boxes.empty());
}

TEST_F(ConfigurationRecordTest, MissingOptionStopsTheRecordClosedAndUnlisted) {
  // Each case removes one option; the chunks written before it stay, and the record is still
  // closed.
  const struct {
    const char* missing;
    Lines lines;
  } cases[] = {
      {"DoQuitCgr", {"SCFP C:\\Games\\Demo\\ORVStart.orv", "SCTI 20"}},
      {"DoSmallPreview", {"SCFP C:\\Games\\Demo\\ORVStart.orv", "SCTI 20", "SCQC 7"}},
  };
  for (const auto& c : cases) {
    fake::FakePlatform local;
    os::Platform p = local.Get();
    stub::Install(local);
    playerpkg::Options o;
    o.install.without = {c.missing};
    local.files.AddFile(local.system.moduleFileName, testpkg::BuildFile(playerpkg::Items(o)));
    local.files.AddDir("C:\\Games\\Demo");
    DeployJob job(p);
    // No fixture here, so the work folder is set directly; snprintf keeps it within the array.
    std::snprintf(job.workDir, sizeof(job.workDir), "C:\\Games\\Demo");
    FileSaverChannel* saver = stub::NewSaver();
    EXPECT_FALSE(job.SaveConfigurationRecord(saver, "\\screensaver.cfg", true)) << c.missing;
    saver->Release(1);
    const record::Record r = record::Read(stub::Engine().saverCalls);
    EXPECT_TRUE(r.complete) << c.missing;
    EXPECT_EQ(playerpkg::ConfigLines(r), c.lines) << c.missing;
    const fake::Box box{std::string("Can't find project type ") + c.missing, "Error", os::kMbOk};
    EXPECT_EQ(local.ui.boxes, std::vector<fake::Box>{box}) << c.missing;
    // On this failure, nothing is added to createdFiles.
    EXPECT_EQ(job.createdFiles.Count(), 0) << c.missing;
  }
}

TEST_F(ConfigurationRecordTest, UnopenedRecordIsStillClosedAndListed) {
  // Opening fails, so the job writes no chunks and still closes and lists the record.
  stub::Engine().config.saverOpenFails = true;
  playerpkg::Options o;
  o.install.without = {"DoQuitCgr"};  // not read when nothing can be written
  ASSERT_TRUE(Write("C:\\Games\\Demo", "\\screensaver.cfg", true, o));
  const auto& calls = stub::Engine().saverCalls;
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].op, "Open");
  EXPECT_EQ(calls[1].op, "Close");
  EXPECT_EQ(List(Job().createdFiles), Lines{"C:\\Games\\Demo\\screensaver.cfg"});
  EXPECT_TRUE(fp.ui.boxes.empty());
}

TEST_F(ConfigurationRecordTest, PathsThatWouldNotFitAreNeverOpenedCut) {
  // The record's path holds 259 characters; the start path needs its NUL in the 259-byte field.
  const struct {
    size_t folderLength;
    const char* fileName;
    bool opened;
  } cases[] = {
      {243, "\\screensaver.cfg", true},   // path of 259
      {244, "\\screensaver.cfg", false},  // path of 260
      {245, "\\winamp.cfg", true},        // start path of 258
      {246, "\\winamp.cfg", false},       // start path of 259: no room for the NUL
  };
  for (const auto& c : cases) {
    stub::Install(fp);
    // "C:\" plus enough f's to make the folder exactly folderLength characters long, for example
    // 243 + 16 for "\screensaver.cfg" = 259.
    const std::string folder = "C:\\" + std::string(c.folderLength - 3, 'f');
    // A new job per case, over the freshly installed stub engine and package.
    _job.reset();
    ASSERT_TRUE(Write(folder, c.fileName, false)) << c.folderLength;
    const auto& calls = stub::Engine().saverCalls;
    const std::string what = std::to_string(c.folderLength) + c.fileName;
    if (c.opened) {
      const record::Record r = Record();
      EXPECT_TRUE(r.complete) << what;
      EXPECT_EQ(playerpkg::ConfigLines(r).at(0), "SCFP " + folder + "\\ORVStart.orv") << what;
    } else {
      // A path that would not fit is never opened; only the Close call is logged.
      ASSERT_EQ(calls.size(), 1u) << what;
      EXPECT_EQ(calls[0].op, "Close") << what;
      // No file under the path cut to 259 characters may appear.
      EXPECT_FALSE(fp.files.Exists((folder + c.fileName).substr(0, 259))) << what;
    }
    // The full path is listed whether or not it was written.
    EXPECT_EQ(List(Job().createdFiles), Lines{folder + c.fileName}) << what;
  }
}

}  // namespace
