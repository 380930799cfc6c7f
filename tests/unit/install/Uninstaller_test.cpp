/*
 * Tests the uninstaller core against the fake platform. ParseRecord turns a chunk list into a
 * Record of files, folders, project name and a count of cut entries, and it refuses malformed
 * lists. IsPlainAbsolutePath and FolderOf judge paths, and RemoveInstallation deletes files,
 * folders and registry keys, asking a FakeHost for key deletion, link targets, the Start-menu
 * folder and the system folder. Chunks builds records in the installer's layout: a file count,
 * 259-byte path fields, a folder count, more fields and then the name. The round-trip test
 * installs with the kit's engine and then uninstalls, expecting the disk and the key count to be
 * as they were before.
 */
#include <gtest/gtest.h>

#include "kit/uninstaller/UninstallCore.h"

#include "kit/engine/Engine.h"
#include "tests/unit/deploy/JobFixture.h"
#include "tests/unit/install/InstallPackage.h"

namespace {

using chunkfile::Chunk;

const std::string kFolder = "C:\\Games\\Demo";
const std::string kUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OrvaneDemo";
const std::string kViewersKey = "SOFTWARE\\Tillmark\\Orvane Viewers\\3.00.000\\Demo";
constexpr auto kHklm = os::RegRoot::LocalMachine;

const std::string kPrograms =
    "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";

// Builds the map key that the fake registry uses for a key: "0:" followed by the lowercased path,
// so "SOFTWARE\X" becomes "0:software\x".
std::string KeyName(const std::string& key) {
  std::string name = "0:";
  for (char c : key) name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return name;
}

// The uninstaller's view of Windows over the fake: key deletion as RegDeleteKeyA does it, links
// as the fake shell writes them, one Start-menu folder.
class FakeHost final : public uninst::Host {
 public:
  explicit FakeHost(fake::FakePlatform& fp) : _fp(fp) {}
  // Every requested key is logged in deleted, even one that does not exist; only the exact entry
  // is erased, not its subkeys, and the result tells whether an entry was there.
  bool DeleteKey(const std::string& key) override {
    deleted.push_back(key);
    return _fp.registry.keys.erase(KeyName(key)) > 0;
  }
  // A key counts as empty only when it exists, holds no values and no other key name starts with
  // its name followed by a backslash, that is, when it has no subkey.
  bool KeyIsEmpty(const std::string& key) override {
    const std::string name = KeyName(key);
    auto it = _fp.registry.keys.find(name);
    if (it == _fp.registry.keys.end() || !it->second.values.empty()) return false;
    for (const auto& [other, unused] : _fp.registry.keys) {
      if (other.rfind(name + "\\", 0) == 0) return false;
    }
    return true;
  }
  // A fake link is "LNK\n" followed by the target up to the next newline; any file without that
  // prefix, or a missing file, gives no target.
  bool LinkTarget(const std::string& linkPath, std::string* target) override {
    if (!_fp.files.Exists(linkPath)) return false;
    const std::string content = _fp.files.Content(linkPath);
    if (content.rfind("LNK\n", 0) != 0) return false;
    *target = content.substr(4, content.find('\n', 4) - 4);
    return true;
  }
  std::vector<std::string> StartMenuFolders() override { return {kPrograms}; }
  std::string SystemFolder() override { return "C:\\Windows\\system32"; }
  std::vector<std::string> deleted;

 private:
  fake::FakePlatform& _fp;
};

// The count is stored little-endian in four bytes: 2 gives {2,0,0,0}, and 0xFFFFFFFF gives four
// 0xFF bytes.
Chunk Count(const char* tag, uint32_t n) {
  return {tag, true, {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)}};
}
// resize pads a shorter text with NUL to 259 bytes and cuts a longer one, so a 259-character text
// fills the field with no NUL at all.
Chunk Field(const char* tag, const std::string& text) {
  Chunk c{tag, true, std::vector<uint8_t>(text.begin(), text.end())};
  c.data.resize(259, 0);
  return c;
}
// The chunks come in the order the installers write them, with no end marker: UNFC, each UNFN,
// UNDC, each UNDN, and then UNPN.
std::vector<Chunk> Chunks(const std::vector<std::string>& files,
                          const std::vector<std::string>& folders,
                          const std::string& name = "Demo") {
  std::vector<Chunk> out = {Count("UNFC", static_cast<uint32_t>(files.size()))};
  for (const auto& f : files) out.push_back(Field("UNFN", f));
  out.push_back(Count("UNDC", static_cast<uint32_t>(folders.size())));
  for (const auto& d : folders) out.push_back(Field("UNDN", d));
  out.push_back(Field("UNPN", name));
  return out;
}

