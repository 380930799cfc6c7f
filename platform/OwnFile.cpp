// Opening the running program's own file.
#include "platform/OwnFile.h"

namespace os {

std::unique_ptr<File> OpenOwnFile(Platform& platform) {
  const std::string path = platform.system.ModuleFileName();
  // A path holding '?' lost characters on its way to the ANSI code page and names no file, so no
  // open is tried; the message shows the folder, up to its last backslash.
  if (PathIsLost(path)) {
    const std::string folder = path.substr(0, path.find_last_of('\\') + 1);
    platform.ui.ShowMessage(
        "This program cannot read itself: its folder's name has characters this system cannot "
        "pass to it:\n\n" +
            folder +
            "\n\nPlease move the program to a folder whose name has only English letters and "
            "digits, then start it again.",
        "Error", kMbIconError);
    return nullptr;
  }
  std::unique_ptr<File> file = platform.files.OpenRead(path);
  // Only a sharing violation is retried, at most kOwnFileRetries times after the first open; any
  // other error stops at once.
  for (int retry = 0; file == nullptr && retry < kOwnFileRetries; ++retry) {
    if (platform.system.LastError() != kErrSharingViolation) break;
    platform.system.Sleep(kOwnFileRetryMilliseconds);
    file = platform.files.OpenRead(path);
  }
  return file;
}

}  // namespace os
