// The records an installation leaves in its folder: their file names and chunk tags.
//
// The launcher's installations write them through the engine's file saver; the kit's
// uninstaller reads "uninstall.nfo", the kit's players read their configuration record, and the
// packer keeps project files from taking their names; the Wine scenarios read them through
// scripts/contracts.py. A reader that spells a tag differently from the writer takes a sound
// record for damage, so include this file rather than copying a tag. One constant per line.
#pragma once

namespace records {

inline constexpr const char* kUninstallRecord = "uninstall.nfo";
inline constexpr const char* kScreensaverRecord = "screensaver.cfg";
inline constexpr const char* kPluginRecord = "winamp.cfg";
// Written by the engine while the project runs.
inline constexpr const char* kChannelList = "channel.lst";

// "uninstall.nfo": kFileCount, that many kFileName, kFolderCount, that many kFolderName,
// kProjectName, then (optionally) an empty kEndMarker.
inline constexpr const char* kFileCount = "UNFC";
inline constexpr const char* kFileName = "UNFN";
inline constexpr const char* kFolderCount = "UNDC";
inline constexpr const char* kFolderName = "UNDN";
inline constexpr const char* kProjectName = "UNPN";
inline constexpr const char* kEndMarker = "UNSK";

// The configuration record: the start project's path, the timer and the screensaver's two
// option bytes.
inline constexpr const char* kStartPath = "SCFP";
inline constexpr const char* kTimer = "SCTI";
inline constexpr const char* kQuitOption = "SCQC";
inline constexpr const char* kPreviewOption = "SCSP";

}  // namespace records
