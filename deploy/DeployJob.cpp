// The deployment job: construction, item reading and the run-mode work folder.
#include "deploy/DeployJob.h"

#include <cstring>
#include <new>

#include "package/PackageReader.h"
#include "ui/ProgressWindow.h"

bool IsPlainFolder(os::Files& files, const std::string& path) {
  const os::PathInfo info = files.Query(path);
  return info.exists && info.directory && !info.reparsePoint;
}

void RecordPath(PointerArray& list, const std::string& path) {
  char* copy = new (std::nothrow) char[path.size() + 1];
  if (copy == nullptr) return;
  std::memcpy(copy, path.c_str(), path.size() + 1);
  if (list.Add(copy) < 0) delete[] copy;
}

void ReleasePaths(PointerArray& list) {
  for (int32_t i = 0; i < list.Count(); ++i) {
    delete[] static_cast<char*>(list.Get(i));
    list.SetAt(nullptr, i);
  }
  list.Clear();
}

DeployJob::DeployJob(os::Platform& platform) : engine(platform.modules), _platform(platform) {
  reader = new (std::nothrow) PackageReader(platform);
}

DeployJob::~DeployJob() {
  // A mode that stopped after starting the engine leaves it to the job's end; it goes before
  // the window and the reader, as it always has.
  engine.Release();
  delete progress;
  progress = nullptr;
  delete reader;
  reader = nullptr;
  SettleWrites();  // none are left behind by a finished list; the platform outlives the job
  ReleasePaths(createdDirs);
  ReleasePaths(createdFiles);
}

void DeployJob::SetOwner(os::Instance instanceHandle, os::Window owner) {
  instance = instanceHandle;
  ownerWindow = owner;
}

void DeployJob::Message(const std::string& text, const std::string& caption, uint32_t style) {
  _platform.ui.ShowMessage(text, caption, style);
}

bool DeployJob::LoadItem(const char* name, void* buffer, uint32_t length, const char* category) {
  if (reader == nullptr) return false;
  const bool found = reader->ReadItem(name, buffer, length, category);
  if (buffer == nullptr) {
    itemData = reader->Data();
    itemSize = reader->Size();
  }
  return found;
}

bool DeployJob::LoadSettings(std::initializer_list<Setting> settings) {
  for (const Setting& s : settings) {
    if (LoadItem(s.name, s.buffer, s.length, nullptr)) continue;
    Message(s.missingText != nullptr ? std::string(s.missingText)
                                     : std::string("Can't find project type ") + s.name,
            "Error", os::kMbOk);
    return false;
  }
  return true;
}

bool DeployJob::MakeWorkDir() {
  std::string temp;
  if (!_platform.system.TempPath(&temp) || temp.empty()) return false;
  if (os::PathIsLost(temp)) {
    Message(
        "The temporary folder's name has characters this system cannot pass to the "
        "program:\n\n" +
            temp +
            "\n\nPlease set TEMP and TMP to a folder whose name has only English letters and "
            "digits.",
        "Error", os::kMbIconError);
    return false;
  }
  // "Orvane" and up to five digits must fit the 399 characters of workDir.
  constexpr size_t kMaxTempPath = kMaxWorkPath - 6 - 5;
  if (temp.size() > kMaxTempPath) return false;
  for (int n = 0; n <= 10000; ++n) {
    const std::string candidate = temp + "Orvane" + std::to_string(n);
    const Claim claim = ClaimWorkDir(candidate);
    if (claim == Claim::Busy) continue;
    if (claim == Claim::Impossible) {
      // Every other name would fail alike: a missing folder, a full disk, no rights.
      Message(std::string(kNoWorkFolder) + temp + kNoWorkFolderAdvice, "Error", os::kMbIconError);
      return false;
    }
    std::memcpy(workDir, candidate.c_str(), candidate.size() + 1);
    return true;
  }
  return false;
}

DeployJob::Claim DeployJob::ClaimWorkDir(const std::string& candidate) {
  // A run holds its folder through a lock file beside it, never inside, where the viewer and
  // the clean-up see only what was extracted. A lock that will not open is another run's (or one
  // being deleted as that run ends); one that cannot be made at all means the folder cannot be.
  const std::string lockPath = candidate + ".lock";
  std::unique_ptr<os::File> lock = _platform.files.CreateLock(lockPath);
  if (lock == nullptr) {
    const uint32_t error = _platform.system.LastError();
    if (error == os::kErrSharingViolation) return Claim::Busy;
    if (error == os::kErrAccessDenied && _platform.files.Query(lockPath).exists) return Claim::Busy;
    return Claim::Impossible;
  }
  if (!_platform.files.CreateDir(candidate)) {
    if (!_platform.files.Query(candidate).exists) return Claim::Impossible;
    // A folder left by an earlier run is reused, unless it holds an engine library (a run
    // of a launcher that takes no lock may still use it); a file or a link standing there is
    // never taken.
    if (_platform.files.Query(candidate + "\\zenthra.dll").exists) return Claim::Busy;
    if (!IsPlainFolder(_platform.files, candidate)) return Claim::Busy;
  }
  _workDirLock = std::move(lock);
  return Claim::Taken;
}
