// The publisher's path through the packer: the launcher image chosen by the package's type,
// signed programs, the publisher's icon and version, and verify's warnings. The programs here are
// small PE images made by the tests themselves, with the resources each case needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "package/PackageFormat.h"
#include "package/PackageWriter.h"
#include "tests/unit/tools/TestFiles.h"
#include "tools/packer/Commands.h"
#include "tools/packer/PeChecksum.h"
#include "tools/packer/PeFile.h"
#include "tools/packer/ResourceWriter.h"

namespace {

namespace fs = std::filesystem;
using testfiles::Bytes;
using testfiles::ReadBytes;
using testfiles::WriteBytes;
using testfiles::WriteText;

void Put16(Bytes* b, size_t at, uint32_t v) {
  (*b)[at] = uint8_t(v);
  (*b)[at + 1] = uint8_t(v >> 8);
}

void Put32(Bytes* b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

constexpr uint32_t kPe = 0x80;
constexpr uint32_t kOptional = kPe + 24;
constexpr uint32_t kDirectories = kOptional + 112;

// A PE32+ image with headers only (no sections yet): 0x400 bytes of headers, file alignment
// 0x200, section alignment 0x1000.
Bytes BareImage() {
  Bytes image(0x400, 0);
  image[0] = 'M';
  image[1] = 'Z';
  Put32(&image, 0x3C, kPe);
  std::memcpy(image.data() + kPe, "PE\0\0", 4);
  Put16(&image, kPe + 4, 0x8664);
  Put16(&image, kPe + 20, 112 + 16 * 8);  // optional header size
  Put16(&image, kOptional, 0x20B);
  Put32(&image, kOptional + 32, 0x1000);
  Put32(&image, kOptional + 36, 0x200);
  Put32(&image, kOptional + 56, 0x1000);  // size of image
  Put32(&image, kOptional + 60, 0x400);   // size of headers
  Put16(&image, kOptional + 68, 2);       // GUI
  Put32(&image, kOptional + 108, 16);     // directories
  return image;
}

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

std::string ManifestAsking(const std::string& level) {
  return "<assembly><trustInfo><security><requestedPrivileges><requestedExecutionLevel level=\"" +
         level + "\" uiAccess=\"false\"/></requestedPrivileges></security></trustInfo></assembly>";
}

// A launcher stand-in whose manifest asks for level, with a named dialog as the real one has.
Bytes LauncherAsking(const std::string& level) {
  Bytes image = BareImage();
  std::string why;
  const std::vector<packer::PeResource> resources = {
      {packer::kRtManifest, 1, 0x409, Text(ManifestAsking(level)), {}, {}},
      {5, 0, 0x409, Text("dialog bytes"), {}, u"IDD_PROGRESSBAR"}};
  EXPECT_TRUE(packer::WriteResources(resources, &image, &why)) << why;
  return image;
}

// A program (an item of the package) that imports the given libraries: one section holding the
// import descriptors and the names.
Bytes ProgramImporting(const std::vector<std::string>& libraries) {
  Bytes image = BareImage();
  const uint32_t rva = 0x1000, raw = 0x400;
  Bytes section(0x200 + 64 * libraries.size(), 0);
  uint32_t names = 20 * uint32_t(libraries.size() + 1);
  for (size_t i = 0; i < libraries.size(); ++i) {
    Put32(&section, 20 * i + 12, rva + names);
    std::memcpy(section.data() + names, libraries[i].c_str(), libraries[i].size() + 1);
    names += uint32_t(libraries[i].size()) + 1;
  }
  section.resize((section.size() + 0x1FF) / 0x200 * 0x200);
  const size_t header = kDirectories + 16 * 8;
  std::memcpy(image.data() + header, ".idata\0", 8);
  Put32(&image, header + 8, uint32_t(section.size()));
  Put32(&image, header + 12, rva);
  Put32(&image, header + 16, uint32_t(section.size()));
  Put32(&image, header + 20, raw);
  Put16(&image, kPe + 6, 1);
  Put32(&image, kDirectories + 8, rva);  // import directory
  Put32(&image, kDirectories + 12, 20 * uint32_t(libraries.size() + 1));
  image.insert(image.end(), section.begin(), section.end());
  return image;
}

constexpr uint32_t kChecksumField = kOptional + 64;

std::string Hex(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof(text), "%08X", value);
  return text;
}

uint32_t Get32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

// What a signer does to a program: pads it to 8 bytes, appends a certificate table that the
// security directory names, and writes the checksum of the result.
void SignInPlace(Bytes* program) {
  program->resize((program->size() + 7) / 8 * 8, 0);
  const uint32_t offset = uint32_t(program->size());
  const Bytes table = {16, 0, 0, 0, 0, 2, 2, 0, 'c', 'e', 'r', 't', 0, 0, 0, 0};
  program->insert(program->end(), table.begin(), table.end());
  Put32(program, kDirectories + 4 * 8, offset);
  Put32(program, kDirectories + 4 * 8 + 4, uint32_t(table.size()));
  Put32(program, kChecksumField, packer::ComputePeChecksum(*program, kChecksumField));
}

class Publishing : public testing::Test {
 protected:
  void SetUp() override {
    dir = testfiles::FreshTestDir("publishing_");
    WriteBytes(dir / "launchers" / packer::kLauncherFile, LauncherAsking(packer::kAsInvoker));
    WriteBytes(dir / "launchers" / packer::kAdminLauncherFile,
               LauncherAsking(packer::kRequireAdministrator));
  }
  void TearDown() override { fs::remove_all(dir); }

