// The signing command runs through the system's shell (sh, or cmd on Windows), so a publisher
// writes it as they would type it; the packer only puts quoted file paths in.
#include "tools/packer/ItemSigner.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#include "tools/packer/PeFile.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace packer {
namespace {

namespace fs = std::filesystem;

// Placeholders in the signing template: {in} must appear (see TemplateProblem), while {out} is
// optional and, when absent, makes the command sign the {in} file in place.
constexpr char kIn[] = "{in}";
constexpr char kOut[] = "{out}";

std::string Quoted(const fs::path& path) {
#ifdef _WIN32
  // Temporary paths never hold '"', the one character cmd cannot take inside quotes.
  return "\"" + path.string() + "\"";
#else
  // POSIX single quotes take every character literally, so each '\'' inside the path closes the
  // quote, adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
  std::string quoted = "'";
  for (char c : path.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
#endif
}

// The search resumes after the inserted text, so a quoted path that itself contains "{in}" or
// "{out}" is not replaced again.
void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  for (size_t at = text->find(from); at != std::string::npos;
       at = text->find(from, at + to.size())) {
    text->replace(at, from.size(), to);
  }
}

int RunShell(const std::string& command) {
#ifdef _WIN32
  // cmd /c drops the first and last quote of a line that starts with one; an outer pair keeps
  // the publisher's own quotes.
  return std::system(("\"" + command + "\"").c_str());
#else
  // std::system gives -1 when no shell could be started; otherwise the wait status is decoded
  // below.
  const int status = std::system(command.c_str());
  if (status == -1) return -1;
  // A command killed by a signal reports 128 plus the signal number, as shells do, so it never
  // looks like success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#endif
}

// The item's extension, kept so that a signing tool that looks at it sees what it signs.
std::string Extension(const std::string& item) {
  // Only a dot after the last separator counts: "bin/app.dll" gives ".dll", but "v1.2/app" gives
  // "".
  const size_t dot = item.find_last_of('.');
  if (dot == std::string::npos || item.find_first_of("\\/", dot) != std::string::npos) return "";
  std::string extension = item.substr(dot);
  // Anything but letters and digits after the dot drops the extension entirely, so "x.d-ll" gives
  // "".
  for (char c : extension.substr(1)) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return "";
  }
  return extension;
}

// Whatever PeFile::Parse accepts counts as a program; the parse error is discarded.
bool IsProgram(const std::vector<uint8_t>& bytes) {
  PeFile pe;
  std::string why;
  return pe.Parse(bytes, &why);
}

bool ReadAll(const fs::path& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

ItemSigner::ItemSigner(std::string commandTemplate) : _template(std::move(commandTemplate)) {}

ItemSigner::~ItemSigner() {
  // The error_code overload keeps the destructor from throwing when the folder cannot be removed.
  std::error_code ec;
  if (!_folder.empty()) fs::remove_all(_folder, ec);
}

std::string ItemSigner::TemplateProblem(const std::string& commandTemplate) {
  if (commandTemplate.find(kIn) == std::string::npos) {
    return "the signing command must name the file to sign as {in}";
  }
  return "";
}

bool ItemSigner::MakeFolder(std::string* why) {
  // The folder is made once and reused for every item this signer handles.
  if (!_folder.empty()) return true;
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) return *why = "no temporary folder for the signing command", false;
  std::random_device random;
  // create_directory returns false for a name that already exists, so a clash with another run
  // just tries a new random name, up to 16 times.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const fs::path folder = temp / ("packer-sign-" + std::to_string(random()));
    if (fs::create_directory(folder, ec) && !ec) {
      _folder = folder;
      return true;
    }
  }
  return *why = "cannot make a folder below " + temp.string() + " for the signing command", false;
}

std::string ItemSigner::CommandLine(const fs::path& in, const fs::path& out) const {
  std::string command = _template;
  ReplaceAll(&command, kIn, Quoted(in));
  ReplaceAll(&command, kOut, Quoted(out));
  return command;
}

bool ItemSigner::SignIfProgram(const std::string& item, std::vector<uint8_t>* bytes,
                               std::string* why) {
  if (!IsProgram(*bytes)) return true;
  if (!MakeFolder(why)) return false;
  // Names come from the count of items signed so far, so each success gets fresh file names; after
  // a failure the next item reuses and truncates the same name.
  const std::string stem = "item" + std::to_string(_signed);
  const fs::path in = _folder / (stem + Extension(item));
  const bool inPlace = _template.find(kOut) == std::string::npos;
  // In place, out equals in, so the signed result is read back from the same file.
  const fs::path out = inPlace ? in : _folder / (stem + "-signed" + Extension(item));
  {
    // The stream is closed at the end of this block, so the bytes are flushed before the command
    // runs.
    std::ofstream file(in, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
    if (!file) return *why = "cannot write " + in.string() + " for the signing command", false;
  }
  const std::string command = CommandLine(in, out);
  const int code = RunShell(command);
  if (code != 0) {
    return *why = "the signing command failed on " + item + " (exit code " + std::to_string(code) +
                  "): " + command,
           false;
  }
  std::vector<uint8_t> signedBytes;
  PeFile pe;
  std::string parse;
  // The output must parse as a PE image and carry a signature; a command that exits 0 but leaves
  // the file unsigned still fails.
  if (!ReadAll(out, &signedBytes) || !pe.Parse(signedBytes, &parse) || !pe.Signed()) {
    return *why = "the signing command left no signed program for " + item + " at " + out.string() +
                  ": " + command,
           false;
  }
  *bytes = std::move(signedBytes);
  ++_signed;
  return true;
}

}  // namespace packer
