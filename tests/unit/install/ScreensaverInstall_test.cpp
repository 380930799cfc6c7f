/*
 * Drives DeployJob's screensaver installation mode against a fake platform and a stub engine, then
 * checks the message boxes, the files the job records, the two records written through the
 * engine's saver, and the registry values. SaverRun builds a fresh platform whose module file
 * holds the package, scripts the answer to the installation dialog, and only then creates and runs
 * the job. Results are read from three places: the fake platform, the job's createdFiles list and
 * stub::Engine().saverCalls. Each case builds its own SaverRun and so gets its own fake platform,
 * but the job is kept so a test can destroy it and check cleanup.
 */
#include <algorithm>
#include <functional>

#include "tests/unit/deploy/JobFixture.h"
#include "tests/unit/install/PlayerPackage.h"
#include "tests/unit/support/StubEngine.h"

namespace {

using fake::FakeDialogs;
using Lines = std::vector<std::string>;

// Equal to the package's default InstallPath, so every expected path below follows that setting.
const std::string kTarget = "C:\\Games\\Demo";
// The system folder SaverRun creates; the .scr copy is written here.
const std::string kSystem = "C:\\Windows\\system32";
// The copy is named after the project: the system folder, a backslash, ProjectName and ".scr", as
// the named cases in the copy-failure test show.
const std::string kCopy = kSystem + "\\Demo.scr";
const std::string kUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OrvaneDemo";
const std::string kViewersKey = "SOFTWARE\\Tillmark\\Orvane Viewers\\3.00.000\\Demo";
// Captioned with the project name; the copy-failure test builds the same box with its own
// ProjectName.
const fake::Box kSuccess{"Installation successfully completed!", "Demo", os::kMbIconInformation};
// Shown only when the package's checkDx setting is on, given the DirectX version SaverRun writes
// into the registry.
const fake::Box kDirectXWarning{
    "DirectX 9.0C or higher was not detected on this system\n\rDirectX 9.0C or higher needs to be "
    "installed before the screen saver will work.",
    "Demo", os::kMbIconWarning};

// The box for a setting the package lacks, always captioned "Error" with an OK button.
fake::Box Missing(const std::string& name) {
  return {"Can't find project type " + name, "Error", os::kMbOk};
}

// A failed copy: the error number, then the text, both captioned with the target.
std::vector<fake::Box> CopyFailed(uint32_t error, const std::string& target) {
  // The error number comes first and the fixed text second, so tests compare both boxes in order.
  return {{std::to_string(error), target, os::kMbOk},
          {"Unable to copy screensaver to system directory", target, os::kMbOk}};
}

// A fresh platform with the package and the stub engine, and a job over it.
struct SaverRun {
  // The system folder has to exist before the run, or the copy into it fails; the DirectX registry
  // value is the only key present before the job writes any.
  explicit SaverRun(const playerpkg::Options& o = {}, stub::EngineConfig engine = {}) {
    fp.system.env["PATH"] = "C:\\Windows";
    fp.files.AddDir(kSystem);
    stub::Install(fp, engine);
    fp.registry.SetString(os::RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\DirectX", "Version",
                          "4.09.00.0902");
    // The job reads its items from its own module file, so the package is stored under that name.
    fp.files.AddFile(fp.system.moduleFileName, testpkg::BuildFile(playerpkg::Items(o)));
  }
  bool Run(bool accept = true) {
    // Pressing 1 accepts the installation dialog and 1002 cancels it; the press is queued before
    // the job exists because the dialog runs inside ScreensaverMode.
    fp.dialogs.script.push_back(FakeDialogs::Press(accept ? 1 : 1002));
    job = std::make_unique<DeployJob>(platform);
    // The owner handle 0x99 reappears as the owner of the progress window in the dialog journal.
    job->SetOwner(reinterpret_cast<os::Instance>(0x400000), reinterpret_cast<os::Window>(0x99));
    return job->ScreensaverMode();
  }
  // Lists the job's createdFiles in recording order; valid only after Run, because job is null
  // until then.
  Lines Files() const {
    Lines out;
    for (int32_t i = 0; i < job->createdFiles.Count(); ++i)
      out.push_back(static_cast<const char*>(job->createdFiles.Get(i)));
    return out;
  }
  fake::FakePlatform fp;
  // Declared after fp so that fp is already constructed when Get is called during member
  // initialisation.
  os::Platform platform = fp.Get();
  // Kept after Run so tests can read createdFiles, then reset it to check what the job's
  // destruction releases.
  std::unique_ptr<DeployJob> job;
};

// Whether the progress window was made and is gone again.
bool ProgressWindowGone(const fake::FakePlatform& fp) {
  // Only the first window made from the progress resource is checked.
  for (const auto& w : fp.dialogs.windows) {
    if (w->resource == "IDD_PROGRESSBAR") return w->destroyed;
  }
  // Records a failure and returns false when the run never made a progress window.
  ADD_FAILURE() << "no progress window";
  return false;
}

std::vector<int> Positions(const Lines& journal) {
  std::vector<int> out;
  for (const std::string& line : journal) {
    // rfind with start 0 is a prefix test, so only lines beginning "pos " are counted and the
    // number after the prefix is parsed.
    if (line.rfind("pos ", 0) == 0) out.push_back(std::stoi(line.substr(4)));
  }
  return out;
}

TEST(ScreensaverInstallTest, CompleteInstallationCopiesRecordsAndRegisters) {
  SaverRun s;
  ASSERT_TRUE(s.Run());
  EXPECT_EQ(s.fp.ui.boxes, std::vector<fake::Box>{kSuccess});

  Lines files;
  // The runtime files come first in createdFiles, followed by the uninstaller, the player, the
  // system copy and the content.
  for (const std::string& name : runpkg::kRuntimeNames) files.push_back(kTarget + "\\" + name);
  // Paths are compared exactly as the job records them, doubled backslashes included.
  files.insert(files.end(), {kTarget + "\\ORVUnInst.exe", kTarget + "\\ORVSvr.scr", kCopy,
                             kTarget + "\\\\channels\\Sky.dll", kTarget + "\\\\3rd\\d3dx9_25.dll",
                             kTarget + "\\\\data\\scene.txt", kTarget + "\\data/sub/notes.txt",
                             kTarget + "\\screensaver.cfg"});
  EXPECT_EQ(s.Files(), files);
  // The copy holds the uncompressed screensaver item.
  EXPECT_EQ(s.fp.files.Content(kCopy), "screensaver");
  // Screensaver mode installs no viewer, makes no shortcuts and starts no process.
  EXPECT_FALSE(s.fp.files.Exists(kTarget + "\\OrvaneViewer.exe"));
  EXPECT_TRUE(s.fp.shell.links.empty());
  EXPECT_TRUE(s.fp.processes.started.empty());

  // One saver: the configuration record, then the uninstall record with its end marker.
  const auto records = playerpkg::Records(stub::Engine().saverCalls);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].path, kTarget + "\\screensaver.cfg");
  EXPECT_TRUE(records[0].complete);
  EXPECT_EQ(playerpkg::ConfigLines(records[0]),
            (Lines{"SCFP " + kTarget + "\\ORVStart.orv", "SCTI 20", "SCQC 7", "SCSP 0"}));
  EXPECT_EQ(records[1].path, kTarget + "\\uninstall.nfo");
  EXPECT_TRUE(records[1].complete);
  const Lines dirs = {"C:\\Games\\",       kTarget + "\\",         kTarget + "\\channels\\",
                      kTarget + "\\3rd\\", kTarget + "\\\\data\\", kTarget + "\\data\\sub\\"};
  Lines lines = {"UNFC " + std::to_string(files.size())};
  for (const std::string& f : files) lines.push_back("UNFN " + f);
  lines.push_back("UNDC " + std::to_string(dirs.size()));
  // Folders are listed in reverse order of creation, deepest first, so removal can empty each
  // child before its parent.
  for (auto d = dirs.rbegin(); d != dirs.rend(); ++d) lines.push_back("UNDN " + *d);
  lines.insert(lines.end(), {"UNPN Demo", "UNSK"});
  EXPECT_EQ(record::Lines(records[1]), lines);
  // The end marker is the only chunk written without a size.
  EXPECT_FALSE(records[1].chunks.back().sized);

  os::RegValue value;
  ASSERT_TRUE(s.fp.registry.Get(os::RegRoot::LocalMachine, kViewersKey, "DisplayName", &value));
  // Registry strings are stored together with their terminating NUL.
  EXPECT_EQ(value.data, kTarget + std::string(1, '\0'));
  ASSERT_TRUE(
      s.fp.registry.Get(os::RegRoot::LocalMachine, kUninstallKey, "UninstallString", &value));
  EXPECT_EQ(value.data, "\"" + kTarget + "\\ORVUnInst.exe\"" + std::string(1, '\0'));
  // Every module the job loaded and every engine object it made are released by the end of a
  // successful run.
  EXPECT_EQ(s.fp.modules.Loaded(), 0);
  EXPECT_EQ(stub::Engine().liveObjects, 0);
}

