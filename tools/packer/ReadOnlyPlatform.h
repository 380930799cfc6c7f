// A platform that lets the launcher's own package reader run inside the packer: the reader's
// "own file" is the file under inspection, its message boxes are kept instead of shown, and
// everything else the reader never asks for simply fails.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace packer {

class ReadOnlyPlatform {
 public:
  // program: the file the reader takes as its own (ModuleFileName).
  explicit ReadOnlyPlatform(std::string program);
  ReadOnlyPlatform(const ReadOnlyPlatform&) = delete;
  ReadOnlyPlatform& operator=(const ReadOnlyPlatform&) = delete;
  ~ReadOnlyPlatform();

  os::Platform& Get() { return *_platform; }
  // The texts of the message boxes the reader would have shown, in order.
  const std::vector<std::string>& Messages() const;

 private:
  struct Backends;
  std::unique_ptr<Backends> _backends;
  std::unique_ptr<os::Platform> _platform;
};

}  // namespace packer
