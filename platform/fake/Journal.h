// What happened on the simulated machine, in one order across every backend.
#pragma once

#include <string>
#include <vector>

namespace fake {

class Journal {
 public:
  enum class Kind {
    Change,   // the machine changed: "mkdir P", "create P", "delete P", "rmdir P", "load P",
              // "free", "start P"
    Library,  // every library call as asked, failed or not: "load P", "free"
    Fault,    // a call failed on purpose: "op #n detail"
    Dialog,   // the dialogs: "create IDD_X owner=...", "caption X", "pos 25", "press 1", ...
  };
  struct Entry {
    Kind kind;
    std::string text;
  };

  void Add(Kind kind, std::string text) { _entries.push_back(Entry{kind, std::move(text)}); }
  // The entries of one kind, in order.
  std::vector<std::string> Of(Kind kind) const;
  std::vector<std::string> Changes() const { return Of(Kind::Change); }
  std::vector<std::string> Fired() const { return Of(Kind::Fault); }
  std::vector<std::string> Dialogs() const { return Of(Kind::Dialog); }
  std::vector<std::string> LibraryCalls() const { return Of(Kind::Library); }
  const std::vector<Entry>& Entries() const { return _entries; }
  void Clear() { _entries.clear(); }

 private:
  std::vector<Entry> _entries;
};

}  // namespace fake
