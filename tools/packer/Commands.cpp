// The packer's commands over the writer and the package parser.
#include "tools/packer/Commands.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <system_error>
#include <vector>

#include "package/Crc32.h"
#include "package/ItemNames.h"
#include "package/PackageFormat.h"
#include "package/PackageReader.h"
#include "package/PackageWriter.h"
#include "tools/packer/ItemSigner.h"
#include "tools/packer/Manifest.h"
#include "tools/packer/PackageImage.h"
#include "tools/packer/PeChecksum.h"
#include "tools/packer/PeFile.h"
#include "tools/packer/ReadOnlyPlatform.h"
#include "tools/packer/TmkfSupport.h"
#include "tools/packer/Warnings.h"

namespace packer {
namespace {

namespace fs = std::filesystem;

// Reads the whole file into out; an open failure and a stream error while reading give different
// messages.
bool ReadFile(const std::string& path, std::vector<uint8_t>* out, std::ostream& err) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    err << "error: cannot open " << path << "\n";
    return false;
  }
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    err << "error: cannot read " << path << "\n";
    return false;
  }
  return true;
}

// Nine bytes hold eight hex digits and the terminator: 0xABC gives "00000ABC".
std::string Hex32(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof(text), "%08X", value);
  return text;
}

// Gives for example "item 3 AppData/ProjectType", the prefix of every per-item message.
std::string Label(const ImageEntry& entry, size_t index) {
  return "item " + std::to_string(index) + " " + entry.category + "/" + entry.name;
}

// Precondition: the entry lies inside the file; callers check InsideFile first.
std::span<const uint8_t> ItemBytes(const std::vector<uint8_t>& file, const ImageEntry& entry) {
  return std::span<const uint8_t>(file).subspan(entry.offset, entry.size);
}

bool InsideFile(const PackageImage& image, const ImageEntry& entry) {
  return entry.offset + entry.size <= image.fileSize;
}

// Upper-cases ASCII letters only and leaves every other byte as it is, for case-blind comparison
// of names.
std::string Folded(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return text;
}

// A launcher image as the packer will use it.
struct LauncherImage {
  std::string path;
  std::vector<uint8_t> bytes;
  std::string level;  // what its manifest asks for; empty: no manifest (or not a program)
};

// An empty level is shown as "none (no manifest)".
std::string LevelText(const std::string& level) {
  return level.empty() ? "none (no manifest)" : level;
}

// The type as the package's items give it: a 4-byte "ProjectType" item's value; anything else
// makes the launcher do nothing (the build confirms it with the launcher's reader afterwards).
int32_t ProjectTypeOfItems(const package::PackageWriter& writer) {
  // The first AppData item named "ProjectType" in any case decides the result; later items with
  // the same name are never looked at.
  for (size_t i = 0; i < writer.Count(); ++i) {
    const package::WriterItem& item = writer.Item(i);
    if (item.category != package::kAppData || Folded(item.name) != "PROJECTTYPE") continue;
    if (item.bytes.size() != 4) return 0;
    // Little-endian: bytes 02 00 00 00 give 2.
    return int32_t(uint32_t(item.bytes[0]) | uint32_t(item.bytes[1]) << 8 |
                   uint32_t(item.bytes[2]) << 16 | uint32_t(item.bytes[3]) << 24);
  }
  return 0;
}

// What the launcher reads as its "ProjectType" from the written program; 0 when it finds none.
int32_t ProjectTypeOfProgram(const std::string& path) {
  // Reads the written program the way the launcher does, through a read-only platform and the
  // package reader.
  ReadOnlyPlatform platform(path);
  PackageReader reader(platform.Get());
  int32_t type = 0;
  if (!reader.ReadItem("ProjectType", &type, sizeof(type), package::kAppData)) return 0;
  return type;
}

bool LevelFits(const LauncherImage& launcher, int32_t projectType, std::ostream& err) {
  // A stand-in that is no Windows program (the tests use such) states no level to check.
  if (launcher.level.empty()) return true;
  // Any level, even one the launcher states, fails when it differs from the level the project type
  // requires.
  const std::string needed = ExecutionLevelFor(projectType);
  if (launcher.level == needed) return true;
  err << "error: ProjectType " << projectType << " needs a launcher that asks for " << needed
      << "; " << launcher.path << " asks for " << launcher.level << "\n";
  return false;
}

