// Hostile places on the disk: folders that refuse writes, files held open by others, a file
// where a folder should be, paths at the classic limits, every work-folder name taken, junctions
// inside the work folder.
#include "tests/unit/robustness/FaultsWorld.h"

namespace {

using namespace faultsworld;
using fake::FakeDialogs;

// The first work-folder name the job tries. EveryWorkFolderNameTaken shows the job counts on up to
// Orvane10000 when names are taken.
const std::string kWork = kTemp + "Orvane0";
const fake::Box kViewerNotFound{"OrvaneViewer.exe not found", "P", os::kMbOk};
const fake::Box kInstallError{
    "There was an error while trying to copy one of the installation files.\nPlease make sure no "
    "applications are running that might be locking some files.",
    "Installation Error", os::kMbIconError};

// Seeds a DirectX version value in the fake registry and scripts one button press for the
// installation's dialog before InstallMode runs.
bool Install(World& w) {
  w.fp.registry.SetString(os::RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\DirectX", "Version",
                          "4.09.00.0902");
  w.fp.dialogs.script.push_back(FakeDialogs::Press(1));
  return w.Job().InstallMode();
}

// Built once, from a fault-free run, and shared by every case. It holds the work folder's files at
// viewer start; the calls map stays empty because CheckRun reads only the files.
const Reference& RunReference() {
  static const Reference r = [] {
    World w(RunPackage());
    EXPECT_TRUE(w.Job().RunMode());
    return Reference{w.atStart, {}};
  }();
  return r;
}

// The target folder's files after a fault-free installation, computed once on first use.
const Reference& InstallReference() {
  static const Reference r = [] {
    World w(InstallPackage());
    EXPECT_TRUE(Install(w));
    return Reference{Files(w.fp.files, kTarget), {}};
  }();
  return r;
}

// What stays in the temporary folder besides the canary, in display form.
std::vector<std::string> Temp(World& w) {
  std::vector<std::string> out;
  for (const std::string& p : w.fp.files.AllPaths()) {
    // The temporary folder itself and the canary's "other" folder are left out. Folder entries
    // keep their trailing backslash.
    if (Under(p, kTemp) && Canon(p) != Canon(kTemp) && !Under(p, kTemp + "other")) {
      out.push_back(p);
    }
  }
  return out;
}

struct Case {
  const char* what;
  bool install;
  std::function<void(World&)> arrange;
  bool ok;
  std::vector<fake::Box> boxes;
};

// Each case gets a fresh World. arrange runs before Job() is first called, so what it puts on disk
// counts as existing beforehand and not as the job's.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w(c.install ? InstallPackage() : RunPackage());
    if (c.arrange) c.arrange(w);
    const bool ok = c.install ? Install(w) : w.Job().RunMode();
    EXPECT_EQ(ok, c.ok);
    if (c.install) {
      CheckInstall(w, ok, InstallReference());
    } else {
      CheckRun(w, ok, RunReference());
    }
    std::vector<fake::Box> boxes = w.fp.ui.boxes;
    // A complete installation ends with its success box; the rows name only what comes first.
    if (c.install && ok && !boxes.empty()) boxes.pop_back();
    EXPECT_EQ(boxes, c.boxes);
    // Destroys the job, then requires no open handle, loaded module or live engine object.
    w.ExpectReleased();
  }
}

TEST(FaultsPlaces, FoldersThatRefuseWrites) {
  // Returns an arrange step that captures the folder by value, so each case marks its own folder
  // read-only.
  auto readOnly = [](std::string folder) {
    return [folder](World& w) { w.fp.files.MakeReadOnly(folder); };
  };
  RunCases({
      {"the work folder", false, readOnly(kWork), false, {kViewerNotFound}},
      {"its channels folder", false, readOnly(kWork + "\\channels"), false, {kInstallError}},
      // List entries are skipped silently; the run goes on and cleans up.
      {"a content folder", false, readOnly(kWork + "\\data"), true, {}},
      {"the installation folder", true, readOnly(kTarget), false, {kViewerNotFound}},
      {"its 3rd folder", true, readOnly(kTarget + "\\3rd"), false, {kInstallError}},
      {"the Start-menu folder", true, readOnly(kPrograms + "\\Games"), true, {}},
  });
}

TEST(FaultsPlaces, FilesHeldOpenByOthers) {
  // These are the boxes shown when the package cannot be read out of the program's own file.
  const std::vector<fake::Box> noPackage = {{"Data header not found!", "", os::kMbOk},
                                            {"Can't find project type CheckDx8", "Error", 0}};
  auto lockProgram = [](World& w) { w.fp.faults.Hold(w.fp.system.moduleFileName); };
  RunCases({
      {"the program's own file, run", false, lockProgram, false, noPackage},
      {"the program's own file, install", true, lockProgram, false, noPackage},
      {"an engine file in the target",
       true,
       [](World& w) {
         // The file exists and is held, so replacing it during the installation fails.
         w.fp.files.AddFile(kTarget + "\\channels\\Dirrow.dll", "in use");
         w.fp.faults.Hold(kTarget + "\\channels\\Dirrow.dll");
       },
       false,
       {kInstallError}},
  });
}

