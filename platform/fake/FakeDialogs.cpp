// Dialogs from the launcher's resources, run without a screen.
#include "platform/fake/FakeDialogs.h"

#include <cstdio>

#include "platform/fake/FakeSystem.h"

namespace fake {

namespace {

// Every handle this class gives out points at a FakeWindow owned by `windows`, so the cast holds
// only for handles made by Make or null; callers check for null themselves.
FakeWindow* AsWindow(os::Window w) {
  return static_cast<FakeWindow*>(w);
}

// Prints the pointer with printf's %p, so journal lines show the owner handle exactly as the C
// library formats it; 32 characters leave room for any 64-bit address.
std::string Hex(const void* p) {
  char text[32];
  std::snprintf(text, sizeof(text), "%p", p);
  return text;
}

// The controls of each dialog resource, by identifier, with their resource texts.
std::vector<std::pair<int, std::string>> ControlsOf(const std::string& resource) {
  // The Install button has id 1, the same value Key sends for Enter, and 1000 is the only control
  // whose text change Send reports to its dialog; an unknown resource gets no controls, so Item on
  // it finds nothing.
  if (resource == "IDD_ISNTALLDIALOG") {
    return {{1, "Install"}, {1000, ""}, {1001, "Browse..."}, {1002, "Cancel"}};
  }
  if (resource == "IDD_PROGRESSBAR") return {{1003, "Progress1"}};
  return {};
}

// An unknown resource uses its own name as the caption.
std::string CaptionOf(const std::string& resource) {
  if (resource == "IDD_ISNTALLDIALOG") return "Installation Options";
  if (resource == "IDD_PROGRESSBAR") return "Installing...";
  return resource;
}

}  // namespace

// The dialog and each control get their own FakeWindow in `windows`, which never drops entries, so
// handles stay valid after the window is destroyed; `items` maps control ids to controls and
// `parent` points back, which Send uses to notify the dialog.
FakeWindow* FakeDialogs::Make(const char* resource, os::DialogHandler* handler) {
  windows.push_back(std::make_unique<FakeWindow>());
  FakeWindow* dialog = windows.back().get();
  dialog->resource = resource;
  dialog->text = CaptionOf(resource);
  dialog->handler = handler;
  for (const auto& [id, text] : ControlsOf(resource)) {
    windows.push_back(std::make_unique<FakeWindow>());
    FakeWindow* control = windows.back().get();
    control->id = id;
    control->text = text;
    control->parent = dialog;
    dialog->items[id] = control;
  }
  return dialog;
}

intptr_t FakeDialogs::RunModal(os::Instance, const char* resource, os::Window owner,
                               os::DialogHandler* handler) {
  // The journal line is written before the fault check, so a creation that fails is still
  // recorded.
  Note(std::string("modal ") + resource + " owner=" + Hex(owner));
  // An injected fault sets the last error and returns -1 with no window made and no WM_INITDIALOG
  // sent.
  if (uint32_t code = _faults.Check("Dialogs::Create", resource))
    return _system.SetLastError(code), -1;
  FakeWindow* dialog = Make(resource, handler);
  if (handler != nullptr) {
    // The handler pointer goes as lParam of WM_INITDIALOG, in the place of a creation parameter.
    handler->OnMessage(dialog, os::kWmInitDialog, 0, reinterpret_cast<intptr_t>(handler));
  }
  // Actions run until one of them, usually through the handler calling EndDialog, sets `ended`;
  // the script is shared by all modal dialogs, so each dialog takes its steps from the front in
  // turn.
  while (!dialog->ended) {
    if (script.empty()) {
      Note("script ran out");
      // With no steps left the close box is tried first; if the handler ignores it the dialog is
      // ended with 0, so RunModal always returns.
      CloseBox()(*this, *dialog);
      if (!dialog->ended) EndDialog(dialog, 0);
      break;
    }
    // The step leaves the deque before it runs, so a modal dialog opened inside the step takes the
    // following steps, not this one again.
    Action action = std::move(script.front());
    script.pop_front();
    action(*this, *dialog);
  }
  // The dialog is only marked destroyed here; its handler gets no WM_DESTROY, unlike with
  // DestroyWindow.
  dialog->destroyed = true;
  Note("ended " + std::to_string(dialog->result));
  return dialog->result;
}

// A modeless dialog plays no script and returns at once; the caller ends it with DestroyWindow.
os::Window FakeDialogs::CreateModeless(os::Instance, const char* resource, os::Window owner,
                                       os::DialogHandler* handler) {
  Note(std::string("create ") + resource + " owner=" + Hex(owner));
  if (uint32_t code = _faults.Check("Dialogs::Create", resource))
    return _system.SetLastError(code), nullptr;
  FakeWindow* dialog = Make(resource, handler);
  if (handler != nullptr) {
    handler->OnMessage(dialog, os::kWmInitDialog, 0, reinterpret_cast<intptr_t>(handler));
  }
  return dialog;
}

// Only records the result; RunModal sees `ended` after the current step returns. Null or destroyed
// windows give false.
bool FakeDialogs::EndDialog(os::Window dialog, intptr_t result) {
  FakeWindow* w = AsWindow(dialog);
  if (w == nullptr || w->destroyed) return false;
  w->ended = true;
  w->result = result;
  return true;
}

// The journal line comes before the check, so a second destroy is journaled too; the handler gets
// WM_DESTROY while the window is still live.
bool FakeDialogs::DestroyWindow(os::Window window) {
  FakeWindow* w = AsWindow(window);
  Note("destroy");
  if (w == nullptr || w->destroyed) return false;
  if (w->handler != nullptr) w->handler->OnMessage(w, os::kWmDestroy, 0, 0);
  w->destroyed = true;
  return true;
}

// Only a dialog, which has a resource, journals its caption; control texts change silently.
bool FakeDialogs::SetText(os::Window window, const std::string& text) {
  FakeWindow* w = AsWindow(window);
  if (w == nullptr || w->destroyed) return false;
  w->text = text;
  if (!w->resource.empty()) Note("caption " + text);
  return true;
}

// Works on destroyed windows as well; maxChars counts characters kept, e.g. "Installing..." with 5
// gives "Insta".
std::string FakeDialogs::Text(os::Window window, int maxChars) {
  FakeWindow* w = AsWindow(window);
  if (w == nullptr || maxChars <= 0) return {};
  return w->text.substr(0, static_cast<size_t>(maxChars));
}

// Lookup works after destruction too; an unknown id gives null.
os::Window FakeDialogs::Item(os::Window dialog, int id) {
  FakeWindow* w = AsWindow(dialog);
  if (w == nullptr) return nullptr;
  auto it = w->items.find(id);
  return it == w->items.end() ? nullptr : it->second;
}

intptr_t FakeDialogs::Send(os::Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  FakeWindow* w = AsWindow(window);
  if (w == nullptr || w->destroyed) return 0;
  switch (message) {
    case os::kWmSetText:
      // lParam must point to NUL-terminated text, which is copied into the window.
      w->text = reinterpret_cast<const char*>(lParam);
      // An edit box tells its dialog that its text changed.
      if (w->id == 1000 && w->parent != nullptr && w->parent->handler != nullptr) {
        w->parent->handler->OnMessage(w->parent, os::kWmCommand,
                                      (uintptr_t(os::kEnChange) << 16) | 1000u,
                                      reinterpret_cast<intptr_t>(w));
      }
      return 1;
    case os::kPbmSetRange:
      // Low word is the bottom, high word the top: lParam 100 << 16 gives the range 0..100.
      w->rangeLow = static_cast<int>(lParam & 0xFFFF);
      w->rangeHigh = static_cast<int>((lParam >> 16) & 0xFFFF);
      Note("range " + std::to_string(w->rangeLow) + ".." + std::to_string(w->rangeHigh));
      return 0;
    case os::kPbmSetPos: {
      const int old = w->position;
      // The new position is not clamped to the range; the old one is returned, as PBM_SETPOS does.
      w->position = static_cast<int>(static_cast<intptr_t>(wParam));
      Note("pos " + std::to_string(w->position));
      return old;
    }
    default:
      return 0;
  }
}

bool FakeDialogs::Update(os::Window window) {
  FakeWindow* w = AsWindow(window);
  if (w == nullptr || w->destroyed) return false;
  // Counts repaints so tests can check that a window was refreshed.
  ++w->updates;
  return true;
}

void FakeDialogs::Service(os::Window window) {
  // Any handle, null included, gets an entry on first use through operator[].
  ++services[window];
}

bool FakeDialogs::BrowseForFolder(os::Window owner, const std::string& title, uint32_t flags,
                                  std::string* path) {
  Note("browse \"" + title + "\" flags=" + std::to_string(flags) + " owner=" + Hex(owner));
  // With no answers left the browser acts as Cancel and leaves `path` untouched.
  if (browseAnswers.empty()) return false;
  auto [chosen, folder] = browseAnswers.front();
  browseAnswers.pop_front();
  // `path` is written only when a folder was chosen.
  if (chosen) *path = folder;
  return chosen;
}

FakeDialogs::Action FakeDialogs::Type(int id, const std::string& text) {
  return [id, text](FakeDialogs& d, FakeWindow& dialog) {
    // The text is captured by value, so its c_str stays valid during Send; an unknown id makes
    // Item return null and Send does nothing.
    d.Send(d.Item(&dialog, id), os::kWmSetText, 0, reinterpret_cast<intptr_t>(text.c_str()));
  };
}

FakeDialogs::Action FakeDialogs::Press(int id) {
  return [id](FakeDialogs& d, FakeWindow& dialog) {
    d.Note("press " + std::to_string(id));
    if (dialog.handler != nullptr) {
      // wParam is just the id (high word 0) and lParam the button handle, null when the dialog has
      // no such control.
      dialog.handler->OnMessage(&dialog, os::kWmCommand, static_cast<uintptr_t>(id),
                                reinterpret_cast<intptr_t>(d.Item(&dialog, id)));
    }
  };
}

FakeDialogs::Action FakeDialogs::CloseBox() {
  return [](FakeDialogs& d, FakeWindow& dialog) {
    d.Note("close box");
    if (dialog.handler != nullptr) {
      // The close box reaches the handler as WM_SYSCOMMAND with SC_CLOSE and no lParam.
      dialog.handler->OnMessage(&dialog, os::kWmSysCommand, os::kScClose, 0);
    }
  };
}

FakeDialogs::Action FakeDialogs::Key(int command) {
  return [command](FakeDialogs& d, FakeWindow& dialog) {
    d.Note("key " + std::to_string(command));
    if (dialog.handler != nullptr) {
      // Unlike Press, lParam is 0, as for a keyboard command with no control.
      dialog.handler->OnMessage(&dialog, os::kWmCommand, static_cast<uintptr_t>(command), 0);
    }
  };
}

}  // namespace fake
