// The simulated process environment: last error, sleeping, its own file, folders, variables.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/Platform.h"
#include "platform/fake/Faults.h"

namespace fake {

class FakeSystem final : public os::System {
 public:
  explicit FakeSystem(Faults& faults) : _faults(faults) {}

  uint32_t LastError() override { return _lastError; }
  void Sleep(uint32_t milliseconds) override;
  std::string ModuleFileName() override { return moduleFileName; }
  bool TempPath(std::string* path) override;
  bool SystemDir(std::string* path) override;
  bool GetEnv(const std::string& name, std::string* value) override;
  bool SetEnv(const std::string& name, const std::string& value) override;

  void SetLastError(uint32_t code) { _lastError = code; }
  // Set-up: what the calls above answer.
  std::string moduleFileName = "C:\\Downloads\\demo.exe";
  std::string tempPath = "C:\\Users\\user\\Temp\\";
  std::string systemDir = "C:\\Windows\\system32";
  std::map<std::string, std::string> env;  // names kept upper case
  uint64_t sleptMilliseconds = 0;
  // Called on every Sleep, e.g. to end a process after some time.
  std::function<void(uint32_t)> onSleep;

 private:
  Faults& _faults;
  uint32_t _lastError = 0;
};

}  // namespace fake
