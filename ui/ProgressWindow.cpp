// Progress window.
#include "ui/ProgressWindow.h"

#include <cstring>

int BarPosition(float fraction) {
  // A float times 500 is exact in double precision, so 0.95f gives 474.99999..., i.e. 474.
  return static_cast<int>(static_cast<double>(fraction) * ProgressWindow::kBarRange);
}

ProgressWindow::ProgressWindow(os::Dialogs& dialogs) : _dialogs(dialogs) {}

ProgressWindow::~ProgressWindow() {
  if (_window != nullptr) _dialogs.DestroyWindow(_window);
  _window = nullptr;
}

void ProgressWindow::SetText(const char* text) {
  if (_window != nullptr) {
    _dialogs.SetText(_window, text != nullptr ? text : "");
    return;
  }
  if (text == nullptr) return;
  std::strncpy(_text, text, sizeof(_text) - 1);
  _text[sizeof(_text) - 1] = '\0';
}

bool ProgressWindow::SetProgress(float fraction) {
  const int position = BarPosition(fraction);
  // A list of thousands of items moves the bar a few hundred times. The same position again
  // changes nothing on screen, and even finding the bar asks the window system (under Wine a
  // server call a file), so nothing is sent then.
  if (_paintedBar != nullptr && position == _paintedPosition) return true;
  os::Window bar = _dialogs.Item(_window, kBarId);
  _dialogs.Send(bar, os::kPbmSetPos, static_cast<uintptr_t>(position), 0);
  // No message loop runs while the mode works: repaint now, since the bar has moved.
  _paintedBar = bar;
  _paintedPosition = position;
  const bool updated = _dialogs.Update(bar);
  // The same moment serves both windows' paint and timer messages: uncovered parts repaint, the
  // bar animates, and Windows does not call the program hung during a long installation.
  _dialogs.Service(_window);
  _dialogs.Service(_owner);
  return updated;
}

os::Window ProgressWindow::Create(os::Instance instance, os::Window owner) {
  _owner = owner;
  _paintedBar = nullptr;
  _window = _dialogs.CreateModeless(instance, ORV_DIALOG_PROGRESS, owner, this);
  return _window;
}

void ProgressWindow::OnInit(os::Window dialog) {
  _window = dialog;
  _dialogs.Send(_dialogs.Item(dialog, kBarId), os::kPbmSetRange, 0,
                static_cast<intptr_t>(kBarRange) << 16);
  _dialogs.SetText(dialog, _text);
}

bool ProgressWindow::Destroy() {
  const bool destroyed = _dialogs.DestroyWindow(_window);
  _window = nullptr;
  _paintedBar = nullptr;
  return destroyed;
}

intptr_t ProgressWindow::OnMessage(os::Window dialog, uint32_t message, uintptr_t,
                                   intptr_t lParam) {
  if (message != os::kWmInitDialog) return 0;
  if (lParam != 0) {
    static_cast<ProgressWindow*>(reinterpret_cast<os::DialogHandler*>(lParam))->OnInit(dialog);
  }
  return 1;
}
