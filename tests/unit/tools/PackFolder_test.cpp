// pack-folder driven directly: a project and a kit in a temporary folder, the package read back
// with the launcher's reader, settings per type, stored forms, and the refusals.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "package/PackageReader.h"
#include "platform/fake/FakePlatform.h"
#include "tests/unit/tools/TestFiles.h"
#include "tools/packer/Commands.h"
#include "tools/packer/PackFolder.h"
#include "tools/packer/TmkfSupport.h"

namespace {

namespace fs = std::filesystem;
using testfiles::Bytes;
using testfiles::ReadBytes;
using testfiles::WriteBytes;
using testfiles::WriteText;

// Copies the characters as they are, with no terminating zero, so it matches raw file contents and
// decoded start projects.
Bytes AsBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// Text settings are stored with a trailing zero byte: "Vis" becomes the four bytes 'V','i','s',0.
// Package::Text drops that last byte again.
Bytes TextItem(const std::string& text) {
  Bytes bytes = AsBytes(text);
  bytes.push_back(0);
  return bytes;
}

// Little-endian, four bytes: 6 becomes {6,0,0,0}. This is the form the package gives to number
// settings such as ProjectType.
Bytes NumberItem(uint32_t value) {
  return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
}

// The zlib form is a zlib stream followed by the inflated length as four little-endian bytes. The
// result is empty when the form is shorter than that field or uncompress fails, so a failure and
// an empty original compare the same.
Bytes Inflated(const Bytes& form) {
  if (form.size() < 4) return {};
  // The top byte is widened to uLongf before its shift so that the shift by 24 is done in the
  // wider type rather than in int.
  uLongf size = form[form.size() - 4] | form[form.size() - 3] << 8 | form[form.size() - 2] << 16 |
                uLongf(form[form.size() - 1]) << 24;
  // The buffer is sized to the announced length. uncompress writes the length it actually produced
  // back into size, and the resize trims to that.
  Bytes out(size);
  if (uncompress(out.data(), &size, form.data(), uLong(form.size() - 4)) != Z_OK) return {};
  out.resize(size);
  return out;
}

// Unwraps a TMKF container with the packer's own decoder. The reason for a failure is dropped and
// an empty result returned, so a test can only see that decoding failed.
Bytes Decoded(const Bytes& container) {
  Bytes out;
  std::string why;
  return packer::TmkfDecode(container, &out, &why) ? out : Bytes{};
}

// SetUp writes each of these into the kit folder. Dirrow.dll goes into kit/channels and the rest
// lie flat, so the packer has to find kit files in either place.
const char* const kKitPrograms[] = {"OrvaneViewer.exe",
                                    "Zenthra.dll",
                                    "Quillet.dll",
                                    "Dirrow.dll",
                                    "Lodera.dll",
                                    "5C18E7A2-9B4D-4E61-B3F8-0D27C6A94E15.dll",
                                    "A7F29D03-6E1B-4C85-92A4-E8B53D07F6C1.dll",
                                    "19E4B6C8-D273-4A5F-8E01-C6A9F2B47D38.dll",
                                    "E82C07B5-31F9-4D6A-A5C3-7B14E96F02D8.dll",
                                    "msvcr71.dll",
                                    "ORVUnInst.exe",
                                    "ORVSvr.scr",
                                    "WinAmp.dll"};

// The package of an executable, opened with the launcher's reader.
class Package {
 public:
  // The package bytes are placed at the fake's module file name so that the reader, which opens
  // that module, reads this package. _fake is declared before _platform, so it exists when Get()
  // runs, and the reader is made only after the file is in place.
  explicit Package(const fs::path& exe) : _platform(_fake.Get()) {
    _fake.files.AddFile(_fake.system.moduleFileName, ReadBytes(exe));
    _reader = std::make_unique<PackageReader>(_platform);
  }
  // Passing no buffer and size 0 only asks whether the item exists. A found item's bytes are then
  // available through Data() and Size(), which Item relies on.
  bool Has(const char* name, const char* category = nullptr) {
    return _reader->ReadItem(name, nullptr, 0, category);
  }
  // A missing item and an empty stored item both give an empty vector here. Use Has when the
  // difference matters.
  Bytes Item(const char* name, const char* category = nullptr) {
    if (!Has(name, category)) return {};
    return Bytes(_reader->Data(), _reader->Data() + _reader->Size());
  }
  // Drops the trailing zero byte that text items carry. A missing item becomes "(none)" so that a
  // list comparison shows the gap readably.
  std::string Text(const std::string& name, const char* category) {
    const Bytes bytes = Item(name.c_str(), category);
    return bytes.empty() ? "(none)" : std::string(bytes.begin(), bytes.end() - 1);
  }
  // The names of a list, after checking its count.
  std::vector<std::string> List(const char* category, const char* count,
                                const std::string& prefix) {
    // The count is one four-byte number item. The names are read as prefix plus index, so a count
    // of 5 with prefix "ItemNameID" reads ItemNameID0 through ItemNameID4.
    const Bytes stored = Item(count, category);
    EXPECT_EQ(stored.size(), 4u) << count;
    std::vector<std::string> names;
    // The size test in the condition stops the loop at once when the count item is missing or
    // malformed, because the EXPECT above does not stop the test.
    for (uint32_t i = 0; stored.size() == 4 && i < stored[0]; ++i) {
      names.push_back(Text(prefix + std::to_string(i), category));
    }
    return names;
  }
  // Lists every index entry in index order, including any repeated name, so its size counts stored
  // entries rather than distinct names.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < _reader->Entries().Count(); ++i) {
      names.push_back(static_cast<const PackageEntry*>(_reader->Entries().Get(i))->name);
    }
    return names;
  }

 private:
  // Declaration order is initialisation order: the fake, then the platform taken from it, then the
  // reader that uses the platform.
  fake::FakePlatform _fake;
  os::Platform _platform;
  std::unique_ptr<PackageReader> _reader;
};

