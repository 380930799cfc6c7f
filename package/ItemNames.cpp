// The rules for names that become file names on Windows.
#include "package/ItemNames.h"

#include <cstring>

namespace itemnames {
namespace {

bool IsLetter(std::string_view text, size_t i, char upper) {
  return i < text.size() && (text[i] == upper || text[i] == upper - 'A' + 'a');
}

bool StartsWithFolded(std::string_view text, const char* prefix) {
  const size_t length = std::strlen(prefix);
  if (text.size() < length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (!IsLetter(text, i, prefix[i])) return false;
  }
  return true;
}

// The digit of COMn and LPTn: 1-9, or a superscript 1, 2 or 3, which Windows also maps to the
// port. The superscripts come in the Western code page's single byte or in UTF-8.
bool IsPortDigit(std::string_view digit) {
  if (digit.size() == 1) {
    const unsigned char c = static_cast<unsigned char>(digit[0]);
    return (c >= '1' && c <= '9') || c == 0xB9 || c == 0xB2 || c == 0xB3;
  }
  return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

}  // namespace

bool IsDeviceName(std::string_view component) {
  std::string_view base = component.substr(0, component.find('.'));
  // Windows ignores blanks between the device and the extension, and trailing ones.
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  if (base.size() == 3) {
    for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
      if (StartsWithFolded(base, device)) return true;
    }
    return false;
  }
  return (StartsWithFolded(base, "COM") || StartsWithFolded(base, "LPT")) &&
         IsPortDigit(base.substr(3));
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