// Refuses an output that is the launcher file itself before reading anything; when equivalent
// fails, for example because the output does not exist yet, it reports no match and loading goes
// on.
bool LoadLauncher(const std::string& path, const std::string& output, LauncherImage* launcher,
                  std::ostream& err) {
  std::error_code ec;
  if (fs::equivalent(path, output, ec)) {
    err << "error: the output would overwrite the launcher " << path << "\n";
    return false;
  }
  launcher->path = path;
  if (!ReadFile(path, &launcher->bytes, err)) return false;
  PeFile pe;
  std::string why;
  // Bytes that do not parse as a program are still accepted, with an empty level, so no level
  // check applies to them.
  if (!pe.Parse(launcher->bytes, &why)) return true;
  if (pe.Signed()) {
    err << "error: the launcher " << path
        << " is already signed: a package appended to it breaks the signature; pack onto the "
           "unsigned launcher, then sign the program\n";
    return false;
  }
  // Only an unsigned program gets here, so level holds whatever its manifest asks for.
  launcher->level = pe.ExecutionLevel();
  return true;
}

// The image to use: the given one (whether its level fits is judged once the program is written),
// or from a launcher folder the one whose level fits the type.
bool ChooseLauncher(const std::string& given, const std::string& output, int32_t projectType,
                    LauncherImage* chosen, std::ostream& err) {
  std::error_code ec;
  // A path that is not a folder, or cannot be checked, is loaded as the launcher file itself.
  if (!fs::is_directory(Utf8Path(given), ec)) return LoadLauncher(given, output, chosen, err);
  const std::string needed = ExecutionLevelFor(projectType);
  // The plain image is tried before the admin one, and the first whose level equals the needed
  // level wins; an image that fails to load ends the whole choice.
  for (const char* name : {kLauncherFile, kAdminLauncherFile}) {
    const fs::path path = Utf8Path(given) / name;
    if (!fs::exists(path, ec)) continue;  // a folder may hold only the image a publisher uses
    LauncherImage candidate;
    if (!LoadLauncher(path.string(), output, &candidate, err)) return false;
    if (candidate.level == needed) {
      *chosen = std::move(candidate);
      return true;
    }
  }
  err << "error: ProjectType " << projectType << " needs a launcher that asks for " << needed
      << "; neither " << kLauncherFile << " nor " << kAdminLauncherFile << " in " << given
      << " does\n";
  return false;
}

// A signed program ends with its certificate table, so the launcher finds its package only by
// its search: the package must start where the search looks (see PackageFormat.h). Zero bytes
// after the image move it to the next block when it would start among a block's last bytes.
void KeepWithinSearch(LauncherImage* launcher, std::ostream& err) {
  // A package that would start at or beyond the last search position of a block is moved by zero
  // padding to the start of the next block. lastStart is the last offset at which the search can
  // still find a whole marker.
  const uint64_t size = launcher->bytes.size();
  const uint64_t lastStart =
      uint64_t(package::kSearchBlocks) * package::kSearchBlockBytes - package::kMarkerLength;
  if (size % package::kSearchBlockBytes >= package::kSearchPositions) {
    launcher->bytes.resize(size + package::kSearchBlockBytes - size % package::kSearchBlockBytes);
  }
  // An image that is too large gets only a warning: an unsigned program can still find its package
  // through the trailing offset.
  if (launcher->bytes.size() > lastStart) {
    err << "warning: the launcher image is " << launcher->bytes.size()
        << " bytes: once the program is signed, the launcher's search no longer reaches its "
           "package (at most "
        << lastStart << ")\n";
  }
}

