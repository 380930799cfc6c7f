// Leaves a note in a file on drive C, so a scenario can tell afterwards what ran.
#pragma once
#include <windows.h>

#include <cstring>

inline void LeaveNote(const char* path, const char* text) {
  HANDLE file =
      CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
  CloseHandle(file);
}
