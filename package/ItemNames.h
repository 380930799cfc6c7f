// The rules for names that become file names on Windows, shared by the launcher and the packer.
#pragma once

#include <string_view>

namespace itemnames {

// True when Windows takes the name as a device rather than a file, in any folder: CON, PRN, AUX,
// NUL, COM1-9 and LPT1-9 (also with the superscript digits 1-3), in any case, with any extension
// and with blanks before the extension ("NUL .txt").
bool IsDeviceName(std::string_view component);

// True for one name within a folder that Windows stores as given: not empty, no separator, drive
// or stream colon, wildcard, quote, pipe or control character, not ending in a dot or blank
// (Windows would trim it, so "." and ".." are refused too), and no device name.
bool IsPlainName(std::string_view name);

}  // namespace itemnames
