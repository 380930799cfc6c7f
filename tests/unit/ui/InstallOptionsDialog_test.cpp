/*
 * Tests the installation options dialog against fake dialogs, a fake message-box UI and a journal
 * of platform calls. Each test queues scripted actions (button presses, keys, typed text, browse
 * answers or custom lambdas) before calling Show. Show runs the script inside the modal loop and
 * returns its result: 0 for any way out other than acceptance. After it returns, the tests check
 * the journal lines, the boxes shown and Path(). Two free functions are also tested on their own:
 * CheckInstallFolder, which judges a folder, and ComposeInstallTitle, which builds the caption.
 */
#include "ui/InstallOptionsDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/fake/FakePlatform.h"

namespace {

using fake::FakeDialogs;

// Fixture whose members are built in declaration order: the platform first, then the reference to
// its dialogs, then the UI and the dialog that uses both.
class InstallOptionsDialogTest : public ::testing::Test {
 protected:
  // Runs the dialog with a non-null owner handle; the first test shows the dialog still runs
  // without an owner.
  uint8_t Show(const char* initialPath = "C:\\Games\\Demo") {
    return dialog.Show(nullptr, reinterpret_cast<os::Window>(0x1234), initialPath);
  }
  // The dialog's own window is the first one the fake dialogs created; a later browse box does not
  // change which window this returns.
  fake::FakeWindow& Window() { return *dialogs.windows.front(); }
  // Item 1000 is the path edit box; at() throws if the dialog never created it.
  std::string Edit() { return Window().items.at(1000)->text; }
  // True when the exact line appears anywhere in the dialog journal, not just at one position.
  bool Journalled(const std::string& line) {
    const auto lines = fp.journal.Dialogs();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // Must stay declared before dialogs and dialog, which are initialised from it.
  fake::FakePlatform fp;
  FakeDialogs& dialogs = fp.dialogs;
  fake::FakeUi ui;
  InstallOptionsDialog dialog{dialogs, ui};
};

TEST_F(InstallOptionsDialogTest, RunsModallyWithoutOwnerAndShowsPathAndTitle) {
  dialogs.script.push_back(FakeDialogs::Press(1002));
  Show();
  EXPECT_EQ(fp.journal.Dialogs().front(), "modal IDD_ISNTALLDIALOG owner=(nil)");
  EXPECT_EQ(Window().text, "Installation Options");
  EXPECT_EQ(Edit(), "C:\\Games\\Demo");
}

// Cancel (item 1002) and the close box must both return 0 and leave Path() as it was given.
TEST_F(InstallOptionsDialogTest, ExitsWithoutInstallAnswerZeroAndKeepThePath) {
  const struct {
    const char* what;
    FakeDialogs::Action action;
  } cases[] = {
      {"Cancel", FakeDialogs::Press(1002)},
      {"close box", FakeDialogs::CloseBox()},
  };
  for (const auto& c : cases) {
    // A fresh platform for each case keeps one case's script and journal out of the next.
    fake::FakePlatform local;
    fake::FakeUi localUi;
    InstallOptionsDialog d(local.dialogs, localUi);
    local.dialogs.script.push_back(c.action);
    EXPECT_EQ(d.Show(nullptr, nullptr, "C:\\Games\\Demo"), 0) << c.what;
    EXPECT_STREQ(d.Path(), "C:\\Games\\Demo") << c.what;
    const auto lines = local.journal.Dialogs();
    EXPECT_EQ(lines.back(), "ended 0") << c.what;
    // No "script ran out" line proves that the scripted action ended the dialog, not the fallback
    // close box.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "script ran out"), 0) << c.what;
  }
}

TEST_F(InstallOptionsDialogTest, EscLeavesTheDialogOpen) {
  dialogs.script.push_back(FakeDialogs::Key(2));
  EXPECT_EQ(Show(), 0);
  // The dialog was still there after Esc: the script ran out and the close box ended it.
  EXPECT_EQ(fp.journal.Dialogs(),
            (std::vector<std::string>{"modal IDD_ISNTALLDIALOG owner=(nil)",
                                      "caption Installation Options", "key 2", "script ran out",
                                      "close box", "ended 0"}));
}

// Sends the close command with its low bits set; only the later OK press (item 1) ends the dialog,
// so a nonzero result shows that the command was ignored.
TEST_F(InstallOptionsDialogTest, SystemCommandsOtherThanCloseAreIgnored) {
  // SC_CLOSE with its low bits set (as a menu might send it) is not SC_CLOSE.
  dialogs.script.push_back([](FakeDialogs&, fake::FakeWindow& w) {
    w.handler->OnMessage(&w, os::kWmSysCommand, os::kScClose | 2, 0);
  });
  dialogs.script.push_back(FakeDialogs::Press(1));
  EXPECT_NE(Show(), 0);
}

// CheckInstallFolder returns nullptr for an accepted folder and non-null for a refused one.
TEST(InstallFolderRule, OnlyAbsoluteFoldersBelowARootAreAccepted) {
  const struct {
    const char* path;
    bool accepted;
  } cases[] = {
      {"", false},
      {"Demo", false},  // relative: beside the launcher
      {"Games\\Demo", false},
      {".\\Demo", false},
      {"C:Games\\Demo", false},  // drive-relative: the drive's current folder
      {"\\Games\\Demo", false},  // from the current drive's root
      {"C:", false},
      {"C:\\", false},  // a drive root
      {"c:/", false},
      {"C:\\\\", false},
      {"\\\\server", false},
      {"\\\\server\\share", false},  // a share's root
      {"\\\\server\\share\\", false},
      {"\\\\\\server\\share\\x", false},
      {"\\\\?\\C:\\Games", false},  // device forms
      {"\\\\.\\C:\\Games", false},
      {"C:\\Games\\..", false},  // would resolve to the root
      {"C:\\Games\\..\\..\\Windows", false},
      {"C:\\Games\\Demo.", false},  // Windows would drop the dot
      {"C:\\Games\\Demo ", false},
      {"C:\\Games\\De*mo", false},
      {"C:\\Games\\a:b", false},
      {"C:\\Games\\NUL", false},  // a device, not a folder
      {"C:\\Games\\com1.demo", false},
      {"C:\\Games\\Demo", true},
      {"d:\\Program Files\\Orvane Demo\\", true},
      {"C:/Games/Demo", true},
      {"C:\\Games\\\\Demo", true},
      {"C:\\.hidden\\x", true},
      {"\\\\server\\share\\Demo", true},
      {"\\\\server\\share\\Games\\Demo", true},
  };
  // The quotes in the failure message make empty and trailing-blank paths visible.
  for (const auto& c : cases) {
    EXPECT_EQ(CheckInstallFolder(c.path) == nullptr, c.accepted) << '"' << c.path << '"';
  }
}

// Each refused entry is tried twice, with the OK button and with Enter, so every message must
// appear twice in a row.
TEST_F(InstallOptionsDialogTest, AnUnusableFolderIsExplainedAndTheDialogStaysAsTyped) {
  dialog.SetTitle("Demo");
  const struct {
    const char* typed;
    const char* message;
  } cases[] = {
      {"", "Please enter the folder to install into."},
      {"Demo",
       "Please enter the complete path of a folder: a drive letter, a colon and a backslash (for "
       "example C:\\Games\\Demo), or a network path (\\\\server\\share\\folder)."},
      {"D:\\",
       "The root of a drive or network share cannot be the installation folder.\nPlease choose a "
       "folder in it, for example C:\\Games\\Demo."},
      {"C:\\Games\\..",
       "The folder path holds a name Windows does not allow: \".\" or \"..\", a name ending with "
       "a dot or a blank, a device name such as CON or NUL, or one of the characters * ? \" < > | "
       ":."},
  };
  // The script types text, presses OK, then presses Enter for each case; the dialog must stay open
  // after every refusal.
  for (const auto& c : cases) {
    dialogs.script.push_back(FakeDialogs::Type(1000, c.typed));
    dialogs.script.push_back(FakeDialogs::Press(1));
    dialogs.script.push_back(FakeDialogs::Key(1));  // Enter: the same check
  }
  // The user finally gives a usable folder.
  dialogs.script.push_back(FakeDialogs::Type(1000, "C:\\Games\\Demo"));
  dialogs.script.push_back(FakeDialogs::Press(1));
  EXPECT_NE(Show(), 0);
  std::vector<fake::Box> expected;
  for (const auto& c : cases) {
    // Task-modal warning: the dialog is disabled while the box is up.
    expected.push_back({c.message, "Demo Installation Options", 0x2030});
    // The copy of the entry just pushed is the box that Enter produces.
    expected.push_back(expected.back());
  }
  EXPECT_EQ(ui.boxes, expected);
  EXPECT_STREQ(dialog.Path(), "C:\\Games\\Demo");
  const auto lines = fp.journal.Dialogs();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "ended 0"), 1);
}