TEST(UninstallRecordReader, TakesWhatTheInstallersWrite) {
  uninst::Record r;
  ASSERT_TRUE(uninst::ParseRecord(Chunks({"C:\\a.txt", "C:\\b.txt"}, {"C:\\d\\"}), &r));
  EXPECT_EQ(r.files, (std::vector<std::string>{"C:\\a.txt", "C:\\b.txt"}));
  EXPECT_EQ(r.folders, std::vector<std::string>{"C:\\d\\"});
  EXPECT_EQ(r.projectName, "Demo");
  auto withMarker = Chunks({}, {});
  // The end marker is a chunk that is begun only, unsized and without data; a record that ends
  // with it is accepted.
  withMarker.push_back({"UNSK", false, {}});
  EXPECT_TRUE(uninst::ParseRecord(withMarker, &r));
  // A full field may be a cut path: counted, never listed.
  ASSERT_TRUE(uninst::ParseRecord(Chunks({std::string(259, 'x')}, {}), &r));
  EXPECT_TRUE(r.files.empty());
  EXPECT_EQ(r.cutEntries, 1);
}

TEST(UninstallRecordReader, RefusesDamage) {
  // Each case changes one thing in a good record of one file and one folder, where index 0 is
  // UNFC, 1 is UNFN, 2 is UNDC, 3 is UNDN and 4 is UNPN.
  const auto good = Chunks({"C:\\a.txt"}, {"C:\\d\\"});
  auto edit = [&](auto change) {
    auto c = good;
    change(c);
    return c;
  };
  const struct {
    const char* what;
    std::vector<Chunk> chunks;
  } cases[] = {
      {"empty", {}},
      {"file count too high", edit([](auto& c) { c[0] = Count("UNFC", 2); })},
      {"file count too low", edit([](auto& c) { c[0] = Count("UNFC", 0); })},
      {"negative count", edit([](auto& c) { c[2] = Count("UNDC", 0xFFFFFFFF); })},
      {"huge count", edit([](auto& c) { c[0] = Count("UNFC", 0x7FFFFFFF); })},
      {"lists swapped", edit([](auto& c) { std::swap(c[1], c[3]); })},
      {"short field", edit([](auto& c) { c[1].data.resize(100); })},
      {"no name", edit([](auto& c) { c.pop_back(); })},
      {"empty name", Chunks({}, {}, "")},
      {"name with a backslash", Chunks({}, {}, "..\\Other")},
      {"name with a slash", Chunks({}, {}, "a/b")},
      {"name with a colon", Chunks({}, {}, "a:b")},
      {"name ..", Chunks({}, {}, "..")},
      {"sized end marker", edit([](auto& c) {
         // An end marker must be unsized; one that carries a size is damage.
         c.push_back({"UNSK", true, {}});
       })},
      {"chunk after the end", edit([](auto& c) { c.push_back(Field("UNFN", "C:\\x")); })},
      {"count without data", edit([](auto& c) { c[0].sized = false; })},
  };
  for (const auto& c : cases) {
    uninst::Record r;
    EXPECT_FALSE(uninst::ParseRecord(c.chunks, &r)) << c.what;
  }
}