TEST(ScreensaverInstallTest, DialogThenProgressWindowWithTheBarPositions) {
  SaverRun s;
  ASSERT_TRUE(s.Run());
  const auto& j = s.fp.journal.Dialogs();
  ASSERT_GE(j.size(), 5u);
  EXPECT_EQ(j[0], "modal IDD_ISNTALLDIALOG owner=(nil)");
  EXPECT_EQ(j[1], "caption Demo Installation Options");
  // Journal entries 2 and 3 are not checked here.
  EXPECT_EQ(j[4], "create IDD_PROGRESSBAR owner=0x99");
  // The channel DLL (0.3) and two content files (0.6, 0.75) between the fixed points.
  EXPECT_EQ(Positions(j), (std::vector<int>{0, 25, 50, 150, 300, 375, 474}));
  EXPECT_EQ(j.back(), "destroy");
  EXPECT_TRUE(ProgressWindowGone(s.fp));
}

TEST(ScreensaverInstallTest, DirectXIsAskedOnlyWhenCheckDx8IsSetAndOnlyWarns) {
  SaverRun quiet;
  ASSERT_TRUE(quiet.Run());
  // Without checkDx the run reads nothing from the registry at all.
  EXPECT_EQ(quiet.fp.faults.Calls("Registry::Read"), 0);

  playerpkg::Options o;
  o.install.run.checkDx = true;
  SaverRun warned(o);
  ASSERT_TRUE(warned.Run());
  // The DirectX warning comes before the success box and does not make Run fail.
  EXPECT_EQ(warned.fp.ui.boxes, (std::vector<fake::Box>{kDirectXWarning, kSuccess}));
}

