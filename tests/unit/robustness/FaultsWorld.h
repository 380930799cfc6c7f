// A run in place and a folder installation over the fake platform, with the checks that must
// hold whatever call failed: nothing outside the job's folders touched, the created-file lists
// agreeing with the disk, no truncated file kept, no handle or engine left behind.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "deploy/DeployJob.h"
#include "platform/fake/FakePlatform.h"
#include "tests/unit/install/InstallPackage.h"
#include "tests/unit/install/RecordChunks.h"
#include "tests/unit/support/StubEngine.h"

namespace faultsworld {

inline const std::string kTemp = "C:\\Users\\user\\Temp\\";
inline const std::string kTarget = "C:\\Games\\Demo";
inline const std::string kPrograms =
    "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
// Canaries: one beside the work folders, one behind the junction the viewer puts in its cache.
inline const std::string kTempCanary = kTemp + "other\\keep.txt";
inline const std::string kOutsideCanary = "C:\\Outside\\keep.txt";

// The comparable form of a path: lower case, '\' only, no doubled or trailing separators.
inline std::string Canon(std::string p) {
  std::string out;
  for (char c : p) {
    if (c == '/') c = '\\';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '\\' && !out.empty() && out.back() == '\\') continue;
    out.push_back(c);
  }
  while (out.size() > 3 && out.back() == '\\') out.pop_back();
  return out;
}

// path is folder or lies below it (both in any form).
inline bool Under(const std::string& path, const std::string& folder) {
  const std::string p = Canon(path), f = Canon(folder);
  return p == f || (p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '\\');
}

inline std::string Pattern(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7 % 61);
  return s;
}

// Items big enough that writes cross 4096-byte boundaries: the viewer and one content file.
inline void Enlarge(std::vector<testpkg::Item>& items) {
  for (testpkg::Item& item : items) {
    if (item.name == "ORVANEVIEWER.EXE") item.data = testpkg::Zlib(Pattern(9000, 'v'));
    if (item.name == "\\DATA\\SCENE.TXT") item.data = runpkg::Raw(Pattern(5000, 's'));
  }
}

inline testpkg::Bytes RunPackage() {
  auto items = runpkg::Items();
  Enlarge(items);
  return testpkg::BuildFile(items);
}

inline testpkg::Bytes InstallPackage() {
  auto items = instpkg::Items();
  Enlarge(items);
  return testpkg::BuildFile(items);
}

inline std::vector<std::string> List(const PointerArray& list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.Count(); ++i) {
    if (list.Get(i) != nullptr) out.push_back(static_cast<const char*>(list.Get(i)));
  }
  return out;
}

// Files by their path relative to a folder (canonical), with their content.
using Snapshot = std::map<std::string, std::string>;

inline Snapshot Files(fake::FakeFiles& files, const std::string& folder) {
  Snapshot out;
  const std::string base = Canon(folder);
  for (const std::string& p : files.AllPaths()) {
    if (p.back() == '\\' || !Under(p, folder) || Canon(p) == base) continue;
    out[Canon(p).substr(base.size() + 1)] = files.Content(p);
  }
  return out;
}

// One world per run: a fresh fake with the package, the canaries and a viewer that writes a
// cache tree (with a junction to the outside canary's folder) when it starts.
struct World {
  explicit World(const testpkg::Bytes& package) {
    fp.files.AddDir(kTemp);
    fp.files.AddFile(kTempCanary, "canary");
    fp.files.AddFile(kOutsideCanary, "canary");
    fp.files.AddDir("C:\\Users\\user");
    fp.system.env["PATH"] = "C:\\Windows";
    stub::Install(fp);
    fp.files.AddFile(fp.system.moduleFileName, package);
    packageSize = package.size();
    fp.processes.onStart = [this](const fake::StartedProcess& p) {
      viewerStarted = true;
      const std::string work = p.application.substr(0, p.application.find_last_of('\\'));
      atStart = Files(fp.files, work);
      if (viewerWritesCache) {
        fp.files.AddFile(work + "\\cache\\Scene.BIN", "c");
        fp.files.AddFile(work + "\\cache\\Deep\\A.TMP", "c");
        fp.files.AddJunction(work + "\\cache\\link", "C:\\Outside");
        fp.files.AddFile(work + "\\channel.lst", "list");
      }
      if (onStart) onStart(work);
    };
  }

