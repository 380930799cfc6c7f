/*
 * Tests the progress window over fake dialogs. BarPosition maps a fraction onto a 0 to 500 bar,
 * and SetProgress pushes the result to item 1003 only when the position changes. SetText stores
 * its text until a window exists and after that changes only the caption. Destroy, or else the
 * destructor, removes the window exactly once.
 */
#include "ui/ProgressWindow.h"

#include <gtest/gtest.h>

#include "platform/fake/FakePlatform.h"

namespace {

// The product fraction * 500 is truncated, not rounded: 0.45f is stored slightly below 0.45, so
// 224.99... gives 224, and 0.675f gives 337.5, which becomes 337. 1.5 gives 750 without clamping.
TEST(ProgressWindow, PositionIsTheTruncatedProduct) {
  const struct {
    float fraction;
    int position;
  } cases[] = {{0.0f, 0},    {0.05f, 25},   {0.1f, 50},   {0.25f, 125}, {0.3f, 150},
               {0.45f, 224}, {0.675f, 337}, {0.95f, 474}, {1.0f, 500},  {1.5f, 750}};
  for (const auto& c : cases) EXPECT_EQ(BarPosition(c.fraction), c.position) << c.fraction;
}

TEST(ProgressWindow, CreateShowsTheStoredTextAndRange) {
  fake::FakePlatform fp;
  fake::FakeDialogs& dialogs = fp.dialogs;
  ProgressWindow window(dialogs);
  window.SetText("Installing...");
  window.SetText(nullptr);  // no change
  auto owner = reinterpret_cast<os::Window>(0x1234);
  ASSERT_NE(window.Create(nullptr, owner), nullptr);
  auto* dialog = static_cast<fake::FakeWindow*>(window.Window());
  EXPECT_EQ(dialog->resource, "IDD_PROGRESSBAR");
  EXPECT_EQ(dialog->text, "Installing...");
  EXPECT_EQ(dialog->items.at(1003)->rangeHigh, 500);

  window.SetProgress(0.95f);
  EXPECT_EQ(dialog->items.at(1003)->position, 474);
  EXPECT_EQ(dialog->items.at(1003)->updates, 1);
  // Only a move repaints, and the same position again is not even sent: thousands of list
  // items move the bar a few hundred times.
  const size_t journalBefore = fp.journal.Entries().size();
  // 0.9499 * 500 = 474.95 truncates to the same 474, so nothing is sent.
  window.SetProgress(0.9499f);
  EXPECT_EQ(dialog->items.at(1003)->updates, 1);
  EXPECT_EQ(fp.journal.Entries().size(), journalBefore);
  // 0.97 * 500 = 485, a new position and the second update.
  window.SetProgress(0.97f);
  EXPECT_EQ(dialog->items.at(1003)->position, 485);
  EXPECT_EQ(dialog->items.at(1003)->updates, 2);
  // Each move also serves the window and its owner, so that neither is taken for hung.
  EXPECT_EQ(dialogs.services, (std::map<os::Window, int>{{dialog, 2}, {owner, 2}}));

  // With a window the caption changes but the stored text does not.
  window.SetText("Other");
  EXPECT_EQ(dialog->text, "Other");
  EXPECT_STREQ(window.Text(), "Installing...");

  window.Destroy();
  EXPECT_TRUE(dialog->destroyed);
  EXPECT_EQ(window.Window(), nullptr);
}

TEST(ProgressWindow, LongTextKeepsTheFirst259Characters) {
  fake::FakePlatform fp;
  fake::FakeDialogs& dialogs = fp.dialogs;
  ProgressWindow window(dialogs);
  const std::string text(300, 'x');
  window.SetText(text.c_str());
  EXPECT_EQ(std::string(window.Text()), text.substr(0, 259));
}

// The first window is destroyed by the destructor alone; the second by Destroy, after which the
// destructor must not destroy it again. That makes exactly two "destroy" lines.
TEST(ProgressWindow, DestructionRemovesAWindowStillShownOnce) {
  fake::FakePlatform fp;
  fake::FakeDialogs& dialogs = fp.dialogs;
  {
    ProgressWindow window(dialogs);
    window.Create(nullptr, nullptr);
  }
  EXPECT_TRUE(dialogs.windows.front()->destroyed);
  {
    ProgressWindow window(dialogs);
    window.Create(nullptr, nullptr);
    window.Destroy();
  }
  int destroys = 0;
  for (const auto& line : fp.journal.Dialogs()) destroys += line == "destroy";
  EXPECT_EQ(destroys, 2);
}

// Once Create has failed, SetProgress and SetText have no window to act on, and the text is still
// stored.
TEST(ProgressWindow, FailedCreationIsHarmless) {
  fake::FakePlatform fp;
  fake::FakeDialogs& dialogs = fp.dialogs;
  fp.faults.FailAlways("Dialogs::Create", os::kErrNotEnoughMemory);
  ProgressWindow window(dialogs);
  EXPECT_EQ(window.Create(nullptr, nullptr), nullptr);
  window.SetProgress(0.5f);
  window.SetText("Later");
  EXPECT_STREQ(window.Text(), "Later");
}

}  // namespace