  int Build(const std::string& items, const fs::path& launcher,
            const packer::PublisherIdentity& identity = {}, const std::string& signCommand = "") {
    WriteText(dir / "m.json", "{\"items\": [" + items + "]}");
    out.str("");
    err.str("");
    return packer::Build({(dir / "m.json").string(), launcher.string(), (dir / "out.exe").string(),
                          "", identity, signCommand},
                         out, err);
  }
  int Verify(const fs::path& program, bool strict = false, bool requireSignedItems = false) {
    out.str("");
    err.str("");
    return packer::Verify(program.string(), strict, out, err, requireSignedItems);
  }
  std::string LevelOf(const fs::path& program) {
    const Bytes bytes = ReadBytes(program);
    packer::PeFile pe;
    std::string why;
    return pe.Parse(bytes, &why) ? pe.ExecutionLevel() : "not a program: " + why;
  }

  fs::path dir;
  std::ostringstream out, err;
};

std::string TypeItem(uint32_t type) {
  return R"({"name": "ProjectType", "number": )" + std::to_string(type) + "}";
}

// Installations ask for administrator rights; run in place and the types that do nothing never.
TEST_F(Publishing, TheLauncherFolderGivesEachTypeItsLevelAndASingleImageMustFit) {
  const struct {
    std::string items;
    const char* level;
  } cases[] = {
      {TypeItem(1), packer::kAsInvoker},
      {TypeItem(2), packer::kRequireAdministrator},
      {TypeItem(5), packer::kRequireAdministrator},
      {TypeItem(6), packer::kRequireAdministrator},
      {TypeItem(3), packer::kAsInvoker},
      {TypeItem(0), packer::kAsInvoker},
      {"", packer::kAsInvoker},  // no type: the launcher says so and stops
      // A 2 in a one-byte item is not what the launcher reads: it takes 4 bytes from there.
      {R"({"name": "ProjectType", "flag": 2}, {"name": "Next", "flag": 1})", packer::kAsInvoker},
      {R"({"name": "ProjectType", "flag": 2}, {"name": "Next", "hex": "000000"})",
       packer::kRequireAdministrator},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.items);
    ASSERT_EQ(Build(c.items, dir / "launchers"), 0) << err.str();
    EXPECT_EQ(LevelOf(dir / "out.exe"), c.level);
    ASSERT_EQ(Verify(dir / "out.exe"), 0) << out.str();
    EXPECT_NE(out.str().find(std::string("execution level ") + c.level), std::string::npos);

    const bool admin = std::string(c.level) == packer::kRequireAdministrator;
    const fs::path fits =
        dir / "launchers" / (admin ? packer::kAdminLauncherFile : packer::kLauncherFile);
    const fs::path unfit =
        dir / "launchers" / (admin ? packer::kLauncherFile : packer::kAdminLauncherFile);
    EXPECT_EQ(Build(c.items, fits), 0) << err.str();
    fs::remove(dir / "out.exe");
    EXPECT_EQ(Build(c.items, unfit), 1);
    EXPECT_NE(err.str().find(std::string("needs a launcher that asks for ") + c.level),
              std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find(admin ? packer::kAsInvoker : packer::kRequireAdministrator),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "out.exe"));
  }
}