class PackFolder : public testing::Test {
 protected:
  // Each test gets a fresh tree. Every file's text names the file, so comparing contents shows
  // which file ended up under which item.
  void SetUp() override {
    dir = testfiles::FreshTestDir("packfolder_");
    // The kit as its build leaves it (flat), but for one channel in a channels folder.
    for (const char* program : kKitPrograms) {
      const fs::path at = std::string(program) == "Dirrow.dll" ? dir / "kit/channels" : dir / "kit";
      WriteText(at / program, std::string("kit program ") + program + std::string(300, 'k'));
    }
    WriteText(dir / "project/start.orv", "start project " + std::string(500, 's'));
    WriteText(dir / "project/channels/Sky.dll", "sky channel " + std::string(400, 'c'));
    // This file is not a library, so it must land in the content list rather than the channel
    // list.
    WriteText(dir / "project/channels/readme.txt", "not a library");
    WriteText(dir / "project/3rd/Math.dll", "math library");
    WriteText(dir / "project/data/b.txt", "b");
    WriteText(dir / "project/data/a.txt", "a");
    // The explicit length keeps the embedded zero byte, so binary content with a zero byte is
    // carried through unchanged.
    WriteText(dir / "project/data/sub/c.bin", std::string("\x01\x02\x00\x03", 4));
    WriteText(dir / "project/top.txt", "top");
    WriteText(dir / "stub.exe", "MZ launcher stand-in");
    options.project = (dir / "project").string();
    options.kit = (dir / "kit").string();
    options.launcher = (dir / "stub.exe").string();
    options.output = (dir / "out.exe").string();
    // "folder" is the fixture's default type; the tests that need another type change it.
    options.type = "folder";
  }
  void TearDown() override { fs::remove_all(dir); }

  // The streams are cleared first, so after several runs in one test err holds only the messages
  // of the latest run.
  int Run() {
    out.str("");
    err.str("");
    return packer::PackFolder(options, out, err);
  }

