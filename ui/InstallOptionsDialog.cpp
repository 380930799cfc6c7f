// Install options dialog.
#include "ui/InstallOptionsDialog.h"

#include <cstring>
#include <string_view>

#include "package/ItemNames.h"

namespace {

constexpr char kResource[] = ORV_DIALOG_INSTALL_OPTIONS;
constexpr char kTitleSuffix[] = " Installation Options";
constexpr char kBrowseTitle[] = "Select Installation Directory";
// GetWindowTextA gets a 260-byte buffer.
constexpr int kEditTextChars = 259;
// MB_TASKMODAL: without an owner the box still disables the dialog while it is up.
constexpr uint32_t kFolderMessageStyle = os::kMbOk | os::kMbIconWarning | 0x2000;

constexpr char kNoFolder[] = "Please enter the folder to install into.";
constexpr char kNotAbsolute[] =
    "Please enter the complete path of a folder: a drive letter, a colon and a backslash "
    "(for example C:\\Games\\Demo), or a network path (\\\\server\\share\\folder).";
constexpr char kRoot[] =
    "The root of a drive or network share cannot be the installation folder.\nPlease choose a "
    "folder in it, for example C:\\Games\\Demo.";
constexpr char kBadName[] =
    "The folder path holds a name Windows does not allow: \".\" or \"..\", a name ending with a "
    "dot or a blank, a device name such as CON or NUL, or one of the characters * ? \" < > | :.";

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool IsDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

const char* CheckInstallFolder(const char* path) {
  const std::string_view text = path == nullptr ? std::string_view() : path;
  if (text.empty()) return kNoFolder;
  size_t rootNames = 0;  // the names that only make up the root: server and share
  size_t start = 0;
  if (text.size() >= 3 && IsDriveLetter(text[0]) && text[1] == ':' && IsSeparator(text[2])) {
    start = 3;
  } else if (text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1])) {
    start = 2;
    rootNames = 2;
    // A third separator leaves the server's name empty; the device forms "\\\\?\\" and "\\\\.\\"
    // are refused below by their names "?" and ".".
    if (text.size() > 2 && IsSeparator(text[2])) return kNotAbsolute;
  } else {
    return kNotAbsolute;  // relative, drive-relative ("C:Games") or from the current root
  }
  // Repeated separators give empty names, which are passed over.
  size_t names = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    if (end > start) {
      if (!itemnames::IsPlainName(text.substr(start, end - start))) return kBadName;
      ++names;
    }
    start = end + 1;
  }
  if (names < rootNames) return kNotAbsolute;  // "\\\\server" alone names no share
  if (names == rootNames) return kRoot;
  return nullptr;
}

void ComposeInstallTitle(const char* name, char (&title)[300]) {
  constexpr size_t kMaxName = sizeof(title) - sizeof(kTitleSuffix);  // 278
  const size_t length = strnlen(name, kMaxName);
  std::memcpy(title, name, length);
  std::memcpy(title + length, kTitleSuffix, sizeof(kTitleSuffix));
}

void CopyInstallPath(const char* text, char (&path)[300]) {
  const size_t length = strnlen(text, InstallOptionsDialog::kMaxPath);
  std::memcpy(path, text, length);
  path[length] = '\0';
}

InstallOptionsDialog::InstallOptionsDialog(os::Dialogs& dialogs, os::Ui& ui)
    : _dialogs(dialogs), _ui(ui) {}

InstallOptionsDialog::~InstallOptionsDialog() = default;

uint8_t InstallOptionsDialog::Show(os::Instance instance, os::Window, const char* initialPath) {
  if (initialPath != nullptr) CopyInstallPath(initialPath, _path);
  // No owner: the dialog is a top-level window of its own. Its result is always 0; only the
  // accepted flag tells how it ended.
  _dialogs.RunModal(instance, kResource, nullptr, this);
  return _accepted;
}

const char* InstallOptionsDialog::Path() {
  return _path;
}

void InstallOptionsDialog::OnInit(os::Window dialog) {
  _dialog = dialog;
  // The edit box answers with EN_CHANGE, which copies the text back into the path.
  _dialogs.Send(_dialogs.Item(dialog, kEditId), os::kWmSetText, 0,
                reinterpret_cast<intptr_t>(_path));
  _dialogs.SetText(dialog, _title);
}

void InstallOptionsDialog::Accept() {
  _accepted = 1;
}

void InstallOptionsDialog::Browse(os::Window dialog) {
  std::string chosen;
  if (!_dialogs.BrowseForFolder(dialog, kBrowseTitle, os::kBifReturnOnlyFsDirs | os::kBifEditBox,
                                &chosen)) {
    return;
  }
  SetPath(chosen.c_str());
  _dialogs.Send(_dialogs.Item(dialog, kEditId), os::kWmSetText, 0,
                reinterpret_cast<intptr_t>(_path));
}

void InstallOptionsDialog::SetPath(const char* text) {
  if (text != nullptr) CopyInstallPath(text, _path);
}

void InstallOptionsDialog::SetTitle(const char* name) {
  if (name != nullptr) ComposeInstallTitle(name, _title);
}

intptr_t InstallOptionsDialog::OnMessage(os::Window dialog, uint32_t message, uintptr_t wParam,
                                         intptr_t lParam) {
  switch (message) {
    case os::kWmInitDialog:
      if (lParam != 0) {
        static_cast<InstallOptionsDialog*>(reinterpret_cast<os::DialogHandler*>(lParam))
            ->OnInit(dialog);
      }
      break;
    case os::kWmCommand:
      OnCommand(dialog, static_cast<int>(wParam & 0xFFFF),
                static_cast<int>((wParam >> 16) & 0xFFFF), lParam);
      break;
    case os::kWmSysCommand:
      // Compared whole: the low four bits of SC_CLOSE are not masked off.
      if (wParam == os::kScClose) _dialogs.EndDialog(dialog, 0);
      break;
    case os::kWmDestroy:
      _dialogs.EndDialog(dialog, 0);
      break;
    default:
      break;
  }
  // FALSE throughout, WM_INITDIALOG included: the system sets no initial focus.
  return 0;
}

void InstallOptionsDialog::OnCommand(os::Window dialog, int id, int notification, intptr_t lParam) {
  switch (id) {
    case kInstallId:  // also Enter, through the default button
      // A folder that cannot be right keeps the dialog open, the text as the user typed it.
      if (const char* problem = CheckInstallFolder(_path)) {
        _ui.ShowMessage(problem, _title, kFolderMessageStyle);
        break;
      }
      Accept();
      _dialogs.EndDialog(dialog, 0);
      break;
    case kCancelId:
      _dialogs.EndDialog(dialog, 0);
      break;
    case kEditId:
      if (notification == static_cast<int>(os::kEnChange)) {
        const std::string text =
            _dialogs.Text(reinterpret_cast<os::Window>(lParam), kEditTextChars);
        SetPath(text.c_str());
      }
      break;
    case kBrowseId:
      Browse(dialog);
      break;
    default:
      break;  // Esc sends command 2, which no control carries: the dialog stays
  }
}
