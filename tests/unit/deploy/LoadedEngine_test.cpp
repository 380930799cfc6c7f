/*
 * Tests that LoadedEngine undoes exactly what Start and OpenFileLoader acquired. The steps are
 * loading the library, getting the control through the named export, initializing, getting the
 * factory and opening the loader. Each case stops at a different step and counts library frees and
 * releases of the control and loader. Release is called explicitly and then again at scope end. A
 * second Start on a running engine must release the loader, then the control, and free the library
 * before loading again.
 */
#include "deploy/LoadedEngine.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "deploy/EngineInterface.h"
#include "platform/fake/FakePlatform.h"
#include "tests/unit/support/StubEngine.h"

namespace {

const std::string kLibrary = "C:\\Work\\zenthra.dll";

size_t CountOf(const std::vector<std::string>& journal, const std::string& line) {
  return static_cast<size_t>(std::count(journal.begin(), journal.end(), line));
}

// Whatever step a start stops at, the owner gives back exactly what it got: each object once,
// the library once, nothing it never had.
TEST(LoadedEngineTest, EveryStartIsUndoneOnceWhereverItStopped) {
  stub::EngineConfig full, noExport, nullControl, badInit, noFactory;
  noExport.noExport = true;
  nullControl.nullControl = true;
  badInit.initializeFails = true;
  noFactory.noFactory = true;
  const struct {
    const char* what;
    stub::EngineConfig config;
    bool libraryPresent;
    bool started;
    size_t frees;
    size_t controlReleases;
    size_t loaderReleases;
  } cases[] = {
      {"full", full, true, true, 1, 1, 1},
      {"no export", noExport, true, false, 1, 0, 0},
      {"null control", nullControl, true, false, 1, 0, 0},
      {"initialize fails", badInit, true, false, 1, 1, 0},
      {"no factory", noFactory, true, true, 1, 1, 0},
      {"no library", full, false, false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    fake::FakePlatform fp;
    os::Platform p = fp.Get();
    stub::Install(fp, c.config);
    fp.files.AddDir("C:\\Work");
    if (c.libraryPresent) fp.files.AddFile(kLibrary, "engine");
    {
      // The braces make the destructor run after the explicit Release, checking that the second
      // undo frees nothing more.
      LoadedEngine engine(p.modules);
      EXPECT_EQ(engine.Start(kLibrary, kGetEngineControlInstanceName, "C:\\Work", nullptr,
                             "OrvaneExe", nullptr),
                c.started)
          << c.what;
      // The loader opens only in the full case, which is exactly the case that expects one loader
      // release.
      EXPECT_EQ(engine.OpenFileLoader(), c.loaderReleases == 1) << c.what;
      engine.Release();
      EXPECT_EQ(engine.Module(), nullptr) << c.what;
      EXPECT_EQ(engine.Loader(), nullptr) << c.what;
    }  // and once more as it goes
    const auto& journal = stub::Engine().journal;
    EXPECT_EQ(CountOf(fp.journal.LibraryCalls(), "free"), c.frees) << c.what;
    EXPECT_EQ(CountOf(journal, "release control 1"), c.controlReleases) << c.what;
    EXPECT_EQ(CountOf(journal, "release loader"), c.loaderReleases) << c.what;
    EXPECT_EQ(fp.modules.Loaded(), 0) << c.what;
    EXPECT_EQ(stub::Engine().liveObjects, 0) << c.what;
  }
}

TEST(LoadedEngineTest, LoaderGoesBeforeTheControlAndAStartAgainReleasesFirst) {
  fake::FakePlatform fp;
  os::Platform p = fp.Get();
  stub::Install(fp);
  fp.files.AddFile(kLibrary, "engine");
  LoadedEngine engine(p.modules);
  auto start = [&] {
    return engine.Start(kLibrary, kGetEngineControlInstanceName, "C:\\Work", nullptr, "OrvaneExe",
                        nullptr);
  };
  ASSERT_TRUE(start());
  ASSERT_TRUE(engine.OpenFileLoader());
  stub::Engine().journal.clear();
  ASSERT_TRUE(start());
  const auto& journal = stub::Engine().journal;
  ASSERT_GE(journal.size(), 2u);
  // On restart the loader is released before the control, then the library is freed and loaded
  // again, leaving one loaded module.
  EXPECT_EQ(journal[0], "release loader");
  EXPECT_EQ(journal[1], "release control 1");
  EXPECT_EQ(fp.journal.LibraryCalls(),
            (std::vector<std::string>{"load " + kLibrary, "free", "load " + kLibrary}));
  EXPECT_EQ(fp.modules.Loaded(), 1);
}

}  // namespace
