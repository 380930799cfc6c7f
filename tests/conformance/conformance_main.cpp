// The conformance table against the real backend: one line per row, "ok", "FAIL" or, where Wine
// answers otherwise and the row accepts it, "wine"; the exit code counts the failed rows.
#include <windows.h>

#include <winioctl.h>

#include <cstdio>
#include <string>

#include "platform/win32/Win32Platform.h"
#include "tests/conformance/ConformanceTable.h"

namespace {

// Wine's ntdll exports wine_get_version and Windows' does not, so finding that export is the whole
// test.
bool UnderWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// FILE_ATTRIBUTE_NORMAL replaces every attribute, so clearing read-only also drops any other
// attribute the file had.
bool SetReadOnly(const std::string& path, bool readOnly) {
  return SetFileAttributesA(path.c_str(),
                            readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL) != FALSE;
}

// A mount point's reparse data: the target as "\\??\\C:\\..." and as shown, both NUL-ended.
struct MountPointData {
  DWORD tag;
  WORD dataLength;
  WORD reserved;
  WORD substituteOffset;
  WORD substituteLength;
  WORD printOffset;
  WORD printLength;
  WCHAR names[2 * MAX_PATH + 8];
};

// The buffer holds size()+1 wide characters; n counts the terminating NUL, so the result is cut to
// n-1, and a failed conversion (n is 0) gives an empty string.
std::wstring Wide(const std::string& text) {
  std::wstring wide(text.size() + 1, L'\0');
  const int n =
      MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  wide.resize(n > 0 ? n - 1 : 0);
  return wide;
}

bool MakeJunction(const std::string& link, const std::string& target) {
  const std::wstring print = Wide(target);
  const std::wstring substitute = L"\\??\\" + print;
  // Both names and their two NULs must fit in names; a longer target is refused before any folder
  // is made.
  if (substitute.size() + print.size() + 2 > 2 * MAX_PATH + 8) return false;
  // The junction is made on a new, empty folder, so link must not exist yet.
  if (!CreateDirectoryA(link.c_str(), nullptr)) return false;
  HANDLE folder = CreateFileA(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  MountPointData data = {};
  data.tag = IO_REPARSE_TAG_MOUNT_POINT;
  // substituteOffset stays 0 and the print name starts one WCHAR after the substitute name. For
  // target "C:\x": print is 4 characters (8 bytes), substitute is 8 (16 bytes), so printOffset is
  // 18.
  data.substituteLength = static_cast<WORD>(substitute.size() * sizeof(WCHAR));
  data.printOffset = static_cast<WORD>(data.substituteLength + sizeof(WCHAR));
  data.printLength = static_cast<WORD>(print.size() * sizeof(WCHAR));
  // wstring::copy writes no NUL; the zeroed data supplies both terminators, including the gap left
  // at index substitute.size().
  substitute.copy(data.names, substitute.size());
  print.copy(data.names + substitute.size() + 1, print.size());
  // dataLength counts the four offset and length WORDs (8 bytes) plus the names and both NULs: for
  // "C:\x" that is 8 + 18 + 8 + 2 = 36, and the call passes 44 with the 8-byte tag and length
  // header.
  data.dataLength = static_cast<WORD>(8 + data.printOffset + data.printLength + sizeof(WCHAR));
  DWORD returned = 0;
  const BOOL ok = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, &data, data.dataLength + 8,
                                  nullptr, 0, &returned, nullptr);
  // The error is saved before CloseHandle and RemoveDirectoryA can overwrite it, then restored so
  // the caller sees why the ioctl failed.
  const DWORD error = GetLastError();
  CloseHandle(folder);
  if (!ok) {
    RemoveDirectoryA(link.c_str());
    SetLastError(error);
  }
  return ok != FALSE;
}

std::string Folder(const std::string& path) {
  // With no backslash, find_last_of gives npos and the whole path comes back.
  return path.substr(0, path.find_last_of('\\'));
}

// Which program the log is of: the shipped images are 32-bit and meet the system through WoW64.
const char* ImageKind() {
  if (sizeof(void*) == 8) return "64-bit image";
  BOOL wow64 = FALSE;
  if (IsWow64Process(GetCurrentProcess(), &wow64) && wow64) return "32-bit image under WoW64";
  return "32-bit image on a 32-bit system";
}

}  // namespace

int main() {
  win32::Win32Platform real;
  std::string temp;
  if (!real.system.TempPath(&temp)) {
    std::printf("FAIL no temporary folder\n");
    return 1;
  }
  // The values follow Machine's field order: platform, scratch, library, setReadOnly,
  // makeJunction, wine.
  conformance::Machine machine{
      real.Get(),
      temp + "orv-conformance",
      Folder(real.system.ModuleFileName()) + "\\" + conformance::kProbeLibrary,
      SetReadOnly,
      MakeJunction,
      UnderWine()};
  // The result is ignored; only the CreateDir below must succeed.
  conformance::RemoveTree(real.files, machine.scratch);  // what an interrupted run left
  if (!real.files.CreateDir(machine.scratch)) {
    std::printf("FAIL cannot make %s (error %lu)\n", machine.scratch.c_str(), GetLastError());
    return 1;
  }
  std::printf("%s, %s, scratch %s\n", machine.wine ? "Wine" : "Windows", ImageKind(),
              machine.scratch.c_str());
  int failed = 0;
  for (const conformance::Row& row : conformance::Rows()) {
    const conformance::Outcome outcome = conformance::Run(machine, row);
    const bool ok = outcome.failures.empty();
    failed += ok ? 0 : 1;
    // A row with failures prints FAIL, a passing row with notes prints "note", and any other row
    // prints "ok".
    std::printf("%-4s %s\n", !ok ? "FAIL" : outcome.notes.empty() ? "ok" : "note", row.name);
    for (const std::string& failure : outcome.failures) std::printf("     - %s\n", failure.c_str());
    for (const std::string& note : outcome.notes) std::printf("     ~ %s\n", note.c_str());
  }
  // The current directory is moved out of the scratch folder, because Windows cannot remove a
  // folder that is a process's current directory.
  real.files.SetCurrentDir(temp);
  conformance::RemoveTree(real.files, machine.scratch);
  std::printf("%d of %zu rows failed\n", failed, conformance::Rows().size());
  std::fflush(stdout);
  // The exit code is the number of failed rows, 0 when all passed.
  return failed;
}
