// A viewer that ends at once: packed as "OrvaneViewer.exe" into the benchmark packages, so
// that a run in place measures the launcher's work and not the time a project is shown. With
// ORV_BENCH_VIEWER_REPORT set (only on the check run before the timed ones) it first writes
// how many files and bytes it found beside it to that file.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

void Count(const std::string& folder, unsigned long long* files, unsigned long long* bytes) {
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      Count(folder + "\\" + name, files, bytes);
    } else {
      ++*files;
      *bytes += (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    }
  } while (FindNextFileA(find, &found));
  FindClose(find);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char report[MAX_PATH];
  const DWORD n = GetEnvironmentVariableA("ORV_BENCH_VIEWER_REPORT", report, sizeof(report));
  if (n == 0 || n >= sizeof(report)) return 0;
  unsigned long long files = 0, bytes = 0;
  Count(".", &files, &bytes);
  if (FILE* out = std::fopen(report, "w")) {
    std::fprintf(out, "files=%llu bytes=%llu\n", files, bytes);
    std::fclose(out);
  }
  return 0;
}