  // The job is made when first asked for, after the test arranged the disk: what is on the
  // disk then is not the job's.
  DeployJob& Job() {
    if (job == nullptr) {
      for (const std::string& p : fp.files.AllPaths()) before.insert(Canon(p));
      job = std::make_unique<DeployJob>(platform);
    }
    return *job;
  }
  bool Created(const std::string& path) const {
    const std::string c = Canon(path);
    if (before.count(c) == 0) return true;
    for (const std::string& e : fp.journal.Changes()) {
      if (e.rfind("create ", 0) == 0 && Canon(e.substr(7)) == c) return true;
    }
    return false;
  }

  // Looked up without the platform's calls, which may be the ones made to fail.
  bool OnDisk(const std::string& path, bool folder) {
    for (const std::string& p : fp.files.AllPaths()) {
      if (Canon(p) == Canon(path) && (p.back() == '\\') == folder) return true;
    }
    return false;
  }

  bool Fired(const std::string& op) const {
    for (const std::string& f : fp.journal.Fired()) {
      if (f.compare(0, op.size() + 1, op + " ") == 0) return true;
    }
    return false;
  }
  bool FiredOn(const std::string& path) const {
    for (const std::string& f : fp.journal.Fired()) {
      const size_t space = f.find(' ', f.find('#'));
      if (space != std::string::npos && Canon(f.substr(space + 1)) == Canon(path)) return true;
    }
    return false;
  }

  // Every file and folder the program changed lies inside one of these folders.
  void ExpectChangesOnlyIn(const std::vector<std::string>& folders) {
    for (const std::string& e : fp.journal.Changes()) {
      const size_t space = e.find(' ');
      const std::string verb = e.substr(0, space);
      if (verb != "create" && verb != "delete" && verb != "mkdir" && verb != "rmdir") continue;
      const std::string path = e.substr(space + 1);
      bool inside = false;
      for (const std::string& f : folders) inside = inside || (!f.empty() && Under(path, f));
      EXPECT_TRUE(inside) << e;
    }
    EXPECT_EQ(fp.files.Content(kTempCanary), "canary");
    EXPECT_EQ(fp.files.Content(kOutsideCanary), "canary");
    EXPECT_EQ(fp.files.Content(fp.system.moduleFileName).size(), packageSize);
  }

  // Destroys the job; nothing may stay open or loaded.
  void ExpectReleased() {
    job.reset();
    EXPECT_EQ(fp.files.OpenHandles(), 0);
    EXPECT_EQ(fp.modules.Loaded(), 0);
    EXPECT_EQ(stub::Engine().liveObjects, 0);
  }

  fake::FakePlatform fp;
  os::Platform platform = fp.Get();
  std::unique_ptr<DeployJob> job;
  size_t packageSize = 0;
  bool viewerWritesCache = true;
  bool viewerStarted = false;
  Snapshot atStart;
  std::set<std::string> before;
  std::function<void(const std::string& work)> onStart;
};

// What a complete run or installation put on disk, by relative path.
struct Reference {
  Snapshot files;
  std::map<std::string, int> calls;
};

