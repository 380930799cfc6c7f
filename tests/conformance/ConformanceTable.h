// The behaviours of Windows that the product code relies on, written once against the os::
// interfaces: the host tests hold the fake to them, a Windows program holds the real backend.
//
// Each row says what Windows does and where that is stated; a row whose answer Wine gives
// differently says so, and its check accepts Wine's answer when the machine is Wine.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace conformance {

// The file name and export of the small library the rows load.
inline constexpr const char* kProbeLibrary = "conformance_probe.dll";
inline constexpr const char* kProbeExport = "ConformanceProbe";

// The system under test and the few set-ups the os:: interfaces cannot make themselves.
struct Machine {
  os::Platform platform;
  // An existing, empty folder for the rows (absolute, no trailing backslash). Each row works in
  // a folder of its own below it.
  std::string scratch;
  // Full path of a loadable library named kProbeLibrary that exports kProbeExport.
  std::string library;
  // Sets or clears a file's read-only attribute (SetFileAttributesA).
  std::function<bool(const std::string& path, bool readOnly)> setReadOnly;
  // Makes link a junction to the existing folder target (FSCTL_SET_REPARSE_POINT); false when
  // the system cannot.
  std::function<bool(const std::string& link, const std::string& target)> makeJunction;
  // True under Wine: rows that know Wine's different answer accept it.
  bool wine = false;
};

// One row's run: the expectations that failed, and notes such as an accepted Wine answer.
class Check {
 public:
  Check(Machine& machine, std::string folder) : m(machine), dir(std::move(folder)) {}

  // A path in the row's own folder.
  std::string Path(const std::string& name) const { return dir + "\\" + name; }
  // Records a failure unless ok.
  void Expect(bool ok, const std::string& what);
  // Expects a call to have failed (ok false) with that error code.
  void ExpectError(bool ok, uint32_t code, const std::string& what);
  // Writes a small file (and its folder must exist).
  bool Write(const std::string& path, const std::string& content);
  std::string Read(const std::string& path);
  // Names of a folder's listing, "." and ".." included; folders end with a backslash.
  std::vector<std::string> Names(const std::string& pattern);
  void Note(const std::string& text) { notes.push_back(text); }

  Machine& m;
  const std::string dir;
  std::vector<std::string> failures;
  std::vector<std::string> notes;
};

struct Row {
  const char* name;
  const char* windows;  // what Windows does
  const char* source;   // where that is stated
  const char* wine;     // null, or how Wine answers otherwise (the Wine run accepts it)
  void (*run)(Check& check);
};

const std::vector<Row>& Rows();

// Runs one row in a fresh folder below the scratch folder and removes that folder afterwards.
struct Outcome {
  std::vector<std::string> failures;
  std::vector<std::string> notes;
};
Outcome Run(Machine& machine, const Row& row);

// Removes a folder and everything below it; false when anything stays.
bool RemoveTree(os::Files& files, const std::string& folder);

}  // namespace conformance