  fs::path dir;
  packer::PackFolderOptions options;
  std::ostringstream out, err;
};

// Packs the default folder project, checks it with the packer's own verifier, then reads it back
// the way the launcher does.
TEST_F(PackFolder, StoresKitProjectAndListsInTheirForms) {
  options.name = "Demo";
  ASSERT_EQ(Run(), 0) << err.str();
  EXPECT_EQ(err.str(), "");
  std::ostringstream verifyOut, verifyErr;
  ASSERT_EQ(packer::Verify(options.output, false, verifyOut, verifyErr), 0) << verifyOut.str();

  Package package(dir / "out.exe");
  // The kit's programs in the zlib form, under the names the launcher extracts.
  for (const auto& [item, file] : {std::pair{"OrvaneViewer.exe", "kit/OrvaneViewer.exe"},
                                   {"Zenthra.dll", "kit/Zenthra.dll"},
                                   {"channels\\Quillet.dll", "kit/Quillet.dll"},
                                   {"channels\\Dirrow.dll", "kit/channels/Dirrow.dll"},
                                   {"channels\\E82C07B5-31F9-4D6A-A5C3-7B14E96F02D8.dll",
                                    "kit/E82C07B5-31F9-4D6A-A5C3-7B14E96F02D8.dll"},
                                   {"3rd\\msvcr71.dll", "kit/msvcr71.dll"},
                                   {"ORVUnInst.exe", "kit/ORVUnInst.exe"}}) {
    EXPECT_EQ(Inflated(package.Item(item)), ReadBytes(dir / file)) << item;
  }
  // Only the screensaver and the plug-in carry their players.
  EXPECT_FALSE(package.Has("ORVSvr.scr"));
  EXPECT_FALSE(package.Has("WinAmp.dll"));
  // The start project is stored in the TMKF form under ORVStart.orv, not under its own file name.
  EXPECT_EQ(Decoded(package.Item("ORVStart.orv")), ReadBytes(dir / "project/start.orv"));

  // List names are the project paths, each with a leading backslash. Only .dll files in channels
  // count as channels, so readme.txt is left out here.
  EXPECT_EQ(package.List("CHANNELINFO", "ChannelCount", "ChannelItemNameID"),
            std::vector<std::string>{"\\channels\\Sky.dll"});
  EXPECT_EQ(package.List("CHANNELINFO", "ChannelDLLCount", "ChannelDLLItemNameID"),
            std::vector<std::string>{"\\3rd\\Math.dll"});
  const std::vector<std::string> content = {"\\channels\\readme.txt", "\\data\\a.txt",
                                            "\\data\\b.txt", "\\data\\sub\\c.bin", "\\top.txt"};
  // Content files come sorted by name (a.txt before b.txt, although b.txt was written first).
  // Channels, 3rd libraries and the start project are left out.
  EXPECT_EQ(package.List("FILEINFO", "FileCount", "ItemNameID"), content);

  // Channel and 3rd libraries are TMKF containers. The content files are checked below as stored
  // raw.
  EXPECT_EQ(Decoded(package.Item("\\channels\\Sky.dll")),
            ReadBytes(dir / "project/channels/Sky.dll"));
  EXPECT_EQ(Decoded(package.Item("\\3rd\\Math.dll")), ReadBytes(dir / "project/3rd/Math.dll"));
  for (const std::string& name : content) {
    // Turns the item name back into a project-relative path: drop the leading backslash, then use
    // forward slashes.
    std::string relative = name.substr(1);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    EXPECT_EQ(package.Item(name.c_str()), ReadBytes(dir / "project" / relative)) << name;
  }
  // The start project is stored once, as the start project only.
  EXPECT_FALSE(package.Has("\\start.orv"));
  // Pins the total number of index entries, so any extra or missing item fails here even if no
  // check above names it.
  EXPECT_EQ(package.Names().size(), 35u);
}

// One setting to look up after packing; an empty stored value means the item must be absent.
struct Setting {
  const char* name;
  Bytes stored;  // empty: the package must not have it
};

