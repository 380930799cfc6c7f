#include "install/RegistryNames.h"

#include <gtest/gtest.h>

#include <string>

// The uninstaller removes the viewers key's parents that are left empty: a key edited alone
// would leave its old parents behind at every uninstallation.
TEST(RegistryNamesTest, ViewersKeyParentsAreTheKeysOwnParentsInnermostFirst) {
  std::string below = regnames::kViewersKey;
  ASSERT_EQ(below.back(), '\\');
  below.pop_back();
  for (const std::string parent : regnames::kViewersKeyParents) {
    EXPECT_EQ(parent, below);
    below = below.substr(0, below.rfind('\\'));
  }
  EXPECT_EQ(below, "SOFTWARE");
}