// Writes the launcher image followed by the package into a truncated output; any failure removes
// the partial file.
bool WriteProgram(package::PackageWriter* writer, const std::vector<uint8_t>& image,
                  const std::string& output, std::ostream& err) {
  std::ofstream file(Utf8Path(output), std::ios::binary | std::ios::trunc);
  if (!file) {
    err << "error: cannot create " << output << "\n";
    return false;
  }
  bool ok = writer->Write(file, image);
  // Closing first makes flush errors show up in the stream state checked below.
  file.close();
  if (!ok) err << "error: " << writer->Error() << "\n";
  if (ok && !file) {
    err << "error: writing " << output << " failed\n";
    ok = false;
  }
  if (!ok) std::remove(output.c_str());
  return ok;
}

std::string SignatureText(const PackageImage& image) {
  return "signed: a certificate table of " + std::to_string(image.certificateSize) + " bytes at " +
         std::to_string(image.certificateOffset) + " ends the file";
}

// Counts as signed only when a nonzero certificate table ends exactly at the end of the file; the
// offset is widened to 64 bits before the sum.
bool SignedAtEnd(const PackageImage& image) {
  return image.certificateSize != 0 &&
         uint64_t(image.certificateOffset) + image.certificateSize == image.fileSize;
}

// Opens the package file and parses it; false (with the error written) when there is none.
bool OpenPackage(const std::string& path, std::vector<uint8_t>* file, PackageImage* image,
                 std::ostream& err) {
  // The error for an unreadable file has already been written by ReadFile.
  if (!ReadFile(path, file, err)) return false;
  *image = ReadPackageImage(path, *file);
  if (image->foundBy == FoundBy::Nothing) {
    err << "error: no package in " << path << "\n";
    return false;
  }
  return true;
}

// Three cases: the trailing offset worked, the search found a signed program's package, or only
// the search found it.
std::string WhereFound(const PackageImage& image) {
  if (image.foundBy == FoundBy::TrailingOffset) return "found through the trailing offset";
  if (SignedAtEnd(image)) return "found by the marker search (the program is signed)";
  return "found only by the marker search (trailing offset " +
         std::to_string(image.trailingOffset) + ")";
}

// Problems of the package as a whole: where it was found and the index. In a signed program the
// certificate table follows the package, so only the search finds it; the package's own
// trailing offset then stands right after the items (the signer may pad before its table).
void CheckLayout(const PackageImage& image, std::vector<std::string>* problems) {
  const bool signedAtEnd = SignedAtEnd(image);
  // Finding the package by search is expected in a signed program and is a problem only in an
  // unsigned one.
  if (image.foundBy == FoundBy::MarkerSearch && !signedAtEnd) {
    problems->push_back("package offset: the trailing offset " +
                        std::to_string(image.trailingOffset) +
                        " does not lead to the marker; only the marker search finds it at " +
                        std::to_string(image.packageOffset));
  }
  // With a broken index the entries cannot be trusted, so no further index checks are made.
  if (!image.indexWhole) {
    problems->push_back("index: " + image.indexProblem);
    return;
  }
  if (image.headerLength != image.ComputedHeaderLength()) {
    problems->push_back("index: header length is stored as " + std::to_string(image.headerLength) +
                        ", the entries take " + std::to_string(image.ComputedHeaderLength()));
  }
  // The last entry marks the end of the items; nothing is measured when it is missing or runs past
  // the file.
  if (image.entries.empty() || !InsideFile(image, image.entries.back())) return;
  const uint64_t itemsEnd = image.entries.back().offset + image.entries.back().size;
  if (image.foundBy == FoundBy::TrailingOffset) {
    // Unsigned layout: the items must end exactly where the trailer begins, at the file size minus
    // kTrailerBytes.
    const uint64_t trailerStart = image.fileSize - package::kTrailerBytes;
    if (itemsEnd != trailerStart) {
      problems->push_back("items end at " + std::to_string(itemsEnd) +
                          ", but the package offset field starts at " +
                          std::to_string(trailerStart));
    }
  } else if (signedAtEnd && itemsEnd + package::kTrailerBytes > image.certificateOffset) {
    problems->push_back("items end at " + std::to_string(itemsEnd) +
                        ", leaving no room for the package offset before the certificate table");
  }
}

