// Reads through the same calls Explorer's Properties page uses, so that a test sees what a user
// would; the strings come back in the ANSI code page, as the A functions give them.
#include "VersionInfo.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Json.h"

using json::Quote;

int PrintVersionInfo(const char* path) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &handle);
  std::vector<char> block(size > 0 ? size : 1);
  if (size == 0 || !GetFileVersionInfoA(path, 0, size, block.data())) {
    std::printf("{\"error\": %s}\n", Quote("no version information").c_str());
    return 1;
  }
  std::string json = "{";
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) && fixed) {
    char text[64];
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", unsigned(HIWORD(fixed->dwFileVersionMS)),
                  unsigned(LOWORD(fixed->dwFileVersionMS)),
                  unsigned(HIWORD(fixed->dwFileVersionLS)),
                  unsigned(LOWORD(fixed->dwFileVersionLS)));
    json += "\"fixed_file_version\": " + Quote(text) + ", ";
  }
  for (const char* field : {"CompanyName", "FileDescription", "FileVersion", "LegalCopyright",
                            "ProductName", "ProductVersion"}) {
    char* value = nullptr;
    const std::string query = std::string("\\StringFileInfo\\040904B0\\") + field;
    if (VerQueryValueA(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) &&
        value != nullptr) {
      json += Quote(field) + ": " + Quote(value) + ", ";
    }
  }
  const UINT icons = ExtractIconExA(path, -1, nullptr, nullptr, 0);
  json += "\"icons\": " + std::to_string(icons) + "}";
  std::printf("%s\n", json.c_str());
  return 0;
}
