// Run in place: extract into a temporary folder, run the viewer, remove everything.
#include <cctype>
#include <string>

#include "deploy/DeployJob.h"
#include "deploy/EngineInterface.h"
#include "install/RecordNames.h"
#include "package/ItemNames.h"
#include "package/PackageReader.h"
#include "package/RuntimeItems.h"

namespace {

using itemnames::kViewer;
using itemnames::kViewerCommandLine;
constexpr uint32_t kPollMilliseconds = 1000;
// Virus scanners hold files for a moment after they were written or run, and deletion then
// fails: the clean-up tries those again after these pauses, 2.5 s at most in all.
constexpr uint32_t kRemovalPauses[] = {100, 200, 400, 800, 1000};

// The failures a moment's wait may mend: someone else has the file or folder open.
bool IsHeld(uint32_t error) {
  return error == os::kErrSharingViolation || error == os::kErrAccessDenied;
}

// Folds a path as the file system compares it: ASCII case, '/' as '\\', a run of separators
// as one (item names may bring both), ending with a separator.
std::string FoldedFolder(const char* path) {
  std::string folded;
  for (; *path != '\0'; ++path) {
    char c = *path == '/' ? '\\' : *path;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '\\' && !folded.empty() && folded.back() == '\\') continue;
    folded.push_back(c);
  }
  if (folded.empty() || folded.back() != '\\') folded.push_back('\\');
  return folded;
}