TEST_F(Publishing, ListAndVerifyCatchALauncherThatDoesNotFitItsType) {
  ASSERT_EQ(Build(TypeItem(1), dir / "launchers"), 0) << err.str();
  std::ostringstream listOut, listErr;
  ASSERT_EQ(packer::List((dir / "out.exe").string(), listOut, listErr), 0);
  EXPECT_NE(listOut.str().find("execution level asInvoker"), std::string::npos) << listOut.str();
  // The type item turned into 2 behind the packer's back (CRC kept right).
  package::PackageWriter writer;
  writer.AddNumber(package::kAppData, "ProjectType", 2);
  Bytes program;
  ASSERT_TRUE(writer.Build(ReadBytes(dir / "launchers" / packer::kLauncherFile), &program));
  WriteBytes(dir / "swapped.exe", program);
  EXPECT_EQ(Verify(dir / "swapped.exe"), 1);
  EXPECT_NE(out.str().find("execution level: ProjectType 2 needs requireAdministrator, the "
                           "launcher asks for asInvoker"),
            std::string::npos)
      << out.str();
}

TEST_F(Publishing, ASignedLauncherIsRefused) {
  Bytes launcher = ReadBytes(dir / "launchers" / packer::kLauncherFile);
  SignInPlace(&launcher);
  WriteBytes(dir / "signed-launcher.exe", launcher);
  EXPECT_EQ(Build(TypeItem(1), dir / "signed-launcher.exe"), 1);
  EXPECT_NE(err.str().find("is already signed"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("pack onto the unsigned launcher, then sign"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "out.exe"));
}

// After signing, the last bytes are the certificate table's: only the search finds the package.
TEST_F(Publishing, VerifyAcceptsASignedProgramAndSaysSo) {
  ASSERT_EQ(Build(TypeItem(1) + R"(, {"name": "a.txt", "text": "x"})", dir / "launchers"), 0);
  Bytes program = ReadBytes(dir / "out.exe");
  SignInPlace(&program);
  WriteBytes(dir / "signed.exe", program);
  ASSERT_EQ(Verify(dir / "signed.exe"), 0) << out.str();
  EXPECT_NE(out.str().find("signed: a certificate table of 16 bytes"), std::string::npos);
  EXPECT_NE(out.str().find("ok: 2 items, signed"), std::string::npos) << out.str();
  std::ostringstream listOut, listErr;
  ASSERT_EQ(packer::List((dir / "signed.exe").string(), listOut, listErr), 0);
  EXPECT_NE(listOut.str().find("found by the marker search (the program is signed)"),
            std::string::npos);
  // The same bytes without a security directory naming them: a broken trailing offset.
  Put32(&program, kDirectories + 4 * 8 + 4, 0);
  WriteBytes(dir / "unsigned.exe", program);
  EXPECT_EQ(Verify(dir / "unsigned.exe"), 1);
  EXPECT_NE(out.str().find("does not lead to the marker"), std::string::npos) << out.str();
}

// The launcher's search tries block positions 0..9962; the packer now reads with the same code.
TEST_F(Publishing, TheMarkerSearchEdgeIsTheLaunchersToo) {
  for (const uint32_t position : {9962u, 9963u, 2 * 9999u + 9962u, 2 * 9999u + 9963u}) {
    SCOPED_TRACE(position);
    package::PackageWriter writer;
    writer.AddNumber(package::kAppData, "ProjectType", 1);
    writer.OverridePackageOffset(7);
    Bytes program;
    ASSERT_TRUE(writer.Build(Bytes(position, 'x'), &program));
    WriteBytes(dir / "edge.exe", program);
    const bool found = position % 9999 <= 9962;
    EXPECT_EQ(Verify(dir / "edge.exe"), 1);  // the trailing offset is wrong either way
    EXPECT_EQ(out.str().find("the marker search finds none") == std::string::npos, found)
        << out.str();
    std::ostringstream listOut, listErr;
    EXPECT_EQ(packer::List((dir / "edge.exe").string(), listOut, listErr), found ? 0 : 1);
  }
}

TEST_F(Publishing, TheIconAndVersionLandInTheProgramBesideTheLaunchersResources) {
  // Two images: 16x16 and 32x32, their bytes as they would be in the file.
  Bytes ico = {0, 0, 1, 0, 2, 0};
  const Bytes small(40, 0xA1), large(60, 0xB2);
  const Bytes entry16 = {16, 16, 0, 0, 1, 0, 32, 0};
  const Bytes entry32 = {32, 32, 0, 0, 1, 0, 32, 0};
  ico.insert(ico.end(), entry16.begin(), entry16.end());
  ico.resize(ico.size() + 8);
  Put32(&ico, 14, uint32_t(small.size()));
  Put32(&ico, 18, 6 + 32);
  ico.insert(ico.end(), entry32.begin(), entry32.end());
  ico.resize(ico.size() + 8);
  Put32(&ico, 30, uint32_t(large.size()));
  Put32(&ico, 34, uint32_t(6 + 32 + small.size()));
  ico.insert(ico.end(), small.begin(), small.end());
  ico.insert(ico.end(), large.begin(), large.end());
  WriteBytes(dir / "app.ico", ico);

  packer::PublisherIdentity identity;
  identity.icon = (dir / "app.ico").string();
  identity.productName = "Sky Garden";
  identity.company = "Northwind Studio";
  identity.fileVersion = "2.1.0.7";
  identity.description = "Sky Garden installer";
  identity.copyright = "\xC2\xA9 2026 Northwind";
  ASSERT_EQ(Build(TypeItem(2), dir / "launchers", identity), 0) << err.str();

  const Bytes program = ReadBytes(dir / "out.exe");
  packer::PeFile pe;
  std::string why;
  ASSERT_TRUE(pe.Parse(program, &why)) << why;
  EXPECT_EQ(pe.ExecutionLevel(), packer::kRequireAdministrator);
  std::vector<packer::PeResource> resources;
  ASSERT_TRUE(pe.Resources(&resources));
  std::vector<Bytes> icons;
  Bytes group, version;
  bool dialog = false;
  for (const packer::PeResource& r : resources) {
    if (r.nameText == u"IDD_PROGRESSBAR") dialog = r.bytes == Text("dialog bytes");
    if (!r.typeText.empty()) continue;
    if (r.type == packer::kRtIcon) icons.push_back(r.bytes);
    if (r.type == packer::kRtGroupIcon) group = r.bytes;
    if (r.type == packer::kRtVersion) version = r.bytes;
  }
  EXPECT_TRUE(dialog);
  EXPECT_EQ(icons, (std::vector<Bytes>{small, large}));
  ASSERT_EQ(group.size(), 6u + 2 * 14);
  EXPECT_EQ(group[4], 2);            // two images
  EXPECT_EQ(group[6 + 14], 32);      // the second one's width
  EXPECT_EQ(group[6 + 14 + 12], 2);  // and the icon it names
  const std::u16string text(reinterpret_cast<const char16_t*>(version.data()), version.size() / 2);
  for (const std::u16string& field :
       {std::u16string(u"ProductName"), std::u16string(u"Sky Garden"),
        std::u16string(u"Northwind Studio"), std::u16string(u"2.1.0.7"),
        std::u16string(u"\u00A9 2026 Northwind")}) {
    EXPECT_NE(text.find(field), std::u16string::npos);
  }
  // The numbers of the fixed part: file version 2.1.0.7 (the signature is at byte 40).
  ASSERT_GT(version.size(), 56u);
  EXPECT_EQ(version[40 + 8], 1);
  EXPECT_EQ(version[40 + 10], 2);
  EXPECT_EQ(version[40 + 12], 7);
  // Still found, verified and of the right level.
  ASSERT_EQ(Verify(dir / "out.exe"), 0) << out.str();
}

TEST_F(Publishing, BadIdentityInputsAreRefused) {
  WriteText(dir / "not.ico", "plain text");
  const struct {
    packer::PublisherIdentity identity;
    const char* message;
  } cases[] = {
      {{(dir / "not.ico").string(), "", "", "", "", "", ""}, "is not an icon file"},
      {{"", "", "", "1.2.x", "", "", ""}, "is not 1 to 4 numbers"},
      {{"", "", "", "1.2.3.4.5", "", "", ""}, "is not 1 to 4 numbers"},
      {{"", "", "", "1", "70000", "", ""}, "is not 1 to 4 numbers"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Build(TypeItem(1), dir / "launchers", c.identity), 1);
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists(dir / "out.exe"));
  }
}