TEST(FaultsPlaces, FilesHeldOpenWhileTheyAreDeletedStayAndNothingElseDoes) {
  World w(RunPackage());
  // onStart fires when the viewer starts, after extraction, so these files are held only while
  // clean-up tries to delete them.
  w.onStart = [&w](const std::string& work) {
    for (const char* name : {"\\Zenthra.dll", "\\channels\\Quillet.dll", "\\cache\\Scene.BIN"}) {
      w.fp.faults.Hold(work + name);
    }
  };
  ASSERT_TRUE(w.Job().RunMode());
  // explain is false because the held files are meant to stay.
  CheckRun(w, true, RunReference(), false);
  // Besides the three held files, only the folders that contain them stay. cache\Deep, the cache
  // junction and channel.lst are all removed.
  EXPECT_EQ(Temp(w),
            (std::vector<std::string>{kWork + "\\", kWork + "\\cache\\",
                                      kWork + "\\cache\\Scene.BIN", kWork + "\\channels\\",
                                      kWork + "\\channels\\Quillet.dll", kWork + "\\Zenthra.dll"}));
  EXPECT_TRUE(w.fp.ui.boxes.empty());
  w.ExpectReleased();
}

TEST(FaultsPlaces, AFileWhereAFolderShouldBe) {
  RunCases({
      {"a file named Orvane0 in the temporary folder",
       false,
       [](World& w) { w.fp.files.AddFile(kWork, "not a folder"); },
       true,
       {}},
      {"a file named channels in a reused work folder",
       false,
       [](World& w) { w.fp.files.AddFile(kWork + "\\channels", "not a folder"); },
       false,
       {kInstallError}},
      {"a file named like the target's parent",
       true,
       [](World& w) { w.fp.files.AddFile("C:\\Games", "not a folder"); },
       false,
       {kViewerNotFound}},
      {"a file named 3rd in the target",
       true,
       [](World& w) { w.fp.files.AddFile(kTarget + "\\3rd", "not a folder"); },
       false,
       {kInstallError}},
  });
  // A second run checks that the job neither deleted nor overwrote the file standing where
  // channels should be.
  World w(RunPackage());
  w.fp.files.AddFile(kWork + "\\channels", "not a folder");
  w.Job().RunMode();
  EXPECT_EQ(w.fp.files.Content(kWork + "\\channels"), "not a folder");
}

// Stands for the message naming the temporary folder in which no work folder can be made.
const fake::Box kNoWorkFolder = {"no work folder", "Error", os::kMbIconError};

// The work folder's length decides what fits: its channel library names need 50 more
// characters, a new folder at most 247, any path at most 259.
TEST(FaultsPlaces, TemporaryFolderPathsAtTheClassicLimits) {
  // workLength is the full length of the work-folder path. workFolderStays tells whether a failed
  // run leaves that folder behind.
  const struct {
    size_t workLength;
    bool ok;
    std::vector<fake::Box> boxes;
    bool workFolderStays;
  } rows[] = {
      {209, true, {}, false},
      {210, false, {kInstallError}, true},  // the longest channel library name does not fit
      {238, false, {kInstallError}, true},
      {239, false, {kInstallError}, true},    // nor the channels folder
      {247, false, {kViewerNotFound}, true},  // nor the viewer
      {248, false, {kNoWorkFolder}, false},   // nor the work folder itself: said, nothing made
      {259, false, {kNoWorkFolder}, false},
      {260, false, {kNoWorkFolder}, false},
      {396, false, {}, false},  // the temporary folder itself too long for the work folder
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("work folder of " + std::to_string(row.workLength) + " characters");
    World w(RunPackage());
    // Makes the fake enforce the classic path limits that the rows probe.
    w.fp.files.LimitPaths();
    std::string temp = "C:\\T";
    // The temporary folder is "C:\T", x's and a backslash, sized so that adding "Orvane0" hits
    // workLength exactly. For 209: 4 + 197 + 1 = 202, plus 7 gives 209.
    temp += std::string(row.workLength - temp.size() - 8, 'x') + "\\";
    w.fp.system.tempPath = temp;
    w.fp.files.AddDir(temp);
    const std::string work = temp + "Orvane0";
    ASSERT_EQ(work.size(), row.workLength);
    const bool ok = w.Job().RunMode();
    EXPECT_EQ(ok, row.ok);
    std::vector<fake::Box> boxes = row.boxes;
    for (fake::Box& b : boxes) {
      // The placeholder row box is replaced by the real message, built from the job's constants
      // around this row's temporary folder.
      if (b.text == kNoWorkFolder.text) {
        b.text = DeployJob::kNoWorkFolder + temp + DeployJob::kNoWorkFolderAdvice;
      }
    }
    EXPECT_EQ(w.fp.ui.boxes, boxes);
    EXPECT_EQ(w.fp.files.Exists(work), row.workFolderStays);
    w.ExpectChangesOnlyIn({work});
    // When a failed run keeps its folder, everything under that folder must be exactly the folder
    // plus what the job's created-file and created-folder lists hold.
    if (!ok && row.workFolderStays) {
      std::set<std::string> recorded = {Canon(work)};
      for (const std::string& f : List(w.Job().createdFiles)) recorded.insert(Canon(f));
      for (const std::string& d : List(w.Job().createdDirs)) recorded.insert(Canon(d));
      std::set<std::string> left;
      for (const std::string& p : w.fp.files.AllPaths()) {
        if (Under(p, work)) left.insert(Canon(p));
      }
      EXPECT_EQ(left, recorded);
    }
    if (ok) {
      EXPECT_FALSE(w.fp.files.Exists(work));
    }
    w.ExpectReleased();
  }
}

