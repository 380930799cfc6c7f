// The item names under which a package carries the kit's programs and the start project.
//
// Shared by the launcher (extracts and starts them by these names), the packer (stores them),
// the kit (finds its siblings by them), the fuzz seeds and the tests; the Python scripts read
// this file through scripts/contracts.py. A copy anywhere else drifts from it unnoticed, so
// include it instead. Keep one constant per line in this form: the Python side parses it.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace itemnames {

inline constexpr const char* kViewer = "OrvaneViewer.exe";
inline constexpr const char* kEngine = "Zenthra.dll";
inline constexpr const char* kStartProject = "ORVStart.orv";
inline constexpr const char* kUninstaller = "ORVUnInst.exe";
inline constexpr const char* kScreensaver = "ORVSvr.scr";
inline constexpr const char* kPlugin = "WinAmp.dll";
// The viewer opens the start project it is given, in its current folder.
inline constexpr const char* kViewerCommandLine = "OrvaneViewer.exe ORVStart.orv";

// The fixed runtime files, in the order the launcher extracts them; all but the start project
// are stored in the zlib form (decode). The kit's build leaves the channel libraries and the
// runtime library directly in its folder, under the last part of these names.
struct RuntimeFile {
  const char* name;
  bool decode;
};
inline constexpr RuntimeFile kRuntimeFiles[] = {
    {kEngine, true},
    {"channels\\Quillet.dll", true},
    {"channels\\Dirrow.dll", true},
    {"channels\\Lodera.dll", true},
    {"channels\\5C18E7A2-9B4D-4E61-B3F8-0D27C6A94E15.dll", true},
    {"channels\\A7F29D03-6E1B-4C85-92A4-E8B53D07F6C1.dll", true},
    {"channels\\19E4B6C8-D273-4A5F-8E01-C6A9F2B47D38.dll", true},
    {"channels\\E82C07B5-31F9-4D6A-A5C3-7B14E96F02D8.dll", true},
    {"3rd\\msvcr71.dll", true},
    {kStartProject, false},
};

// "\\" + name as one constant, made at compile time: the launcher joins it onto a folder with a
// single append, as small as a spelled-out literal.
template <const char* const& Name>
inline constexpr auto kBelowFolder = [] {
  std::array<char, std::char_traits<char>::length(Name) + 2> path{};
  path[0] = '\\';
  for (std::size_t i = 0; Name[i] != '\0'; ++i) path[i + 1] = Name[i];
  return path;
}();

}  // namespace itemnames
