// Every call a run in place or a folder installation makes is made to fail in turn, once and
// from then on, and the outcome checked: no crash, nothing outside the job's folders touched,
// the lists agreeing with the disk, no truncated file kept, nothing left open or loaded.
#include "tests/unit/robustness/FaultsWorld.h"

namespace {

using namespace faultsworld;
using fake::FakeDialogs;
using fake::Faults;

uint32_t CodeFor(const std::string& op) {
  if (op == "File::Write") return os::kErrDiskFull;
  if (op == "Files::Delete" || op == "Files::RemoveDir" || op == "Files::OpenRead") {
    return os::kErrSharingViolation;
  }
  return os::kErrAccessDenied;
}

const char* ModeName(Faults::Mode mode) {
  return mode == Faults::Once ? " once" : " from then on";
}

bool Install(World& w) {
  w.fp.registry.SetString(os::RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\DirectX", "Version",
                          "4.09.00.0902");
  w.fp.dialogs.script.push_back(FakeDialogs::Press(1));
  return w.Job().InstallMode();
}

Reference CleanRun(const testpkg::Bytes& package) {
  World w(package);
  EXPECT_TRUE(w.Job().RunMode());
  EXPECT_TRUE(w.fp.ui.boxes.empty());
  return Reference{w.atStart, w.fp.faults.Counts()};
}

Reference CleanInstall(const testpkg::Bytes& package) {
  World w(package);
  EXPECT_TRUE(Install(w));
  return Reference{Files(w.fp.files, kTarget), w.fp.faults.Counts()};
}

// The ends of the files a clean run writes, in the order it writes them: where a filling disk
// hits an item boundary.
std::vector<uint64_t> ItemEnds(const testpkg::Bytes& package, bool install, const Reference& r) {
  World w(package);
  EXPECT_TRUE(install ? Install(w) : w.Job().RunMode());
  std::vector<uint64_t> ends;
  uint64_t total = 0;
  for (const std::string& e : w.fp.journal.Changes()) {
    if (e.rfind("create ", 0) != 0) continue;
    const std::string path = e.substr(7);
    const std::string base = install ? kTarget : w.Job().workDir;
    if (!Under(path, base)) continue;
    auto it = r.files.find(Canon(path).substr(Canon(base).size() + 1));
    if (it == r.files.end()) continue;
    total += it->second.size();
    ends.push_back(total);
  }
  return ends;
}

class FaultWalk : public ::testing::TestWithParam<bool> {
 protected:
  bool IsInstall() const { return GetParam(); }
  testpkg::Bytes Package() const { return IsInstall() ? InstallPackage() : RunPackage(); }
  Reference Clean(const testpkg::Bytes& package) const {
    return IsInstall() ? CleanInstall(package) : CleanRun(package);
  }
  bool Go(World& w) const { return IsInstall() ? Install(w) : w.Job().RunMode(); }
  void Check(World& w, bool ok, const Reference& reference) const {
    if (IsInstall()) {
      CheckInstall(w, ok, reference);
    } else {
      CheckRun(w, ok, reference);
    }
    w.ExpectReleased();
  }
};

// The walk itself: every operation kind, every call number of the clean run, both modes.
TEST_P(FaultWalk, EveryFailingCall) {
  const testpkg::Bytes package = Package();
  const Reference reference = Clean(package);
  ASSERT_GT(reference.calls.at("Files::Create"), 10);
  ASSERT_GT(reference.calls.at("File::Write"), 10);
  int runs = 0;
  for (const auto& [op, count] : reference.calls) {
    for (int n = 1; n <= count; ++n) {
      for (Faults::Mode mode : {Faults::Once, Faults::Persistent}) {
        SCOPED_TRACE(op + " #" + std::to_string(n) + ModeName(mode));
        World w(package);
        w.fp.faults.FailNth(op, n, CodeFor(op), mode);
        const bool ok = Go(w);
        EXPECT_TRUE(w.fp.faults.AllFired());
        Check(w, ok, reference);
        ++runs;
        if (HasFailure()) return;
      }
    }
  }
  RecordProperty("runs", runs);
}

// A write that stops after 1, 4095 or 4096 bytes, at each write of the clean run.
TEST_P(FaultWalk, EveryShortWrite) {
  const testpkg::Bytes package = Package();
  const Reference reference = Clean(package);
  for (int n = 1; n <= reference.calls.at("File::Write"); ++n) {
    for (uint64_t keep : {1u, 4095u, 4096u}) {
      for (Faults::Mode mode : {Faults::Once, Faults::Persistent}) {
        SCOPED_TRACE("write #" + std::to_string(n) + " keeps " + std::to_string(keep) +
                     ModeName(mode));
        World w(package);
        w.fp.faults.ShortNth("File::Write", n, keep, os::kErrDiskFull, mode);
        Check(w, Go(w), reference);
        if (HasFailure()) return;
      }
    }
  }
}

// A disk that fills up at byte 0, 1, 4095, 4096 and around the end of every item.
TEST_P(FaultWalk, DiskFillsUp) {
  const testpkg::Bytes package = Package();
  const Reference reference = Clean(package);
  std::set<uint64_t> limits = {0, 1, 4095, 4096};
  for (uint64_t end : ItemEnds(package, IsInstall(), reference))
    limits.insert({end - 1, end, end + 1});
  for (uint64_t free : limits) {
    SCOPED_TRACE("free space " + std::to_string(free));
    World w(package);
    w.fp.files.SetFreeSpace(free);
    Check(w, Go(w), reference);
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, FaultWalk, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "FolderInstall" : "RunMode"; });

}  // namespace