// True when one of the listed paths lies below folder: a folder that is not empty only because
// of them may go once they are gone; one that holds something else (the viewer's own files)
// stays.
bool HoldsAny(const std::string& folder, const PointerArray& paths) {
  const std::string prefix = FoldedFolder(folder.c_str());
  for (int32_t i = 0; i < paths.Count(); ++i) {
    const std::string path = FoldedFolder(static_cast<const char*>(paths.Get(i)));
    if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

}  // namespace

bool DeployJob::RunMode() {
  uint8_t checkDx = 0;
  if (!LoadSettings({{"CheckDx8", &checkDx, 1}})) return false;
  if (checkDx != 0 && !CheckDirectX()) {
    Message(
        "DirectX 9.0C or higher was not detected on this system\n\rPlease install DirectX 9.0C "
        "or higher for this application to run.",
        "DirectX version check error", os::kMbIconError);
    return false;
  }
  if (!MakeWorkDir()) return false;
  _platform.files.SetCurrentDir(workDir);
  if (!ExtractItem(kViewer, true)) {
    Message("OrvaneViewer.exe not found", "P", os::kMbOk);
    return false;
  }
  if (!ExtractRuntimeFiles()) return false;
  if (!StartEngine() || !ExtractProjectFiles()) return false;
  // The engine is unloaded for the whole viewer run.
  engine.Release();
  LaunchViewer(true);
  Cleanup();
  return true;
}

void DeployJob::LaunchViewer(bool wait) {
  // The viewer is started by its full path in the work folder, so that a program of the same
  // name elsewhere (beside the launcher, say) can never run instead; its command line still
  // names it and the project relatively.
  const std::string application = std::string(workDir) + "\\" + kViewer;
  auto viewer = _platform.processes.Start(application, kViewerCommandLine);
  if (viewer == nullptr) {
    Message("Unable to start orvaneviewer.exe", std::to_string(_platform.system.LastError()),
            os::kMbOk);
    return;
  }
  if (!wait) return;
  uint32_t code = os::kStillActive;
  while (viewer->ExitCode(&code) && code == os::kStillActive) {
    _platform.system.Sleep(kPollMilliseconds);
  }
}

void DeployJob::Cleanup() {
  delete reader;
  reader = nullptr;

  // The cache goes first, through the engine's directory lister, while the engine's files are
  // still on disk.
  const std::string cache = std::string(workDir) + "\\cache\\";
  if (StartEngine()) {
    // A link standing as the cache folder is removed itself, never emptied. It is asked about
    // without the trailing backslash, as every folder below it is.
    if (IsPlainFolder(_platform.files, std::string(workDir) + "\\cache")) {
      DeleteTree(cache.c_str());
    }
    _platform.files.RemoveDir(cache);
  }
  // Whatever a failed start left loaded is released too, or its files could not be deleted.
  engine.Release();

  // What will not go for now because someone holds it, files and folders in the order they
  // are to be removed.
  PointerArray held;
  auto deleteFile = [&](const std::string& path) {
    if (!_platform.files.Delete(path) && IsHeld(_platform.system.LastError())) {
      RecordPath(held, path);
    }
  };
  auto removeFolder = [&](const std::string& path) {
    if (_platform.files.RemoveDir(path)) return;
    const uint32_t error = _platform.system.LastError();
    if (IsHeld(error) || (error == os::kErrDirNotEmpty && HoldsAny(path, held))) {
      RecordPath(held, path.back() == '\\' ? path : path + "\\");
    }
  };

  for (int32_t i = 0; i < createdFiles.Count(); ++i) {
    deleteFile(static_cast<const char*>(createdFiles.Get(i)));
    delete[] static_cast<char*>(createdFiles.Get(i));
    createdFiles.SetAt(nullptr, i);
  }
  createdFiles.Clear();
  deleteFile(std::string(workDir) + itemnames::kBelowFolder<records::kChannelList>.data());
  // Deeper folders were created later: removing in reverse empties children first.
  for (int32_t i = createdDirs.Count() - 1; i >= 0; --i) {
    removeFolder(static_cast<const char*>(createdDirs.Get(i)));
    delete[] static_cast<char*>(createdDirs.Get(i));
    createdDirs.SetAt(nullptr, i);
  }
  createdDirs.Clear();
  // The work folder is still this process's current folder, which Windows will not remove:
  // step out into the folder that holds it first.
  const std::string work = workDir;
  const size_t slash = work.find_last_of('\\');
  if (slash != std::string::npos) _platform.files.SetCurrentDir(work.substr(0, slash + 1));
  removeFolder(work);

  for (uint32_t pause : kRemovalPauses) {
    if (held.Count() == 0) break;
    _platform.system.Sleep(pause);
    RetryRemovals(held);
  }
  ReleasePaths(held);
  // The folder is gone, or stays with what the viewer left, as after any earlier run.
  _workDirLock.reset();
}

void DeployJob::RetryRemovals(PointerArray& held) {
  PointerArray still;
  for (int32_t i = 0; i < held.Count(); ++i) {
    const std::string path = static_cast<const char*>(held.Get(i));
    // Folders were recorded with a backslash, files without; files come before the folders
    // that hold them, and deeper folders before shallower ones.
    const bool folder = path.back() == '\\';
    if (folder ? _platform.files.RemoveDir(path) : _platform.files.Delete(path)) continue;
    const uint32_t error = _platform.system.LastError();
    if (IsHeld(error) || (folder && error == os::kErrDirNotEmpty && HoldsAny(path, still))) {
      RecordPath(still, path);
    }
  }
  ReleasePaths(held);
  for (int32_t i = 0; i < still.Count(); ++i) held.Add(still.Get(i));
  still.Clear();
}

void DeployJob::DeleteTree(const char* folder) {
  if (engine.Factory() == nullptr) return;
  auto* lister = static_cast<DirectoryListChannel*>(
      engine.Factory()->CreateChannel(kDirectoryListerClassId, 0, 0));
  if (lister == nullptr) return;
  const std::string base = folder;
  lister->SetFilter("*.*");
  lister->Scan((base + "\\*.*").c_str());

  // Only what lies under a path naming "cache" is ever removed.
  for (int32_t i = 0; i < lister->NumFiles(); ++i) {
    const char* name = lister->FileAt(i);
    if (name == nullptr || !itemnames::IsPlainName(name)) continue;
    const std::string path = Lower(base + "\\" + name);
    if (path.find("cache") != std::string::npos) _platform.files.Delete(path);
  }
  for (int32_t j = 0; j < lister->NumFolders(); ++j) {
    const char* name = lister->FolderAt(j);
    if (name == nullptr || !itemnames::IsPlainName(name)) continue;
    const std::string path = base + "\\" + name;
    // A junction or link is removed itself; what it leads to is not ours.
    if (IsPlainFolder(_platform.files, path)) DeleteTree(path.c_str());
    const std::string lowered = Lower(path);
    if (lowered.find("cache") != std::string::npos) _platform.files.RemoveDir(lowered);
  }
  lister->Release(1);
}
