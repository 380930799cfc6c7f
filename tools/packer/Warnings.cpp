// verify's warnings: libraries Windows lacks, paths past Windows' limits, settings texts that
// depend on the code page, programs without a signature.
#include "tools/packer/Warnings.h"

#include <algorithm>
#include <set>
#include <span>

#include "package/PackageFormat.h"
#include "tools/packer/PeFile.h"
#include "tools/packer/TmkfSupport.h"

namespace packer {
namespace {

// Libraries of a clean Windows 10 (22H2, x64 and its 32-bit SysWOW64) installation that programs
// import, taken from the system folder of such an installation as listed by Microsoft's "Windows
// API sets" and "Windows DLL" documentation. Deliberately absent: the DirectX helper libraries
// (d3dx9_*, d3dx10_*, d3dx11_*, xinput1_1..1_3, xaudio2_0..2_7, x3daudio1_*, d3dcompiler_33..43)
// and the C and C++ runtimes of the compilers (msvcr71, msvcp71, msvcr100..120, msvcp140,
// vcruntime140, ...): those come with redistributables, not with Windows, though Wine has them.
const char* const kWindowsLibraries[] = {
    "advapi32.dll",  "avrt.dll",          "bcrypt.dll",
    "cfgmgr32.dll",  "comctl32.dll",      "comdlg32.dll",
    "crypt32.dll",   "d2d1.dll",          "d3d10.dll",
    "d3d10_1.dll",   "d3d11.dll",         "d3d12.dll",
    "d3d8.dll",      "d3d9.dll",          "d3dcompiler_47.dll",
    "dbghelp.dll",   "ddraw.dll",         "dinput.dll",
    "dinput8.dll",   "dnsapi.dll",        "dsound.dll",
    "dwmapi.dll",    "dwrite.dll",        "dxgi.dll",
    "gdi32.dll",     "gdiplus.dll",       "glu32.dll",
    "hid.dll",       "imagehlp.dll",      "imm32.dll",
    "iphlpapi.dll",  "kernel32.dll",      "kernelbase.dll",
    "mf.dll",        "mfplat.dll",        "mfreadwrite.dll",
    "mpr.dll",       "msacm32.dll",       "msimg32.dll",
    "msvcrt.dll",    "netapi32.dll",      "ntdll.dll",
    "ole32.dll",     "oleacc.dll",        "oleaut32.dll",
    "opengl32.dll",  "powrprof.dll",      "propsys.dll",
    "psapi.dll",     "rpcrt4.dll",        "secur32.dll",
    "setupapi.dll",  "shell32.dll",       "shlwapi.dll",
    "ucrtbase.dll",  "urlmon.dll",        "user32.dll",
    "userenv.dll",   "usp10.dll",         "uxtheme.dll",
    "version.dll",   "winhttp.dll",       "wininet.dll",
    "winmm.dll",     "winspool.drv",      "wintrust.dll",
    "wldap32.dll",   "ws2_32.dll",        "wsock32.dll",
    "xinput1_4.dll", "xinput9_1_0.dll",   "xaudio2_8.dll",
    "xaudio2_9.dll", "windowscodecs.dll",
};

// Lowercases ASCII letters only, so "KERNEL32.DLL" becomes "kernel32.dll". Bytes outside A..Z,
// including non-ASCII ones, pass through unchanged and are compared byte for byte.
std::string Lower(std::string text) {
  for (char& c : text) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  return text;
}

// Index 3 with name "bin/a.dll" gives "item 3 " followed by the entry's category, "/" and
// "bin/a.dll". The index is the entry's position in image.entries.
std::string Label(const ImageEntry& entry, size_t index) {
  return "item " + std::to_string(index) + " " + entry.category + "/" + entry.name;
}

// An app-data entry counts as a file when its name holds a dot, slash or backslash. App-data
// entries without any of these are treated as settings and go to CheckSettingText.
bool IsFileItem(const ImageEntry& entry) {
  return entry.category == package::kAppData &&
         entry.name.find_first_of("./\\") != std::string::npos;
}

// Either separator counts, so "lib\\x/Foo.DLL" gives "Foo.DLL". A name without a separator is
// returned whole.
std::string BaseName(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The item's bytes as they land on the disk.
std::vector<uint8_t> Contents(const std::vector<uint8_t>& file, const ImageEntry& entry) {
  // The caller has already checked that offset + size lies within file before calling this.
  const std::span<const uint8_t> stored =
      std::span<const uint8_t>(file).subspan(entry.offset, entry.size);
  std::vector<uint8_t> bytes;
  std::string why;
  const std::string form = GuessForm(stored);
  // If inflating or decoding fails, the code falls through to the stored bytes. A damaged item is
  // then checked as stored, and why is discarded.
  if (form == "zlib" && InflateZlibForm(stored, &bytes, &why)) return bytes;
  // Channel libraries are stored as containers; without the container library they stay unseen.
  if (form == "tmkf" && TmkfDecode(stored, &bytes, &why)) return bytes;
  return std::vector<uint8_t>(stored.begin(), stored.end());
}

// Bytes that do not parse as a PE image produce no notes at all. Imports are lowercased before the
// lookup because carried holds lowercase base names.
void CheckProgram(const std::vector<uint8_t>& bytes, const ImageEntry& entry, size_t index,
                  const std::set<std::string>& carried, bool requireSigned, VerifyNotes* notes) {
  PeFile pe;
  std::string why;
  if (!pe.Parse(bytes, &why)) return;
  for (const std::string& import : pe.Imports()) {
    const std::string name = Lower(import);
    // carried holds base names only, so a library anywhere in the package satisfies an import,
    // whatever folder it lands in.
    if (carried.count(name) == 0 && !IsWindowsLibrary(name)) {
      notes->warnings.push_back(Label(entry, index) + " imports " + import +
                                ", which the package does not carry and Windows 10 lacks");
    }
  }
  if (pe.Signed()) return;
  // Goes to warnings when signatures are required and to notes otherwise. It is pushed once per
  // unsigned program, after its import warnings.
  const std::string unsignedNote = Label(entry, index) + " is a program without a signature";
  (requireSigned ? notes->warnings : notes->notes).push_back(unsignedNote);
}

// Leading separators are stripped first. The folder length is the prefix plus the position of the
// last separator, which is the folder part without that separator. kAssumedTempPrefix is 9 + 20 +
// 28 = 57, so a name of 203 characters gives 260 > 259 and warns. A separator past position 190
// breaks the folder limit.
void CheckPathLength(const ImageEntry& entry, size_t index, VerifyNotes* notes) {
  std::string path = entry.name;
  while (!path.empty() && (path[0] == '\\' || path[0] == '/')) path.erase(0, 1);
  const size_t slash = path.find_last_of("/\\");
  // A bare file name has no folder of its own, so only the file limit can trigger.
  const size_t folder = slash == std::string::npos ? 0 : kAssumedTempPrefix + slash;
  const size_t whole = kAssumedTempPrefix + path.size();
  if (folder > kMaxFolderPath || whole > kMaxFilePath) {
    notes->warnings.push_back(
        Label(entry, index) + " lands at " + std::to_string(whole) + " characters below a temp " +
        "folder of " + std::to_string(kAssumedTempPrefix) + " (a 20-character user name): over " +
        "Windows' limits of " + std::to_string(kMaxFolderPath) + " for folders and " +
        std::to_string(kMaxFilePath) + " for files");
  }
}

// Looks at the stored bytes, not the decoded ones, and only when they are guessed to be text. One
// byte above 127 is enough for a single warning per item.
void CheckSettingText(std::span<const uint8_t> stored, const ImageEntry& entry, size_t index,
                      VerifyNotes* notes) {
  if (GuessForm(stored) != "text") return;
  if (std::any_of(stored.begin(), stored.end(), [](uint8_t c) { return c > 127; })) {
    notes->warnings.push_back(Label(entry, index) +
                              " holds bytes above 127: its text depends on the user's code page");
  }
}

}  // namespace

bool IsWindowsLibrary(const std::string& name) {
  const std::string lower = Lower(name);
  // API-set names are accepted by their prefix alone. Any other name needs an exact lowercase
  // match in kWindowsLibraries, found by a linear scan.
  if (lower.rfind("api-ms-win-", 0) == 0 || lower.rfind("ext-ms-", 0) == 0) return true;
  return std::any_of(std::begin(kWindowsLibraries), std::end(kWindowsLibraries),
                     [&](const char* known) { return lower == known; });
}

VerifyNotes CollectWarnings(const std::vector<uint8_t>& file, const PackageImage& image,
                            bool requireSignedItems) {
  VerifyNotes notes;
  // The first pass gathers every file item's name before any check runs. This lets a program
  // import a library that appears later in the index.
  std::set<std::string> carried;
  for (const ImageEntry& entry : image.entries) {
    if (IsFileItem(entry)) carried.insert(Lower(BaseName(entry.name)));
  }
  for (size_t i = 0; i < image.entries.size(); ++i) {
    const ImageEntry& entry = image.entries[i];
    // Entries reaching past the end of file are skipped without a note. The index checks report
    // those elsewhere.
    if (entry.offset + entry.size > file.size()) continue;
    const std::span<const uint8_t> stored =
        std::span<const uint8_t>(file).subspan(entry.offset, entry.size);
    if (IsFileItem(entry)) {
      CheckPathLength(entry, i, &notes);
      const std::vector<uint8_t> bytes = Contents(file, entry);
      // Programs are recognised by "MZ" at the start of their decoded bytes, not by their
      // extension. Entries of other categories get no checks.
      if (bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z') {
        CheckProgram(bytes, entry, i, carried, requireSignedItems, &notes);
      }
    } else if (entry.category == package::kAppData) {
      CheckSettingText(stored, entry, i, &notes);
    }
  }
  return notes;
}

}  // namespace packer