TEST(UninstallPaths, OnlyPlainAbsolutePathsAreTouched) {
  // Accepted paths include mixed slash kinds, doubled separators and a name that starts with a dot
  // but is not a dot segment.
  for (const char* ok : {"C:\\Games\\Demo\\a.dll", "c:/games/x.txt", "C:\\Games\\Demo\\\\data\\",
                         "C:\\Games\\Demo\\data/sub/notes.txt", "D:\\.hidden\\x"}) {
    EXPECT_TRUE(uninst::IsPlainAbsolutePath(ok)) << ok;
  }
  // Refused paths include dot segments, relative and drive-relative forms, paths rooted without a
  // drive, UNC and device prefixes, a bare drive root, an empty string, a colon after the drive, a
  // wildcard, and a trailing dot or blank.
  for (const char* bad :
       {"C:\\Games\\..\\Windows\\x.dll", "C:\\Games\\.\\x", "C:\\a\\...\\x", "..\\x", "x\\y",
        "\\Games\\x", "\\\\server\\share\\x", "\\\\?\\C:\\x", "C:\\", "C:\\\\", "C:x", "",
        "C:\\a\\b:stream", "C:\\a\\*", "C:\\a\\b. ", "C:\\a\\b."}) {
    EXPECT_FALSE(uninst::IsPlainAbsolutePath(bad)) << bad;
  }
}

class UninstallTest : public ::testing::Test {
 protected:
  // The installation folder holds three installed files plus the record, and the uninstall key
  // names the uninstaller in this folder, so keys are removable unless a test changes that value.
  void SetUp() override {
    fp.files.AddFile(kFolder + "\\a.dll", "a");
    fp.files.AddFile(kFolder + "\\ORVUnInst.exe", "u");
    fp.files.AddFile(kFolder + "\\uninstall.nfo", "record");
    fp.files.AddFile(kFolder + "\\data\\b.txt", "b");
    fp.registry.SetString(kHklm, kUninstallKey, "DisplayName", "Demo");
    fp.registry.SetString(kHklm, kUninstallKey, "UninstallString",
                          "\"" + kFolder + "\\ORVUnInst.exe\"");
  }
  // Every record built here must parse; keep names a file that must stay, as the running
  // uninstaller does.
  uninst::Outcome Remove(const std::vector<std::string>& files,
                         const std::vector<std::string>& folders, const std::string& keep = "") {
    uninst::Record r;
    EXPECT_TRUE(uninst::ParseRecord(Chunks(files, folders), &r));
    return uninst::RemoveInstallation(fp.files, fp.registry, host, kFolder, r, keep);
  }
  fake::FakePlatform fp;
  FakeHost host{fp};
};

TEST_F(UninstallTest, RemovesTheListedFilesFoldersKeysAndTheRecord) {
  // The folder listed with a doubled backslash still matches, and the record file goes although it
  // is not listed, leaving only the drive root; only the uninstall key is asked for, because no
  // viewers key exists here.
  const auto out =
      Remove({kFolder + "\\a.dll", kFolder + "\\ORVUnInst.exe", kFolder + "\\data\\b.txt"},
             {kFolder + "\\\\data\\", kFolder + "\\", "C:\\Games\\"});
  EXPECT_EQ(fp.files.AllPaths(), std::vector<std::string>{"C:\\"});
  EXPECT_FALSE(fp.registry.HasKey(kHklm, kUninstallKey));
  EXPECT_EQ(out.filesRemoved, 3);
  EXPECT_EQ(out.foldersRemoved, 3);
  EXPECT_EQ(out.left, 0);
  EXPECT_EQ(host.deleted, std::vector<std::string>{kUninstallKey});  // no viewers key here
}

TEST_F(UninstallTest, FoldersLeftEmptyGoUpToTheInstallationFolderEvenUnlisted) {
  // A second installation into an existing folder lists no folders at all.
  fp.files.AddDir("C:\\Games\\Other");
  // With no folders listed, data and the installation folder are removed once empty, which makes
  // two; C:\Games stays, being above the installation folder and holding Other.
  const auto out =
      Remove({kFolder + "\\a.dll", kFolder + "\\ORVUnInst.exe", kFolder + "\\data\\b.txt"}, {});
  EXPECT_EQ(fp.files.AllPaths(),
            (std::vector<std::string>{"C:\\", "C:\\Games\\", "C:\\Games\\Other\\"}));
  EXPECT_EQ(out.foldersRemoved, 2);
  EXPECT_EQ(out.left, 0);
}

