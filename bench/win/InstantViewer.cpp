// A viewer that ends at once: packed as "OrvaneViewer.exe" into the benchmark packages, so
// that a run in place measures the launcher's work and not the time a project is shown. With
// ORV_BENCH_VIEWER_REPORT set (only on the check run before the timed ones) it first writes
// how many files and bytes it found beside it to that file, and with ORV_BENCH_VIEWER_HASH
// naming one of them, that file's CRC-32 too (the huge-item check reads it back this way).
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

// The standard CRC-32 of a file, read in 1 MiB blocks.
bool FileCrc(const char* path, unsigned long* crc) {
  static unsigned long table[256];
  for (unsigned long i = 0; i < 256; ++i) {
    unsigned long c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320ul ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  static unsigned char block[1 << 20];
  unsigned long c = 0xFFFFFFFFul;
  DWORD got = 0;
  while (ReadFile(file, block, sizeof(block), &got, nullptr) && got > 0) {
    for (DWORD i = 0; i < got; ++i) c = table[(c ^ block[i]) & 0xFF] ^ (c >> 8);
  }
  CloseHandle(file);
  *crc = c ^ 0xFFFFFFFFul;
  return true;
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
    char hashed[MAX_PATH];
    unsigned long crc = 0;
    const DWORD h = GetEnvironmentVariableA("ORV_BENCH_VIEWER_HASH", hashed, sizeof(hashed));
    if (h > 0 && h < sizeof(hashed) && FileCrc(hashed, &crc)) {
      std::fprintf(out, "crc=%08lx\n", crc);
    }
    std::fclose(out);
  }
  return 0;
}