TEST(ScreensaverInstallTest, StopsBeforeInstallingAnything) {
  auto without = [](Lines names, bool checkDx = false) {
    playerpkg::Options o;
    o.install.without = std::move(names);
    o.install.run.checkDx = checkDx;
    return o;
  };
  playerpkg::Options noCheck;
  noCheck.install.run.withCheckDx = false;
  const struct {
    const char* what;
    playerpkg::Options options;
    bool accept;
    std::vector<fake::Box> boxes;
  } cases[] = {
      {"no CheckDx8", noCheck, true, {Missing("CheckDx8")}},
      {"no RunAfterInstall",
       without({"RunAfterInstall", "InstallPath"}),
       true,
       {Missing("RunAfterInstall")}},
      {"no InstallPath", without({"InstallPath"}), true, {Missing("InstallPath")}},
      // Every setting is read before DirectX is asked about.
      {"no ProjectName", without({"ProjectName"}, true), true, {Missing("ProjectName")}},
      {"dialog cancelled", {}, false, {}},
  };
  for (const auto& c : cases) {
    SaverRun s(c.options);
    EXPECT_FALSE(s.Run(c.accept)) << c.what;
    EXPECT_EQ(s.fp.ui.boxes, c.boxes) << c.what;
    // Nothing is created under the install folder's parent, and the system copy is never made.
    EXPECT_FALSE(s.fp.files.Exists("C:\\Games")) << c.what;
    EXPECT_FALSE(s.fp.files.Exists(kCopy)) << c.what;
    // Only the DirectX key written by SaverRun is present.
    EXPECT_EQ(s.fp.registry.keys.size(), 1u) << c.what;  // the DirectX value only
    // Accepted cases fail before any dialog appears, so settings are checked before the dialog;
    // only the cancelled case shows the dialog.
    EXPECT_EQ(s.fp.journal.Dialogs().empty(), c.accept) << c.what;
  }
}