TEST_F(UninstallTest, WhatTheUserAddedStaysAndSoDoItsFolders) {
  fp.files.AddFile(kFolder + "\\data\\mine.sav", "user");
  // The user's save file is not listed, so it stays, and data and the installation folder, though
  // listed, are not empty and count as left; the record file still goes.
  const auto out = Remove({kFolder + "\\data\\b.txt", kFolder + "\\a.dll"},
                          {kFolder + "\\data\\", kFolder + "\\"});
  EXPECT_EQ(fp.files.Content(kFolder + "\\data\\mine.sav"), "user");
  EXPECT_FALSE(fp.files.Exists(kFolder + "\\uninstall.nfo"));
  EXPECT_EQ(out.left, 2);  // the two listed folders that still hold the user's file
  EXPECT_TRUE(out.refused.empty());
}

// A record that a less trusted user edited: nothing outside the installation goes, however the
// path is written, and each existing entry is reported.
TEST_F(UninstallTest, ATamperedRecordRemovesNothingOutside) {
  fp.files.AddFile("C:\\Windows\\win.ini", "ini");
  fp.files.AddFile("C:\\Windows\\system32\\Mystify.scr", "scr");
  fp.files.AddFile("C:\\Other\\notes.txt", "notes");
  fp.files.AddFile("C:\\Important\\keep.txt", "keep");
  fp.files.AddDir("C:\\Important\\empty");
  // The junction inside the folder and the junction C:\Trap both lead elsewhere, so paths through
  // them must not be followed.
  fp.files.AddJunction(kFolder + "\\link", "C:\\Important");
  fp.files.AddJunction("C:\\Trap", "C:\\Games");
  fp.files.AddFile(kPrograms + "\\Tool.lnk", "LNK\nC:\\Tools\\tool.exe\n\n\n\n");
  fp.files.AddFile("C:\\Desk\\Demo.lnk", "LNK\n" + kFolder + "\\OrvaneViewer.exe\n\n\n\n");
  const std::vector<std::string> files = {
      "C:\\Windows\\win.ini",
      "C:\\Other\\notes.txt",
      kFolder + "\\link\\keep.txt",               // through a junction below the folder
      "C:\\Trap\\Demo\\a.dll",                    // the folder itself reached through one
      kFolder + "\\..\\..\\Important\\keep.txt",  // upward
      "C:\\Windows\\system32\\Mystify.scr",       // a screensaver, but not this project's
      kPrograms + "\\Tool.lnk",                   // a Start-menu link leading elsewhere
      "C:\\Desk\\Demo.lnk",                       // a link into the folder, outside the menu
  };
  const std::vector<std::string> folders = {kFolder + "\\link\\empty\\", "C:\\Important\\empty\\",
                                            "C:\\Windows\\", "C:\\Other\\"};
  // Every file and every folder is refused, and refused lists them in record order, files first
  // and then folders; a.dll is kept because the only path naming it runs through a junction.
  const auto out = Remove(files, folders);
  for (const char* kept :
       {"C:\\Windows\\win.ini", "C:\\Other\\notes.txt", "C:\\Important\\keep.txt",
        "C:\\Windows\\system32\\Mystify.scr", "C:\\Desk\\Demo.lnk", "C:\\Games\\Demo\\a.dll"}) {
    EXPECT_TRUE(fp.files.Exists(kept)) << kept;
  }
  EXPECT_TRUE(fp.files.Exists(kPrograms + "\\Tool.lnk"));
  EXPECT_TRUE(fp.files.IsDir("C:\\Important\\empty"));
  EXPECT_TRUE(fp.files.IsDir("C:\\Other"));
  EXPECT_EQ(out.filesRemoved, 0);
  std::vector<std::string> refused = files;
  refused.insert(refused.end(), folders.begin(), folders.end());
  EXPECT_EQ(out.refused, refused);
}

