// The installation modes run by a standard user of Windows 10/11, who may not write under
// HKEY_LOCAL_MACHINE, into Program Files or into the system folder.
#include <algorithm>
#include <set>

#include "tests/unit/deploy/JobFixture.h"
#include "tests/unit/install/PlayerPackage.h"
#include "tests/unit/support/StubEngine.h"

namespace {

using fake::Box;
using fake::FakeDialogs;

// Made read-only in every case together with Program Files, so no mode can place its screensaver
// or plug-in copy here; the checks at the end of each case confirm that neither copy appears.
const std::string kSystem = "C:\\Windows\\system32";
const std::string kPlugins = "C:\\Program Files\\Winamp\\Plugins";
// These key paths are the captions of the boxes shown when a write under HKEY_LOCAL_MACHINE is
// refused: the folder mode reports only the uninstall key, the other two modes report the viewers
// key first.
const std::string kUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OrvaneDemo";
const std::string kViewersKey = "SOFTWARE\\Tillmark\\Orvane Viewers\\3.00.000\\Demo";
// Success boxes use kMbIconInformation, which no failure box here uses; the test takes a last box
// of that style as the sign that the mode returned true.
const Box kFolderSuccess{
    "Installation successfully completed!\r\nYou are able to find the installed program in the "
    "Start menu.",
    "Demo", os::kMbIconInformation};
const Box kPlayerSuccess{"Installation successfully completed!", "Demo", os::kMbIconInformation};
const Box kRuntimeFailed{
    "There was an error while trying to copy one of the installation files.\nPlease make sure no "
    "applications are running that might be locking some files.",
    "Installation Error", os::kMbIconError};

// A refused registry write is reported with the key as caption and plain kMbOk style; in the
// user-folder cases it does not stop the installation, since the success box still follows.
Box RegistryDenied(const std::string& key) {
  return {"Error can't write in registry", key, os::kMbOk};
}

enum class Mode { Folder, Screensaver, Plugin };

TEST(StandardUser, EachModeShowsItsBoxesAndWritesOnlyWhatItRecords) {
  const std::string scr = kSystem + "\\Demo.scr";
  const std::string vis = "C:\\Program Files\\Winamp\\Plugins\\vis_Demo.dll";
  // Each case lists every box in the order shown: in the Program Files cases a single error box is
  // the whole run, while the user-folder cases go on past a refused copy and refused keys to the
  // success box.
  const struct {
    const char* what;
    Mode mode;
    std::string folder;
    std::vector<Box> boxes;
  } cases[] = {
      // Program Files refuses the target folder: the first extraction fails.
      {"folder into Program Files",
       Mode::Folder,
       "C:\\Program Files\\Orvane Demo",
       {{"OrvaneViewer.exe not found", "P", os::kMbOk}}},
      {"folder into the user's own folder",
       Mode::Folder,
       "C:\\Users\\user\\Games\\Demo",
       {RegistryDenied(kUninstallKey), kFolderSuccess}},
      {"screensaver into Program Files",
       Mode::Screensaver,
       "C:\\Program Files\\Orvane Demo",
       {kRuntimeFailed}},
      {"screensaver into the user's own folder",
       Mode::Screensaver,
       "C:\\Users\\user\\Games\\Demo",
       {{"5", scr, os::kMbOk},
        {"Unable to copy screensaver to system directory", scr, os::kMbOk},
        RegistryDenied(kViewersKey),
        RegistryDenied(kUninstallKey),
        kPlayerSuccess}},
      {"plug-in into Program Files",
       Mode::Plugin,
       "C:\\Program Files\\Orvane Demo",
       {kRuntimeFailed}},
      {"plug-in into the user's own folder",
       Mode::Plugin,
       "C:\\Users\\user\\Games\\Demo",
       {{"5", vis, os::kMbOk},
        {"Unable to copy plug-in to WinAmp plug-in directory", vis, os::kMbOk},
        RegistryDenied(kViewersKey),
        RegistryDenied(kUninstallKey),
        kPlayerSuccess}},
  };
  // A new fake platform for each case, so the files, keys and dialog answers of one case never
  // reach the next.
  for (const auto& c : cases) {
    fake::FakePlatform fp;
    os::Platform platform = fp.Get();
    fp.system.env["PATH"] = "C:\\Windows";
    stub::Install(fp);
    // The Start-menu folder, the system folder and the player's plug-in folder exist, and the
    // player is found through its current-user key, so each mode gets as far as copying outside
    // the installation folder.
    fp.files.AddDir("C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs");
    fp.files.AddDir(kSystem);
    fp.files.AddDir(kPlugins);
    fp.files.AddFile("C:\\Program Files\\Winamp\\winamp.exe", "player");
    fp.registry.SetString(os::RegRoot::CurrentUser, "Software\\Winamp", "",
                          "C:\\Program Files\\Winamp");
    fp.registry.SetString(os::RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\DirectX", "Version",
                          "4.09.00.0904");
    playerpkg::Options o;
    o.install.installPath = c.folder;
    o.startupDirectory = c.folder;
    // The folder is both the install path and the startup directory, because the folder mode
    // installs to the one and the other two modes to the other.
    fp.files.AddFile(fp.system.moduleFileName, testpkg::BuildFile(playerpkg::Items(o)));
    // What a standard user may not change.
    fp.registry.DenyWrites(os::RegRoot::LocalMachine);
    for (const std::string& folder : {std::string("C:\\Program Files"), kPlugins, kSystem}) {
      fp.files.MakeReadOnly(folder);
    }
    // The snapshot is taken after the restrictions and before the run; every path added afterwards
    // must be accounted for by the uninstall record.
    const std::vector<std::string> before = fp.files.AllPaths();
    const size_t keysBefore = fp.registry.keys.size();

    fp.dialogs.script.push_back(FakeDialogs::Press(1));
    DeployJob job(platform);
    const bool done = c.mode == Mode::Folder        ? job.InstallMode()
                      : c.mode == Mode::Screensaver ? job.ScreensaverMode()
                                                    : job.VisPluginMode();
    EXPECT_EQ(fp.ui.boxes, c.boxes) << c.what;
    // For example, the folder-into-Program-Files case ends with a kMbOk box, so that mode must
    // have returned false.
    EXPECT_EQ(done, c.boxes.back().style == os::kMbIconInformation) << c.what;
    // Refused writes must leave the key count unchanged, so no mode may add a key anywhere.
    EXPECT_EQ(fp.registry.keys.size(), keysBefore) << c.what;

    // Every file and folder that appeared is listed in the uninstall record (or is the record).
    std::set<std::string> listed;
    for (const record::Record& r : playerpkg::Records(stub::Engine().saverCalls)) {
      // Only the uninstall record in the target folder counts; other saved records, such as a
      // configuration file, are skipped.
      if (r.path != c.folder + "\\uninstall.nfo") continue;
      listed.insert(r.path);
      for (const std::string& line : record::Lines(r)) {
        // Entry lines are "UNFN " or "UNDN " followed by the path, so the path starts at offset 5.
        if (line.rfind("UNFN ", 0) == 0 || line.rfind("UNDN ", 0) == 0) {
          std::string path = line.substr(5);
          // Each adjacent pair of backslashes collapses to one, so a recorded Demo\\data becomes
          // Demo\data; slashes are then turned into backslashes, so recorded paths can be compared
          // with the fake's own listing.
          path.erase(std::unique(path.begin(), path.end(),
                                 [](char a, char b) { return a == '\\' && b == '\\'; }),
                     path.end());
          std::replace(path.begin(), path.end(), '/', '\\');
          listed.insert(path);
        }
      }
    }
    EXPECT_EQ(listed.empty(), !done) << c.what;  // a finished installation has its record
    const std::set<std::string> old(before.begin(), before.end());
    for (const std::string& path : fp.files.AllPaths()) {
      if (old.count(path) > 0) continue;
      // A new path is accounted for when some listed path has the same length and differs from it
      // only in letter case.
      EXPECT_TRUE(std::any_of(listed.begin(), listed.end(),
                              [&](const std::string& l) {
                                return l.size() == path.size() &&
                                       std::equal(l.begin(), l.end(), path.begin(),
                                                  [](char a, char b) {
                                                    return std::tolower(a) == std::tolower(b);
                                                  });
                              }))
          << c.what << ": " << path << " is not in the record";
    }
    // Neither copy into the read-only system or plug-in folder may exist, whether or not the mode
    // finished.
    EXPECT_FALSE(fp.files.Exists(scr)) << c.what;
    EXPECT_FALSE(fp.files.Exists(vis)) << c.what;
  }
}

}  // namespace
