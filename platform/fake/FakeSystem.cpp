/*
 * Answers the system queries from the set-up fields. Every query except LastError, Sleep and
 * ModuleFileName first consults the fault plan, and on a fault it sets the last error and returns
 * false. Variable names are upper-cased, so lookups ignore case.
 */
#include "platform/fake/FakeSystem.h"

#include "platform/fake/FakeText.h"

namespace fake {

void FakeSystem::Sleep(uint32_t milliseconds) {
  // Nothing waits here: the delay is only summed and handed to onSleep, which lets tests advance
  // simulated time.
  sleptMilliseconds += milliseconds;
  if (onSleep) onSleep(milliseconds);
}

bool FakeSystem::TempPath(std::string* path) {
  if (uint32_t code = _faults.Check("System::TempPath")) return SetLastError(code), false;
  *path = tempPath;
  return true;
}

bool FakeSystem::SystemDir(std::string* path) {
  if (uint32_t code = _faults.Check("System::SystemDir")) return SetLastError(code), false;
  *path = systemDir;
  return true;
}

bool FakeSystem::GetEnv(const std::string& name, std::string* value) {
  // The name is passed to the fault plan, so a rule can target a single variable.
  if (uint32_t code = _faults.Check("System::GetEnv", name)) return SetLastError(code), false;
  auto it = env.find(Upper(name));
  // A missing variable fails with the not-found error and leaves *value untouched.
  if (it == env.end()) return SetLastError(os::kErrEnvVarNotFound), false;
  *value = it->second;
  return true;
}

bool FakeSystem::SetEnv(const std::string& name, const std::string& value) {
  if (uint32_t code = _faults.Check("System::SetEnv")) return SetLastError(code), false;
  env[Upper(name)] = value;
  return true;
}

}  // namespace fake