TEST(ScreensaverInstallTest, FailuresAfterTheDialogStopWithTheirMessages) {
  stub::EngineConfig badInit, noLoader;
  badInit.initializeFails = true;
  noLoader.noFileLoader = true;
  playerpkg::Options noFileCount, noQuit, noPreview;
  noFileCount.install.run.withFileCount = false;
  noQuit.install.without = {"DoQuitCgr"};
  noPreview.install.without = {"DoSmallPreview"};
  const struct {
    const char* what;
    playerpkg::Options options;
    stub::EngineConfig engine;
    std::vector<fake::Box> boxes;
    bool configClosed;
  } cases[] = {
      {"the engine does not start", {}, badInit, {}, false},
      {"no file loader", {}, noLoader, {{"Can't init fileloader", "P", 0}}, false},
      {"no FileCount", noFileCount, {}, {{"Can't find FileCount", "Error", 0}}, false},
      {"no DoQuitCgr", noQuit, {}, {Missing("DoQuitCgr")}, true},
      {"no DoSmallPreview", noPreview, {}, {Missing("DoSmallPreview")}, true},
  };
  for (const auto& c : cases) {
    SaverRun s(c.options, c.engine);
    EXPECT_FALSE(s.Run()) << c.what;
    EXPECT_EQ(s.fp.ui.boxes, c.boxes) << c.what;
    EXPECT_FALSE(s.fp.files.Exists(kTarget + "\\uninstall.nfo")) << c.what;
    EXPECT_EQ(s.fp.registry.keys.size(), 1u) << c.what;
    const auto records = playerpkg::Records(stub::Engine().saverCalls);
    // Only the missing-setting cases get as far as closing the configuration record; engine
    // failures write no record at all.
    EXPECT_EQ(records.size(), c.configClosed ? 1u : 0u) << c.what;
    if (c.configClosed) {
      EXPECT_TRUE(records[0].complete) << c.what;
      // The configuration record is closed, but screensaver.cfg is not the last file in
      // createdFiles.
      EXPECT_NE(s.Files().back(), kTarget + "\\screensaver.cfg") << c.what;
    }
    // After a failure the progress window is still open; destroying the job must close it and
    // release engine objects and modules.
    EXPECT_FALSE(ProgressWindowGone(s.fp)) << c.what;  // left to the job
    s.job.reset();
    EXPECT_EQ(stub::Engine().liveObjects, 0) << c.what;
    EXPECT_EQ(s.fp.modules.Loaded(), 0) << c.what;
  }
}

TEST(ScreensaverInstallTest, FailedCopiesAreReportedAndRecordedAndTheInstallationGoesOn) {
  auto named = [](const std::string& name) {
    playerpkg::Options o;
    o.install.projectName = name;
    return o;
  };
  // Path length is the system folder, a backslash, the name and ".scr": 19 + 1 + 236 + 4 = 260,
  // one more than 259.
  const std::string longName(259 - kSystem.size() - 1 - 4 + 1, 'n');  // one beyond the limit
  const struct {
    const char* what;
    playerpkg::Options options;
    std::function<void(fake::FakePlatform&)> setUp;
    std::string target;
    uint32_t error;
  } cases[] = {
      {"no write access",
       {},
       [](fake::FakePlatform& f) { f.files.MakeReadOnly(kSystem); },
       kCopy,
       os::kErrAccessDenied},
      {"a character file names cannot hold", named("De*mo"), nullptr, kSystem + "\\De*mo.scr",
       os::kErrInvalidName},
      {"a backslash", named("..\\evil"), nullptr, kSystem + "\\..\\evil.scr", os::kErrInvalidName},
      {"a slash", named("sub/evil"), nullptr, kSystem + "\\sub/evil.scr", os::kErrInvalidName},
      {"a drive colon", named("D:evil"), nullptr, kSystem + "\\D:evil.scr", os::kErrInvalidName},
      {"two dots", named(".."), nullptr, kSystem + "\\...scr", os::kErrInvalidName},
      {"a device name", named("NUL"), nullptr, kSystem + "\\NUL.scr", os::kErrInvalidName},
      {"a device name with an extension", named("CON.x"), nullptr, kSystem + "\\CON.x.scr",
       os::kErrInvalidName},
      {"an empty name", named(""), nullptr, kSystem + "\\.scr", os::kErrInvalidName},
      {"a path beyond the limit", named(longName), nullptr, kSystem + "\\" + longName + ".scr",
       os::kErrFilenameExcedRange},
  };
  for (const auto& c : cases) {
    SaverRun s(c.options);
    // Makes the sub folder exist, so the slash case fails because the name is refused, not because
    // the folder is missing.
    s.fp.files.AddDir(kSystem + "\\sub");
    if (c.setUp) c.setUp(s.fp);
    // Snapshot of existing paths, so any path added by the run can be told apart.
    const Lines before = s.fp.files.AllPaths();
    // A failed copy is reported but still counts as a successful installation.
    EXPECT_TRUE(s.Run()) << c.what;
    std::vector<fake::Box> boxes = CopyFailed(c.error, c.target);
    boxes.push_back({"Installation successfully completed!", c.options.install.projectName,
                     os::kMbIconInformation});
    EXPECT_EQ(s.fp.ui.boxes, boxes) << c.what;
    // Index 12 is where the copy falls in createdFiles, after the runtime files, the uninstaller
    // and the player; the path is recorded even when the copy fails.
    EXPECT_EQ(s.Files().at(12), c.target) << c.what;
    // Nothing new lands outside the target folder.
    for (const std::string& p : s.fp.files.AllPaths()) {
      if (std::find(before.begin(), before.end(), p) == before.end()) {
        EXPECT_EQ(p.rfind("C:\\Games\\", 0), 0u) << c.what << ": " << p;
      }
    }
    EXPECT_TRUE(s.fp.files.Exists(kTarget + "\\uninstall.nfo")) << c.what;
  }
}

