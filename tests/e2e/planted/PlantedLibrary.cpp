// A library named like one the engine depends on, planted beside the launcher. The engine's
// dependencies must resolve from the work folder's search path, never from here.
#include "Trace.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH)
    LeaveNote("C:\\planted-library.txt", "the planted library loaded");
  return TRUE;
}

extern "C" const char* __cdecl ChannelInfo() {
  return "planted";
}