// The launcher's execution level against the type the launcher will read.
void CheckLevel(const std::string& path, const PackageImage& image,
                std::vector<std::string>* problems) {
  // An image without a stated level, such as a non-program, skips this check.
  if (image.executionLevel.empty()) return;
  const int32_t type = ProjectTypeOfProgram(path);
  const std::string needed = ExecutionLevelFor(type);
  if (image.executionLevel != needed) {
    problems->push_back("execution level: ProjectType " + std::to_string(type) + " needs " +
                        needed + ", the launcher asks for " + image.executionLevel);
  }
}

// Problems of one item: place, CRC-32 and, by the look of its bytes, its stored form.
void CheckItem(const std::vector<uint8_t>& file, const PackageImage& image, size_t index,
               const Crc32& crc, std::vector<std::string>* problems) {
  // An item past the end yields one problem and nothing else, because its bytes cannot be taken.
  const ImageEntry& entry = image.entries[index];
  const std::string label = Label(entry, index);
  if (!InsideFile(image, entry)) {
    problems->push_back(label + ": runs past the end of the file (ends at " +
                        std::to_string(entry.offset + entry.size) + " of " +
                        std::to_string(image.fileSize) + ")");
    return;
  }
  const std::span<const uint8_t> bytes = ItemBytes(file, entry);
  const uint32_t computed = crc.Compute(bytes.data(), bytes.size());
  // A CRC mismatch is reported, but the form checks below still run.
  if (computed != entry.crc) {
    problems->push_back(label + ": crc mismatch (stored " + Hex32(entry.crc) + ", computed " +
                        Hex32(computed) + ")");
  }
  const std::string form = GuessForm(bytes);
  std::string why;
  // The zlib form is checked only for AppData items; tmkf is checked in any category, and the
  // decoded bytes are thrown away.
  if (form == "zlib" && entry.category == package::kAppData &&
      !InflateZlibForm(bytes, nullptr, &why)) {
    problems->push_back(label + ": zlib form: " + why);
  }
  std::vector<uint8_t> decoded;
  if (form == "tmkf" && !TmkfDecode(bytes, &decoded, &why)) {
    problems->push_back(label + ": tmkf container: " + why);
  }
}

// The checksum the packer (or a signer) wrote against the file as it is now.
void CheckChecksum(const std::vector<uint8_t>& file, std::vector<std::string>* problems,
                   std::vector<std::string>* warnings) {
  const std::optional<uint64_t> field = ChecksumFieldOffset(file);
  // Skipped when there is no checksum field, or when its 4 bytes would run past the file.
  if (!field || *field + 4 > file.size()) return;
  const uint8_t* p = file.data() + *field;
  const uint32_t stored =
      uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  const uint32_t computed = ComputePeChecksum(file, *field);
  // A zero checksum is only a warning; a nonzero one that differs from the computed value is a
  // problem.
  if (stored == 0) {
    warnings->push_back("the PE checksum is 0 (computed " + Hex32(computed) +
                        "): scanners count a missing checksum against a program; pack it again");
  } else if (stored != computed) {
    problems->push_back("PE checksum: stored " + Hex32(stored) + ", computed " + Hex32(computed) +
                        ": the file changed after it was written");
  }
}

void WarnAboutDuplicates(const PackageImage& image, std::ostream& out) {
  std::set<std::string> seen;
  for (size_t i = 0; i < image.entries.size(); ++i) {
    const ImageEntry& entry = image.entries[i];
    // The key is the folded category, a newline, and the folded name; every second or later copy
    // is reported.
    if (!seen.insert(Folded(entry.category) + '\n' + Folded(entry.name)).second) {
      out << "warning: " << Label(entry, i) << " repeats an earlier entry; readers never see it\n";
    }
  }
}

// An AppData item whose name holds '.', '/' or '\' counts as a file: "data\\a.bin" does,
// "ProjectType" does not.
bool IsFileItem(const ImageEntry& entry) {
  return entry.category == package::kAppData &&
         entry.name.find_first_of("./\\") != std::string::npos;
}