TEST(ScreensaverInstallTest, TroublesThatDoNotStopTheInstallation) {
  stub::EngineConfig noSaver, openFails;
  noSaver.noSaver = true;
  openFails.saverOpenFails = true;
  playerpkg::Options noUninstaller, noPlayer;
  noUninstaller.install.withUninstaller = false;
  noPlayer.withPlayers = false;
  const std::vector<fake::Box> registryDenied = {
      {"Error can't write in registry", kViewersKey, 0},
      {"Error can't write in registry", kUninstallKey, 0}};
  std::vector<fake::Box> noPlayerBoxes = {{"ORVSvr.scr", "Could not find resource", 0}};
  // Without the player item, its extraction reports a missing resource and the copy then fails
  // with file-not-found.
  for (const fake::Box& b : CopyFailed(os::kErrFileNotFound, kCopy)) noPlayerBoxes.push_back(b);
  const struct {
    const char* what;
    playerpkg::Options options;
    stub::EngineConfig engine;
    std::function<void(fake::FakePlatform&)> setUp;
    std::vector<fake::Box> boxes;
    bool records;
  } cases[] = {
      {"no file saver", {}, noSaver, nullptr, {}, false},
      {"the records cannot be opened", {}, openFails, nullptr, {}, false},
      {"no uninstaller",
       noUninstaller,
       {},
       nullptr,
       {{"ORVUnInst.exe", "Could not find resource", 0}},
       true},
      {"no screensaver program", noPlayer, {}, nullptr, noPlayerBoxes, true},
      {"no registry rights",
       {},
       {},
       [](fake::FakePlatform& f) { f.registry.DenyWrites(os::RegRoot::LocalMachine); },
       registryDenied,
       true},
  };
  for (const auto& c : cases) {
    SaverRun s(c.options, c.engine);
    if (c.setUp) c.setUp(s.fp);
    EXPECT_TRUE(s.Run()) << c.what;
    std::vector<fake::Box> boxes = c.boxes;
    boxes.push_back(kSuccess);
    EXPECT_EQ(s.fp.ui.boxes, boxes) << c.what;
    // Without a saver, or when it cannot open, neither record file exists, yet the run still
    // succeeds.
    EXPECT_EQ(s.fp.files.Exists(kTarget + "\\screensaver.cfg"), c.records) << c.what;
    EXPECT_EQ(s.fp.files.Exists(kTarget + "\\uninstall.nfo"), c.records) << c.what;
    EXPECT_EQ(stub::Engine().liveObjects, 0) << c.what;
    EXPECT_EQ(s.fp.modules.Loaded(), 0) << c.what;
  }
}

TEST(ScreensaverInstallTest, AnEarlierCopyIsOverwritten) {
  SaverRun s;
  // An existing copy is replaced without any warning box.
  s.fp.files.AddFile(kCopy, "old");
  ASSERT_TRUE(s.Run());
  EXPECT_EQ(s.fp.files.Content(kCopy), "screensaver");
  EXPECT_EQ(s.fp.ui.boxes, std::vector<fake::Box>{kSuccess});
}

}  // namespace