TEST_F(UninstallTest, CopiesOutsideGoOnlyWhileTheUninstallKeyNamesThisFolder) {
  const std::string screensaver = "C:\\Windows\\system32\\Demo.scr";
  const std::string plugin = "C:\\Program Files\\Winamp\\\\Plugins\\vis_Demo.dll";
  // The first pass has the uninstall key naming another folder, so both copies are refused and
  // stay; the second pass names this folder, so both go. The files are added again on each pass.
  for (bool ours : {false, true}) {
    fp.files.AddFile(screensaver, "scr");
    fp.files.AddFile(plugin, "dll");
    fp.registry.SetString(kHklm, kUninstallKey, "UninstallString",
                          ours ? kFolder + "\\ORVUnInst.exe" : "D:\\Else\\ORVUnInst.exe");
    const auto out = Remove({screensaver, plugin}, {});
    EXPECT_EQ(fp.files.Exists(screensaver), !ours);
    EXPECT_EQ(fp.files.Exists(plugin), !ours);
    EXPECT_EQ(out.refused.size(), ours ? 0u : 2u);
    // The player's own folders are never the installation's.
    EXPECT_TRUE(fp.files.IsDir("C:\\Program Files\\Winamp\\Plugins"));
  }
}

// The link's target is written in lower case with forward slashes and still counts as pointing
// into the folder.
TEST_F(UninstallTest, StartMenuLinksIntoTheFolderGoWithTheirEmptyFolders) {
  fp.files.AddFile(kPrograms + "\\Games\\Demo\\Demo.lnk",
                   "LNK\n" + kFolder + "\\OrvaneViewer.exe\n\n\n\n");
  fp.files.AddFile(kPrograms + "\\Games\\Demo\\Demo Uninstall.lnk",
                   "LNK\nc:/games/demo/ORVUnInst.exe\n\n\n\n");
  fp.files.AddFile(kPrograms + "\\Games\\Other.lnk", "LNK\nC:\\Other\\o.exe\n\n\n\n");
  const auto out = Remove(
      {kPrograms + "\\Games\\Demo\\Demo.lnk", kPrograms + "\\Games\\Demo\\Demo Uninstall.lnk"},
      {kPrograms + "\\Games\\Demo\\"});
  // The Demo link folder goes once both links are gone; the Games folder keeps Other.lnk.
  EXPECT_FALSE(fp.files.Exists(kPrograms + "\\Games\\Demo"));
  EXPECT_TRUE(fp.files.Exists(kPrograms + "\\Games\\Other.lnk"));  // and so its folder
  EXPECT_EQ(out.filesRemoved, 2);
  EXPECT_EQ(out.left, 0);
}

TEST_F(UninstallTest, CacheAndChannelListGoButNoJunctionInThemIsFollowed) {
  fp.files.AddFile("C:\\Important\\keep.txt", "keep");
  fp.files.AddFile(kFolder + "\\cache\\0\\chunk.bin", "c");
  fp.files.AddFile(kFolder + "\\cache\\index.dat", "i");
  fp.files.AddJunction(kFolder + "\\cache\\0\\away", "C:\\Important");
  fp.files.AddFile(kFolder + "\\channel.lst", "list");
  // The cache folder and channel.lst are not in the record, yet they go, and the junction inside
  // the cache is removed without reaching C:\Important.
  Remove({kFolder + "\\a.dll", kFolder + "\\ORVUnInst.exe", kFolder + "\\data\\b.txt"},
         {kFolder + "\\data\\", kFolder + "\\"});
  EXPECT_FALSE(fp.files.Exists(kFolder));
  EXPECT_EQ(fp.files.Content("C:\\Important\\keep.txt"), "keep");

  // A junction standing as the cache folder is removed itself.
  fp.files.AddFile(kFolder + "\\a.dll", "a");
  fp.files.AddJunction(kFolder + "\\cache", "C:\\Important");
  Remove({kFolder + "\\a.dll"}, {});
  EXPECT_FALSE(fp.files.Exists(kFolder));
  EXPECT_EQ(fp.files.Content("C:\\Important\\keep.txt"), "keep");
}

