// Linked into a build of the kit's engine that imports the "Quillet" channel library, so that
// loading the engine makes the loader resolve a dependency the way the launcher set it up. On
// load it notes which library answered.
#include "Trace.h"

extern "C" __declspec(dllimport) const char* __cdecl ChannelInfo();

namespace {

struct NoteDependency {
  NoteDependency() { LeaveNote("C:\\engine-dependency.txt", ChannelInfo()); }
} noteDependency;

}  // namespace
