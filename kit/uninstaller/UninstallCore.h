// The uninstaller's work over the platform layer: reading "uninstall.nfo" and removing exactly
// the installation it describes, so that the host tests run it over the fake platform.
//
// The uninstaller runs elevated, while the record lies in a folder that a less trusted user may
// have been able to edit. So the record only names candidates: a path is removed when it lies
// below the installation folder, or is one of the few things an installation makes outside it
// (its Start-menu links and their folders, its screensaver in the system folder, its plug-in in
// a player's "Plugins" folder), and never when a junction or link lies on its way.
#pragma once

#include <string>
#include <vector>

#include "kit/engine/ChunkFile.h"
#include "platform/Platform.h"

namespace uninst {

// What an installation left, in record order (folders: each before its parent).
struct Record {
  std::vector<std::string> files;
  std::vector<std::string> folders;
  std::string projectName;
  // Entries that filled their whole 259-byte field: possibly cut, so never acted on.
  int cutEntries = 0;
};

// Accepts exactly the chunk sequence the installers write: "UNFC", that many "UNFN", "UNDC",
// that many "UNDN", "UNPN", and at most an empty "UNSK". Anything else, or a project name that
// is not one plain file name (empty, "." or "..", with a separator, a colon or a wildcard), is
// damage: false.
bool ParseRecord(const std::vector<chunkfile::Chunk>& chunks, Record* record);

// True for a drive-letter path ("C:\...") whose components are never "." or "..", never end in
// a dot or blank (Windows would trim them into another name) and hold no stream colon,
// wildcard or control character. Repeated separators and '/' are allowed, as installers write
// them.
bool IsPlainAbsolutePath(const std::string& path);

// What the uninstaller asks of Windows besides files and registry reads.
class Host {
 public:
  virtual ~Host() = default;
  // RegDeleteKeyA under HKEY_LOCAL_MACHINE.
  virtual bool DeleteKey(const std::string& key) = 0;
  // True when the HKEY_LOCAL_MACHINE key exists and holds neither values nor subkeys.
  virtual bool KeyIsEmpty(const std::string& key) = 0;
  // The target path of a shell link file; false when it cannot be read.
  virtual bool LinkTarget(const std::string& linkPath, std::string* target) = 0;
  // The Start-menu Programs folders an installation may have put its links into.
  virtual std::vector<std::string> StartMenuFolders() = 0;
  // The Windows system folder, where a screensaver is installed.
  virtual std::string SystemFolder() = 0;
};

struct Outcome {
  int filesRemoved = 0;
  int foldersRemoved = 0;
  int left = 0;  // listed entries still on disk, or refused
  bool uninstallKeyRemoved = false;
  bool viewersKeyRemoved = false;
  // Record entries that exist but are not this installation's to remove, as listed.
  std::vector<std::string> refused;
};

// Removes the installation in installFolder (where the record lies) as its record describes:
// - every listed file that lies below the folder; a listed link in a Start-menu folder that
//   leads into the folder; and, while the uninstall key names this folder's uninstaller (only
//   an administrator can write it), <system>\<project>.scr and <any>\Plugins\vis_<project>.dll.
//   keepFile (compared without regard to case and separators) stays. Other existing entries
//   are refused;
// - what the project wrote while it ran: the "cache" tree and "channel.lst" (a junction in
//   their place is removed itself, never followed), and the record;
// - the uninstall and viewers keys while they name this folder, and the viewers key's parents
//   that are left empty;
// - every folder left empty on the way from a removed file up to and including installFolder
//   (for a link: up to its Start-menu folder), and the listed folders that are the installation
//   folder's own parents, when empty.
// Nothing is removed through a junction or link.
Outcome RemoveInstallation(os::Files& files, os::Registry& registry, Host& host,
                           const std::string& installFolder, const Record& record,
                           const std::string& keepFile);

// The folder part of a program path, without its trailing backslash.
std::string FolderOf(const std::string& path);

}  // namespace uninst