// The bytes to write for an item: stored, inflated or decoded.
bool ExtractedBytes(std::span<const uint8_t> stored, bool raw, std::vector<uint8_t>* out,
                    std::string* why) {
  // With raw set, or for any other form, the stored bytes are copied unchanged.
  const std::string form = GuessForm(stored);
  if (!raw && form == "zlib") return InflateZlibForm(stored, out, why);
  if (!raw && form == "tmkf") return TmkfDecode(stored, out, why);
  out->assign(stored.begin(), stored.end());
  return true;
}

// Each failure sets why and returns false through the comma expression; close() comes before the
// check so that flush errors count.
bool WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes, std::string* why) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return *why = "cannot create folder " + path.parent_path().string(), false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  out.close();
  if (!out) return *why = "cannot write " + path.string(), false;
  return true;
}

// One file item to the output folder; false with the reason.
bool ExtractItem(const std::vector<uint8_t>& file, const PackageImage& image, size_t index,
                 const ExtractOptions& options, const Crc32& crc, std::set<std::string>* written,
                 std::string* why) {
  // Order: path rules, duplicate, bounds, CRC, decoding, writing. The path is claimed in written
  // before the later checks, so a later item with the same path is refused even when this one
  // fails.
  const ImageEntry& entry = image.entries[index];
  fs::path relative;
  if (!ItemRelativePath(entry.name, &relative, why)) return false;
  // Names are compared ignoring case, so only the first of equal names is what readers get.
  if (!written->insert(Folded(relative.generic_string())).second) {
    return *why = "repeats an earlier item's path", false;
  }
  if (!InsideFile(image, entry)) return *why = "runs past the end of the file", false;
  const std::span<const uint8_t> stored = ItemBytes(file, entry);
  if (crc.Compute(stored.data(), stored.size()) != entry.crc) return *why = "crc mismatch", false;
  std::vector<uint8_t> bytes;
  if (!ExtractedBytes(stored, options.raw, &bytes, why)) return false;
  return WriteFile(fs::path(options.outputDir) / relative, bytes, why);
}

}  // namespace

// Rejects a name that starts with two separators, holds ':' or a control character, is empty, or
// ends with a separator. It then rebuilds the path one component at a time with the same checks.
bool ItemRelativePath(const std::string& name, fs::path* out, std::string* why) {
  const auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
  if (name.size() >= 2 && isSeparator(name[0]) && isSeparator(name[1])) {
    return *why = "is a network path", false;
  }
  if (name.find(':') != std::string::npos) return *why = "holds a drive letter or ':'", false;
  if (std::any_of(name.begin(), name.end(), [](char c) { return uint8_t(c) < 0x20; })) {
    return *why = "holds a control character", false;
  }
  if (name.empty() || isSeparator(name.back())) return *why = "has no file name", false;
  fs::path path;
  size_t start = 0;
  // The <= lets the text after the last separator be read; start then goes past the end and the
  // loop stops.
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !isSeparator(name[end])) ++end;
    const std::string component = name.substr(start, end - start);
    start = end + 1;
    // Empty and "." parts are dropped: "\\a\\.\\b" becomes a/b, so a single leading separator
    // makes no absolute path.
    if (component.empty() || component == ".") continue;
    if (component == "..") return *why = "climbs out with \"..\"", false;
    if (component.back() == '.' || component.back() == ' ') {
      return *why = "has a component ending in '.' or ' '", false;
    }
    if (itemnames::IsDeviceName(component)) return *why = "names a Windows device", false;
    path /= fs::path(component);
  }
  // A name made only of dropped parts, such as "./x/.." before the ".." check or "./.", ends here.
  if (path.empty()) return *why = "has no file name", false;
  *out = path;
  return true;
}

int Build(const BuildOptions& options, std::ostream& out, std::ostream& err) {
  std::vector<uint8_t> manifestBytes;
  if (!ReadFile(options.manifest, &manifestBytes, err)) return 1;
  // With no base folder given, manifest paths are resolved from the manifest's own folder.
  const fs::path baseDir = options.baseDir.empty() ? fs::path(options.manifest).parent_path()
                                                   : fs::path(options.baseDir);
  return BuildFromManifestText(std::string(manifestBytes.begin(), manifestBytes.end()),
                               options.manifest, baseDir, options, out, err);
}