// One package type: how to set the options, which settings it must and must not write, and which
// player it carries.
struct TypeCase {
  const char* label;
  std::function<void(packer::PackFolderOptions&)> configure;
  std::vector<Setting> settings;
  const char* player;  // the kit program only this type carries
};

// The PackFolder fixture, run once for each TypeCase below.
class PackFolderTypes : public PackFolder, public testing::WithParamInterface<TypeCase> {};

// For every setting, either its exact stored bytes or its absence is checked. Then each of the two
// players must appear only for the type that names it, and in the zlib form.
TEST_P(PackFolderTypes, WritesTheSettingsTheTypeReads) {
  const TypeCase& c = GetParam();
  c.configure(options);
  ASSERT_EQ(Run(), 0) << err.str();
  Package package(dir / "out.exe");
  for (const Setting& setting : c.settings) {
    if (setting.stored.empty()) {
      EXPECT_FALSE(package.Has(setting.name)) << setting.name;
    } else {
      EXPECT_EQ(package.Item(setting.name), setting.stored) << setting.name;
    }
  }
  for (const char* player : {"ORVSvr.scr", "WinAmp.dll"}) {
    // A null player means the type carries neither player, so both must be absent.
    const bool carried = c.player != nullptr && std::string(player) == c.player;
    EXPECT_EQ(package.Has(player), carried) << player;
    if (carried) {
      EXPECT_EQ(Inflated(package.Item(player)), ReadBytes(dir / "kit" / player));
    }
  }
}

// ProjectType is 1 for run, 2 for folder, 5 for screensaver and 6 for plug-in. Flags are one byte.
// In the folder-defaults case a trailing slash on the project path still yields the name
// "project", with install path "C:\\Program Files\\project" and shortcut "\\project\\project".
INSTANTIATE_TEST_SUITE_P(
    Types, PackFolderTypes,
    testing::Values(TypeCase{"Run",
                             [](packer::PackFolderOptions& o) {
                               // A run package keeps CheckDx8 but writes no install path, name or
                               // run-after-install item.
                               o.type = "run";
                               o.checkDx8 = true;
                             },
                             {{"ProjectType", NumberItem(1)},
                              {"CheckDx8", {1}},
                              {"RunAfterInstall", {}},
                              {"InstallPath", {}},
                              {"ProjectName", {}}},
                             nullptr},
                    TypeCase{"FolderDefaultsFromTheFolderName",
                             [](packer::PackFolderOptions& o) { o.project += "/"; },
                             {{"ProjectType", NumberItem(2)},
                              {"CheckDx8", {0}},
                              {"RunAfterInstall", {0}},
                              {"InstallPath", TextItem("C:\\Program Files\\project")},
                              {"ShortCutName", TextItem("\\project\\project")},
                              {"ProjectName", TextItem("project")},
                              {"DoQuitCgr", {}},
                              {"StartupDirectory", {}}},
                             nullptr},
                    TypeCase{"FolderGiven",
                             [](packer::PackFolderOptions& o) {
                               // Given values are stored unchanged. The ':' in the name is
                               // accepted because a folder package does not make a file from its
                               // name.
                               o.name = "Demo: The Return";
                               o.installPath = "D:\\Games\\Demo";
                               o.shortcut = "\\Games\\Demo";
                               o.runAfterInstall = true;
                             },
                             {{"RunAfterInstall", {1}},
                              {"InstallPath", TextItem("D:\\Games\\Demo")},
                              {"ShortCutName", TextItem("\\Games\\Demo")},
                              {"ProjectName", TextItem("Demo: The Return")}},
                             nullptr},
                    TypeCase{"Screensaver",
                             [](packer::PackFolderOptions& o) {
                               // A screensaver derives its install path from its name, writes
                               // DoSmallPreview as 0 by default, and has no shortcut.
                               o.type = "screensaver";
                               o.name = "Sky Saver";
                               o.quitCgr = true;
                             },
                             {{"ProjectType", NumberItem(5)},
                              {"CheckDx8", {0}},
                              {"RunAfterInstall", {0}},
                              {"InstallPath", TextItem("C:\\Program Files\\Sky Saver")},
                              {"ProjectName", TextItem("Sky Saver")},
                              {"DoQuitCgr", {1}},
                              {"DoSmallPreview", {0}},
                              {"ShortCutName", {}}},
                             "ORVSvr.scr"},
                    TypeCase{"Plugin",
                             [](packer::PackFolderOptions& o) {
                               // The plug-in stores the startup folder as text and winampVersion
                               // as a single byte ({2}). It writes no install path and no
                               // run-after-install item.
                               o.type = "plugin";
                               o.name = "Vis";
                               o.startupDir = "C:\\Vis";
                               o.winampVersion = 2;
                               o.checkDx8 = true;
                             },
                             {{"ProjectType", NumberItem(6)},
                              {"CheckDx8", {1}},
                              {"StartupDirectory", TextItem("C:\\Vis")},
                              {"ProjectName", TextItem("Vis")},
                              {"WinampVersion", {2}},
                              {"InstallPath", {}},
                              {"RunAfterInstall", {}}},
                             "WinAmp.dll"}),
    [](const testing::TestParamInfo<TypeCase>& info) { return info.param.label; });

