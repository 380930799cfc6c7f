// Uninstaller core: the record's reader and the removal.
#include "kit/uninstaller/UninstallCore.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <utility>

#include "install/RecordNames.h"
#include "install/RegistryNames.h"
#include "package/RuntimeItems.h"

namespace uninst {

namespace {

constexpr size_t kFieldBytes = 259;
// Registry values the uninstaller compares are short paths; a longer one is not ours.
constexpr uint32_t kMaxValueBytes = 2048;

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// Lower case, '\' for '/', no repeated or trailing separators: two spellings of one path
// compare equal.
std::string Canonical(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (IsSeparator(c)) {
      if (!out.empty() && out.back() == '\\') continue;
      c = '\\';
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    out.push_back(c);
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

bool CountOf(const chunkfile::Chunk& chunk, const char* tag, uint32_t* count) {
  // The writers count in 32-bit signed numbers: a negative count is damage.
  return chunk.tag == tag && chunk.sized && chunk.U32(count) && *count <= 0x7FFFFFFFu;
}

// One 259-byte path field; a field without a NUL may hold a cut path and is set aside.
bool ReadPath(const chunkfile::Chunk& chunk, const char* tag, std::vector<std::string>* paths,
              int* cut) {
  if (chunk.tag != tag || !chunk.sized || chunk.data.size() != kFieldBytes) return false;
  if (std::memchr(chunk.data.data(), 0, chunk.data.size()) == nullptr) {
    ++*cut;
    return true;
  }
  paths->push_back(chunk.Text());
  return true;
}

bool ReadPaths(const std::vector<chunkfile::Chunk>& chunks, size_t* at, const char* countTag,
               const char* pathTag, std::vector<std::string>* paths, int* cut) {
  uint32_t count = 0;
  if (*at >= chunks.size() || !CountOf(chunks[*at], countTag, &count)) return false;
  ++*at;
  if (count > chunks.size() - *at) return false;
  for (uint32_t i = 0; i < count; ++i, ++*at) {
    if (!ReadPath(chunks[*at], pathTag, paths, cut)) return false;
  }
  return true;
}

bool ValueIs(os::Registry& registry, const std::string& key, const char* name,
             const std::string& expected) {
  os::RegValue value;
  if (!registry.Read(os::RegRoot::LocalMachine, key, name, kMaxValueBytes, &value)) return false;
  if (value.type != os::kRegSz && value.type != os::kRegExpandSz) return false;
  std::string text(value.data.c_str(), strnlen(value.data.c_str(), value.data.size()));
  // The command may be quoted or, as older installers wrote it, bare.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  }
  return Canonical(text) == Canonical(expected);
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// One name within a folder: nothing that could reach another folder or a device stream.
bool IsPlainProjectName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("\\/:*?\"<>|") == std::string::npos;
}

bool IsInside(const std::string& canonicalPath, const std::string& canonicalFolder) {
  return canonicalPath.size() > canonicalFolder.size() + 1 &&
         canonicalPath.compare(0, canonicalFolder.size(), canonicalFolder) == 0 &&
         canonicalPath[canonicalFolder.size()] == '\\';
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The reparse test of every folder on the way, each folder asked once: a record lists thousands
// of files in a few folders.
class WayCheck {
 public:
  explicit WayCheck(os::Files& files) : _files(files) {}
  // True for a plain absolute path with no junction or link on the way, the path included.
  bool Safe(const std::string& path) {
    if (!IsPlainAbsolutePath(path)) return false;
    for (size_t i = 3; i <= path.size(); ++i) {
      if (i < path.size() && !IsSeparator(path[i])) continue;
      if (IsSeparator(path[i - 1])) continue;  // a repeated separator adds no folder
      const std::string prefix = Canonical(path.substr(0, i));
      auto known = _reparse.find(prefix);
      if (known == _reparse.end()) {
        known = _reparse.emplace(prefix, _files.Query(path.substr(0, i)).reparsePoint).first;
      }
      if (known->second) return false;
    }
    return true;
  }

 private:
  os::Files& _files;
  std::map<std::string, bool> _reparse;
};

// Removes everything below a real folder; a junction or link inside is removed itself, never
// followed.
void DeleteTree(os::Files& files, const std::string& folder) {
  std::vector<os::FoundItem> items;
  if (!files.List(folder + "\\*.*", &items)) return;
  for (const os::FoundItem& item : items) {
    if (item.name.empty() || item.name == "." || item.name == "..") continue;
    const std::string path = folder + "\\" + item.name;
    const os::PathInfo info = files.Query(path);
    if (info.reparsePoint) {
      if (!files.RemoveDir(path)) files.Delete(path);
    } else if (info.directory) {
      DeleteTree(files, path);
      files.RemoveDir(path);
    } else {
      files.Delete(path);
    }
  }
}

// Folders that may go once empty, deepest first.
class EmptyFolders {
 public:
  // The folder as written, and whether the record listed it.
  void Add(const std::string& folder, bool listed) {
    Candidate& c = _folders[Canonical(folder)];
    if (c.path.empty()) c.path = folder;
    c.listed = c.listed || listed;
  }
  // Each folder holding path, up to bound (included when inclusive).
  void AddParents(const std::string& path, const std::string& bound, bool inclusive) {
    const std::string canonicalBound = Canonical(bound);
    for (std::string folder = FolderOf(path); !folder.empty(); folder = FolderOf(folder)) {
      const std::string canonical = Canonical(folder);
      if (canonical == canonicalBound) {
        if (inclusive) Add(folder, false);
        return;
      }
      if (!IsInside(canonical, canonicalBound)) return;
      Add(folder, false);
    }
  }
  void Remove(os::Files& files, WayCheck& way, Outcome* outcome) {
    std::vector<std::pair<size_t, const Candidate*>> order;
    for (const auto& [canonical, candidate] : _folders) {
      order.emplace_back(std::count(canonical.begin(), canonical.end(), '\\'), &candidate);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [depth, c] : order) {
      const os::PathInfo info = files.Query(c->path);
      if (!info.exists) continue;
      if (info.directory && way.Safe(c->path) && files.RemoveDir(c->path)) {
        ++outcome->foldersRemoved;
      } else if (c->listed) {
        ++outcome->left;  // it still holds what the user put there
      }
    }
  }

 private:
  struct Candidate {
    std::string path;
    bool listed = false;
  };
  std::map<std::string, Candidate> _folders;
};

}  // namespace

bool ParseRecord(const std::vector<chunkfile::Chunk>& chunks, Record* record) {
  *record = Record{};
  size_t at = 0;
  if (!ReadPaths(chunks, &at, records::kFileCount, records::kFileName, &record->files,
                 &record->cutEntries)) {
    return false;
  }
  if (!ReadPaths(chunks, &at, records::kFolderCount, records::kFolderName, &record->folders,
                 &record->cutEntries)) {
    return false;
  }
  if (at >= chunks.size()) return false;
  const chunkfile::Chunk& name = chunks[at++];
  if (name.tag != records::kProjectName || !name.sized || name.data.size() != kFieldBytes) {
    return false;
  }
  record->projectName = name.Text();
  if (!IsPlainProjectName(record->projectName)) return false;
  if (at < chunks.size() && chunks[at].tag == records::kEndMarker && !chunks[at].sized) ++at;
  return at == chunks.size();
}

bool IsPlainAbsolutePath(const std::string& path) {
  if (path.size() < 4 || !std::isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':' ||
      !IsSeparator(path[2])) {
    return false;
  }
  size_t start = 3;
  bool hasName = false;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string part = path.substr(start, end - start);
    if (!part.empty()) {
      if (part.back() == '.' || part.back() == ' ') return false;  // also "." and ".."
      for (char c : part) {
        if (static_cast<unsigned char>(c) < 32 || std::strchr(":*?\"<>|", c) != nullptr) {
          return false;
        }
      }
      hasName = true;
    }
    start = end + 1;
  }
  return hasName;  // a drive root is never removed
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

Outcome RemoveInstallation(os::Files& files, os::Registry& registry, Host& host,
                           const std::string& installFolder, const Record& record,
                           const std::string& keepFile) {
  Outcome outcome;
  outcome.left = record.cutEntries;
  WayCheck way(files);
  EmptyFolders folders;
  const std::string folder = Canonical(installFolder);
  const std::string keep = Canonical(keepFile);
  const std::string name = Lower(record.projectName);
  const std::string uninstallKey = regnames::kUninstallKey + record.projectName;
  // Only an administrator writes this key: while it names this folder's uninstaller, the copies
  // outside named after the project are this installation's.
  const bool keyIsOurs = ValueIs(registry, uninstallKey, regnames::kUninstallString,
                                 installFolder + "\\" + itemnames::kUninstaller);
  const std::string screensaver = Canonical(host.SystemFolder() + "\\" + name + ".scr");
  std::vector<std::string> startMenus;
  for (const std::string& menu : host.StartMenuFolders()) {
    if (IsPlainAbsolutePath(menu)) startMenus.push_back(menu);
  }
  // The Start-menu folder holding path, or empty.
  auto startMenuOf = [&](const std::string& path) {
    for (const std::string& menu : startMenus) {
      if (IsInside(Canonical(path), Canonical(menu))) return menu;
    }
    return std::string();
  };
  auto refuse = [&](const std::string& path) {
    if (!files.Query(path).exists) return;
    ++outcome.left;
    outcome.refused.push_back(path);
  };

  for (const std::string& file : record.files) {
    const std::string canonical = Canonical(file);
    if (!keep.empty() && canonical == keep) {
      ++outcome.left;
      continue;
    }
    if (!way.Safe(file)) {
      refuse(file);
      continue;
    }
    std::string bound;  // where the empty folders stop
    bool inclusive = false;
    std::string target;
    if (IsInside(canonical, folder)) {
      bound = installFolder;
      inclusive = true;
    } else if (EndsWith(canonical, ".lnk") && !startMenuOf(file).empty() &&
               host.LinkTarget(file, &target) && IsInside(Canonical(target), folder)) {
      bound = startMenuOf(file);
    } else if (!(keyIsOurs && (canonical == screensaver ||
                               EndsWith(canonical, "\\plugins\\vis_" + name + ".dll")))) {
      refuse(file);
      continue;
    }
    if (files.Delete(file)) {
      ++outcome.filesRemoved;
      if (!bound.empty()) folders.AddParents(file, bound, inclusive);
    } else if (files.Query(file).exists) {
      ++outcome.left;
    }
  }

  // What the project wrote while it ran, as run mode's clean-up removes it.
  const std::string cache = installFolder + "\\cache";
  if (way.Safe(installFolder)) {
    const os::PathInfo info = files.Query(cache);
    if (info.reparsePoint) {
      if (!files.RemoveDir(cache)) files.Delete(cache);
    } else if (info.directory) {
      DeleteTree(files, cache);
      files.RemoveDir(cache);
    }
    const std::string channels = installFolder + "\\" + records::kChannelList;
    if (way.Safe(channels)) files.Delete(channels);
    files.Delete(installFolder + "\\" + records::kUninstallRecord);
    folders.Add(installFolder, false);
  }

  // The keys go only while they still describe this folder: a later installation of the same
  // project elsewhere owns them otherwise.
  if (keyIsOurs) outcome.uninstallKeyRemoved = host.DeleteKey(uninstallKey);
  const std::string viewersKey = regnames::kViewersKey + record.projectName;
  if (ValueIs(registry, viewersKey, regnames::kDisplayName, installFolder)) {
    outcome.viewersKeyRemoved = host.DeleteKey(viewersKey);
  }
  if (outcome.viewersKeyRemoved) {
    // Up to the vendor's key, each only while nothing else lives in it.
    for (const char* parent : regnames::kViewersKeyParents) {
      if (!host.KeyIsEmpty(parent) || !host.DeleteKey(parent)) break;
    }
  }

  // Listed folders: the installation's own and its new parents, and new Start-menu folders.
  for (const std::string& listed : record.folders) {
    const std::string canonical = Canonical(listed);
    const bool ours = canonical == folder || IsInside(canonical, folder) ||
                      IsInside(folder, canonical) || !startMenuOf(listed).empty();
    if (ours && way.Safe(listed)) {
      folders.Add(listed, true);
    } else {
      refuse(listed);
    }
  }
  folders.Remove(files, way, &outcome);
  return outcome;
}

}  // namespace uninst
