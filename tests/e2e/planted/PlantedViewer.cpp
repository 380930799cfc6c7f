// A program named like the viewer, planted beside the launcher (in a downloads folder, say).
// The launcher must start the viewer it extracted, never this one.
#include "Trace.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  LeaveNote("C:\\planted-viewer.txt", "the planted viewer ran");
  return 0;
}