// The installation folder path has 13 characters, so the name gets 245 characters and the path
// fills the 259-byte field exactly; ParseRecord counts such an entry as cut, and it is left.
TEST_F(UninstallTest, ACutEntryIsNeverActedOn) {
  // The writer cut a longer path to 259 characters; a file of the cut name is someone else's.
  const std::string cut = kFolder + "\\" + std::string(259 - kFolder.size() - 1, 'n');
  fp.files.AddFile(cut, "other");
  const auto out = Remove({cut}, {});
  EXPECT_EQ(fp.files.Content(cut), "other");
  EXPECT_EQ(out.left, 1);
}

TEST_F(UninstallTest, TheRunningProgramIsKeptWhenAsked) {
  // The kept path is compared ignoring letter case and slash kind.
  Remove({kFolder + "\\ORVUnInst.exe"}, {kFolder + "\\"}, "c:/games/demo/orvuninst.exe");
  EXPECT_TRUE(fp.files.Exists(kFolder + "\\ORVUnInst.exe"));
}

TEST_F(UninstallTest, KeysGoOnlyWhileTheyNameThisFolder) {
  const struct {
    const char* what;
    std::string command;
    bool removed;
  } cases[] = {
      {"quoted", "\"" + kFolder + "\\ORVUnInst.exe\"", true},
      {"bare, other case and slashes", "c:/games/demo//orvuninst.exe", true},
      {"another installation", "\"D:\\Elsewhere\\ORVUnInst.exe\"", false},
      {"another program", "\"" + kFolder + "\\other.exe\"", false},
  };
  for (const auto& c : cases) {
    fp.registry.SetString(kHklm, kUninstallKey, "UninstallString", c.command);
    fp.registry.SetString(kHklm, kViewersKey, "DisplayName", c.removed ? kFolder : "D:\\Elsewhere");
    Remove({}, {});
    EXPECT_EQ(!fp.registry.HasKey(kHklm, kUninstallKey), c.removed) << c.what;
    EXPECT_EQ(!fp.registry.HasKey(kHklm, kViewersKey), c.removed) << c.what;
  }
}

TEST_F(UninstallTest, TheViewersKeysParentsGoWhileEmpty) {
  const std::vector<std::string> parents = {"SOFTWARE\\Tillmark\\Orvane Viewers\\3.00.000",
                                            "SOFTWARE\\Tillmark\\Orvane Viewers",
                                            "SOFTWARE\\Tillmark"};
  // fp.registry.keys[...] creates each parent as an empty key, and the viewers key carries this
  // folder as its display name.
  auto setUp = [&] {
    for (const auto& p : parents) fp.registry.keys[KeyName(p)];
    fp.registry.SetString(kHklm, kViewersKey, "DisplayName", kFolder);
  };
  setUp();
  Remove({}, {});
  for (const auto& p : parents) EXPECT_FALSE(fp.registry.HasKey(kHklm, p)) << p;

  // Another project's viewers key keeps them all; a value keeps the vendor's key.
  setUp();
  // A sibling under the version key is a subkey, so the version key and every key above it stay.
  fp.registry.SetString(kHklm, parents[0] + "\\Other", "DisplayName", "D:\\Other");
  Remove({}, {});
  EXPECT_TRUE(fp.registry.HasKey(kHklm, parents[0]));
  fp.registry.keys.erase(KeyName(parents[0] + "\\Other"));
  setUp();
  // A value on the vendor key keeps that key, while the two keys between it and the viewers key
  // are still removed.
  fp.registry.SetString(kHklm, parents[2], "Owner", "x");
  Remove({}, {});
  EXPECT_FALSE(fp.registry.HasKey(kHklm, parents[1]));
  EXPECT_TRUE(fp.registry.HasKey(kHklm, parents[2]));
}