// The manifest written by pack-folder must rebuild byte-for-byte the same package, even after the
// whole tree moves, which shows it resolves its files relative to itself.
TEST_F(PackFolder, ManifestOutRebuildsTheSamePackage) {
  options.type = "screensaver";
  options.smallPreview = true;
  // Makes a content file the start project, which takes it out of the content list and puts
  // start.orv into that list.
  options.start = "data/b.txt";
  options.manifestOut = (dir / "manifests/m.json").string();
  fs::create_directories(dir / "manifests");
  ASSERT_EQ(Run(), 0) << err.str();
  // Moved together with what it names, the manifest still builds the same bytes.
  fs::rename(dir, dir.string() + "_moved");
  const fs::path moved = dir.string() + "_moved";
  std::ostringstream buildOut, buildErr;
  // The empty fourth field is the base folder. Left empty, file paths resolve from the manifest's
  // own folder.
  ASSERT_EQ(packer::Build({(moved / "manifests/m.json").string(),
                           (moved / "stub.exe").string(),
                           (moved / "again.exe").string(),
                           "",
                           {}},
                          buildOut, buildErr),
            0)
      << buildErr.str();
  EXPECT_EQ(ReadBytes(moved / "again.exe"), ReadBytes(moved / "out.exe"));
  Package package(moved / "again.exe");
  EXPECT_EQ(Decoded(package.Item("ORVStart.orv")), AsBytes("b"));
  // The file that became the start project is not a content file as well; start.orv now is.
  EXPECT_EQ(package.List("FILEINFO", "FileCount", "ItemNameID"),
            (std::vector<std::string>{"\\channels\\readme.txt", "\\data\\a.txt",
                                      "\\data\\sub\\c.bin", "\\start.orv", "\\top.txt"}));
  // Moved back so that TearDown removes the tree.
  fs::rename(moved, dir);
}

