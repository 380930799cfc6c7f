// Opening the running program's own file, which carries its package.
#pragma once

#include <memory>

#include "platform/Platform.h"

namespace os {

// A virus scanner holds a freshly downloaded or written file for a moment: a sharing violation
// is tried again after each of kOwnFileRetries pauses of kOwnFileRetryMilliseconds (1.5 s at most
// in all).
inline constexpr int kOwnFileRetries = 6;
inline constexpr uint32_t kOwnFileRetryMilliseconds = 250;

// Opens the program's own file for reading. A path that Windows cannot hand over in the ANSI code
// page is reported with a message naming the folder and what to do. Null when it does not open.
std::unique_ptr<File> OpenOwnFile(Platform& platform);

}  // namespace os