// Orvane0 through Orvane10000 (10001 names) each hold another run's file. With every name taken,
// the run fails silently and changes nothing. With the last name free, it works in Orvane10000 and
// removes it afterwards.
TEST(FaultsPlaces, EveryWorkFolderNameTaken) {
  for (bool lastIsFree : {false, true}) {
    SCOPED_TRACE(lastIsFree ? "all but Orvane10000" : "all");
    World w(RunPackage());
    for (int n = 0; n <= 10000; ++n) {
      if (n == 10000 && lastIsFree) break;
      w.fp.files.AddFile(kTemp + "Orvane" + std::to_string(n) + "\\zenthra.dll", "other run");
    }
    EXPECT_EQ(w.Job().RunMode(), lastIsFree);
    EXPECT_TRUE(w.fp.ui.boxes.empty());
    if (lastIsFree) {
      EXPECT_EQ(w.fp.processes.started.at(0).currentDir, kTemp + "Orvane10000");
      EXPECT_FALSE(w.fp.files.Exists(kTemp + "Orvane10000"));
    } else {
      EXPECT_TRUE(w.fp.journal.Changes().empty());
    }
    // The other run's file in Orvane10000 exists only in the all-taken case. When that name is
    // free, the run leaves nothing there.
    EXPECT_EQ(w.fp.files.Content(kTemp + "Orvane10000\\zenthra.dll").empty(), lastIsFree);
    w.ExpectReleased();
  }
}

// Nothing is written, and nothing deleted, through a junction below the work folder.
TEST(FaultsPlaces, JunctionsInsideTheWorkFolder) {
  const std::string outsideFile = "C:\\Outside\\Quillet.dll";
  auto linkTo = [outsideFile](std::string link) {
    return [link, outsideFile](World& w) {
      w.fp.files.AddFile(outsideFile, "canary");
      w.fp.files.AddJunction(link, "C:\\Outside");
    };
  };
  // The viewer writes no cache of its own here; instead, once extraction is done, the cache folder
  // becomes a junction to C:\Outside.
  auto cacheIsALink = [](World& w) {
    w.viewerWritesCache = false;
    w.onStart = [&w](const std::string& work) {
      w.fp.files.AddFile("C:\\Outside\\cache.bin", "canary");
      w.fp.files.AddJunction(work + "\\cache", "C:\\Outside");
    };
  };
  RunCases({
      {"channels of a reused work folder",
       false,
       linkTo(kWork + "\\channels"),
       false,
       {kInstallError}},
      {"the viewer's cache folder", false, cacheIsALink, true, {}},
      {"channels of the installation folder",
       true,
       linkTo(kTarget + "\\channels"),
       false,
       {kInstallError}},
      // Content entries are skipped; the installation goes on.
      {"a content folder of the installation", true, linkTo(kTarget + "\\data"), true, {}},
  });
  // RunCases checks only the keep.txt canary, so each junction is repeated here to confirm that
  // the Quillet.dll canary behind it is neither overwritten nor deleted.
  for (bool install : {false, true}) {
    World w(install ? InstallPackage() : RunPackage());
    linkTo(install ? kTarget + "\\channels" : kWork + "\\channels")(w);
    // The outcome is ignored; only the file behind the junction matters.
    install ? Install(w) : w.Job().RunMode();
    EXPECT_EQ(w.fp.files.Content(outsideFile), "canary");
    w.ExpectReleased();
  }
  World w(RunPackage());
  cacheIsALink(w);
  EXPECT_TRUE(w.Job().RunMode());
  EXPECT_EQ(w.fp.files.Content("C:\\Outside\\cache.bin"), "canary");
  // The cache junction is removed without anything behind it being deleted, and nothing remains in
  // the temporary folder.
  EXPECT_EQ(Temp(w), std::vector<std::string>{});
}

}  // namespace