// The run-mode checks. reference: the clean run's files when its viewer started. explain: after
// a complete run, whatever stayed must be owed to an injected fault.
inline void CheckRun(World& w, bool ok, const Reference& reference, bool explain = true) {
  DeployJob& job = w.Job();
  const std::string work = job.workDir;
  w.ExpectChangesOnlyIn({work});

  // What the run left in the temporary folder, canary aside.
  std::set<std::string> left;
  for (const std::string& p : w.fp.files.AllPaths()) {
    if (Under(p, kTemp) && w.Created(p)) left.insert(Canon(p));
  }
  if (!ok) {
    // Stopped before clean-up: exactly the work folder and what the lists hold stay, and every
    // recorded file is whole.
    std::set<std::string> recorded;
    if (!work.empty()) recorded.insert(Canon(work));
    for (const std::string& d : List(job.createdDirs)) recorded.insert(Canon(d));
    for (const std::string& f : List(job.createdFiles)) {
      recorded.insert(Canon(f));
      const std::string rel = Canon(f).substr(Canon(work).size() + 1);
      EXPECT_EQ(w.fp.files.Content(f), reference.files.at(rel)) << f;
    }
    for (auto it = recorded.begin(); it != recorded.end();) {
      it = w.Created(*it) ? std::next(it) : recorded.erase(it);
    }
    // The job still holds its folder through the lock beside it, which goes with the job.
    left.erase(Canon(work) + ".lock");
    EXPECT_EQ(left, recorded);
    EXPECT_FALSE(w.viewerStarted);
    return;
  }

  // A complete run: the viewer found the viewer and the runtime files whole, and any list file
  // either whole or absent.
  if (w.viewerStarted) {
    for (const auto& [rel, content] : w.atStart) {
      auto it = reference.files.find(rel);
      ASSERT_NE(it, reference.files.end()) << rel;
      EXPECT_EQ(content, it->second) << rel;
    }
    for (const std::string& name : runpkg::kRuntimeNames) {
      EXPECT_EQ(w.atStart.count(Canon(name)), 1u) << name;
    }
    EXPECT_EQ(w.atStart.count("orvaneviewer.exe"), 1u);
  }
  // Only boxes that do not stop a run: a viewer that did not start, a list entry unread.
  for (const fake::Box& b : w.fp.ui.boxes) {
    EXPECT_TRUE(b.text == "Unable to start orvaneviewer.exe" ||
                b.text == "Crc error corrupt file" || b.caption == "Could not find resource")
        << b.text;
  }
  EXPECT_EQ(job.createdFiles.Count(), 0);
  EXPECT_EQ(job.createdDirs.Count(), 0);
  if (!explain) return;
  // Whatever stayed is explained by a removal that was made to fail.
  const bool cacheKept = w.Fired("Modules::Load") || w.Fired("Modules::Symbol") ||
                         w.Fired("Files::List") || w.Fired("Files::Query");
  for (const std::string& p : left) {
    bool explained = w.FiredOn(p) || (cacheKept && Under(p, work + "\\cache"));
    for (const std::string& q : left) explained = explained || (q != p && Under(q, p));
    if (p == Canon(work)) explained = explained || w.Fired("Files::SetCurrentDir");
    EXPECT_TRUE(explained) << p << " stayed";
  }
}

// The folder-installation checks. reference: the clean installation's files in the target.
inline void CheckInstall(World& w, bool ok, const Reference& reference) {
  DeployJob& job = w.Job();
  w.ExpectChangesOnlyIn({"C:\\Games", kPrograms});

  // The lists agree with the disk: every file in the target is recorded (the record itself
  // aside) and whole; every new folder is recorded.
  std::set<std::string> files, dirs;
  for (const std::string& f : List(job.createdFiles)) files.insert(Canon(f));
  for (const std::string& d : List(job.createdDirs)) dirs.insert(Canon(d));
  for (const auto& [rel, content] : Files(w.fp.files, kTarget)) {
    if (rel == "uninstall.nfo" || !w.Created(kTarget + "\\" + rel)) continue;
    EXPECT_EQ(files.count(Canon(kTarget + "\\" + rel)), 1u) << rel << " not recorded";
    EXPECT_EQ(content, reference.files.at(rel)) << rel;
  }
  for (const std::string& p : w.fp.files.AllPaths()) {
    if (p.back() == '\\' && Under(p, "C:\\Games") && w.Created(p)) {
      EXPECT_EQ(dirs.count(Canon(p)), 1u) << p << " not recorded";
    }
  }
  for (const std::string& f : files) {
    if (f.size() > 4 && f.compare(f.size() - 4, 4, ".lnk") == 0) continue;  // recorded unwritten
    EXPECT_TRUE(w.OnDisk(f, false)) << f << " recorded but absent";
  }
  for (const std::string& d : dirs) EXPECT_TRUE(w.OnDisk(d, true)) << d;

  if (!ok) return;
  // Reported as installed: the viewer and the runtime files are there and whole.
  for (std::string name : runpkg::kRuntimeNames) {
    EXPECT_EQ(w.fp.files.Content(kTarget + "\\" + name), reference.files.at(Canon(name))) << name;
  }
  EXPECT_EQ(w.fp.files.Content(kTarget + "\\OrvaneViewer.exe"),
            reference.files.at("orvaneviewer.exe"));
  ASSERT_FALSE(w.fp.ui.boxes.empty());
  EXPECT_EQ(w.fp.ui.boxes.back().text.rfind("Installation successfully completed!", 0), 0u);
  // A record that was written lists exactly what the job recorded.
  if (w.OnDisk(kTarget + "\\uninstall.nfo", false)) {
    std::vector<std::string> unfn;
    for (const std::string& line : record::Lines(record::Read(stub::Engine().saverCalls))) {
      if (line.rfind("UNFN ", 0) == 0) unfn.push_back(line.substr(5));
    }
    EXPECT_EQ(unfn, List(job.createdFiles));
  }
}

}  // namespace faultsworld
