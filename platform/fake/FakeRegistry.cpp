/*
 * An in-memory registry keyed by root number and lower-cased path, with value names lower-cased
 * too. Read and Create go through the fault plan and set the last error on failure. The FakeRegKey
 * that Create returns writes its values straight into keys. Set, HasKey and Get are for set-up and
 * inspection, and they bypass faults.
 */
#include "platform/fake/FakeRegistry.h"

#include "platform/fake/FakeSystem.h"
#include "platform/fake/FakeText.h"

namespace fake {

class FakeRegKey final : public os::RegKey {
 public:
  FakeRegKey(FakeRegistry& registry, std::string name)
      : _registry(registry), _name(std::move(name)) {}
  bool SetString(const std::string& name, const std::string& value) override {
    if (uint32_t code = _registry._faults.Check("RegKey::SetString")) {
      _registry._system.SetLastError(code);
      return false;
    }
    // The text is stored with its terminating null, so its size counts it: "ab" is kept as 3
    // bytes.
    _registry.keys[_name].values[Lower(name)] = os::RegValue{os::kRegSz, value + '\0'};
    return true;
  }
  bool SetDword(const std::string& name, uint32_t value) override {
    if (uint32_t code = _registry._faults.Check("RegKey::SetDword")) {
      _registry._system.SetLastError(code);
      return false;
    }
    std::string bytes;
    // The bytes go least significant first: 0x01020304 is stored as 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(value >> shift));
    _registry.keys[_name].values[Lower(name)] = os::RegValue{os::kRegDword, bytes};
    return true;
  }

 private:
  FakeRegistry& _registry;
  std::string _name;
};

std::string FakeRegistry::KeyName(os::RegRoot root, const std::string& key) {
  std::string path = Lower(key);
  while (!path.empty() && path.back() == '\\') path.pop_back();
  // For example, root 1 with "Software\X" gives the key "1:software\x".
  return std::to_string(static_cast<int>(root)) + ":" + path;
}

bool FakeRegistry::Read(os::RegRoot root, const std::string& key, const char* valueName,
                        uint32_t maxBytes, os::RegValue* value) {
  if (uint32_t code = _faults.Check("Registry::Read")) return _system.SetLastError(code), false;
  auto k = keys.find(KeyName(root, key));
  if (k == keys.end()) return _system.SetLastError(os::kErrFileNotFound), false;
  // A null valueName reads the default value, which is stored under "".
  auto v = k->second.values.find(Lower(valueName == nullptr ? "" : valueName));
  if (v == k->second.values.end()) return _system.SetLastError(os::kErrFileNotFound), false;
  // maxBytes is compared with the stored size, terminator included; when it is too small the read
  // fails with more-data and leaves *value untouched.
  if (v->second.data.size() > maxBytes) return _system.SetLastError(os::kErrMoreData), false;
  *value = v->second;
  return true;
}

std::unique_ptr<os::RegKey> FakeRegistry::Create(os::RegRoot root, const std::string& key) {
  if (uint32_t code = _faults.Check("Registry::Create")) return _system.SetLastError(code), nullptr;
  // Only roots 0 to 2 have a flag here.
  if (_readOnly[static_cast<int>(root)]) return _system.SetLastError(os::kErrAccessDenied), nullptr;
  const std::string name = KeyName(root, key);
  // operator[] creates the key when it is missing; creating an existing key keeps its values.
  keys[name];
  return std::make_unique<FakeRegKey>(*this, name);
}

void FakeRegistry::Set(os::RegRoot root, const std::string& key, const std::string& name,
                       uint32_t type, const std::string& data) {
  keys[KeyName(root, key)].values[Lower(name)] = os::RegValue{type, data};
}

bool FakeRegistry::HasKey(os::RegRoot root, const std::string& key) const {
  return keys.count(KeyName(root, key)) > 0;
}

bool FakeRegistry::Get(os::RegRoot root, const std::string& key, const std::string& name,
                       os::RegValue* value) const {
  auto k = keys.find(KeyName(root, key));
  if (k == keys.end()) return false;
  auto v = k->second.values.find(Lower(name));
  if (v == k->second.values.end()) return false;
  *value = v->second;
  return true;
}

}  // namespace fake
