#include "tests/unit/deploy/JobFixture.h"

#include <functional>

#include "package/PackageReader.h"

namespace {

using testpkg::Number;
using testpkg::Text;

class WorkDirTest : public JobTest {
 protected:
  void SetUp() override { Install({{"APPDATA", "PROJECTTYPE", Number(1)}}); }
  const std::string temp = "C:\\Users\\user\\Temp\\";
};

TEST_F(WorkDirTest, FirstCandidateIsCreated) {
  fp.files.AddDir(temp);
  ASSERT_TRUE(Job().MakeWorkDir());
  EXPECT_STREQ(Job().workDir, "C:\\Users\\user\\Temp\\Orvane0");
  EXPECT_TRUE(fp.files.IsDir(Job().workDir));
  EXPECT_EQ(Job().createdDirs.Count(), 0);  // cleaned up by name, never recorded
}

TEST_F(WorkDirTest, ExistingFolderWithoutEngineIsReused) {
  fp.files.AddFile(temp + "Orvane0\\left.txt", "x");
  ASSERT_TRUE(Job().MakeWorkDir());
  EXPECT_STREQ(Job().workDir, "C:\\Users\\user\\Temp\\Orvane0");
}

TEST_F(WorkDirTest, FoldersHoldingAnEngineAreSkipped) {
  fp.files.AddFile(temp + "Orvane0\\zenthra.dll", "x");
  fp.files.AddFile(temp + "Orvane1\\ZENTHRA.DLL", "x");
  ASSERT_TRUE(Job().MakeWorkDir());
  EXPECT_STREQ(Job().workDir, "C:\\Users\\user\\Temp\\Orvane2");
}

TEST_F(WorkDirTest, AFileOrALinkInTheWayIsNeverTaken) {
  fp.files.AddFile(temp + "Orvane0", "a file, not a folder");
  fp.files.AddJunction(temp + "Orvane1", "C:\\Elsewhere");
  ASSERT_TRUE(Job().MakeWorkDir());
  EXPECT_STREQ(Job().workDir, "C:\\Users\\user\\Temp\\Orvane2");
}

TEST_F(WorkDirTest, AllCandidatesTakenFailsSilently) {
  for (int n = 0; n <= 10000; ++n) {
    fp.files.AddFile(temp + "Orvane" + std::to_string(n) + "\\zenthra.dll", "");
  }
  EXPECT_FALSE(Job().MakeWorkDir());
  EXPECT_TRUE(fp.ui.boxes.empty());
}

TEST_F(WorkDirTest, TempPathTooLongOrMissingFailsCleanly) {
  // The job's own bound is under test, not the system's: the machine takes any length.
  fp.files.LimitPaths(fake::FakeFiles::kNoLimit, fake::FakeFiles::kNoLimit);
  fp.system.tempPath = "C:\\" + std::string(385, 't') + "\\";  // 389 characters
  fp.files.AddDir(fp.system.tempPath);
  EXPECT_FALSE(Job().MakeWorkDir());

  fp.system.tempPath = "C:\\" + std::string(384, 't') + "\\";  // 388: just fits
  fp.files.AddDir(fp.system.tempPath);
  ASSERT_TRUE(Job().MakeWorkDir());
  EXPECT_EQ(std::string(Job().workDir).size(), 388u + 7);

  fp.faults.FailNth("System::TempPath", 3, os::kErrPathNotFound);
  EXPECT_FALSE(Job().MakeWorkDir());
  EXPECT_TRUE(fp.ui.boxes.empty());
}

// Two runs started at once: the first holds its folder through the lock beside it, so the second
// never takes it, even before an engine library lies there. Once the first has ended, its folder
// is reused as any earlier run's.
TEST_F(WorkDirTest, AFolderHeldByAnotherRunIsNeverTaken) {
  fp.files.AddDir(temp);
  auto first = std::make_unique<DeployJob>(platform);
  ASSERT_TRUE(first->MakeWorkDir());
  EXPECT_STREQ(first->workDir, "C:\\Users\\user\\Temp\\Orvane0");
  EXPECT_TRUE(fp.files.Exists(temp + "Orvane0.lock"));
  EXPECT_EQ(fp.files.AllPaths(),
            (std::vector<std::string>{"C:\\", "C:\\Downloads\\", "C:\\Downloads\\demo.exe",
                                      "C:\\Users\\", "C:\\Users\\user\\", temp, temp + "Orvane0\\",
                                      temp + "Orvane0.lock"}));

  DeployJob second(platform);
  ASSERT_TRUE(second.MakeWorkDir());
  EXPECT_STREQ(second.workDir, "C:\\Users\\user\\Temp\\Orvane1");

  first.reset();
  EXPECT_FALSE(fp.files.Exists(temp + "Orvane0.lock"));
  EXPECT_TRUE(fp.files.Exists(temp + "Orvane0"));
  DeployJob third(platform);
  ASSERT_TRUE(third.MakeWorkDir());
  EXPECT_STREQ(third.workDir, "C:\\Users\\user\\Temp\\Orvane0");
  EXPECT_TRUE(fp.ui.boxes.empty());
}

// A lock file being deleted as its run ends refuses with access denied: still another run's.
TEST_F(WorkDirTest, ALockBeingDeletedIsAnotherRuns) {
  fp.files.AddFile(temp + "Orvane0.lock", "");
  fp.faults.Hold(temp + "Orvane0.lock", fake::Faults::kForever, os::kErrAccessDenied);
  ASSERT_TRUE(Job().MakeWorkDir());
  EXPECT_STREQ(Job().workDir, "C:\\Users\\user\\Temp\\Orvane1");
}

// A candidate that neither exists nor can be made ends the search at once, with a message that
// names the temporary folder, instead of trying 10,001 names.
TEST_F(WorkDirTest, ATemporaryFolderThatCannotHoldOneIsNamedAtOnce) {
  const struct {
    const char* what;
    std::function<void(fake::FakePlatform&, const std::string&)> setUp;
  } cases[] = {
      {"missing", [](fake::FakePlatform&, const std::string&) {}},
      {"read-only",
       [](fake::FakePlatform& f, const std::string& t) {
         f.files.AddDir(t);
         f.files.MakeReadOnly(t);
       }},
      {"folder refused",
       [](fake::FakePlatform& f, const std::string& t) {
         f.files.AddDir(t);
         f.faults.FailNth("Files::CreateDir", 1, os::kErrDiskFull);
       }},
  };
  for (const auto& c : cases) {
    fake::FakePlatform local;
    os::Platform p = local.Get();
    local.files.AddFile(local.system.moduleFileName, testpkg::BuildFile({}));
    c.setUp(local, temp);
    const std::vector<std::string> before = local.files.AllPaths();
    DeployJob job(p);
    EXPECT_FALSE(job.MakeWorkDir()) << c.what;
    EXPECT_EQ(
        local.ui.boxes,
        (std::vector<fake::Box>{{DeployJob::kNoWorkFolder + temp + DeployJob::kNoWorkFolderAdvice,
                                 "Error", os::kMbIconError}}))
        << c.what;
    EXPECT_EQ(local.faults.Calls("Files::CreateLock"), 1) << c.what;
    EXPECT_EQ(local.files.AllPaths(), before) << c.what;
  }
}

// A temporary folder whose name the ANSI code page cannot express, not even in its short form,
// arrives with '?' in it: the message names it, and nothing is tried.
TEST_F(WorkDirTest, ATemporaryFolderThatCannotBeNamedIsSaidSo) {
  fp.system.tempPath = "C:\\Users\\??\\Temp\\";
  EXPECT_FALSE(Job().MakeWorkDir());
  ASSERT_EQ(fp.ui.boxes.size(), 1u);
  EXPECT_NE(fp.ui.boxes[0].text.find("\n\nC:\\Users\\??\\Temp\\\n\n"), std::string::npos);
  EXPECT_NE(fp.ui.boxes[0].text.find("TEMP and TMP"), std::string::npos);
  EXPECT_EQ(fp.ui.boxes[0].style, os::kMbIconError);
  EXPECT_EQ(fp.faults.Calls("Files::CreateLock"), 0);
}

TEST_F(JobTest, LoadItemReadsThroughTheReader) {
  Install({{"APPDATA", "PROJECTNAME", Text("Demo")}, {"FILEINFO", "FILECOUNT", Number(3)}});
  DeployJob& job = Job();
  uint32_t count = 0;
  EXPECT_TRUE(job.LoadItem("FileCount", &count, 4, "FILEINFO"));
  EXPECT_EQ(count, 3u);
  EXPECT_FALSE(job.LoadItem("FileCount", &count, 4, nullptr));  // null means "APPDATA" only
  EXPECT_EQ(job.itemData, nullptr);                             // buffer reads leave these
  ASSERT_TRUE(job.LoadItem("projectname", nullptr, 0, nullptr));
  EXPECT_STREQ(reinterpret_cast<const char*>(job.itemData), "Demo");
  EXPECT_EQ(job.itemSize, 5u);
  EXPECT_TRUE(fp.ui.boxes.empty());
}

TEST_F(JobTest, AJobWithoutReaderFailsEveryRead) {
  Install({{"APPDATA", "PROJECTNAME", Text("Demo")}});
  DeployJob& job = Job();
  delete job.reader;
  job.reader = nullptr;
  char name[259];
  EXPECT_FALSE(job.LoadItem("ProjectName", name, sizeof(name), nullptr));
  EXPECT_FALSE(job.LoadItem("ProjectName", nullptr, 0, nullptr));
}

}  // namespace