// Each warning on its own, warned by default and fatal with --strict; a clean package has none.
TEST_F(Publishing, VerifyWarningsAreFatalOnlyWhenStrict) {
  WriteBytes(dir / "needs-helper.dll", ProgramImporting({"KERNEL32.dll", "d3dx9_43.dll"}));
  WriteBytes(dir / "carried.dll", ProgramImporting({"kernel32.dll", "Helper.dll", "USER32.dll"}));
  WriteBytes(dir / "Helper.dll", ProgramImporting({"kernel32.dll"}));
  const std::string longName(200, 'n');
  const struct {
    std::string items;
    const char* warning;  // empty: none
  } cases[] = {
      {R"({"name": "Engine.dll", "file": "needs-helper.dll", "form": "zlib"})",
       "imports d3dx9_43.dll, which the package does not carry and Windows 10 lacks"},
      {R"({"name": "data\\)" + longName + R"(\\a.txt", "text": "x"})", "below a temp folder of 57"},
      {R"({"name": "ProjectName", "text": "Caf\u00e9"})", "holds bytes above 127"},
      {R"({"name": "Engine.dll", "file": "carried.dll"}, {"name": "lib\\helper.dll", "file": "Helper.dll"})",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.items);
    ASSERT_EQ(Build(TypeItem(1) + ", " + c.items, dir / "launchers"), 0) << err.str();
    const bool warns = *c.warning != '\0';
    EXPECT_EQ(Verify(dir / "out.exe"), 0) << out.str();
    EXPECT_EQ(out.str().find("warning: ") != std::string::npos, warns) << out.str();
    if (warns) {
      EXPECT_NE(out.str().find(c.warning), std::string::npos) << out.str();
    }
    EXPECT_EQ(Verify(dir / "out.exe", true), warns ? 1 : 0) << out.str();
  }
}