TEST(PackFolderNames, RefusesWhatTheLauncherRefuses) {
  // 259 characters in all: one backslash and 258 x's. One more character is refused.
  const std::string longest = "\\" + std::string(258, 'x');
  struct Case {
    std::string name;
    const char* problem;  // "" when taken
  };
  // Device names are refused case-insensitively with or without an extension (CON, nul.txt,
  // Lpt9.log), while COM0 and console are not device names. A leading "\\\\" gives an empty folder
  // name.
  const Case cases[] = {
      {"\\data\\scene.txt", ""},
      {longest, ""},
      {longest + "x", "is longer than 259 characters"},
      {"\\COM0.txt", ""},
      {"\\console.txt", ""},
      {"\\a\\..\\b.txt", "climbs out with \"..\""},
      {"\\c:x.txt", "holds ':' (a drive or a stream)"},
      {"\\data\\CON", "uses the Windows device name \"CON\""},
      {"\\nul.txt", "uses the Windows device name \"nul.txt\""},
      {"\\Lpt9.log", "uses the Windows device name \"Lpt9.log\""},
      {"\\a<b", "holds '<', which Windows file names cannot hold"},
      {"\\a>b", "holds '>', which Windows file names cannot hold"},
      {"\\a\"b", "holds '\"', which Windows file names cannot hold"},
      {"\\a|b", "holds '|', which Windows file names cannot hold"},
      {"\\a?b", "holds '?', which Windows file names cannot hold"},
      {"\\a*b", "holds '*', which Windows file names cannot hold"},
      {"\\dir.\\x.txt", "has a name ending in a dot or blank (\"dir.\")"},
      {"\\x.txt ", "has a name ending in a dot or blank (\"x.txt \")"},
      {"\\a\tb", "holds a control character"},
      {"\\caf\xc3\xa9.txt", "holds a character outside ASCII (names are 8-bit ANSI)"},
      {"\\\\server\\x", "has an empty folder or file name"},
  };
  // An empty problem string means the name is accepted.
  for (const Case& c : cases)
    EXPECT_EQ(packer::ProjectItemNameProblem(c.name), c.problem) << c.name;
}

// Two passes. The first must report every bad name at once. After those files are removed, the
// second must report every clash with another project file, with a kit item or with the
// installation's own file.
TEST_F(PackFolder, RefusesProjectFilesTheLauncherCannotPlace) {
  WriteText(dir / "project/data/what?.txt", "x");
  WriteText(dir / "project/trail.", "x");
  WriteText(dir / "project/aux.dat", "x");
  WriteText(dir / "project/a\\b.txt", "x");    // one file on this system, a folder and a file there
  WriteText(dir / "project/data/A.txt", "x");  // data/a.txt on Windows
  WriteText(dir / "project/zenthra.dll", "x");
  WriteText(dir / "project/channels/Quillet.dll", "x");
  WriteText(dir / "project/Uninstall.nfo", "x");
  // The name problems are all reported at once; the places taken once the names are good.
  EXPECT_EQ(Run(), 1);
  for (const char* expected :
       {"refuse 4 project files", "\\data\\what?.txt: holds '?'", "\\trail.: has a name ending",
        "\\aux.dat: uses the Windows device name", "\\a\\b.txt: a file or folder name holds a"}) {
    EXPECT_NE(err.str().find(expected), std::string::npos) << expected << "\n" << err.str();
  }
  // The rejected names are removed, so the second run reaches the clash checks.
  for (const char* name : {"data/what?.txt", "trail.", "aux.dat", "a\\b.txt"}) {
    fs::remove(dir / "project" / name);
  }
  // data/A.txt clashes with data/a.txt because Windows ignores case, and project files may not
  // take kit item names such as channels\\Quillet.dll.
  EXPECT_EQ(Run(), 1);
  for (const char* expected :
       {"refuse 4 project files", "\\data\\a.txt: takes the place of \\data\\A.txt",
        "\\zenthra.dll: takes the place of the kit's Zenthra.dll",
        "\\channels\\Quillet.dll: takes the place of the kit's channels\\Quillet.dll",
        "\\Uninstall.nfo: takes the place of the installation's uninstall.nfo"}) {
    EXPECT_NE(err.str().find(expected), std::string::npos) << expected << "\n" << err.str();
  }
  // Neither refused run may leave an output file.
  EXPECT_FALSE(fs::exists(dir / "out.exe"));
}

