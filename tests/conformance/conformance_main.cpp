// The conformance table against the real backend: one line per row, "ok", "FAIL" or, where Wine
// answers otherwise and the row accepts it, "wine"; the exit code counts the failed rows.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/win32/Win32Platform.h"
#include "tests/conformance/ConformanceTable.h"

namespace {

bool UnderWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool SetReadOnly(const std::string& path, bool readOnly) {
  return SetFileAttributesA(path.c_str(),
                            readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL) != FALSE;
}

std::string Folder(const std::string& path) {
  return path.substr(0, path.find_last_of('\\'));
}

}  // namespace

int main() {
  win32::Win32Platform real;
  std::string temp;
  if (!real.system.TempPath(&temp)) {
    std::printf("FAIL no temporary folder\n");
    return 1;
  }
  conformance::Machine machine{
      real.Get(), temp + "orv-conformance",
      Folder(real.system.ModuleFileName()) + "\\" + conformance::kProbeLibrary, SetReadOnly,
      UnderWine()};
  conformance::RemoveTree(real.files, machine.scratch);  // what an interrupted run left
  if (!real.files.CreateDir(machine.scratch)) {
    std::printf("FAIL cannot make %s (error %lu)\n", machine.scratch.c_str(), GetLastError());
    return 1;
  }
  std::printf("%s, scratch %s\n", machine.wine ? "Wine" : "Windows", machine.scratch.c_str());
  int failed = 0;
  for (const conformance::Row& row : conformance::Rows()) {
    const conformance::Outcome outcome = conformance::Run(machine, row);
    const bool ok = outcome.failures.empty();
    failed += ok ? 0 : 1;
    std::printf("%-4s %s\n", !ok ? "FAIL" : outcome.notes.empty() ? "ok" : "note", row.name);
    for (const std::string& failure : outcome.failures) std::printf("     - %s\n", failure.c_str());
    for (const std::string& note : outcome.notes) std::printf("     ~ %s\n", note.c_str());
  }
  real.files.SetCurrentDir(temp);
  conformance::RemoveTree(real.files, machine.scratch);
  std::printf("%d of %zu rows failed\n", failed, conformance::Rows().size());
  std::fflush(stdout);
  return failed;
}
