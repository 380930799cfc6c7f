// The packer's commands, callable without the command line: each returns the process exit
// code (0 done, 1 failed) and writes its report to out and its errors to err.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "tools/packer/ResourceWriter.h"

namespace packer {

// The two launcher images in a launcher folder: the same program, asking for no elevation and
// for administrator rights.
inline constexpr char kLauncherFile[] = "launcher.exe";
inline constexpr char kAdminLauncherFile[] = "launcher-admin.exe";

struct BuildOptions {
  std::string manifest;
  // A launcher image, or a folder holding both (kLauncherFile and kAdminLauncherFile): the one
  // whose manifest asks for the level the package's "ProjectType" needs is used. A single image
  // whose level does not fit is refused; a signed one too (pack first, then sign).
  std::string launcher;
  std::string output;
  std::string baseDir;  // empty: the manifest's folder
  PublisherIdentity identity;
  // Run on every file item that is a program before it is stored (see ItemSigner); empty: none.
  std::string signCommand{};
};

// The launcher's bytes followed by the package the manifest describes, written to output, with
// the PE checksum of the whole program in its header.
int Build(const BuildOptions& options, std::ostream& out, std::ostream& err);

// Build for a manifest held in memory; label names it in error messages. options.manifest and
// options.baseDir are not used.
int BuildFromManifestText(const std::string& manifest, const std::string& label,
                          const std::filesystem::path& baseDir, const BuildOptions& options,
                          std::ostream& out, std::ostream& err);

// Where the package was found, the launcher's execution level and, for a signed program, its
// certificate table; then one line per index entry (index, category, name, size, crc, guessed
// form, value).
int List(const std::string& packagePath, std::ostream& out, std::ostream& err);

// Checks what the launcher relies on: the package found through the trailing offset (or, in a
// signed program, by the search), a whole index, items inside the file, every CRC-32, zlib-form
// items that inflate to their stored length (and containers that decode, when the packer has
// the container library), a launcher whose execution level fits the "ProjectType". Prints one
// line per problem and fails if there is any; then warnings (see Warnings.h), which fail only
// when strict; otherwise prints "ok: N items". A PE checksum that does not match the file is a
// problem, a zero one a warning. requireSignedItems makes programs in the package without a
// signature warnings instead of notes.
int Verify(const std::string& packagePath, bool strict, std::ostream& out, std::ostream& err,
           bool requireSignedItems = false);

struct ExtractOptions {
  std::string package;
  std::string outputDir;
  bool raw = false;  // keep stored bytes instead of inflating or decoding
};

// Writes every "APPDATA" item whose name is a file path (it holds a '.', '\' or '/') below the
// output folder. Items that fail their CRC-32 or cannot be decoded, and names refused by
// ItemRelativePath, are reported and skipped, and make the command fail.
int Extract(const ExtractOptions& options, std::ostream& out, std::ostream& err);

// The path below the output folder that an item name gives. '\' and '/' separate folders; a
// single leading separator is allowed, since the launcher also puts such names below its work
// folder. Refused, with the reason in *why: ".." and other components ending in '.' or ' ', a
// drive letter or any ':', a network path (two leading separators), control characters, the
// Windows device names, and names without a file name.
bool ItemRelativePath(const std::string& name, std::filesystem::path* out, std::string* why);

}  // namespace packer