// Missing kit files are named together in one line. The screensaver player is absent from that
// line because a folder package does not carry it.
TEST_F(PackFolder, NamesMissingKitFilesAndStartProject) {
  fs::remove(dir / "kit/Zenthra.dll");
  fs::remove(dir / "kit/channels/Dirrow.dll");
  fs::remove(dir / "kit/ORVSvr.scr");
  EXPECT_EQ(Run(), 1);
  EXPECT_NE(err.str().find("lacks Zenthra.dll, channels\\Dirrow.dll\n"), std::string::npos)
      << err.str();

  // The engine file is found whatever its case, and Dirrow is now found flat as well as in
  // channels.
  WriteText(dir / "kit/zenthra.DLL", "engine");  // found whatever the case
  WriteText(dir / "kit/Dirrow.dll", "channel");
  // Without start.orv and without --start the run is refused.
  fs::rename(dir / "project/start.orv", dir / "project/main.orv");
  EXPECT_EQ(Run(), 1);
  EXPECT_NE(err.str().find("has no start.orv (name the start project with --start)"),
            std::string::npos)
      << err.str();
  // A --start that names no file is refused too, and still no output is written.
  options.start = "missing.orv";
  EXPECT_EQ(Run(), 1);
  EXPECT_NE(err.str().find("the start project missing.orv does not exist"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "out.exe"));

  // Without its player the screensaver package is still built, with a warning.
  options.start = "main.orv";
  options.type = "screensaver";
  ASSERT_EQ(Run(), 0) << err.str();
  EXPECT_NE(err.str().find("has no ORVSvr.scr"), std::string::npos) << err.str();
  Package package(dir / "out.exe");
  EXPECT_FALSE(package.Has("ORVSvr.scr"));
  EXPECT_EQ(Inflated(package.Item("Zenthra.dll")), AsBytes("engine"));
}

// Exit code 2 marks options that do not fit the type or range, and 1 marks paths that cannot be
// used. No case may leave an output file.
TEST_F(PackFolder, RefusesOptionsAndSettingsThatDoNotFit) {
  struct Case {
    const char* label;
    std::function<void(packer::PackFolderOptions&)> configure;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"UnknownType", [](auto& o) { o.type = "service"; }, 2, "--type must be run, folder"},
      {"ShortcutForRun",
       [](auto& o) {
         o.type = "run";
         o.shortcut = "\\x";
       },
       2, "--shortcut is not used by --type run (only by folder)"},
      {"InstallPathForPlugin",
       [](auto& o) {
         o.type = "plugin";
         o.installPath = "C:\\x";
       },
       2, "--install-path is not used by --type plugin"},
      {"QuitCgrForFolder", [](auto& o) { o.quitCgr = true; }, 2, "--quit-cgr is not used"},
      {"RunAfterForScreensaver",
       [](auto& o) {
         o.type = "screensaver";
         o.runAfterInstall = true;
       },
       2, "--run-after-install is not used by --type screensaver"},
      {"WinampVersionRange",
       [](auto& o) {
         o.type = "plugin";
         o.winampVersion = 256;
       },
       2, "--winamp-version must be 0..255"},
      // The name becomes "<name>.scr" in the system folder.
      {"NameNoFileName",
       [](auto& o) {
         o.type = "screensaver";
         o.name = "Sky?";
       },
       2, "the name \"Sky?\" holds '?'"},
      {"NameTooLong", [](auto& o) { o.name = std::string(259, 'n'); }, 2,
       "the name is longer than 258 characters"},
      {"OutputInProject", [](auto& o) { o.output = o.project + "/x.exe"; }, 1,
       "lies inside the project folder"},
      {"ManifestInProject", [](auto& o) { o.manifestOut = o.project + "/sub/m.json"; }, 1,
       "lies inside the project folder"},
      {"NoProject", [](auto& o) { o.project += "-gone"; }, 1, "-gone does not exist"},
  };
  // Each case starts from the fixture's options, so one case's changes never carry into the next.
  const packer::PackFolderOptions base = options;
  for (const Case& c : cases) {
    options = base;
    c.configure(options);
    EXPECT_EQ(Run(), c.code) << c.label;
    EXPECT_NE(err.str().find(c.message), std::string::npos) << c.label << "\n" << err.str();
    EXPECT_FALSE(fs::exists(options.output)) << c.label;
  }
}

}  // namespace
