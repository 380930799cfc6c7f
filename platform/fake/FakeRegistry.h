// An in-memory registry: keys and value names compare ignoring ASCII case.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/Platform.h"
#include "platform/fake/Faults.h"

namespace fake {

class FakeSystem;

class FakeRegistry final : public os::Registry {
 public:
  FakeRegistry(FakeSystem& system, Faults& faults) : _system(system), _faults(faults) {}

  bool Read(os::RegRoot root, const std::string& key, const char* valueName, uint32_t maxBytes,
            os::RegValue* value) override;
  std::unique_ptr<os::RegKey> Create(os::RegRoot root, const std::string& key) override;

  // Set-up and inspection. A null value name is the default value ("").
  void Set(os::RegRoot root, const std::string& key, const std::string& name, uint32_t type,
           const std::string& data);
  void SetString(os::RegRoot root, const std::string& key, const std::string& name,
                 const std::string& text) {
    Set(root, key, name, os::kRegSz, text + std::string(1, '\0'));
  }
  bool HasKey(os::RegRoot root, const std::string& key) const;
  // The value's bytes; false when there is none.
  bool Get(os::RegRoot root, const std::string& key, const std::string& name,
           os::RegValue* value) const;
  // State of the machine: a root where this user may not create keys (a standard user under
  // HKEY_LOCAL_MACHINE).
  void DenyWrites(os::RegRoot root) { _readOnly[static_cast<int>(root)] = true; }

  struct Key {
    std::map<std::string, os::RegValue> values;  // by lower-case name
  };
  std::map<std::string, Key> keys;  // by root number and lower-case path

 private:
  friend class FakeRegKey;
  static std::string KeyName(os::RegRoot root, const std::string& key);
  FakeSystem& _system;
  Faults& _faults;
  bool _readOnly[3] = {};
};

}  // namespace fake
