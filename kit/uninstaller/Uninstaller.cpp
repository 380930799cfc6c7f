// The kit's uninstaller ("ORVUnInst.exe"): removes what the installation beside it recorded in
// "uninstall.nfo", its registry entries, and finally itself and its folder.
//
// A running program cannot delete its own file, so the work happens in a copy: the program
// reads and checks the record, asks for confirmation, copies itself to the temporary folder and
// starts the copy with "/finish <process handle> <folder>". The copy waits until the original
// has ended (through an inherited handle, so a reused process id can never mislead it), reads
// the record again and removes everything, the original program included. The copy itself is
// left for removal at the next restart, and the next copy to run removes those left earlier.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "install/RecordNames.h"
#include "kit/engine/ChunkFile.h"
#include "kit/uninstaller/UninstallCore.h"
#include "platform/win32/Win32Platform.h"

namespace {

constexpr char kFinishSwitch[] = "/finish";
constexpr DWORD kWaitForOriginalMs = 30000;

constexpr char kCopyPrefix[] = "ORVUnInst-";
// At most this many refused entries are named in the closing message.
constexpr size_t kMaxNamedRefusals = 10;

class Win32Host final : public uninst::Host {
 public:
  bool DeleteKey(const std::string& key) override {
    return RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str()) == ERROR_SUCCESS;
  }
  bool KeyIsEmpty(const std::string& key) override {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) {
      return false;
    }
    DWORD subkeys = 1;
    DWORD values = 1;
    const LONG result = RegQueryInfoKeyA(opened, nullptr, nullptr, nullptr, &subkeys, nullptr,
                                         nullptr, &values, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(opened);
    return result == ERROR_SUCCESS && subkeys == 0 && values == 0;
  }
  bool LinkTarget(const std::string& linkPath, std::string* target) override {
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link)))) {
      return false;
    }
    bool read = false;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      WCHAR wide[MAX_PATH] = {};
      char path[MAX_PATH] = {};
      // SLGP_RAWPATH: the target as stored, not a guess the shell's link tracking makes.
      read = MultiByteToWideChar(CP_ACP, 0, linkPath.c_str(), -1, wide, MAX_PATH) > 0 &&
             SUCCEEDED(file->Load(wide, STGM_READ)) &&
             link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH) == S_OK;
      if (read) *target = path;
      file->Release();
    }
    link->Release();
    return read;
  }
  std::vector<std::string> StartMenuFolders() override {
    std::vector<std::string> folders;
    for (int id : {CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS}) {
      char path[MAX_PATH] = {};
      if (SHGetFolderPathA(nullptr, id, nullptr, 0, path) == S_OK) folders.push_back(path);
    }
    return folders;
  }
  std::string SystemFolder() override {
    char path[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryA(path, MAX_PATH);
    return n == 0 || n >= MAX_PATH ? std::string() : std::string(path, n);
  }
};

struct Context {
  win32::Win32Files files;
  win32::Win32Registry registry;
  Win32Host host;
};

std::string ModulePath() {
  char path[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return n == 0 || n >= MAX_PATH ? std::string() : std::string(path, n);
}

// Reads and checks the record beside the installation; shows why when it cannot be used.
bool LoadRecord(Context& c, const std::string& folder, uninst::Record* record) {
  const std::string path = folder + "\\" + records::kUninstallRecord;
  std::vector<chunkfile::Chunk> chunks;
  if (uninst::IsPlainAbsolutePath(folder) && chunkfile::Read(c.files, path, &chunks) &&
      uninst::ParseRecord(chunks, record)) {
    return true;
  }
  const std::string text =
      "The uninstall information \"" + path + "\" is missing or damaged.\nNothing was removed.";
  MessageBoxA(nullptr, text.c_str(), "Uninstall", MB_OK | MB_ICONERROR);
  return false;
}

void Remove(Context& c, const std::string& folder, const uninst::Record& record,
            const std::string& keepFile) {
  const uninst::Outcome outcome =
      uninst::RemoveInstallation(c.files, c.registry, c.host, folder, record, keepFile);
  std::string text = record.projectName + " was removed from your computer.";
  if (outcome.left > 0) {
    text += "\nSome files or folders could not be removed and were left in place.";
  }
  if (!outcome.refused.empty()) {
    text +=
        "\n\nThese entries of the uninstall information do not belong to the installation "
        "and were left alone:";
    for (size_t i = 0; i < outcome.refused.size() && i < kMaxNamedRefusals; ++i) {
      text += "\n" + outcome.refused[i];
    }
    if (outcome.refused.size() > kMaxNamedRefusals) text += "\n...";
  }
  const std::string caption = record.projectName + " Uninstall";
  MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONINFORMATION);
}

