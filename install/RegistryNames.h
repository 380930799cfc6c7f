// The registry keys and value names through which the programs find each other, and the keys
// of other software that the launcher reads.
//
// The launcher's installations write them, the kit's players read the viewers key to find their
// installation and the kit's uninstaller checks and removes both entries; the Wine scenarios
// read them through scripts/contracts.py. An installation and its uninstaller that spell a key
// differently leave entries behind, so include this file rather than copying a name. Keys are
// below HKEY_LOCAL_MACHINE unless said otherwise; keep one constant per line in this form.
#pragma once

namespace regnames {

// + the project name: "DisplayName" holds the installation folder.
inline constexpr const char* kViewersKey = "SOFTWARE\\Tillmark\\Orvane Viewers\\3.00.000\\";
// + the project name: the entry of Windows' list of installed programs.
inline constexpr const char* kUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvane";
// The viewers key's parents, innermost first: the uninstaller removes those left empty.
inline constexpr const char* kViewersKeyParents[] = {
    "SOFTWARE\\Tillmark\\Orvane Viewers\\3.00.000",
    "SOFTWARE\\Tillmark\\Orvane Viewers",
    "SOFTWARE\\Tillmark",
};

inline constexpr const char* kDisplayName = "DisplayName";
inline constexpr const char* kUninstallString = "UninstallString";
inline constexpr const char* kDisplayIcon = "DisplayIcon";

// The version text that DirectX setup leaves ("4.09.00.0904" for 9.0c).
inline constexpr const char* kDirectXKey = "SOFTWARE\\Microsoft\\DirectX";
inline constexpr const char* kDirectXVersion = "Version";

// The media player: its open command (below HKEY_CLASSES_ROOT) and its per-user key (below
// HKEY_CURRENT_USER), from which the plug-in installation finds the player's folder.
inline constexpr const char* kPlayerCommandKey = "Applications\\Winamp.exe\\shell\\open\\command";
inline constexpr const char* kPlayerUserKey = "Software\\Winamp";

}  // namespace regnames
