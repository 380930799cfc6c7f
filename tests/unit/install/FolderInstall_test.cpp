/*
 * Tests the folder installation mode: the job shows an options dialog, then a progress window,
 * writes the package into the chosen target folder, makes Start menu links, writes the uninstall
 * record and registers an uninstall key. The fixture's Prepare writes the package and sets the
 * owner handles; Run also scripts the dialog's accept press. Separate tests cover what stops the
 * job before the dialog, what stops it afterwards and what it only reports. The checks read back
 * the createdFiles and createdDirs lists, the record the stub saver logged, the fake registry,
 * shell links and the dialog journal.
 */
#include <algorithm>
#include <functional>

#include "tests/unit/deploy/JobFixture.h"
#include "tests/unit/install/InstallPackage.h"
#include "tests/unit/install/RecordChunks.h"
#include "tests/unit/support/StubEngine.h"

namespace {

using fake::FakeDialogs;

// The target when the dialog is accepted unchanged; ChosenFolderIsTheTarget types another one.
const std::string kTarget = "C:\\Games\\Demo";
// The Programs folder as the fake shell reports it; links go beneath it.
const std::string kPrograms =
    "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
const std::string kUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OrvaneDemo";
const fake::Box kSuccess{
    "Installation successfully completed!\r\nYou are able to find the installed program in the "
    "Start menu.",
    "Demo", os::kMbIconInformation};
// Asks Yes or No; DirectXWarningAnsweredYesGoesOn answers Yes, and the No case stops the install.
const fake::Box kDirectXWarning{
    "DirectX 9.0C or higher was not detected on this system\r\nPlease install DirectX 9.0C or "
    "higher before running the program that is installed.\r\nContinue installation?",
    "DirectX version check", os::kMbIconWarning | os::kMbYesNo};

// The tests treat 0904 as DirectX present and 0902 as absent.
void SetDirectX(fake::FakePlatform& fp, bool present) {
  fp.registry.SetString(os::RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\DirectX", "Version",
                        present ? "4.09.00.0904" : "4.09.00.0902");
}

class FolderInstallTest : public JobTest {
 protected:
  void SetUp() override {
    fp.system.env["PATH"] = "C:\\Windows";
    fp.files.AddDir("C:\\Users\\user");
    stub::Install(fp);
    // DirectX is absent by default, so run-after-install starts nothing unless a test sets it
    // present.
    SetDirectX(fp, false);
  }
  // The package goes in place before the job's reader opens it.
  DeployJob& Prepare(const instpkg::Options& o = {}) {
    Install(instpkg::Items(o));
    // The window handle shows up as the progress window's owner in the dialog journal
    // ("owner=0x99").
    Job().SetOwner(reinterpret_cast<os::Instance>(0x400000), reinterpret_cast<os::Window>(0x99));
    return Job();
  }
  bool Run(const instpkg::Options& o = {}) {
    Prepare(o);
    // Presses control 1, which accepts the dialog; StopsBeforeInstallingAnything presses 1002 to
    // cancel.
    fp.dialogs.script.push_back(FakeDialogs::Press(1));
    return Job().InstallMode();
  }
  // Collects each "pos N" line from the dialog journal, in order.
  std::vector<int> Positions() {
    std::vector<int> out;
    for (const std::string& line : fp.journal.Dialogs()) {
      if (line.rfind("pos ", 0) == 0) out.push_back(std::stoi(line.substr(4)));
    }
    return out;
  }
};

TEST_F(FolderInstallTest, CompleteInstallationListsEverythingInOrder) {
  ASSERT_TRUE(Run());
  EXPECT_EQ(fp.ui.boxes, std::vector<fake::Box>{kSuccess});
  EXPECT_TRUE(fp.processes.started.empty());

  std::vector<std::string> files = {kTarget + "\\OrvaneViewer.exe"};
  for (const std::string& name : runpkg::kRuntimeNames) files.push_back(kTarget + "\\" + name);
  const std::string link = kPrograms + "\\Games\\Demo.lnk";
  const std::string uninstallLink = kPrograms + "\\Games\\Demo Uninstall.lnk";
  // After the viewer and runtime files come both links, the uninstaller, then the listed names
  // joined to the target; names that start with a backslash therefore follow a second one.
  files.insert(files.end(), {link, uninstallLink, kTarget + "\\ORVUnInst.exe",
                             kTarget + "\\\\channels\\Sky.dll", kTarget + "\\\\3rd\\d3dx9_25.dll",
                             kTarget + "\\\\data\\scene.txt", kTarget + "\\data/sub/notes.txt"});
  EXPECT_EQ(List(Job().createdFiles), files);
  // Folders in the order they were created, parents first; the forward-slash name yields data\sub
  // with backslashes.
  const std::vector<std::string> dirs = {"C:\\Games\\",
                                         kTarget + "\\",
                                         kTarget + "\\channels\\",
                                         kTarget + "\\3rd\\",
                                         kPrograms + "\\Games\\",
                                         kTarget + "\\\\data\\",
                                         kTarget + "\\data\\sub\\"};
  EXPECT_EQ(List(Job().createdDirs), dirs);

  // The record mirrors the lists: files in order, folders last-created first, then the name.
  const record::Record r = record::Read(stub::Engine().saverCalls);
  EXPECT_EQ(r.path, kTarget + "\\uninstall.nfo");
  EXPECT_TRUE(r.complete);
  // The record counts first, so UNFC is followed by one UNFN per listed file.
  std::vector<std::string> lines = {"UNFC " + std::to_string(files.size())};
  for (const std::string& f : files) lines.push_back("UNFN " + f);
  lines.push_back("UNDC " + std::to_string(dirs.size()));
  for (auto d = dirs.rbegin(); d != dirs.rend(); ++d) lines.push_back("UNDN " + *d);
  lines.push_back("UNPN Demo");
  EXPECT_EQ(record::Lines(r), lines);

  const os::ShellLink& viewer = fp.shell.links.at(link);
  EXPECT_EQ(viewer.target, kTarget + "\\OrvaneViewer.exe");
  EXPECT_EQ(viewer.arguments, "ORVStart.orv");
  EXPECT_EQ(viewer.workingDir, kTarget);
  EXPECT_EQ(viewer.description, "Orvane Project Link");
  const os::ShellLink& uninstaller = fp.shell.links.at(uninstallLink);
  EXPECT_EQ(uninstaller.target, kTarget + "\\ORVUnInst.exe");
  EXPECT_FALSE(uninstaller.hasArguments);
  EXPECT_EQ(uninstaller.workingDir, kTarget);
  EXPECT_EQ(uninstaller.description, "Orvane Uninstall Link");

  os::RegValue value;
  ASSERT_TRUE(fp.registry.Get(os::RegRoot::LocalMachine, kUninstallKey, "UninstallString", &value));
  // The fake stores the value's bytes with a terminating NUL, so the expected string includes one.
  EXPECT_EQ(value.data, "\"" + kTarget + "\\ORVUnInst.exe\"" + std::string(1, '\0'));
  ASSERT_TRUE(fp.registry.Get(os::RegRoot::LocalMachine, kUninstallKey, "DisplayName", &value));
  EXPECT_EQ(value.data, std::string("Demo", 5));
  // The viewer's own registry key is not written by this installation.
  EXPECT_FALSE(fp.registry.HasKey(os::RegRoot::LocalMachine,
                                  "SOFTWARE\\Tillmark\\Orvane Viewers\\3.00.000\\Demo"));
  // What Apps & features shows: the viewer's icon, the folder, the size of every file written
  // (links and record included) in KiB rounded up, and neither Modify nor Repair.
  auto text = [&](const char* name) {
    os::RegValue v;
    EXPECT_TRUE(fp.registry.Get(os::RegRoot::LocalMachine, kUninstallKey, name, &v)) << name;
    EXPECT_EQ(v.type, os::kRegSz) << name;
    return v.data;
  };
  // Rebuilds the DWORD from its four little-endian bytes.
  auto dword = [&](const char* name) {
    os::RegValue v;
    EXPECT_TRUE(fp.registry.Get(os::RegRoot::LocalMachine, kUninstallKey, name, &v)) << name;
    EXPECT_EQ(v.type, os::kRegDword) << name;
    EXPECT_EQ(v.data.size(), 4u) << name;
    uint32_t n = 0;
    for (size_t i = 0; i < 4 && i < v.data.size(); ++i)
      n |= uint32_t(uint8_t(v.data[i])) << (8 * i);
    return n;
  };
  EXPECT_EQ(text("DisplayIcon"), kTarget + "\\OrvaneViewer.exe" + std::string(1, '\0'));
  EXPECT_EQ(text("InstallLocation"), kTarget + std::string(1, '\0'));
  uint64_t bytes = fp.files.Content(kTarget + "\\uninstall.nfo").size();
  for (const std::string& f : files) bytes += fp.files.Content(f).size();
  // The record is counted along with every listed file; for example, 1025 bytes gives (1025 +
  // 1023) / 1024 = 2 KiB.
  EXPECT_EQ(dword("EstimatedSize"), (bytes + 1023) / 1024);
  EXPECT_EQ(dword("NoModify"), 1u);
  EXPECT_EQ(dword("NoRepair"), 1u);

  EXPECT_EQ(fp.files.Content(kTarget + "\\ORVUnInst.exe"), "uninstaller");
  EXPECT_EQ(fp.modules.Loaded(), 0);
  EXPECT_EQ(stub::Engine().liveObjects, 0);
  // The engine is unloaded, its objects released and the progress window pointer cleared.
  EXPECT_EQ(Job().progress, nullptr);
}

TEST_F(FolderInstallTest, DialogThenProgressWindowWithTheBarPositions) {
  ASSERT_TRUE(Run());
  const auto& j = fp.journal.Dialogs();
  ASSERT_GE(j.size(), 5u);
  EXPECT_EQ(j[0], "modal IDD_ISNTALLDIALOG owner=(nil)");
  EXPECT_EQ(j[1], "caption Demo Installation Options");
  // The dialog ends with 0 before the progress window is created with the owner set in Prepare.
  EXPECT_EQ(j[3], "ended 0");
  EXPECT_EQ(j[4], "create IDD_PROGRESSBAR owner=0x99");
  // With the range 0..500, a fraction f puts the bar at f × 500, for example 0.3 at 150.
  EXPECT_EQ(j[5], "range 0..500");
  EXPECT_EQ(j[6], "caption Installing...");
  // One channel DLL (0.3) and two content files (0.6, 0.75) between the fixed points; the fixed
  // 0.3 after the runtime files finds the bar there already, so nothing is sent for it.
  EXPECT_EQ(Positions(), (std::vector<int>{0, 25, 125, 150, 300, 375, 474}));
  EXPECT_EQ(j.back(), "destroy");
  // The progress window must have been destroyed by the end.
  for (const auto& w : fp.dialogs.windows) {
    if (w->resource == "IDD_PROGRESSBAR") {
      EXPECT_TRUE(w->destroyed);
    }
  }
}

TEST_F(FolderInstallTest, ChosenFolderIsTheTarget) {
  Prepare();
  // Types the folder into control 1000 before accepting.
  fp.dialogs.script.push_back(FakeDialogs::Type(1000, "C:\\Apps\\Mine"));
  fp.dialogs.script.push_back(FakeDialogs::Press(1));
  ASSERT_TRUE(Job().InstallMode());
  EXPECT_STREQ(Job().workDir, "C:\\Apps\\Mine");
  EXPECT_TRUE(fp.files.Exists("C:\\Apps\\Mine\\OrvaneViewer.exe"));
  // The first folder created is the chosen target's parent.
  EXPECT_EQ(List(Job().createdDirs).at(0), "C:\\Apps\\");
  EXPECT_FALSE(fp.files.Exists(kTarget));
}

TEST_F(FolderInstallTest, ExistingTargetFolderIsNotRecorded) {
  fp.files.AddDir(kTarget + "\\channels");
  fp.files.AddDir(kTarget + "\\3rd");
  fp.files.AddDir(kTarget + "\\data\\sub");
  fp.files.AddDir(kPrograms + "\\Games");
  ASSERT_TRUE(Run());
  // Folders that already existed are not recorded, including the Programs subfolder.
  EXPECT_EQ(List(Job().createdDirs), std::vector<std::string>{});
  const auto lines = record::Lines(record::Read(stub::Engine().saverCalls));
  // UNDC sits just before the final UNPN line, so the record holds no folders.
  EXPECT_EQ(lines.at(lines.size() - 2), "UNDC 0");
}

TEST_F(FolderInstallTest, ShortcutNameWithoutBackslashJoinsTheProgramsFolderName) {
  instpkg::Options o;
  o.shortcutName = "Demo";
  ASSERT_TRUE(Run(o));
  // Without a leading backslash, the name is appended directly to the Programs path, giving
  // "ProgramsDemo.lnk", and no Programs subfolder is made.
  EXPECT_EQ(fp.shell.links.count(kPrograms + "Demo.lnk"), 1u);
  EXPECT_EQ(fp.shell.links.count(kPrograms + "Demo Uninstall.lnk"), 1u);
  for (const std::string& d : List(Job().createdDirs))
    EXPECT_EQ(d.rfind(kPrograms, 0), std::string::npos) << d;
}

TEST_F(FolderInstallTest, NestedShortcutFoldersWithForwardSlashesAreRecordedWithBackslashes) {
  instpkg::Options o;
  o.shortcutName = "\\Games/Orvane\\Demo";
  ASSERT_TRUE(Run(o));
  const auto dirs = List(Job().createdDirs);
  // The first four entries are C:\Games\, the target, channels and 3rd, so the menu folders
  // follow.
  const std::vector<std::string> menu(dirs.begin() + 4, dirs.begin() + 6);
  EXPECT_EQ(menu,
            (std::vector<std::string>{kPrograms + "\\Games\\", kPrograms + "\\Games\\Orvane\\"}));
  // The link file keeps the name as given, forward slash included.
  EXPECT_EQ(fp.shell.links.count(kPrograms + "\\Games/Orvane\\Demo.lnk"), 1u);
}

TEST_F(FolderInstallTest, LinkPathBeyondTheLimitIsNotWrittenCutNorGivenFolders) {
  instpkg::Options o;
  // The link path is 260 characters long; its folder alone would fit.
  o.shortcutName = "\\Sub\\" + std::string(251 - kPrograms.size(), 'x');
  // kPrograms, then "\Sub\" (5 characters), then 251 − kPrograms.size() x's, then ".lnk" (4
  // characters) make 260.
  ASSERT_EQ((kPrograms + o.shortcutName + ".lnk").size(), 260u);
  ASSERT_TRUE(Run(o));
  EXPECT_TRUE(fp.shell.links.empty());
  EXPECT_FALSE(fp.files.Exists(kPrograms + "\\Sub"));
  for (const std::string& p : fp.files.AllPaths()) {
    EXPECT_EQ(p.find(".lnk"), std::string::npos) << p;
  }
  for (const std::string& d : List(Job().createdDirs)) {
    EXPECT_EQ(d.rfind(kPrograms, 0), std::string::npos) << d;
  }
  // Recorded all the same, as a link that may or may not exist.
  EXPECT_EQ(List(Job().createdFiles).at(11), kPrograms + o.shortcutName + ".lnk");
}

TEST_F(FolderInstallTest, RunAfterInstallStartsTheViewerWhenDirectXIsPresent) {
  SetDirectX(fp, true);
  instpkg::Options o;
  o.runAfterInstall = true;
  // With DirectX present and runAfterInstall set, the viewer starts and the success box is not
  // shown.
  ASSERT_TRUE(Run(o));
  EXPECT_TRUE(fp.ui.boxes.empty());
  ASSERT_EQ(fp.processes.started.size(), 1u);
  EXPECT_EQ(fp.processes.started[0].application, kTarget + "\\OrvaneViewer.exe");
  EXPECT_EQ(fp.processes.started[0].commandLine, "OrvaneViewer.exe ORVStart.orv");
  EXPECT_EQ(fp.processes.started[0].currentDir, kTarget);
  EXPECT_EQ(fp.system.sleptMilliseconds, 0u);  // not waited for
}

TEST_F(FolderInstallTest, RunAfterInstallWithoutDirectXReportsSuccessInstead) {
  instpkg::Options o;
  o.runAfterInstall = true;  // CheckDx8 clear: no warning, but no start either
  ASSERT_TRUE(Run(o));
  EXPECT_EQ(fp.ui.boxes, std::vector<fake::Box>{kSuccess});
  EXPECT_TRUE(fp.processes.started.empty());
}

TEST_F(FolderInstallTest, DirectXWarningAnsweredYesGoesOn) {
  instpkg::Options o;
  o.run.checkDx = true;
  // The scripted answer applies to the warning box, so the install goes on to the success box.
  fp.ui.Answer(os::kIdYes);
  ASSERT_TRUE(Run(o));
  EXPECT_EQ(fp.ui.boxes, (std::vector<fake::Box>{kDirectXWarning, kSuccess}));
}

TEST_F(FolderInstallTest, StopsBeforeInstallingAnything) {
  auto without = [](std::vector<std::string> names) {
    instpkg::Options o;
    o.without = std::move(names);
    return o;
  };
  // Each case removes or changes one thing in the package; the order of the expected boxes shows
  // the order in which the job reads the items.
  instpkg::Options noCheck, dx;
  noCheck.run.withCheckDx = false;
  dx.run.checkDx = true;
  instpkg::Options dxNoPath = without({"InstallPath"});
  dxNoPath.run.checkDx = true;
  auto missing = [](const std::string& name) {
    return fake::Box{"Can't find project type " + name, "Error", os::kMbOk};
  };
  const struct {
    const char* what;
    instpkg::Options options;
    bool accept;
    std::vector<fake::Box> boxes;
  } cases[] = {
      {"no CheckDx8", noCheck, true, {missing("CheckDx8")}},
      {"no RunAfterInstall, no InstallPath",
       without({"RunAfterInstall", "InstallPath"}),
       true,
       {missing("RunAfterInstall")}},
      {"no InstallPath", without({"InstallPath"}), true, {missing("InstallPath")}},
      {"no ShortCutName",
       without({"ShortCutName", "ProjectName"}),
       true,
       {missing("ShortCutName")}},
      {"no ProjectName", without({"ProjectName"}), true, {missing("ProjectName")}},
      {"DirectX missing, answer No", dx, true, {kDirectXWarning}},
      {"the warning comes before InstallPath is read", dxNoPath, true, {kDirectXWarning}},
      {"dialog cancelled", {}, false, {}},
  };
  for (const auto& c : cases) {
    // A fresh platform per case, so boxes, registry keys and journal lines do not carry over.
    fake::FakePlatform local;
    os::Platform p = local.Get();
    stub::Install(local);
    SetDirectX(local, false);
    local.files.AddFile(local.system.moduleFileName, testpkg::BuildFile(instpkg::Items(c.options)));
    local.dialogs.script.push_back(FakeDialogs::Press(c.accept ? 1 : 1002));
    DeployJob job(p);
    EXPECT_FALSE(job.InstallMode()) << c.what;
    EXPECT_EQ(local.ui.boxes, c.boxes) << c.what;
    EXPECT_FALSE(local.files.Exists("C:\\Games")) << c.what;
    EXPECT_EQ(local.registry.keys.size(), 1u) << c.what;  // the DirectX value only
    const auto dialogLines = local.journal.Dialogs();
    // No progress window is ever created in these cases.
    EXPECT_EQ(std::count_if(dialogLines.begin(), dialogLines.end(),
                            [](const std::string& l) { return l.rfind("create", 0) == 0; }),
              0)
        << c.what;
    // Only the cancelled case gets as far as the dialog.
    EXPECT_EQ(local.journal.Dialogs().empty(), c.accept) << c.what;
  }
}

TEST_F(FolderInstallTest, FailuresAfterTheDialogStopWithTheirMessages) {
  instpkg::Options noViewer, noFileCount;
  noViewer.run.withViewer = false;
  noFileCount.run.withFileCount = false;
  stub::EngineConfig badInit, noLoader;
  badInit.initializeFails = true;
  noLoader.noFileLoader = true;
  // The one box shown when a runtime file cannot be written.
  const std::vector<fake::Box> runtimeError = {
      {"There was an error while trying to copy one of the installation files.\nPlease make sure "
       "no applications are running that might be locking some files.",
       "Installation Error", os::kMbIconError}};
  const struct {
    const char* what;
    instpkg::Options options;
    stub::EngineConfig engine;
    bool lockEngineFile;
    std::vector<fake::Box> boxes;
  } cases[] = {
      {"no viewer",
       noViewer,
       {},
       false,
       {{"OrvaneViewer.exe", "Could not find resource", 0},
        {"OrvaneViewer.exe not found", "P", 0}}},
      {"a runtime file cannot be written", {}, {}, true, runtimeError},
      {"the engine does not start", {}, badInit, false, {}},
      {"no file loader", {}, noLoader, false, {{"Can't init fileloader", "P", 0}}},
      {"no FileCount", noFileCount, {}, false, {{"Can't find FileCount", "Error", 0}}},
  };
  for (const auto& c : cases) {
    fake::FakePlatform local;
    os::Platform p = local.Get();
    stub::Install(local, c.engine);
    local.files.AddFile(local.system.moduleFileName, testpkg::BuildFile(instpkg::Items(c.options)));
    if (c.lockEngineFile) local.files.AddFile(kTarget + "\\Zenthra.dll", "in use");
    // The existing engine file in the target folder is held, so writing over it fails.
    if (c.lockEngineFile) local.faults.Hold(kTarget + "\\Zenthra.dll");
    local.dialogs.script.push_back(FakeDialogs::Press(1));
    DeployJob job(p);
    EXPECT_FALSE(job.InstallMode()) << c.what;
    EXPECT_EQ(local.ui.boxes, c.boxes) << c.what;
    // The failure comes after folders were made; they are not removed, and no registry key or
    // record is written.
    EXPECT_TRUE(local.files.Exists(kTarget)) << c.what;  // folders already made stay
    EXPECT_TRUE(local.registry.keys.empty()) << c.what;
    EXPECT_FALSE(local.files.Exists(kTarget + "\\uninstall.nfo")) << c.what;
    ASSERT_NE(job.progress, nullptr) << c.what;  // left to the job's destruction
    EXPECT_FALSE(local.dialogs.windows.back()->destroyed) << c.what;
  }
}

// Each case breaks one later step; the job still returns true and shows the success box, and only
// that step's output is missing.
TEST_F(FolderInstallTest, TroublesThatDoNotStopTheInstallation) {
  stub::EngineConfig noSaver, openFails;
  noSaver.noSaver = true;
  openFails.saverOpenFails = true;
  instpkg::Options noUninstaller;
  noUninstaller.withUninstaller = false;
  const struct {
    const char* what;
    instpkg::Options options;
    stub::EngineConfig engine;
    std::function<void(fake::FakePlatform&)> setUp;
    std::vector<fake::Box> boxes;
    size_t links;
    bool record;
    bool uninstallKey;
  } cases[] = {
      {"no Programs folder",
       {},
       {},
       [](fake::FakePlatform& f) {
         // Without the Programs folder, no link is made and no failure is reported.
         f.faults.FailAlways("Shell::ProgramsFolder", os::kErrAccessDenied);
       },
       {kSuccess},
       0,
       true,
       true},
      {"links cannot be written",
       {},
       {},
       [](fake::FakePlatform& f) {
         f.faults.FailAlways("Shell::CreateLink", os::kErrAccessDenied);
       },
       {kSuccess},
       0,
       true,
       true},
      {"no uninstaller",
       noUninstaller,
       {},
       nullptr,
       {{"ORVUnInst.exe", "Could not find resource", 0}, kSuccess},
       2,
       true,
       true},
      {"no file saver", {}, noSaver, nullptr, {kSuccess}, 2, false, true},
      {"the record cannot be opened", {}, openFails, nullptr, {kSuccess}, 2, false, true},
      {"no registry rights",
       {},
       {},
       [](fake::FakePlatform& f) { f.registry.DenyWrites(os::RegRoot::LocalMachine); },
       {{"Error can't write in registry", kUninstallKey, 0}, kSuccess},
       2,
       true,
       false},
  };
  for (const auto& c : cases) {
    fake::FakePlatform local;
    os::Platform p = local.Get();
    stub::Install(local, c.engine);
    if (c.setUp) c.setUp(local);
    local.files.AddFile(local.system.moduleFileName, testpkg::BuildFile(instpkg::Items(c.options)));
    local.dialogs.script.push_back(FakeDialogs::Press(1));
    DeployJob job(p);
    EXPECT_TRUE(job.InstallMode()) << c.what;
    EXPECT_EQ(local.ui.boxes, c.boxes) << c.what;
    EXPECT_EQ(local.shell.links.size(), c.links) << c.what;
    EXPECT_EQ(local.files.Exists(kTarget + "\\uninstall.nfo"), c.record) << c.what;
    EXPECT_EQ(local.registry.HasKey(os::RegRoot::LocalMachine, kUninstallKey), c.uninstallKey)
        << c.what;
    // Even with these troubles, the engine is unloaded and its objects released.
    EXPECT_EQ(local.modules.Loaded(), 0) << c.what;
    EXPECT_EQ(stub::Engine().liveObjects, 0) << c.what;
  }
}

// Apps & features shows the size in KiB: every byte the installation put on disk counts, and a
// started KiB is a whole one.
TEST_F(FolderInstallTest, EstimatedSizeIsEveryByteWrittenRoundedUp) {
  // Installs with the scene file of that many bytes; the bytes on disk and the value written.
  auto install = [](size_t sceneBytes, uint64_t* onDisk) -> uint32_t {
    fake::FakePlatform local;
    os::Platform p = local.Get();
    stub::Install(local);
    local.files.AddDir(kPrograms);
    auto items = instpkg::Items();
    for (auto& item : items) {
      // Replaces the scene file's content with sceneBytes bytes, leaving every other item
      // unchanged.
      if (item.name == runpkg::Upper("\\data\\scene.txt")) item.data.assign(sceneBytes, 's');
    }
    local.files.AddFile(local.system.moduleFileName, testpkg::BuildFile(items));
    local.dialogs.script.push_back(FakeDialogs::Press(1));
    DeployJob job(p);
    EXPECT_TRUE(job.InstallMode());
    *onDisk = local.files.Content(kTarget + "\\uninstall.nfo").size();
    for (const std::string& f : List(job.createdFiles)) *onDisk += local.files.Content(f).size();
    os::RegValue v;
    EXPECT_TRUE(local.registry.Get(os::RegRoot::LocalMachine, kUninstallKey, "EstimatedSize", &v));
    uint32_t kib = 0;
    for (size_t i = 0; i < 4 && i < v.data.size(); ++i)
      kib |= uint32_t(uint8_t(v.data[i])) << (8 * i);
    return kib;
  };
  // base is every byte written with an empty scene file.
  uint64_t base = 0;
  install(0, &base);
  // At least one KiB above base, so the scene size below stays positive; for example, base 5000
  // gives 6 KiB, a scene of 1144 bytes and a total of 6144.
  const uint64_t wholeKiB = base / 1024 + 2;
  uint64_t bytes = 0;
  EXPECT_EQ(install(wholeKiB * 1024 - base, &bytes), wholeKiB);
  EXPECT_EQ(bytes, wholeKiB * 1024);
  // One more byte starts a new KiB: 6145 bytes count as 7.
  EXPECT_EQ(install(wholeKiB * 1024 - base + 1, &bytes), wholeKiB + 1);
  EXPECT_EQ(bytes, wholeKiB * 1024 + 1);
}

TEST_F(FolderInstallTest, UnwrittenLinksAreStillRecorded) {
  fp.faults.FailAlways("Shell::CreateLink", os::kErrAccessDenied);
  ASSERT_TRUE(Run());
  const auto files = List(Job().createdFiles);
  // The links are listed after the viewer and the runtime files, even though neither could be
  // written.
  EXPECT_EQ(files.at(11), kPrograms + "\\Games\\Demo.lnk");
  EXPECT_EQ(files.at(12), kPrograms + "\\Games\\Demo Uninstall.lnk");
  EXPECT_EQ(files.at(13), kTarget + "\\ORVUnInst.exe");
}

}  // namespace