// Copies this program to the temporary folder and starts the copy on the folder. False when
// the copy cannot be made or started.
bool StartFinisher(const std::string& self, const std::string& folder) {
  char temp[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathA(MAX_PATH, temp);
  if (n == 0 || n >= MAX_PATH) return false;
  const std::string copy =
      std::string(temp) + kCopyPrefix + std::to_string(GetCurrentProcessId()) + ".exe";
  if (!CopyFileA(self.c_str(), copy.c_str(), FALSE)) return false;

  HANDLE original = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &original,
                       SYNCHRONIZE, TRUE, 0)) {
    DeleteFileA(copy.c_str());
    return false;
  }
  char handleText[32];
  std::snprintf(handleText, sizeof(handleText), "%llu",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(original)));
  std::string commandLine =
      "\"" + copy + "\" " + kFinishSwitch + " " + handleText + " \"" + folder + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  // The copy works from the temporary folder: a current directory inside the installation
  // would keep that folder from being removed.
  const BOOL started = CreateProcessA(copy.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, temp, &startup, &info);
  CloseHandle(original);
  if (!started) {
    DeleteFileA(copy.c_str());
    return false;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

void RunOriginal(Context& c) {
  const std::string self = ModulePath();
  const std::string folder = uninst::FolderOf(self);
  uninst::Record record;
  if (self.empty() || !LoadRecord(c, folder, &record)) return;
  const std::string question =
      "Do you want to remove " + record.projectName + " and all of its components?";
  const std::string caption = record.projectName + " Uninstall";
  if (MessageBoxA(nullptr, question.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) !=
      IDYES) {
    return;
  }
  if (StartFinisher(self, folder)) return;
  // Without a copy the work is done here; this program, and so its folder, stay.
  Remove(c, folder, record, self);
}

// Copies that earlier runs left in the temporary folder (their removal waits for a restart that
// may not have come yet); a copy still running cannot be deleted and stays.
void RemoveEarlierCopies(const std::string& self) {
  const std::string folder = uninst::FolderOf(self);
  WIN32_FIND_DATAA found = {};
  HANDLE search = FindFirstFileA((folder + "\\" + kCopyPrefix + "*.exe").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string path = folder + "\\" + found.cFileName;
    const bool plainFile =
        (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    if (plainFile && lstrcmpiA(path.c_str(), self.c_str()) != 0) DeleteFileA(path.c_str());
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

void RunFinisher(Context& c, const char* handleText, const char* folder) {
  const auto value = std::strtoull(handleText, nullptr, 10);
  HANDLE original = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
  if (original != nullptr) {
    WaitForSingleObject(original, kWaitForOriginalMs);
    CloseHandle(original);
  }
  const std::string self = ModulePath();
  // Marked first, so that the copy goes at the next restart whatever happens below.
  MoveFileExA(self.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  RemoveEarlierCopies(self);
  uninst::Record record;
  if (!LoadRecord(c, folder, &record)) return;
  Remove(c, folder, record, self);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // The links' targets are read through the shell's COM objects.
  const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  Context context;
  if (__argc == 4 && std::strcmp(__argv[1], kFinishSwitch) == 0) {
    RunFinisher(context, __argv[2], __argv[3]);
  } else {
    RunOriginal(context);
  }
  if (com) CoUninitialize();
  return 0;
}