TEST_F(Publishing, ProgramsWithoutASignatureAreNotedNotWarned) {
  WriteBytes(dir / "plain.dll", ProgramImporting({"kernel32.dll"}));
  Bytes signedDll = ProgramImporting({"kernel32.dll"});
  SignInPlace(&signedDll);
  WriteBytes(dir / "signed.dll", signedDll);
  ASSERT_EQ(Build(TypeItem(1) + R"(, {"name": "a.dll", "file": "plain.dll"},
                                     {"name": "b.dll", "file": "signed.dll", "form": "zlib"})",
                  dir / "launchers"),
            0)
      << err.str();
  ASSERT_EQ(Verify(dir / "out.exe", true), 0) << out.str();
  EXPECT_NE(out.str().find("note: item 1 APPDATA/A.DLL is a program without a signature"),
            std::string::npos)
      << out.str();
  EXPECT_EQ(out.str().find("B.DLL is a program"), std::string::npos) << out.str();
}

}  // namespace

namespace {

// Sums worked out by hand from the published algorithm: 16-bit little-endian words, carries
// folded back, a last odd byte alone, the checksum field read as zero, the length added.
TEST(PeChecksum, FollowsThePublishedAlgorithmInAnyPieces) {
  const struct {
    const char* label;
    Bytes file;
    uint64_t field;
    uint32_t expected;
  } cases[] = {
      {"words and an odd last byte", {0x01, 0x02, 0x03}, 100, 0x0204 + 3},
      {"the field's bytes count as zero", {1, 0, 9, 9, 9, 9, 2, 0}, 2, 1 + 2 + 8},
      {"a field that starts on an odd byte", {1, 0, 0, 9, 9, 9, 9, 0}, 3, 1 + 8},
      // 0xFFFF + 0xFFFF folds to 0xFFFF; + 1 gives 0x10000, which folds to 1.
      {"carries fold back into the low word", {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00}, 100, 1 + 6},
      {"the length may carry above 16 bits", Bytes(0x20000, 0), 100, 0x20000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(packer::ComputePeChecksum(c.file, c.field), c.expected);
    // Fed in uneven pieces, as a file is read in chunks.
    for (size_t piece : {size_t(1), size_t(3), size_t(5)}) {
      packer::PeChecksum checksum(c.field);
      for (size_t at = 0; at < c.file.size(); at += piece) {
        checksum.Add(
            std::span<const uint8_t>(c.file).subspan(at, std::min(piece, c.file.size() - at)));
      }
      EXPECT_EQ(checksum.Value(), c.expected) << "pieces of " << piece;
    }
  }
}

TEST_F(Publishing, TheProgramCarriesItsChecksumAndVerifySaysWhenItIsWrong) {
  ASSERT_EQ(Build(TypeItem(1) + R"(, {"name": "a.txt", "text": "x"})", dir / "launchers"), 0);
  Bytes program = ReadBytes(dir / "out.exe");
  const uint32_t stored = Get32(program, kChecksumField);
  EXPECT_NE(stored, 0u);
  EXPECT_EQ(stored, packer::ComputePeChecksum(program, kChecksumField));
  ASSERT_EQ(Verify(dir / "out.exe", true), 0) << out.str();

  // One byte of the image changed after packing: nothing else notices it.
  program[0x300] ^= 0x5A;
  WriteBytes(dir / "changed.exe", program);
  EXPECT_EQ(Verify(dir / "changed.exe"), 1);
  EXPECT_NE(out.str().find("PE checksum: stored " + Hex(Get32(program, kChecksumField))),
            std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("the file changed after it was written"), std::string::npos);

  // No checksum at all (as before this packer wrote one): a warning, fatal with --strict.
  program[0x300] ^= 0x5A;
  Put32(&program, kChecksumField, 0);
  WriteBytes(dir / "zero.exe", program);
  EXPECT_EQ(Verify(dir / "zero.exe"), 0) << out.str();
  EXPECT_NE(out.str().find("warning: the PE checksum is 0"), std::string::npos) << out.str();
  EXPECT_EQ(Verify(dir / "zero.exe", true), 1);
}

// Same inputs, same bytes, wherever the inputs lie: no time, path or memory leftover in the
// header, the resources or the package.
TEST_F(Publishing, BuildingTwiceFromCopiesGivesIdenticalPrograms) {
  WriteBytes(dir / "a/engine.dll", ProgramImporting({"kernel32.dll"}));
  WriteText(dir / "a/data.txt", std::string(3000, 'd'));
  fs::copy(dir / "launchers", dir / "a/launchers");
  fs::create_directories(dir / "elsewhere");
  fs::copy(dir / "a", dir / "elsewhere/b", fs::copy_options::recursive);
  packer::PublisherIdentity identity;
  identity.productName = "Sky Garden";
  identity.fileVersion = "1.2.0.0";
  identity.copyright = "(c) 2026";
  const std::string items = TypeItem(2) + R"(, {"name": "Zenthra.dll", "file": "engine.dll",
      "form": "zlib"}, {"name": "\\data.txt", "file": "data.txt"})";
  Bytes first;
  for (const char* copy : {"a", "elsewhere/b"}) {
    WriteText(dir / copy / "m.json", "{\"items\": [" + items + "]}");
    ASSERT_EQ(packer::Build({(dir / copy / "m.json").string(), (dir / copy / "launchers").string(),
                             (dir / copy / "out.exe").string(), "", identity},
                            out, err),
              0)
        << err.str();
    if (first.empty()) first = ReadBytes(dir / copy / "out.exe");
  }
  EXPECT_EQ(ReadBytes(dir / "elsewhere/b/out.exe"), first);
}