int BuildFromManifestText(const std::string& manifest, const std::string& label,
                          const fs::path& baseDir, const BuildOptions& options, std::ostream& out,
                          std::ostream& err) {
  package::PackageWriter writer;
  std::string error;
  // The template is checked only when a sign command is given; an invalid one stops the build
  // before the manifest is loaded.
  if (const std::string why = ItemSigner::TemplateProblem(options.signCommand);
      !options.signCommand.empty() && !why.empty()) {
    err << "error: " << why << "\n";
    return 1;
  }
  std::optional<ItemSigner> signer;
  if (!options.signCommand.empty()) signer.emplace(options.signCommand);
  if (!LoadManifest(manifest, baseDir, &writer, &error, signer ? &*signer : nullptr)) {
    err << "error: " << label << ": " << error << "\n";
    return 1;
  }
  // The type as the items give it, then as the launcher reads it from the written program (a
  // short item is read together with the bytes after it); a second round when those differ.
  int32_t projectType = ProjectTypeOfItems(writer);
  LauncherImage launcher;
  for (int round = 0;; ++round) {
    // The launcher is reloaded in each round, so the identity is applied to fresh bytes rather
    // than twice.
    if (!ChooseLauncher(options.launcher, options.output, projectType, &launcher, err)) return 1;
    if (!options.identity.Empty() && !ApplyIdentity(options.identity, &launcher.bytes, &error)) {
      err << "error: " << launcher.path << ": " << error << "\n";
      return 1;
    }
    KeepWithinSearch(&launcher, err);
    if (!WriteProgram(&writer, launcher.bytes, options.output, err)) return 1;
    const int32_t readType = ProjectTypeOfProgram(options.output);
    // A launcher without a level is always accepted.
    if (launcher.level.empty() || launcher.level == ExecutionLevelFor(readType)) break;
    std::remove(options.output.c_str());
    std::error_code ec;
    // A second mismatch, or a single launcher file that cannot be exchanged, ends the build with
    // the level error.
    if (round > 0 || !fs::is_directory(Utf8Path(options.launcher), ec)) {
      LevelFits(launcher, readType, err);  // says why
      return 1;
    }
    projectType = readType;
  }
  // The checksum is written last, over the final file; if it fails, the file is removed.
  if (!WritePeChecksum(options.output, &error)) {
    std::remove(options.output.c_str());
    err << "error: " << error << "\n";
    return 1;
  }
  if (signer) out << "signed " << signer->SignedCount() << " programs in the package\n";
  out << "wrote " << options.output << ": " << writer.Count() << " items, header length "
      << writer.HeaderLength() << ", package of " << writer.PackageSize() << " bytes, launcher "
      << launcher.path << " (execution level " << LevelText(launcher.level) << ")\n";
  return 0;
}

// Lists every entry even when the index stops early; it then reports the early stop and returns 1.
int List(const std::string& packagePath, std::ostream& out, std::ostream& err) {
  std::vector<uint8_t> file;
  PackageImage image;
  if (!OpenPackage(packagePath, &file, &image, err)) return 1;
  out << "package offset " << image.packageOffset << ", " << WhereFound(image) << "\n";
  out << "execution level " << LevelText(image.executionLevel) << "\n";
  if (SignedAtEnd(image)) out << SignatureText(image) << "\n";
  if (image.indexWhole) out << "header length " << image.headerLength << "\n";
  out << image.entries.size() << " entries\n";
  // snprintf cuts any row longer than the buffer rather than overflowing it.
  char line[600];
  std::snprintf(line, sizeof(line), "%5s  %-12s %-32s %10s  %-8s  %-6s  %s\n", "index", "category",
                "name", "size", "crc", "form", "value");
  out << line;
  for (size_t i = 0; i < image.entries.size(); ++i) {
    const ImageEntry& entry = image.entries[i];
    std::string form = "?", value = "(outside the file)";
    // Entries outside the file, or listed from a broken index, show "?" and no value.
    if (image.indexWhole && InsideFile(image, entry)) {
      form = GuessForm(ItemBytes(file, entry));
      value = ValuePreview(form, ItemBytes(file, entry));
    }
    std::snprintf(line, sizeof(line), "%5zu  %-12s %-32s %10u  %08X  %-6s  %s\n", i,
                  entry.category.c_str(), entry.name.c_str(), entry.size, entry.crc, form.c_str(),
                  value.c_str());
    out << line;
  }
  if (!image.indexWhole) {
    err << "error: the index stops early: " << image.indexProblem << "\n";
    return 1;
  }
  return 0;
}

