/*
 * Stores scripted failures and answers each counted call with the code of the first matching rule,
 * journaling every fault it injects. Check counts calls per operation name. Holds refuse attempts
 * on a path until their count runs out.
 */
#include "platform/fake/Faults.h"

#include <algorithm>

#include "platform/fake/FakeText.h"

namespace fake {

void Faults::FailNth(const std::string& op, int n, uint32_t code, Mode mode) {
  _rules.push_back(Rule{op, n, code, mode});
}

void Faults::ShortNth(const std::string& op, int n, uint64_t bytes, uint32_t code, Mode mode) {
  Rule rule{op, n, code, mode};
  rule.isShort = true;
  rule.keep = bytes;
  _rules.push_back(rule);
}

std::string Faults::PathKey(const std::string& path) {
  std::string key = Lower(path);
  std::replace(key.begin(), key.end(), '/', '\\');
  while (key.size() > 3 && key.back() == '\\') key.pop_back();
  return key;
}

void Faults::Hold(const std::string& path, int refusals, uint32_t code) {
  _holds[PathKey(path)] = HoldRule{refusals, code};
}

uint32_t Faults::Check(const std::string& op, const std::string& detail, uint64_t* keep) {
  const int call = ++_calls[op];
  if (keep != nullptr) *keep = 0;
  for (Rule& rule : _rules) {
    if (rule.op != op) continue;
    // The first matching rule wins. With n=2, Once fires only on call 2, while Persistent fires on
    // call 2 and every call after it.
    if (call == rule.n || (rule.mode == Persistent && call > rule.n)) {
      rule.fired = true;
      if (rule.isShort && keep != nullptr) *keep = rule.keep;
      _journal.Add(Journal::Kind::Fault,
                   op + " #" + std::to_string(call) + (detail.empty() ? "" : " " + detail));
      return rule.code;
    }
  }
  return 0;
}

uint32_t Faults::Refusal(const std::string& path) {
  auto it = _holds.find(PathKey(path));
  if (it == _holds.end()) return 0;
  if (it->second.refusalsLeft == 0) {
    _holds.erase(it);
    return 0;
  }
  // A negative count, such as kForever, is never decremented, so that hold never runs out.
  if (it->second.refusalsLeft > 0) --it->second.refusalsLeft;
  ++_refusals[path];
  _journal.Add(Journal::Kind::Fault, "held " + path);
  return it->second.code;
}

int Faults::Calls(const std::string& op) const {
  auto it = _calls.find(op);
  return it == _calls.end() ? 0 : it->second;
}

bool Faults::AllFired() const {
  return std::all_of(_rules.begin(), _rules.end(), [](const Rule& r) { return r.fired; });
}

}  // namespace fake