class SignCommand : public Publishing {
 protected:
  void SetUp() override {
    Publishing::SetUp();
    WriteBytes(dir / "engine.dll", ProgramImporting({"kernel32.dll"}));
    WriteBytes(dir / "viewer.exe", ProgramImporting({"user32.dll"}));
    WriteText(dir / "notes.txt", "MZ but no program");
    signedProgram = ProgramImporting({"gdi32.dll"});
    SignInPlace(&signedProgram);
    WriteBytes(dir / "signed.bin", signedProgram);
  }
  static std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }
  // A stand-in signer: notes the file it is given, then writes a signed program in its place.
  std::string Signer() const {
    return "echo {in} >> " + Quoted(dir / "signed.log") + " && cp " + Quoted(dir / "signed.bin") +
           " {out}";
  }
  std::vector<std::string> SignedNames() const {
    std::ifstream log(dir / "signed.log");
    std::vector<std::string> names;
    for (std::string line; std::getline(log, line);) names.push_back(fs::path(line).extension());
    return names;
  }

  Bytes signedProgram;
  const std::string items = TypeItem(1) + R"(,
      {"name": "Zenthra.dll", "file": "engine.dll", "form": "zlib"},
      {"name": "\\data\\viewer.exe", "file": "viewer.exe"},
      {"name": "\\data\\notes.txt", "file": "notes.txt"})";
};

