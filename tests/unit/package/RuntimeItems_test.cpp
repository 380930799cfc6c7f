#include "package/RuntimeItems.h"

#include <gtest/gtest.h>

#include <string>

// The names themselves are pinned where they are used (extraction, installation, packer tests);
// these are the relations between them that no single user checks.

TEST(RuntimeItemsTest, ViewerIsStartedOnTheStartProject) {
  EXPECT_EQ(std::string(itemnames::kViewerCommandLine),
            std::string(itemnames::kViewer) + " " + itemnames::kStartProject);
}

TEST(RuntimeItemsTest, RuntimeListBeginsWithTheEngineAndEndsWithTheStartProject) {
  const auto& files = itemnames::kRuntimeFiles;
  EXPECT_STREQ(files[0].name, itemnames::kEngine);
  EXPECT_STREQ(std::end(files)[-1].name, itemnames::kStartProject);
  EXPECT_FALSE(std::end(files)[-1].decode);
  for (const itemnames::RuntimeFile& file : files) {
    if (std::string(file.name) != itemnames::kStartProject) {
      EXPECT_TRUE(file.decode) << file.name;
    }
  }
}

TEST(RuntimeItemsTest, BelowFolderIsTheNameAfterOneBackslash) {
  EXPECT_STREQ(itemnames::kBelowFolder<itemnames::kUninstaller>.data(), "\\ORVUnInst.exe");
  EXPECT_EQ(itemnames::kBelowFolder<itemnames::kViewer>.size(),
            std::string(itemnames::kViewer).size() + 2);
}
