// Dialogs from the launcher's resources, run without a screen: the dialog procedure gets its
// messages, and a script plays the user while a modal dialog runs.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Platform.h"
#include "platform/fake/Faults.h"
#include "platform/fake/Journal.h"

namespace fake {

class FakeSystem;

// A window of the fake dialogs: a dialog or one of its controls.
struct FakeWindow {
  std::string resource;  // the dialog resource, empty for a control
  std::string text;      // caption or control text
  int id = 0;
  FakeWindow* parent = nullptr;
  os::DialogHandler* handler = nullptr;
  bool destroyed = false;
  bool ended = false;
  intptr_t result = 0;
  int rangeLow = 0, rangeHigh = 100, position = 0, updates = 0;
  std::map<int, FakeWindow*> items;
};

class FakeDialogs final : public os::Dialogs {
 public:
  using Action = std::function<void(FakeDialogs&, FakeWindow& dialog)>;

  FakeDialogs(FakeSystem& system, Faults& faults, Journal& journal)
      : _system(system), _faults(faults), _journal(journal) {}

  intptr_t RunModal(os::Instance instance, const char* resource, os::Window owner,
                    os::DialogHandler* handler) override;
  os::Window CreateModeless(os::Instance instance, const char* resource, os::Window owner,
                            os::DialogHandler* handler) override;
  bool EndDialog(os::Window dialog, intptr_t result) override;
  bool DestroyWindow(os::Window window) override;
  bool SetText(os::Window window, const std::string& text) override;
  std::string Text(os::Window window, int maxChars) override;
  os::Window Item(os::Window dialog, int id) override;
  intptr_t Send(os::Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  bool Update(os::Window window) override;
  void Service(os::Window window) override;
  bool BrowseForFolder(os::Window owner, const std::string& title, uint32_t flags,
                       std::string* path) override;

  // The user's actions on the next modal dialogs, in order. A modal dialog whose script runs out
  // is closed with its close box, and "script ran out" goes into the journal.
  std::deque<Action> script;
  static Action Type(int id, const std::string& text);  // as typed: the edit box reports EN_CHANGE
  static Action Press(int id);                          // a button click (WM_COMMAND)
  static Action CloseBox();                             // WM_SYSCOMMAND SC_CLOSE
  static Action Key(int command);                       // Enter (1) or Esc (2) as WM_COMMAND
  // Answers of the folder browser: true and a path, or false for Cancel.
  std::deque<std::pair<bool, std::string>> browseAnswers;

  // How often each window (dialog or not) was served.
  std::map<os::Window, int> services;
  std::vector<std::unique_ptr<FakeWindow>> windows;
  // Puts a line into the journal's dialog entries, e.g. "create IDD_PROGRESSBAR owner=0x1",
  // "caption X", "pos 25".
  void Note(std::string text) { _journal.Add(Journal::Kind::Dialog, std::move(text)); }

 private:
  FakeWindow* Make(const char* resource, os::DialogHandler* handler);
  FakeSystem& _system;
  Faults& _faults;
  Journal& _journal;
};

}  // namespace fake