TEST_F(SignCommand, SignsEveryProgramItemBeforeStoringItAndNeverTheLauncher) {
  // Unsigned items are notes; required, they are warnings that --strict makes fatal.
  ASSERT_EQ(Build(items, dir / "launchers"), 0) << err.str();
  EXPECT_EQ(Verify(dir / "out.exe", true, true), 1);
  EXPECT_NE(out.str().find("warning: item 1 APPDATA/ZENTHRA.DLL is a program without a signature"),
            std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("\\DATA\\VIEWER.EXE is a program without a signature"),
            std::string::npos);

  ASSERT_EQ(Build(items, dir / "launchers", {}, Signer()), 0) << err.str();
  EXPECT_EQ(SignedNames(), (std::vector<std::string>{".dll", ".exe"}));
  EXPECT_NE(out.str().find("signed 2 programs in the package"), std::string::npos) << out.str();
  const Bytes launcher = ReadBytes(dir / "launchers" / packer::kLauncherFile);
  const Bytes program = ReadBytes(dir / "out.exe");
  ASSERT_GT(program.size(), launcher.size());
  // The launcher's bytes are taken as they are (but for the checksum the packer writes).
  Bytes head(program.begin(), program.begin() + std::ptrdiff_t(launcher.size()));
  Put32(&head, kChecksumField, 0);
  EXPECT_EQ(head, launcher);
  packer::ExtractOptions extract{(dir / "out.exe").string(), (dir / "extracted").string(), false};
  ASSERT_EQ(packer::Extract(extract, out, err), 0) << err.str();
  EXPECT_EQ(ReadBytes(dir / "extracted/ZENTHRA.DLL"), signedProgram);
  EXPECT_EQ(ReadBytes(dir / "extracted/DATA/VIEWER.EXE"), signedProgram);
  EXPECT_EQ(ReadBytes(dir / "extracted/DATA/NOTES.TXT"), ReadBytes(dir / "notes.txt"));
  EXPECT_EQ(Verify(dir / "out.exe", true, true), 0) << out.str();
}

TEST_F(SignCommand, AFailingOrIdleCommandStopsThePack) {
  const struct {
    std::string command;
    const char* message;
  } cases[] = {
      {"false {in} {out}",
       "m.json: item 1 (Zenthra.dll): the signing command failed on "
       "Zenthra.dll (exit code 1): false '"},
      // Signs nothing: in place, the file stays as it was.
      {"true {in}", "the signing command left no signed program for Zenthra.dll"},
      {"cp {in} {out}", "the signing command left no signed program for Zenthra.dll"},
      {"sign --file x", "the signing command must name the file to sign as {in}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    fs::remove(dir / "out.exe");
    EXPECT_EQ(Build(items, dir / "launchers", {}, c.command), 1);
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists(dir / "out.exe"));
  }
}

}  // namespace
