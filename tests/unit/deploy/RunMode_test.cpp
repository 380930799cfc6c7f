/*
 * Tests the run-in-place mode: the job extracts the package into a numbered folder under the temp
 * folder, starts the viewer there with an extended PATH, waits for it, and then removes what it
 * extracted along with the viewer's cache. The fixture's fake platform records files, started
 * processes, journal events, sleeps and message boxes. An onStart hook lets a test act as the
 * running viewer, adding or holding files between extraction and clean-up. Table-driven tests
 * build a fresh FakePlatform per case, installing the stub engine and the package file before
 * constructing the job.
 */
#include "deploy/EngineInterface.h"
#include "tests/unit/deploy/JobFixture.h"
#include "tests/unit/deploy/RunPackage.h"
#include "tests/unit/support/StubEngine.h"

namespace {

// Ends with a backslash, as the fake's folder paths do, so Temp() can leave out the temp folder
// itself by plain equality.
const std::string kTemp = "C:\\Users\\user\\Temp\\";
// The first work folder the job picks; AnEngineFolderInTheTempFolderIsNotReused shows it moving on
// to Orvane1 when this one already holds an engine file.
const std::string kWork = kTemp + "Orvane0";

class RunModeTest : public JobTest {
 protected:
  // The temp folder must exist before the job runs, and PATH is set so the viewer's PATH can be
  // checked against it in FullRunLeavesNothingBehind.
  void SetUp() override {
    fp.files.AddDir(kTemp);
    fp.system.env["PATH"] = "C:\\Windows\\system32;C:\\Windows";
    stub::Install(fp);
  }
  // Lists every path under kTemp except kTemp itself; folders appear with a trailing backslash
  // (kWork + "\\"), and an empty result means the clean-up removed everything.
  std::vector<std::string> Temp() {
    std::vector<std::string> out;
    for (const std::string& p : fp.files.AllPaths()) {
      if (p.rfind(kTemp, 0) == 0 && p != kTemp) out.push_back(p);
    }
    return out;
  }
  // The viewer writes a cache tree (names in capitals) and leaves it behind.
  void ViewerWritesCache() {
    // The hook runs as the fake starts the viewer, so these files appear after extraction and
    // before clean-up, as the viewer's own writes would.
    fp.processes.onStart = [this](const fake::StartedProcess&) {
      fp.files.AddFile(kWork + "\\cache\\Scene.BIN", "c");
      fp.files.AddFile(kWork + "\\cache\\Deep\\Deeper\\A.TMP", "c");
      // The nested and empty folders make the clean-up remove folders at every depth; channel.lst
      // lies outside the cache yet CleanupOrder expects it deleted, unlike other files the viewer
      // leaves outside the cache.
      fp.files.AddDir(kWork + "\\cache\\Empty");
      fp.files.AddFile(kWork + "\\channel.lst", "list");
    };
  }
};

TEST_F(RunModeTest, FullRunLeavesNothingBehind) {
  Install(runpkg::Items());
  ViewerWritesCache();
  ASSERT_TRUE(Job().RunMode());
  EXPECT_TRUE(fp.ui.boxes.empty());
  // Nothing may remain: no temp entries, no loaded modules, no live engine objects, an emptied
  // createdFiles list and no open reader.
  EXPECT_EQ(Temp(), std::vector<std::string>{});
  EXPECT_EQ(fp.modules.Loaded(), 0);
  EXPECT_EQ(stub::Engine().liveObjects, 0);
  EXPECT_EQ(Job().createdFiles.Count(), 0);
  EXPECT_EQ(Job().reader, nullptr);

  ASSERT_EQ(fp.processes.started.size(), 1u);
  const fake::StartedProcess& viewer = fp.processes.started[0];
  EXPECT_EQ(viewer.application, kWork + "\\OrvaneViewer.exe");
  EXPECT_EQ(viewer.commandLine, "OrvaneViewer.exe ORVStart.orv");
  EXPECT_EQ(viewer.currentDir, kWork);
  // The channels and 3rd folders of the work folder go ahead of the PATH set in SetUp.
  EXPECT_EQ(viewer.path, kWork + "\\channels;" + kWork + "\\3rd;C:\\Windows\\system32;C:\\Windows");
  EXPECT_EQ(fp.system.sleptMilliseconds, 3000u);  // three polls found it running
}

TEST_F(RunModeTest, ExtractionPutsEveryListedFileInPlace) {
  Install(runpkg::Items());
  // The checks run inside the hook, while the viewer is running, because afterwards the clean-up
  // has removed these files.
  fp.processes.onStart = [this](const fake::StartedProcess&) {
    EXPECT_EQ(fp.files.Content(kWork + "\\OrvaneViewer.exe"), "viewer");
    EXPECT_EQ(fp.files.Content(kWork + "\\channels\\Sky.dll"), "\\channels\\Sky.dll");  // decoded
    EXPECT_EQ(fp.files.Content(kWork + "\\3rd\\d3dx9_25.dll"), "\\3rd\\d3dx9_25.dll");
    EXPECT_EQ(fp.files.Content(kWork + "\\data\\scene.txt"), "content \\data\\scene.txt");
    // The start project is written as stored, prefix included, while the channel items above come
    // out without their TMKF prefix.
    EXPECT_EQ(fp.files.Content(kWork + "\\ORVStart.orv"), "TMKFstart");
    EXPECT_EQ(fp.modules.Loaded(), 0);  // unloaded while the viewer runs
  };
  ASSERT_TRUE(Job().RunMode());
}

// The order that matters: the cache goes while the engine is loaded, the engine is unloaded
// before its files go, files go before folders, deeper folders before their parents.
TEST_F(RunModeTest, CleanupOrder) {
  Install(runpkg::Items());
  ViewerWritesCache();
  ASSERT_TRUE(Job().RunMode());
  const auto& ev = fp.journal.Changes();
  // Returns the index of the first matching event; a missing event fails with its text, and its
  // index is then ev.size().
  auto at = [&](const std::string& e) {
    auto it = std::find(ev.begin(), ev.end(), e);
    EXPECT_NE(it, ev.end()) << e;
    return it - ev.begin();
  };
  const auto started = at("start " + kWork + "\\OrvaneViewer.exe");
  // The engine is also loaded during extraction, so the search begins at the viewer's start to
  // find the reload used for clean-up.
  const auto reload =
      std::find(ev.begin() + started, ev.end(), "load " + kWork + "\\zenthra.dll") - ev.begin();
  const auto cacheFile = at("delete " + kWork + "\\cache\\Scene.BIN");
  const auto deeper = at("rmdir " + kWork + "\\cache\\Deep\\Deeper");
  const auto deep = at("rmdir " + kWork + "\\cache\\Deep");
  const auto cache = at("rmdir " + kWork + "\\cache");
  // A free also happens before the viewer starts; searching from the cache folder's removal finds
  // the unload that follows it.
  const auto unload = std::find(ev.begin() + cache, ev.end(), "free") - ev.begin();
  const auto engineFile = at("delete " + kWork + "\\Zenthra.dll");
  const auto list = at("delete " + kWork + "\\channel.lst");
  const auto sub = at("rmdir " + kWork + "\\data\\sub");
  const auto data = at("rmdir " + kWork + "\\data");
  const auto work = at("rmdir " + kWork);
  EXPECT_LT(started, reload);
  EXPECT_LT(reload, cacheFile);
  EXPECT_LT(cacheFile, deeper);
  EXPECT_LT(deeper, deep);
  EXPECT_LT(deep, cache);
  EXPECT_LT(cache, unload);
  EXPECT_LT(unload, engineFile);
  EXPECT_LT(engineFile, list);
  EXPECT_LT(list, sub);
  EXPECT_LT(sub, data);
  EXPECT_LT(data, work);
}

TEST_F(RunModeTest, ViewerFilesOutsideTheCacheStay) {
  Install(runpkg::Items());
  fp.processes.onStart = [this](const fake::StartedProcess&) {
    // Written outside the cache, so the clean-up must keep it and the folders holding it.
    fp.files.AddFile(kWork + "\\saves\\slot1.sav", "mine");
  };
  ASSERT_TRUE(Job().RunMode());
  EXPECT_EQ(Temp(), (std::vector<std::string>{kWork + "\\", kWork + "\\saves\\",
                                              kWork + "\\saves\\slot1.sav"}));
}

TEST_F(RunModeTest, LinksInsideTheCacheAreRemovedNotFollowed) {
  Install(runpkg::Items());
  fp.files.AddFile("C:\\Outside\\keep.txt", "canary");
  fp.processes.onStart = [this](const fake::StartedProcess&) {
    // The junction points at a folder outside the temp folder; removing the link without following
    // it keeps the file that the next assertion reads.
    fp.files.AddJunction(kWork + "\\cache\\link", "C:\\Outside");
  };
  ASSERT_TRUE(Job().RunMode());
  EXPECT_EQ(fp.files.Content("C:\\Outside\\keep.txt"), "canary");
  EXPECT_EQ(Temp(), std::vector<std::string>{});
}

TEST_F(RunModeTest, ViewerThatCannotStartStillCleansUp) {
  Install(runpkg::Items());
  // Every start attempt fails; the job still returns true, shows one box, removes the extracted
  // files and never polls.
  fp.faults.FailAlways("Processes::Start", os::kErrAccessDenied);
  ASSERT_TRUE(Job().RunMode());
  EXPECT_EQ(fp.ui.boxes, (std::vector<fake::Box>{{"Unable to start orvaneviewer.exe", "5", 0}}));
  EXPECT_EQ(Temp(), std::vector<std::string>{});
  EXPECT_EQ(fp.system.sleptMilliseconds, 0u);
}

TEST_F(RunModeTest, PlantedViewerBesideTheLauncherIsNotUsed) {
  Install(runpkg::Items());
  // A file of the same name outside the work folder must not be what gets started.
  fp.files.AddFile("C:\\Downloads\\OrvaneViewer.exe", "planted");
  ASSERT_TRUE(Job().RunMode());
  EXPECT_EQ(fp.processes.started.at(0).application, kWork + "\\OrvaneViewer.exe");
}

TEST_F(RunModeTest, DirectXRulesBeforeAnythingIsCreated) {
  runpkg::Options o;
  o.checkDx = true;
  Install(runpkg::Items(o));
  // With this value the job refuses to run; DirectXPresentRuns shows 0904 passing.
  fp.registry.SetString(os::RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\DirectX", "Version",
                        "4.09.00.0902");
  EXPECT_FALSE(Job().RunMode());
  EXPECT_EQ(fp.ui.boxes,
            (std::vector<fake::Box>{{"DirectX 9.0C or higher was not detected on this system\n\r"
                                     "Please install DirectX 9.0C or higher for this application "
                                     "to run.",
                                     "DirectX version check error", os::kMbIconError}}));
  // The refusal comes before the work folder is made, so the temp folder stays empty.
  EXPECT_EQ(Temp(), std::vector<std::string>{});
}

TEST_F(RunModeTest, DirectXPresentRuns) {
  runpkg::Options o;
  o.checkDx = true;
  Install(runpkg::Items(o));
  fp.registry.SetString(os::RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\DirectX", "Version",
                        "4.09.00.0904");
  EXPECT_TRUE(Job().RunMode());
  EXPECT_TRUE(fp.ui.boxes.empty());
}

// One stop point for FailuresStopWhereTheyHappen: the package options and engine config that cause
// it, the boxes expected, and whether the work folder already existed when it stopped.
struct FailureCase {
  const char* what;
  runpkg::Options options;
  stub::EngineConfig engine;
  std::vector<fake::Box> boxes;
  bool workDirStays;
};

TEST_F(RunModeTest, FailuresStopWhereTheyHappen) {
  // Each options or config value removes or breaks exactly one part; the others keep their
  // defaults.
  runpkg::Options noCheck, noViewer, noFileCount;
  noCheck.withCheckDx = false;
  noViewer.withViewer = false;
  noFileCount.withFileCount = false;
  stub::EngineConfig noLoader, noFactory, badInit, noExport;
  noLoader.noFileLoader = true;
  noFactory.noFactory = true;
  badInit.initializeFails = true;
  noExport.noExport = true;
  // Only a missing CheckDx8 item stops before the work folder is made; every later failure leaves
  // that folder behind, and two of them show no box at all.
  const std::vector<FailureCase> cases = {
      {"no CheckDx8", noCheck, {}, {{"Can't find project type CheckDx8", "Error", 0}}, false},
      {"no viewer",
       noViewer,
       {},
       {{"OrvaneViewer.exe", "Could not find resource", 0}, {"OrvaneViewer.exe not found", "P", 0}},
       true},
      {"no file loader", {}, noLoader, {{"Can't init fileloader", "P", 0}}, true},
      {"no channel factory", {}, noFactory, {{"Can't init fileloader", "P", 0}}, true},
      {"Initialize false", {}, badInit, {}, true},
      {"no export", {}, noExport, {}, true},
      {"no FileCount", noFileCount, {}, {{"Can't find FileCount", "Error", 0}}, true},
  };
  for (const FailureCase& c : cases) {
    // A fresh platform per case keeps boxes, files and processes from one case out of the next.
    fake::FakePlatform local;
    os::Platform p = local.Get();
    local.files.AddDir(kTemp);
    stub::Install(local, c.engine);
    // The built package becomes the file the platform reports as the running module, which the job
    // then reads.
    local.files.AddFile(local.system.moduleFileName, testpkg::BuildFile(runpkg::Items(c.options)));
    DeployJob job(p);
    EXPECT_FALSE(job.RunMode()) << c.what;
    EXPECT_EQ(local.ui.boxes, c.boxes) << c.what;
    EXPECT_EQ(local.files.Exists(kWork), c.workDirStays) << c.what;
    // No failure case gets as far as starting the viewer.
    EXPECT_TRUE(local.processes.started.empty()) << c.what;
  }
}

TEST_F(RunModeTest, AnEngineFolderInTheTempFolderIsNotReused) {
  Install(runpkg::Items());
  fp.files.AddFile(kTemp + "Orvane0\\zenthra.dll", "other run");
  ASSERT_TRUE(Job().RunMode());
  EXPECT_EQ(fp.processes.started.at(0).currentDir, kTemp + "Orvane1");
  // The other run's folder and its file are left untouched.
  EXPECT_EQ(Temp(),
            (std::vector<std::string>{kTemp + "Orvane0\\", kTemp + "Orvane0\\zenthra.dll"}));
}

// Scanners hold freshly written files for a moment: the clean-up tries again, within its bound,
// what failed with a sharing violation or access denied, and the folders those kept.
TEST_F(RunModeTest, CleanupWaitsForFilesHeldForAMoment) {
  // Which path the hook holds, how many times it refuses, with which error, and whether it stays
  // in the end.
  const struct {
    const char* what;
    std::string path;
    int refusals;
    uint32_t code;
    bool stays;
  } cases[] = {
      {"a file held twice", kWork + "\\channels\\Quillet.dll", 2, os::kErrSharingViolation, false},
      {"a file denied four times", kWork + "\\Zenthra.dll", 4, os::kErrAccessDenied, false},
      {"a file held for ever", kWork + "\\data\\sub\\notes.txt", fake::Faults::kForever,
       os::kErrSharingViolation, true},
      {"the work folder held once", kWork, 1, os::kErrSharingViolation, false},
  };
  for (const auto& c : cases) {
    fake::FakePlatform local;
    os::Platform p = local.Get();
    local.files.AddDir(kTemp);
    stub::Install(local);
    local.files.AddFile(local.system.moduleFileName, testpkg::BuildFile(runpkg::Items()));
    // The hold is set only once the viewer starts, so extraction writes normally and only the
    // clean-up meets the refusals.
    local.processes.onStart = [&](const fake::StartedProcess&) {
      local.faults.Hold(c.path, c.refusals, c.code);
    };
    {
      DeployJob job(p);
      ASSERT_TRUE(job.RunMode()) << c.what;
      local.system.sleptMilliseconds -= 3000;  // the viewer's polls
      // A file held for ever is refused six times, a first try and five retries.
      EXPECT_EQ(local.faults.Refusals().begin()->second, c.stays ? 6 : c.refusals) << c.what;
      // A pause before each pass, 2.5 s at most in all.
      const uint64_t pauses[] = {0, 100, 300, 700, 1500};
      // The pauses run 100, 200, 400 and 800 ms, so pauses[n] is the total after n refusals, for
      // example 300 for two; the five pauses for a file held for ever add up to 2500, the last cut
      // to 1000.
      EXPECT_EQ(local.system.sleptMilliseconds, c.stays ? 2500u : pauses[c.refusals]) << c.what;
    }
    std::vector<std::string> left;
    for (const std::string& path : local.files.AllPaths()) {
      if (path.rfind(kTemp, 0) == 0 && path != kTemp) left.push_back(path);
    }
    // The held notes.txt keeps data\sub, data and the work folder; everything else is gone.
    const std::vector<std::string> stays = {kWork + "\\", kWork + "\\data\\",
                                            kWork + "\\data\\sub\\",
                                            kWork + "\\data\\sub\\notes.txt"};
    EXPECT_EQ(left, c.stays ? stays : std::vector<std::string>{}) << c.what;
  }
}

// A folder that is not empty only because the viewer left a file of its own stays at once: no
// pause, no second try.
TEST_F(RunModeTest, FoldersHoldingTheViewersOwnFilesAreNotRetried) {
  Install(runpkg::Items());
  fp.processes.onStart = [this](const fake::StartedProcess&) {
    fp.files.AddFile(kWork + "\\data\\mine.txt", "the viewer's");
  };
  ASSERT_TRUE(Job().RunMode());
  EXPECT_EQ(fp.system.sleptMilliseconds, 3000u);  // the viewer's polls only
  EXPECT_EQ(Temp(), (std::vector<std::string>{kWork + "\\", kWork + "\\data\\",
                                              kWork + "\\data\\mine.txt"}));
}

}  // namespace