// After a refusal, both the edit box and Path() still hold the refused text; the dialog is then
// cancelled and shows exactly one box.
TEST_F(InstallOptionsDialogTest, RefusedTextStaysInTheEditBox) {
  dialogs.script.push_back(FakeDialogs::Type(1000, "Games\\Demo"));
  dialogs.script.push_back(FakeDialogs::Press(1));
  dialogs.script.push_back([this](FakeDialogs&, fake::FakeWindow& w) {
    EXPECT_EQ(w.items.at(1000)->text, "Games\\Demo");
    EXPECT_STREQ(dialog.Path(), "Games\\Demo");
  });
  dialogs.script.push_back(FakeDialogs::Press(1002));
  EXPECT_EQ(Show(), 0);
  EXPECT_EQ(ui.boxes.size(), 1u);
}

// Path() comes from the edit box when OK is pressed, so text typed after a browse replaces the
// browsed folder.
TEST_F(InstallOptionsDialogTest, TypedTextWinsOverAnEarlierBrowse) {
  dialogs.browseAnswers.push_back({true, "D:\\Chosen"});
  dialogs.script.push_back(FakeDialogs::Press(1001));
  dialogs.script.push_back(FakeDialogs::Type(1000, "E:\\Typed Folder"));
  dialogs.script.push_back(FakeDialogs::Press(1));
  EXPECT_NE(Show(), 0);
  EXPECT_STREQ(dialog.Path(), "E:\\Typed Folder");
}

