// The fault plan: every failure a test injects, by operation ("Files::Create", "File::Write",
// "Shell::CreateLink", ...) and call number, or bound to a path (a file some other program
// holds). What the simulated machine is like (read-only folders and files, free space, path
// limits, rights in the registry) is its state, set on the backends, not a fault.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/fake/Journal.h"

namespace fake {

class Faults {
 public:
  enum Mode { Once, Persistent };
  static constexpr int kForever = -1;

  explicit Faults(Journal& journal) : _journal(journal) {}

  // Fails the n-th call of op with a Win32 error code, once or from then on.
  void FailNth(const std::string& op, int n, uint32_t code, Mode mode = Once);
  // Fails every call of op.
  void FailAlways(const std::string& op, uint32_t code) { FailNth(op, 1, code, Persistent); }
  // A short write: the n-th call of op ("File::Write") takes only its first bytes, then fails
  // with code, as a disk that fills up or a network drive that drops would.
  void ShortNth(const std::string& op, int n, uint64_t bytes, uint32_t code, Mode mode = Once);
  // Another program (a scanner) holds a file or folder, given by its absolute path: opening,
  // replacing and removing it fail with code, for ever or for that many attempts.
  void Hold(const std::string& path, int refusals = kForever,
            uint32_t code = os::kErrSharingViolation);
  void Clear() { _rules.clear(), _holds.clear(), _calls.clear(), _refusals.clear(); }

  // Counts a call of op; returns the error code to fail it with, or 0. detail (a path, say)
  // goes into the journal; *keep, when given, receives the bytes a short write still takes.
  uint32_t Check(const std::string& op, const std::string& detail = {}, uint64_t* keep = nullptr);
  // Counts an attempt on a path (display form); the code a hold fails it with, or 0.
  uint32_t Refusal(const std::string& path);

  int Calls(const std::string& op) const;
  // Every operation called so far with its number of calls.
  const std::map<std::string, int>& Counts() const { return _calls; }
  // Attempts refused by holds so far, by path as the backend named it.
  const std::map<std::string, int>& Refusals() const { return _refusals; }
  // True once every rule has fired at least once.
  bool AllFired() const;

 private:
  struct Rule {
    std::string op;
    int n;
    uint32_t code;
    Mode mode;
    bool fired = false;
    bool isShort = false;
    uint64_t keep = 0;
  };
  struct HoldRule {
    int refusalsLeft;
    uint32_t code;
  };
  static std::string PathKey(const std::string& path);

  Journal& _journal;
  std::vector<Rule> _rules;
  std::map<std::string, HoldRule> _holds;  // by path key
  std::map<std::string, int> _calls;
  std::map<std::string, int> _refusals;
};

}  // namespace fake
