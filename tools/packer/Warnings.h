// What verify warns about without failing (unless --strict): things that work under Wine and in
// every test here but not on a user's Windows 10/11.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/packer/PackageImage.h"

namespace packer {

// The prefix assumed in front of item paths when judging Windows' path limits: a run in place
// extracts below "C:\Users\<name>\AppData\Local\Temp\Orvane0\" (a user name of 20 characters,
// the most Windows allows), an installation below "C:\Program Files\<ProjectName>\".
inline constexpr size_t kAssumedTempPrefix =
    sizeof("C:\\Users\\") - 1 + 20 + sizeof("\\AppData\\Local\\Temp\\Orvane0\\") - 1;
// Windows' limits for the A functions: folders MAX_PATH - 12 - 1 characters, files MAX_PATH - 1.
inline constexpr size_t kMaxFolderPath = 247;
inline constexpr size_t kMaxFilePath = 259;

// True when a clean Windows 10 installation carries a library of that name (any case).
bool IsWindowsLibrary(const std::string& name);

struct VerifyNotes {
  std::vector<std::string> warnings;  // fatal under --strict
  std::vector<std::string> notes;     // information only
};

// The warnings and notes for a package whose index is whole. file holds the program's bytes.
// Programs in the package without a signature are notes, or warnings with requireSignedItems.
VerifyNotes CollectWarnings(const std::vector<uint8_t>& file, const PackageImage& image,
                            bool requireSignedItems = false);

}  // namespace packer