// 3 + 297 = 300 characters are typed and only the first 259 are kept.
TEST_F(InstallOptionsDialogTest, TypedTextIsCutTo259Characters) {
  const std::string typed = "C:\\" + std::string(297, 't');
  dialogs.script.push_back(FakeDialogs::Type(1000, typed));
  dialogs.script.push_back(FakeDialogs::Press(1));
  EXPECT_NE(Show(), 0);
  EXPECT_EQ(std::string(dialog.Path()), typed.substr(0, 259));
}

TEST_F(InstallOptionsDialogTest, BrowseChosenReplacesPathAndEditBox) {
  dialogs.browseAnswers.push_back({true, "D:\\Chosen"});
  dialogs.script.push_back(FakeDialogs::Press(1001));
  dialogs.script.push_back([this](FakeDialogs&, fake::FakeWindow& w) {
    EXPECT_EQ(w.items.at(1000)->text, "D:\\Chosen");
  });
  dialogs.script.push_back(FakeDialogs::Press(1));
  EXPECT_NE(Show(), 0);
  EXPECT_STREQ(dialog.Path(), "D:\\Chosen");
  // Owned by the dialog, with its title and BIF_RETURNONLYFSDIRS | BIF_EDITBOX.
  char expected[96];
  // The expected browse line names the dialog window's address as the owner, so the browse box is
  // owned by the dialog itself.
  std::snprintf(expected, sizeof(expected),
                "browse \"Select Installation Directory\" flags=17 owner=%p",
                static_cast<void*>(&Window()));
  EXPECT_TRUE(Journalled(expected)) << expected;
}

// A browse answer of {false, ""} leaves both the edit box and Path() as typed.
TEST_F(InstallOptionsDialogTest, BrowseCancelledChangesNothing) {
  dialogs.browseAnswers.push_back({false, ""});
  dialogs.script.push_back(FakeDialogs::Type(1000, "C:\\Typed"));
  dialogs.script.push_back(FakeDialogs::Press(1001));
  dialogs.script.push_back(FakeDialogs::Press(1));
  EXPECT_NE(Show(), 0);
  EXPECT_STREQ(dialog.Path(), "C:\\Typed");
  EXPECT_EQ(Edit(), "C:\\Typed");
}

// A 300-character initial path is cut to 259 both in the edit box and in Path().
TEST_F(InstallOptionsDialogTest, LongInitialPathShowsItsFirst259Characters) {
  const std::string initial = "C:\\" + std::string(297, 'p');
  dialogs.script.push_back(FakeDialogs::Press(1));
  EXPECT_NE(Show(initial.c_str()), 0);
  EXPECT_EQ(Edit(), initial.substr(0, 259));
  EXPECT_EQ(std::string(dialog.Path()), initial.substr(0, 259));
}

TEST_F(InstallOptionsDialogTest, TitleIsTheProjectNameAndTheSuffix) {
  // A null name yields the suffix alone, with no leading blank.
  dialog.SetTitle(nullptr);
  EXPECT_STREQ(dialog.Title(), "Installation Options");
  dialog.SetTitle("Demo");
  EXPECT_STREQ(dialog.Title(), "Demo Installation Options");
  dialogs.script.push_back(FakeDialogs::Press(1002));
  Show();
  EXPECT_EQ(Window().text, "Demo Installation Options");
}

// The suffix " Installation Options" takes 21 bytes; 278 + 21 + 1 terminator = 300, so names up to
// 278 are kept whole, and 279 or 400 are cut to 278.
TEST(InstallTitle, LongNamesAreCutToFitThe300ByteBuffer) {
  const struct {
    size_t nameLength;
    size_t keptName;
  } cases[] = {{258, 258}, {278, 278}, {279, 278}, {400, 278}};
  for (const auto& c : cases) {
    const std::string name(c.nameLength, 'n');
    char title[300];
    // Filling the buffer with 'x' exposes a missing terminator, since std::string would then read
    // past the title.
    std::memset(title, 'x', sizeof(title));
    ComposeInstallTitle(name.c_str(), title);
    EXPECT_EQ(std::string(title), name.substr(0, c.keptName) + " Installation Options")
        << c.nameLength;
  }
}

TEST(InstallOptionsDialog, DialogThatCannotBeCreatedCountsAsCancelled) {
  fake::FakePlatform fp;
  fake::FakeUi ui;
  // Every Create call fails with the not-enough-memory error, and Show must then return 0, the
  // same as Cancel.
  fp.faults.FailAlways("Dialogs::Create", os::kErrNotEnoughMemory);
  InstallOptionsDialog dialog(fp.dialogs, ui);
  EXPECT_EQ(dialog.Show(nullptr, nullptr, "C:\\x"), 0);
}

}  // namespace
