#include "platform/OwnFile.h"

#include <gtest/gtest.h>

#include "package/PackageReader.h"
#include "platform/fake/FakePlatform.h"
#include "tests/unit/support/TestPackage.h"

namespace {

// A scanner holds the freshly downloaded program for a moment: the opening waits 250 ms at a
// time, six times at most (1.5 s), and only for a sharing violation.
TEST(OwnFile, HeldForAMomentItOpensWithinTheBound) {
  const struct {
    const char* what;
    int refusals;
    uint32_t code;
    bool opens;
    uint64_t slept;
  } cases[] = {
      {"free", 0, os::kErrSharingViolation, true, 0},
      {"held three times", 3, os::kErrSharingViolation, true, 750},
      {"held six times", 6, os::kErrSharingViolation, true, 1500},
      {"held for ever", fake::Faults::kForever, os::kErrSharingViolation, false, 1500},
      {"access denied", fake::Faults::kForever, os::kErrAccessDenied, false, 0},
  };
  for (const auto& c : cases) {
    fake::FakePlatform fp;
    os::Platform p = fp.Get();
    fp.files.AddFile(fp.system.moduleFileName, "program");
    fp.faults.Hold(fp.system.moduleFileName, c.refusals, c.code);
    EXPECT_EQ(os::OpenOwnFile(p) != nullptr, c.opens) << c.what;
    EXPECT_EQ(fp.system.sleptMilliseconds, c.slept) << c.what;
    EXPECT_TRUE(fp.ui.boxes.empty()) << c.what;
  }
}

TEST(OwnFile, TheReaderFindsThePackageOfAFileHeldForAMoment) {
  fake::FakePlatform fp;
  os::Platform p = fp.Get();
  fp.files.AddFile(fp.system.moduleFileName,
                   testpkg::BuildFile({{"APPDATA", "PROJECTTYPE", testpkg::Number(1)}}));
  fp.faults.Hold(fp.system.moduleFileName, 4);
  PackageReader reader(p);
  uint32_t type = 0;
  EXPECT_TRUE(reader.ReadItem("ProjectType", &type, 4, nullptr));
  EXPECT_EQ(type, 1u);
  EXPECT_TRUE(fp.ui.boxes.empty());
}

// A folder whose name Windows cannot hand over in the ANSI code page: the message names it and
// says what to do; nothing is opened.
TEST(OwnFile, AFolderThatCannotBeNamedIsSaidSo) {
  fake::FakePlatform fp;
  os::Platform p = fp.Get();
  fp.system.moduleFileName = "C:\\Users\\user\\??\\setup.exe";
  EXPECT_EQ(os::OpenOwnFile(p), nullptr);
  ASSERT_EQ(fp.ui.boxes.size(), 1u);
  EXPECT_NE(fp.ui.boxes[0].text.find("\n\nC:\\Users\\user\\??\\\n\n"), std::string::npos);
  EXPECT_NE(fp.ui.boxes[0].text.find("move the program"), std::string::npos);
  EXPECT_EQ(fp.ui.boxes[0].caption, "Error");
  EXPECT_EQ(fp.faults.Calls("Files::OpenRead"), 0);
}

}  // namespace
