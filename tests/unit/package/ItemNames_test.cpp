/*
 * Tests itemnames::IsDeviceName and IsPlainName against lists of names they must accept and
 * reject. Device names match in any case, also with an extension or with blanks before the dot. A
 * COM or LPT suffix of 0, 10, a bare lead byte or a leading character does not match.
 */
#include "package/ItemNames.h"

#include <gtest/gtest.h>

#include <string>

TEST(ItemNamesTest, DeviceNamesInEveryFormWindowsAccepts) {
  for (const std::string name :
       {"CON", "prn", "Aux", "nul", "NUL.txt", "nul.tar.gz", "NUL .txt", "CON  .x", "NUL ", "COM1",
        "lpt9.dll", "COM\xB9", "LPT\xB2.x", "com\xB3", "COM\xC2\xB9", "lpt\xC2\xB3 .txt"}) {
    EXPECT_TRUE(itemnames::IsDeviceName(name)) << name;
  }
  for (const std::string name :
       {"", "CONX", "NULL", "xNUL", "CON_x", "COM", "COM0", "COM10", "LPT\xB4", "COM\xC2\xB4",
        "COM\xC2", "NU", "CONSOLE.txt", ".NUL", " NUL"}) {
    EXPECT_FALSE(itemnames::IsDeviceName(name)) << name;
  }
}

TEST(ItemNamesTest, PlainNamesAreOneNameWindowsStoresAsGiven) {
  for (const std::string name :
       {"Demo", "a..b", "..x", "My Project", "v1.2", "CONSOLE", "\xE9t\xE9"}) {
    EXPECT_TRUE(itemnames::IsPlainName(name)) << name;
  }
  // Plain names exclude the empty name, dot-only names, separators, colons, wildcard and
  // redirection characters, control characters, a trailing dot or blank, and every device name
  // form.
  for (const std::string name :
       {"",     ".",      "..",    "a\\b",  "a/b",      "D:x",    "x:stream",
        "a*",   "a?",     "\"q\"", "a<b",   "a>b",      "a|b",    "tab\tx",
        "dot.", "blank ", "NUL",   "CON.x", "nul .txt", "COM\xB9"}) {
    EXPECT_FALSE(itemnames::IsPlainName(name)) << name;
  }
}