// The whole way: the launcher installs with the kit's engine writing the record, and the
// uninstaller takes everything away again: right after the installation, after the viewer ran
// (its cache and channel list), and after a second installation into the same folder.
TEST(UninstallRoundTrip, LeavesTheDiskAndRegistryAsBefore) {
  enum Case { kPlain, kViewerRan, kInstalledTwice };
  for (Case c : {kPlain, kViewerRan, kInstalledTwice}) {
    fake::FakePlatform fp;
    os::Platform platform = fp.Get();
    fp.files.AddDir(kPrograms);
    fp.registry.SetString(kHklm, "SOFTWARE\\Microsoft\\DirectX", "Version", "4.09.00.0904");
    instpkg::Options o;
    // With no channels, the package installs nothing that the round trip would need the viewer
    // for.
    o.run.channels = {};
    o.run.channelDlls = {};
    // A second installation records only what it made itself: the folders that the first one
    // created on the way to the target are not among them, so the target's parent exists here.
    if (c == kInstalledTwice) fp.files.AddDir("C:\\Games");
    fp.files.AddFile(fp.system.moduleFileName, testpkg::BuildFile(instpkg::Items(o)));
    // The snapshot includes C:\Games in the twice-installed case, so that folder must survive the
    // uninstall.
    const std::vector<std::string> before = fp.files.AllPaths();
    const size_t keysBefore = fp.registry.keys.size();

    kit::engine::Reset();
    kit::engine::UsePlatform(&platform);
    // The installer finds the kit engine's factory under this module name, so it is the kit's
    // engine that writes the record.
    fp.modules.Register("zenthra.dll",
                        {{kGetEngineControlInstanceName,
                          reinterpret_cast<void*>(&kit::engine::GetEngineControlInstance)}});
    for (int run = 0; run < (c == kInstalledTwice ? 2 : 1); ++run) {
      fp.dialogs.script.push_back(fake::FakeDialogs::Press(1));
      DeployJob job(platform);
      ASSERT_TRUE(job.InstallMode()) << c;
    }
    // The platform is detached from the engine before the uninstall step, which does not use the
    // engine.
    kit::engine::UsePlatform(nullptr);
    ASSERT_TRUE(fp.registry.HasKey(kHklm, kUninstallKey)) << c;
    if (c == kViewerRan) {
      fp.files.AddFile(kFolder + "\\cache\\scene\\0001.bin", "cached");
      fp.files.AddFile(kFolder + "\\channel.lst", "channels");
    }

    // The uninstaller is another process, working from the temporary folder.
    fp.files.SetCurrentDir("C:\\");
    std::vector<Chunk> chunks;
    uninst::Record record;
    // The record is read from disk as the uninstaller would read it, not from logged engine calls.
    ASSERT_TRUE(chunkfile::Read(fp.files, kFolder + "\\uninstall.nfo", &chunks)) << c;
    ASSERT_TRUE(uninst::ParseRecord(chunks, &record)) << c;
    FakeHost host(fp);
    const auto out = uninst::RemoveInstallation(fp.files, fp.registry, host, kFolder, record, "");
    EXPECT_EQ(out.left, 0) << c;
    EXPECT_TRUE(out.refused.empty()) << c;
    // The whole disk listing and the key count must equal the snapshot, so the cache, channel
    // list, record and every folder the installer made are gone.
    EXPECT_EQ(fp.files.AllPaths(), before) << c;
    EXPECT_EQ(fp.registry.keys.size(), keysBefore) << c;
  }
}

// The folder the uninstaller works on is the one its own path names; the walk up to the root
// ends at the drive.
TEST(Uninstaller, FolderOfNamesTheProgramsFolder) {
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {
      {"C:\\Games\\Demo\\ORVUnInst.exe", "C:\\Games\\Demo"},
      {"C:/Games/Demo/ORVUnInst.exe", "C:/Games/Demo"},
      {"C:\\Games\\Demo\\", "C:\\Games\\Demo"},
      {"\\\\server\\share\\Demo\\ORVUnInst.exe", "\\\\server\\share\\Demo"},
      {"C:\\ORVUnInst.exe", "C:"},
      {"C:", ""},
      {"ORVUnInst.exe", ""},
  };
  // FolderOf cuts at the last slash of either kind and drops that slash: a trailing separator
  // gives the path without it, "C:\ORVUnInst.exe" gives "C:", and a name with no separator, or
  // "C:", gives an empty string.
  for (const auto& c : cases) EXPECT_EQ(uninst::FolderOf(c.path), c.folder) << c.path;
}

}  // namespace
