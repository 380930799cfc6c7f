#include "deploy/KnownFolders.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Folder(int i) {
  return "c:\\users\\me\\temp\\orvane0\\data\\g" + std::to_string(i) + "\\";
}

// Across many growths every folder keeps its one entry and the flag it was given.
TEST(KnownFolders, EachFolderIsNewOnceAndKeepsItsFlag) {
  KnownFolders folders;
  bool isNew = false;
  for (int i = 0; i < 2000; ++i) {
    bool& flag = folders.Find(Folder(i), &isNew);
    ASSERT_TRUE(isNew) << i;
    EXPECT_TRUE(flag) << i;
    flag = i % 3 != 0;
  }
  for (int i = 0; i < 2000; ++i) {
    EXPECT_EQ(folders.Find(Folder(i), &isNew), i % 3 != 0) << i;
    EXPECT_FALSE(isNew) << i;
  }
  EXPECT_TRUE(folders.Find("", &isNew));
  EXPECT_TRUE(isNew);
}

}  // namespace
