// The rules for names that become file names on Windows.
#include "package/ItemNames.h"

#include <cstring>

namespace itemnames {
namespace {

// True when text starts with the three upper-case letters, in either case.
bool StartsWith3(std::string_view text, const char* upper) {
  for (int i = 0; i < 3; ++i) {
    const char c = text[i];
    if (c != upper[i] && c != upper[i] - 'A' + 'a') return false;
  }
  return true;
}

}  // namespace

bool IsDeviceName(std::string_view component) {
  size_t end = component.find('.');
  if (end == std::string_view::npos) end = component.size();
  // Windows ignores blanks between the device and the extension, and trailing ones.
  while (end > 0 && component[end - 1] == ' ') --end;
  if (end < 3) return false;
  if (end == 3) {
    return StartsWith3(component, "CON") || StartsWith3(component, "PRN") ||
           StartsWith3(component, "AUX") || StartsWith3(component, "NUL");
  }
  if (!StartsWith3(component, "COM") && !StartsWith3(component, "LPT")) return false;
  // The port: 1-9, or a superscript 1, 2 or 3, which Windows also takes for the port, in the
  // Western code page's single byte or in UTF-8.
  const std::string_view digit = component.substr(3, end - 3);
  const unsigned char last = static_cast<unsigned char>(digit.back());
  const bool superscript = last == 0xB9 || last == 0xB2 || last == 0xB3;
  if (digit.size() == 2) return superscript && static_cast<unsigned char>(digit[0]) == 0xC2;
  return digit.size() == 1 && ((last >= '1' && last <= '9') || superscript);
}

bool IsPlainName(std::string_view name) {
  if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 32 || std::strchr("<>:\"/\\|?*", c) != nullptr) {
      return false;
    }
  }
  return !IsDeviceName(name);
}

}  // namespace itemnames