// Unlike List, a missing package is reported on out with both offsets that were tried. Layout,
// level, checksum and item problems are all printed before anything fails. Warnings are looked at
// only when there are no problems, and they are fatal only with strict.
int Verify(const std::string& packagePath, bool strict, std::ostream& out, std::ostream& err,
           bool requireSignedItems) {
  std::vector<uint8_t> file;
  PackageImage image;
  if (!ReadFile(packagePath, &file, err)) return 1;
  image = ReadPackageImage(packagePath, file);
  if (image.foundBy == FoundBy::Nothing) {
    out << "package offset: the trailing offset " << image.trailingOffset
        << " does not lead to the marker, and the marker search finds none\n";
    return 1;
  }
  if (!image.executionLevel.empty()) out << "execution level " << image.executionLevel << "\n";
  if (SignedAtEnd(image)) out << SignatureText(image) << "\n";
  if (!image.markerUpperCase) {
    out << "warning: the marker at " << image.packageOffset
        << " is not in upper case: the launcher accepts it at the trailing offset only, never by "
           "its search\n";
  }
  WarnAboutDuplicates(image, out);
  std::vector<std::string> problems;
  CheckLayout(image, &problems);
  CheckLevel(packagePath, image, &problems);
  std::vector<std::string> checksumWarnings;
  CheckChecksum(file, &problems, &checksumWarnings);
  if (image.indexWhole) {
    Crc32 crc;
    // The CRC table is built once and shared by every item check.
    crc.BuildTable();
    for (size_t i = 0; i < image.entries.size(); ++i) CheckItem(file, image, i, crc, &problems);
  }
  for (const std::string& problem : problems) out << problem << "\n";
  if (!problems.empty()) return 1;
  VerifyNotes notes = CollectWarnings(file, image, requireSignedItems);
  // Checksum warnings are listed ahead of the other warnings.
  notes.warnings.insert(notes.warnings.begin(), checksumWarnings.begin(), checksumWarnings.end());
  for (const std::string& note : notes.notes) out << "note: " << note << "\n";
  for (const std::string& warning : notes.warnings) out << "warning: " << warning << "\n";
  if (strict && !notes.warnings.empty()) {
    out << notes.warnings.size() << " warnings, fatal with --strict\n";
    return 1;
  }
  out << "ok: " << image.entries.size() << " items" << (SignedAtEnd(image) ? ", signed" : "")
      << "\n";
  return 0;
}

int Extract(const ExtractOptions& options, std::ostream& out, std::ostream& err) {
  std::vector<uint8_t> file;
  PackageImage image;
  if (!OpenPackage(options.package, &file, &image, err)) return 1;
  if (!image.indexWhole) {
    err << "error: the index stops early: " << image.indexProblem << "\n";
    return 1;
  }
  Crc32 crc;
  crc.BuildTable();
  std::set<std::string> written;
  size_t extracted = 0, failed = 0;
  for (size_t i = 0; i < image.entries.size(); ++i) {
    // Only file items are written; other AppData values are skipped and are not counted.
    if (!IsFileItem(image.entries[i])) continue;
    std::string why;
    // A failed item is reported, and extraction goes on with the rest; one failure makes the
    // result 1.
    if (ExtractItem(file, image, i, options, crc, &written, &why)) {
      ++extracted;
    } else {
      err << "error: " << Label(image.entries[i], i) << ": " << why << "\n";
      ++failed;
    }
  }
  out << "extracted " << extracted << " files to " << options.outputDir << "\n";
  return failed == 0 ? 0 : 1;
}

}  // namespace packer
