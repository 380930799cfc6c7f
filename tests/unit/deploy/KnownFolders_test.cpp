#include "deploy/KnownFolders.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Folder(int i) {
  return "c:\\users\\me\\temp\\orvane0\\data\\g" + std::to_string(i) + "\\";
}

// Across many growths every folder keeps its one entry and the flag it was given; keys that
// only share a prefix, or are empty, are told apart.
TEST(KnownFolders, EachFolderKeepsItsFlagAcrossGrowth) {
  KnownFolders folders;
  EXPECT_EQ(folders.Find(Folder(0)), nullptr);
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(folders.Find(Folder(i)), nullptr) << i;
    ASSERT_TRUE(folders.Add(Folder(i), i % 3 != 0)) << i;
  }
  for (int i = 0; i < 2000; ++i) {
    const bool* flag = folders.Find(Folder(i));
    ASSERT_NE(flag, nullptr) << i;
    EXPECT_EQ(*flag, i % 3 != 0) << i;
  }
  EXPECT_EQ(folders.Find("c:\\users\\me\\temp\\orvane0\\data\\g"), nullptr);
  EXPECT_EQ(folders.Find(""), nullptr);
  ASSERT_TRUE(folders.Add("", false));
  ASSERT_NE(folders.Find(""), nullptr);
  EXPECT_FALSE(*folders.Find(""));
}

}  // namespace
