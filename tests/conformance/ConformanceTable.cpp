// The rows of the conformance table and the little that runs them.
#include "tests/conformance/ConformanceTable.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace conformance {

namespace {

// Reference texts cited in the source column of several rows; the checks never use them.
constexpr const char* kNamingFiles = "learn.microsoft.com/windows/win32/fileio/naming-a-file";
constexpr const char* kSystemErrors =
    "learn.microsoft.com/windows/win32/debug/system-error-codes--0-499-";

// Renders an error code in decimal for the failure and note messages, so code 5 appears as "5".
std::string Code(uint32_t code) {
  return std::to_string(code);
}

// Takes its argument by value, so a braced list of expected names can be put in the sorted order
// that Names returns.
std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Linear search, used when a listing only has to contain one name rather than match the whole set.
bool Has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// --- Names ------------------------------------------------------------------------------------

void NamesIgnoreCase(Check& c) {
  // The file is made under one case, read under another and queried under a third, so each lookup
  // depends on names comparing without case.
  c.Expect(c.Write(c.Path("Mixed.Txt"), "one"), "create Mixed.Txt");
  c.Expect(c.Read(c.Path("MIXED.TXT")) == "one", "open it as MIXED.TXT");
  c.Expect(c.m.platform.files.Query(c.Path("mixed.txt")).exists, "query it as mixed.txt");
  // Writing it again under another case keeps the name it was created with.
  c.Expect(c.Write(c.Path("mixed.TXT"), "two"), "create it again as mixed.TXT");
  // Names also lists . and .., so three entries means the second write reused the first file. A
  // second file would give four entries.
  const auto names = c.Names(c.Path("*"));
  c.Expect(Has(names, "Mixed.Txt") && names.size() == 3, "listed once, as Mixed.Txt");
}

void EitherSeparator(Check& c) {
  os::Files& f = c.m.platform.files;
  // Every path in this row starts under the row folder. The folder is then reached through '/',
  // '\\', doubled separators and a mix of both.
  const std::string slashed = c.dir + "/sub";
  c.Expect(f.CreateDir(slashed), "create a folder with '/'");
  c.Expect(c.Write(slashed + "/a.txt", "a"), "create a file with '/'");
  c.Expect(c.Read(c.Path("sub\\a.txt")) == "a", "open it with '\\'");
  // In the source the literal doubles each backslash, so the path reads as the folder, two
  // backslashes, sub, two slashes, a.txt.
  c.Expect(c.Read(c.dir + "\\\\sub//a.txt") == "a", "open it with repeated separators");
  c.Expect(f.Query(c.dir + "/sub\\a.txt").exists, "query it with both");
}

void TrailingBackslash(Check& c) {
  os::Files& f = c.m.platform.files;
  c.Expect(f.CreateDir(c.Path("sub")), "create sub");
  c.Expect(c.Write(c.Path("file.txt"), "x"), "create file.txt");
  // A trailing backslash on a folder still finds it, and Query must report it as a directory.
  const os::PathInfo folder = f.Query(c.Path("sub\\"));
  c.Expect(folder.exists && folder.directory, "a folder with a trailing backslash is found");
  // The product relies on no particular code for the query (Wine answers path not found).
  c.Expect(!f.Query(c.Path("file.txt\\")).exists, "a file with a trailing backslash is not found");
  // For calls that return a handle, success means non-null. ExpectError then records a failure,
  // because Windows refuses the name.
  c.ExpectError(f.OpenRead(c.Path("file.txt\\")) != nullptr, os::kErrInvalidName, "nor opened");
  c.ExpectError(f.Delete(c.Path("file.txt\\")), os::kErrInvalidName, "nor deleted");
  c.Expect(f.RemoveDir(c.Path("sub\\")), "a folder is removed with a trailing backslash");
}

void TrailingDotsAndBlanks(Check& c) {
  // The name is written with a trailing dot and blank. The file that results must be the plain
  // name "name".
  c.Expect(c.Write(c.Path("name. "), "x"), "create \"name. \"");
  c.Expect(c.m.platform.files.Query(c.Path("name")).exists, "it is the file \"name\"");
  // Three entries means ., .. and the one file. Any other file here would mean the trailing
  // characters were kept.
  c.Expect(c.Names(c.Path("*")).size() == 3, "and only that one");
}

void DeviceNames(Check& c) {
  os::Files& f = c.m.platform.files;
  // Each spelling names the null device, so a write of three bytes is accepted in full, yet
  // nothing lands in the folder.
  for (const char* name : {"NUL", "nul.txt", "NUL.tar.gz"}) {
    auto file = f.Create(c.Path(name));
    uint32_t written = 0;
    c.Expect(file != nullptr && file->Write("abc", 3, &written) && written == 3,
             std::string("writing to ") + name + " is accepted");
  }
  auto null = f.OpenRead(c.Path("NUL"));
  // Starts at 1 rather than 0, so a Read that succeeds without setting got does not pass as
  // reading nothing.
  uint32_t got = 1;
  char buffer[4];
  c.Expect(null != nullptr && null->Read(buffer, sizeof(buffer), &got) && got == 0,
           "reading NUL gives nothing");
  // Only . and .. may appear, which proves that none of the three device names made a real file.
  c.Expect(c.Names(c.Path("*")).size() == 2, "no file appears in the folder");
}

// --- Limits -----------------------------------------------------------------------------------

// A path of exactly length characters below the row's folder.
std::string PathOfLength(const Check& c, size_t length, const std::string& name) {
  // Pads the row path with 'x' up to exactly length characters. If c.Path("f") is 40 characters, a
  // length of 259 adds 219 of them.
  const std::string base = c.Path(name);
  return base + std::string(length - base.size(), 'x');
}

void PathLimits(Check& c) {
  os::Files& f = c.m.platform.files;
  // Per the row's rule, 259 is the longest file path the ANSI calls accept. One character more
  // must fail with ERROR_FILENAME_EXCED_RANGE.
  c.Expect(c.Write(PathOfLength(c, 259, "f"), "x"), "a file path of 259 characters");
  const bool longFile = c.Write(PathOfLength(c, 260, "g"), "x");
  if (!longFile) {
    // With ok false, ExpectError only compares LastError with the expected code. That code was
    // left by the failed write.
    c.ExpectError(false, os::kErrFilenameExcedRange, "a file path of 260 characters");
  } else {
    // Outside Wine, c.m.wine is false, so this records the success as a failure. Under Wine the
    // success is accepted, and a note records it.
    c.Expect(c.m.wine, "a file path of 260 characters fails");
    c.Note("Wine created a file path of 260 characters");
  }
  // A new folder has a shorter limit than a file, 247 characters. The next line checks one past
  // it.
  c.Expect(f.CreateDir(PathOfLength(c, 247, "d")), "a new folder path of 247 characters");
  const bool longDir = f.CreateDir(PathOfLength(c, 248, "e"));
  if (!longDir) {
    c.ExpectError(false, os::kErrFilenameExcedRange, "a new folder path of 248 characters");
  } else {
    c.Expect(c.m.wine, "a new folder path of 248 characters fails");
    c.Note("Wine created a folder path of 248 characters");
  }
}

// --- Folders ----------------------------------------------------------------------------------

void CreateExistingFolder(Check& c) {
  os::Files& f = c.m.platform.files;
  c.Expect(f.CreateDir(c.Path("sub")), "create sub");
  // The second create fails, and so does the third. The third differs in case and has a trailing
  // backslash, yet names the same folder.
  c.ExpectError(f.CreateDir(c.Path("sub")), os::kErrAlreadyExists, "create sub again");
  c.ExpectError(f.CreateDir(c.Path("SUB\\")), os::kErrAlreadyExists, "create SUB\\ again");
  c.Expect(c.Write(c.Path("file"), "x"), "create a file");
  // A file with the name blocks a new folder just as a folder would, with the same code.
  c.ExpectError(f.CreateDir(c.Path("file")), os::kErrAlreadyExists, "a folder over a file");
  c.ExpectError(f.CreateDir(c.Path("none\\sub")), os::kErrPathNotFound, "a folder in none");
}

void RemoveFolders(Check& c) {
  os::Files& f = c.m.platform.files;
  // The folder holds one file, so removing it must fail with ERROR_DIR_NOT_EMPTY.
  c.Expect(f.CreateDir(c.Path("full")) && c.Write(c.Path("full\\a"), "a"), "make full\\a");
  c.ExpectError(f.RemoveDir(c.Path("full")), os::kErrDirNotEmpty, "remove a folder with a file");
  c.Expect(f.CreateDir(c.Path("nested")) && f.CreateDir(c.Path("nested\\in")), "make nested\\in");
  c.ExpectError(f.RemoveDir(c.Path("nested")), os::kErrDirNotEmpty, "remove one with a folder");
  c.ExpectError(f.RemoveDir(c.Path("missing")), os::kErrFileNotFound, "remove a missing one");
  // A file given to RemoveDir fails with ERROR_DIRECTORY, which tells it apart from a missing
  // path.
  c.ExpectError(f.RemoveDir(c.Path("full\\a")), os::kErrDirectory, "remove a file as a folder");
  // The inner folder must go first. Then the outer one is empty and can be removed.
  c.Expect(f.RemoveDir(c.Path("nested\\in")) && f.RemoveDir(c.Path("nested")), "remove empties");
}

void RemoveCurrentFolder(Check& c) {
  os::Files& f = c.m.platform.files;
  // Making a folder the current one holds it open, so it cannot be removed until the process
  // leaves it.
  c.Expect(f.CreateDir(c.Path("here")) && f.SetCurrentDir(c.Path("here")), "enter here");
  c.ExpectError(f.RemoveDir(c.Path("here")), os::kErrSharingViolation, "remove the current folder");
  // Returns to the scratch folder, which releases here so that the next remove succeeds.
  c.Expect(f.SetCurrentDir(c.m.scratch), "leave it");
  c.Expect(f.RemoveDir(c.Path("here")), "then it goes");
}

// --- Files ------------------------------------------------------------------------------------

void MissingPaths(Check& c) {
  os::Files& f = c.m.platform.files;
  // A missing last component fails with file not found. The lines after it use a missing folder on
  // the way, which fails with path not found instead.
  c.ExpectError(f.OpenRead(c.Path("missing")) != nullptr, os::kErrFileNotFound, "open missing");
  c.ExpectError(f.OpenRead(c.Path("none\\x")) != nullptr, os::kErrPathNotFound, "open in none");
  c.ExpectError(f.Create(c.Path("none\\x")) != nullptr, os::kErrPathNotFound, "create in none");
  c.ExpectError(f.Delete(c.Path("missing")), os::kErrFileNotFound, "delete missing");
  c.ExpectError(f.Delete(c.Path("none\\x")), os::kErrPathNotFound, "delete in none");
  c.Expect(!f.Query(c.Path("missing")).exists, "query missing");
  c.ExpectError(f.RemoveDir(c.Path("none\\x")), os::kErrPathNotFound, "remove a folder in none");
  c.ExpectError(f.CreateLock(c.Path("none\\x")) != nullptr, os::kErrPathNotFound, "lock in none");
  // Entering a missing folder reports file not found, not path not found, since only the last
  // component is missing.
  c.ExpectError(f.SetCurrentDir(c.Path("missing")), os::kErrFileNotFound, "enter missing");
}

void FilesAndFoldersApart(Check& c) {
  os::Files& f = c.m.platform.files;
  c.Expect(f.CreateDir(c.Path("sub")), "create sub");
  // A folder opened, created over or deleted as a file always fails with access denied. It never
  // fails with a not-found code.
  c.ExpectError(f.OpenRead(c.Path("sub")) != nullptr, os::kErrAccessDenied, "open a folder");
  c.ExpectError(f.Create(c.Path("sub")) != nullptr, os::kErrAccessDenied, "create over a folder");
  c.ExpectError(f.Delete(c.Path("sub")), os::kErrAccessDenied, "delete a folder as a file");
}

void CreateTruncates(Check& c) {
  c.Expect(c.Write(c.Path("f"), "long content"), "write f");
  // Write goes through Create, so the second, shorter write must leave no trace of the first
  // content.
  c.Expect(c.Write(c.Path("f"), "x"), "write it again");
  c.Expect(c.Read(c.Path("f")) == "x", "only the new content stays");
}

void HeldWithoutSharing(Check& c) {
  os::Files& f = c.m.platform.files;
  // writer stays alive until it is reset, holding the file without sharing for every check in
  // between.
  auto writer = f.Create(c.Path("held"));
  c.Expect(writer != nullptr, "create held");
  c.ExpectError(f.OpenRead(c.Path("held")) != nullptr, os::kErrSharingViolation, "open it");
  c.ExpectError(f.Create(c.Path("held")) != nullptr, os::kErrSharingViolation, "create it");
  c.ExpectError(f.Delete(c.Path("held")), os::kErrSharingViolation, "delete it");
  c.ExpectError(f.Copy(c.Path("held"), c.Path("copy"), false), os::kErrSharingViolation, "copy it");
  // Closing the handle ends the hold. The open that follows shows the file is free again.
  writer.reset();
  c.Expect(f.OpenRead(c.Path("held")) != nullptr, "open it once it is closed");
}

void HeldForReading(Check& c) {
  os::Files& f = c.m.platform.files;
  c.Expect(c.Write(c.Path("read"), "r"), "create read");
  // reader stays open for the rest of the row, so every later call meets a file that is held for
  // reading.
  auto reader = f.OpenRead(c.Path("read"));
  c.Expect(reader != nullptr, "open it");
  // A second handle opened while reader is still open. It succeeds because readers share the file.
  c.Expect(c.Read(c.Path("read")) == "r", "a second reader shares it");
  // Copy only reads its source, so it is allowed. Create and Delete, which would change the file,
  // are refused.
  c.Expect(f.Copy(c.Path("read"), c.Path("copy"), false), "copy it");
  c.ExpectError(f.Create(c.Path("read")) != nullptr, os::kErrSharingViolation, "create it");
  c.ExpectError(f.Delete(c.Path("read")), os::kErrSharingViolation, "delete it");
}

void ReadOnlyFile(Check& c) {
  os::Files& f = c.m.platform.files;
  const std::string path = c.Path("ro");
  c.Expect(c.Write(path, "kept") && c.Write(c.Path("other"), "o"), "create ro and other");
  // setReadOnly is a helper of the machine, outside os::Files. The attribute must be cleared again
  // before the final delete can succeed.
  c.Expect(c.m.setReadOnly(path, true), "make ro read-only");
  // Wine keeps the attribute in the Unix mode bits, which do not bind root.
  const bool created = f.Create(path) != nullptr;
  // Under Wine a successful create is only noted. Elsewhere, or under Wine when the create did
  // fail, the call must fail with access denied.
  if (created && c.m.wine) {
    c.Note("Wine opened a read-only file for writing");
  } else {
    c.ExpectError(created, os::kErrAccessDenied, "create over it");
  }
  const bool copied = f.Copy(c.Path("other"), path, false);
  if (copied && c.m.wine) {
    c.Note("Wine copied onto a read-only file");
  } else {
    c.ExpectError(copied, os::kErrAccessDenied, "copy over it");
  }
  c.ExpectError(f.Delete(path), os::kErrAccessDenied, "delete it");
  // The content check is skipped when the create or the copy went through, since either one has
  // replaced "kept".
  c.Expect(created || copied || c.Read(path) == "kept", "it is read as it was");
  c.Expect(c.m.setReadOnly(path, false), "make it writable");
  c.Expect(f.Delete(path), "then it is deleted");
}

void LockFiles(Check& c) {
  os::Files& f = c.m.platform.files;
  // While lock lives, the file exists and refuses every other open.
  auto lock = f.CreateLock(c.Path("lock"));
  c.Expect(lock != nullptr && f.Query(c.Path("lock")).exists, "the lock file exists");
  c.ExpectError(f.CreateLock(c.Path("lock")) != nullptr, os::kErrSharingViolation, "lock again");
  c.ExpectError(f.OpenRead(c.Path("lock")) != nullptr, os::kErrSharingViolation, "open it");
  // Closing the lock deletes the file, so the Query that follows must report it missing.
  lock.reset();
  c.Expect(!f.Query(c.Path("lock")).exists, "it goes when closed");
}

void CopyFailIfExists(Check& c) {
  os::Files& f = c.m.platform.files;
  c.Expect(c.Write(c.Path("a"), "new") && c.Write(c.Path("b"), "old"), "create a and b");
  // With failIfExists set, an existing target fails with ERROR_FILE_EXISTS. The next line shows b
  // keeps its old content.
  c.ExpectError(f.Copy(c.Path("a"), c.Path("b"), true), os::kErrFileExists, "copy onto b");
  c.Expect(c.Read(c.Path("b")) == "old", "b is left as it was");
  // "B" names the existing "b" because names ignore case. With failIfExists false, the copy
  // overwrites it, and b then reads "new".
  c.Expect(f.Copy(c.Path("a"), c.Path("B"), false) && c.Read(c.Path("b")) == "new", "overwrite");
  c.Expect(f.Copy(c.Path("a"), c.Path("c"), true) && c.Read(c.Path("c")) == "new", "a new copy");
  c.ExpectError(f.Copy(c.Path("missing"), c.Path("d"), false), os::kErrFileNotFound,
                "copy a missing file");
}

void Listing(Check& c) {
  os::Files& f = c.m.platform.files;
  // Names marks folders with a trailing backslash, so even an empty folder lists ".\\" and "..\\".
  c.Expect(c.Names(c.Path("*")) == Sorted({".\\", "..\\"}), "an empty folder lists . and ..");
  // Each file holds its own name as content. The write results are not checked here, since the
  // listing below shows whether the files exist.
  for (const char* name : {"b.txt", "A.txt", "noext"}) c.Write(c.Path(name), name);
  c.Expect(f.CreateDir(c.Path("c")), "create c");
  const auto all = Sorted({".\\", "..\\", "A.txt", "b.txt", "c\\", "noext"});
  c.Expect(c.Names(c.Path("*")) == all, "* lists everything");
  // *.* also matches "noext", which has no dot, so both patterns give the same list.
  c.Expect(c.Names(c.Path("*.*")) == all, "*.* lists names without a dot too");
  std::vector<os::FoundItem> items;
  c.ExpectError(f.List(c.Path("none\\*"), &items), os::kErrPathNotFound, "list a missing folder");
}

// Copies the text into an owned buffer, because WriteBehind takes ownership of the bytes it
// writes.
std::unique_ptr<uint8_t[]> Bytes(const std::string& text) {
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[text.size() + 1]);
  std::copy(text.begin(), text.end(), bytes.get());
  return bytes;
}

// Many small files, as a content list gives them: more than the writing side holds at once, so
// that the caller waits for room as well as for the end. One name made many times in a row meets
// its earlier file still open behind, each time.
void WrittenBehind(Check& c) {
  os::Files& f = c.m.platform.files;
  // kFiles files, which the function comment says is more than the writer holds at once. kAgain
  // writes of a single name.
  constexpr int kFiles = 300;
  constexpr int kAgain = 40;
  // The leading number keeps each file distinct. For i = 12 the content is "12" followed by 3000
  // 'x', 3002 bytes in all.
  auto content = [](int i) { return std::to_string(i) + std::string(3000, 'x'); };
  bool made = true;
  for (int i = 0; i < kFiles; ++i) {
    const std::string text = content(i);
    const uint32_t count = static_cast<uint32_t>(text.size());
    // Once any file is refused, made stays false, but the loop still goes on to hand over the
    // rest.
    if (!f.WriteBehind(c.Path(std::to_string(i)), Bytes(text), count)) made = false;
  }
  c.Expect(made, "make the files");
  // OpenRead waits for the files written behind, so the last file, handed over only just before,
  // must read back whole.
  c.Expect(c.Read(c.Path(std::to_string(kFiles - 1))) == content(kFiles - 1),
           "the last is read whole at once");
  bool again = true;
  // Stops at the first refusal. Each call meets the previous file of the same name, which may
  // still be open behind.
  for (int i = 0; i < kAgain && again; ++i) {
    const std::string text = "again " + std::to_string(i);
    // Even rounds use "again" and odd rounds "AGAIN". The last round, i = 39, writes "again 39" as
    // AGAIN, and that file is read back as "again".
    again = f.WriteBehind(c.Path(i % 2 == 0 ? "again" : "AGAIN"), Bytes(text),
                          static_cast<uint32_t>(text.size()));
  }
  c.Expect(again, "make one name again and again, in either case");
  c.ExpectError(f.WriteBehind(c.Path("none\\file"), Bytes("x"), 1), os::kErrPathNotFound,
                "make one in a missing folder");
  // Seeded with an entry, so an empty vector afterwards proves that FinishWrites cleared it, not
  // merely that it appended nothing.
  std::vector<uint32_t> failed = {7};
  f.FinishWrites(&failed);
  c.Expect(failed.empty(), "every one written whole");
  bool same = true;
  // Samples every 37th file, 0, 37 and so on up to 296, nine files in all, each compared with its
  // own content.
  for (int i = 0; i < kFiles; i += 37)
    same = same && c.Read(c.Path(std::to_string(i))) == content(i);
  c.Expect(same, "each holds its own bytes");
  c.Expect(c.Read(c.Path("again")) == "again " + std::to_string(kAgain - 1),
           "the name made again and again holds the last");
  // Delete also waits for the writes behind, so the file is closed and can be removed.
  c.Expect(f.Delete(c.Path("0")), "a file written behind is deleted like any other");
}

void Junctions(Check& c) {
  os::Files& f = c.m.platform.files;
  c.Expect(f.CreateDir(c.Path("target")) && c.Write(c.Path("target\\kept"), "k"), "make target");
  // makeJunction is a machine helper. Where it fails, only Wine is excused, and the row ends early
  // after a note.
  if (!c.m.makeJunction(c.Path("link"), c.Path("target"))) {
    c.Expect(c.m.wine, "make a junction");
    // LastError is read here, right after makeJunction fails, so the note carries that call's
    // code.
    c.Note("Wine could not make a junction (error " + Code(c.m.platform.system.LastError()) +
           "): not checked");
    return;
  }
  const os::PathInfo link = f.Query(c.Path("link"));
  // The link must appear as a directory that is also a reparse point. The next lines check that
  // its target is not one.
  c.Expect(link.exists && link.directory && link.reparsePoint, "the link is a reparse point");
  const os::PathInfo target = f.Query(c.Path("target"));
  c.Expect(target.exists && !target.reparsePoint, "its target is not");
  c.Expect(c.Read(c.Path("link\\kept")) == "k", "a file is reached through the link");
  c.Expect(Has(c.Names(c.Path("link\\*")), "kept"), "the link lists the target's files");
  // Removing the link removes only the link. The next check still finds the target's file.
  c.Expect(f.RemoveDir(c.Path("link")), "removing the link removes the link itself");
  c.Expect(!f.Query(c.Path("link")).exists && c.Read(c.Path("target\\kept")) == "k",
           "and leaves its target's files");
}

void LoadedLibrary(Check& c) {
  os::Files& f = c.m.platform.files;
  // Works on a copy inside the row folder, so the library under test is never deleted or replaced.
  const std::string copy = c.Path(kProbeLibrary);
  c.Expect(f.Copy(c.m.library, copy, true), "copy the library");
  os::Module module = c.m.platform.modules.Load(copy);
  c.Expect(module != nullptr, "load it");
  // While the image is mapped, a delete is refused with access denied, and a Create is refused
  // with a sharing violation.
  c.ExpectError(f.Delete(copy), os::kErrAccessDenied, "delete it while loaded");
  c.ExpectError(f.Create(copy) != nullptr, os::kErrSharingViolation, "replace it while loaded");
  // Free is called only when the load succeeded. After that, the copy can be deleted.
  if (module != nullptr) c.Expect(c.m.platform.modules.Free(module), "free it");
  c.Expect(f.Delete(copy), "delete it once freed");
}

void LibraryErrors(Check& c) {
  os::Modules& modules = c.m.platform.modules;
  c.ExpectError(modules.Load(c.Path("missing.dll")) != nullptr, os::kErrModNotFound,
                "load a missing library");
  // A text file given the library extension. Loading it must fail with ERROR_BAD_EXE_FORMAT rather
  // than not found.
  c.Expect(c.Write(c.Path("text.dll"), "not a library at all, only some text"), "write text.dll");
  c.ExpectError(modules.Load(c.Path("text.dll")) != nullptr, os::kErrBadExeFormat,
                "load a text file");
  os::Module module = modules.Load(c.m.library);
  c.Expect(module != nullptr && modules.Symbol(module, kProbeExport) != nullptr, "an export");
  // If the load failed, the && gives false. Then only LastError is compared, so the failed load is
  // not counted as a missing export.
  c.ExpectError(module != nullptr && modules.Symbol(module, "NoSuchExport") != nullptr,
                os::kErrProcNotFound, "a missing export");
  if (module != nullptr) modules.Free(module);
}

void StartMissingProgram(Check& c) {
  const std::string program = c.Path("missing.exe");
  // The command line repeats the program path in quotes. The failure must come from the missing
  // file.
  c.ExpectError(c.m.platform.processes.Start(program, "\"" + program + "\"") != nullptr,
                os::kErrFileNotFound, "start a missing program");
}

// --- System and registry ----------------------------------------------------------------------

void Environment(Check& c) {
  os::System& s = c.m.platform.system;
  std::string value;
  // Set under mixed case and read back under upper case. The value must still be found.
  c.Expect(s.SetEnv("OrvConformance", "v") && s.GetEnv("ORVCONFORMANCE", &value) && value == "v",
           "a variable is found under any case");
  c.ExpectError(s.GetEnv("OrvConformanceMissing", &value), os::kErrEnvVarNotFound,
                "a missing variable");
  std::string temp;
  c.Expect(s.TempPath(&temp) && !temp.empty() && temp.back() == '\\',
           "the temporary folder ends with a backslash");
}

void RegistryReads(Check& c) {
  os::Registry& r = c.m.platform.registry;
  // Key and value names are mixed in case on purpose, so both lookups rely on the registry
  // ignoring case.
  const std::string key = "software\\microsoft\\WINDOWS\\currentversion";
  os::RegValue value;
  c.Expect(r.Read(os::RegRoot::LocalMachine, key, "programfilesdir", 1024, &value) &&
               value.type == os::kRegSz,
           "a value is found under any case");
  // A buffer of two bytes is too small for the value, so the read fails with ERROR_MORE_DATA.
  c.ExpectError(r.Read(os::RegRoot::LocalMachine, key, "ProgramFilesDir", 2, &value),
                os::kErrMoreData, "a value larger than the buffer");
  c.ExpectError(r.Read(os::RegRoot::LocalMachine, key, "OrvNoSuchValue", 64, &value),
                os::kErrFileNotFound, "a missing value");
  // No value name is given, and the key itself is missing. The read must still fail with file not
  // found.
  c.ExpectError(r.Read(os::RegRoot::LocalMachine, key + "\\OrvNoSuchKey", nullptr, 64, &value),
                os::kErrFileNotFound, "a missing key");
}

}  // namespace

// Failures are gathered rather than thrown, so every later step of a row still runs. Each message
// carries LastError as it stands right after the step.
void Check::Expect(bool ok, const std::string& what) {
  if (!ok) failures.push_back(what + " (error " + Code(m.platform.system.LastError()) + ")");
}

// ok is whether the call succeeded. A success is itself a failure here. Otherwise, the code from
// LastError must equal the one Windows gives.
void Check::ExpectError(bool ok, uint32_t code, const std::string& what) {
  if (ok) {
    failures.push_back(what + ": succeeded, Windows fails with " + Code(code));
    return;
  }
  const uint32_t got = m.platform.system.LastError();
  if (got != code) failures.push_back(what + ": error " + Code(got) + ", Windows " + Code(code));
}

// True only if the file was created and every byte was written. The file closes when the handle
// goes out of scope on return.
bool Check::Write(const std::string& path, const std::string& content) {
  auto file = m.platform.files.Create(path);
  uint32_t written = 0;
  return file != nullptr &&
         file->Write(content.data(), static_cast<uint32_t>(content.size()), &written) &&
         written == content.size();
}

// Reads 256-byte chunks until a read fails or returns nothing. A file of 600 bytes takes reads of
// 256, 256, 88 and then 0.
std::string Check::Read(const std::string& path) {
  auto file = m.platform.files.OpenRead(path);
  // The placeholder differs from every content the rows write, so a failed open fails any
  // comparison with it.
  if (file == nullptr) return "<not opened>";
  std::string content;
  char buffer[256];
  uint32_t got = 0;
  while (file->Read(buffer, sizeof(buffer), &got) && got > 0) content.append(buffer, got);
  return content;
}

// Folders are marked with a trailing backslash, so "c\\" and "c" are told apart. A failed listing
// returns one placeholder entry, which matches no expected list.
std::vector<std::string> Check::Names(const std::string& pattern) {
  std::vector<os::FoundItem> items;
  std::vector<std::string> names;
  if (!m.platform.files.List(pattern, &items)) return {"<not listed>"};
  for (const auto& item : items) names.push_back(item.name + (item.directory ? "\\" : ""));
  // The order is the file system's (NTFS sorts, FAT does not): the product relies on none.
  std::sort(names.begin(), names.end());
  return names;
}

// Built once, on the first call. Each row gives a name, the rule checked, its source, a note on
// how Wine differs or null, and the function that runs it.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"names ignore case", "Names compare without case; a file keeps the case it was created with",
       kNamingFiles, nullptr, NamesIgnoreCase},
      {"either separator", "'/' works as '\\'; repeated separators count as one", kNamingFiles,
       nullptr, EitherSeparator},
      {"trailing backslash",
       "A folder is found and removed with a trailing backslash; a file is not found, and "
       "opening or deleting it fails with ERROR_INVALID_NAME (the code measured under Wine)",
       "learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-getfileattributesa", nullptr,
       TrailingBackslash},
      {"trailing dots and blanks", "Trailing dots and blanks of a name are dropped", kNamingFiles,
       nullptr, TrailingDotsAndBlanks},
      {"device names", "NUL, and NUL followed by an extension, name the null device in any folder",
       kNamingFiles, nullptr, DeviceNames},
      {"path limits",
       "The ANSI calls take paths of 259 characters, a new folder 247 (MAX_PATH - 12 with its "
       "NUL); beyond that ERROR_FILENAME_EXCED_RANGE",
       "learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-createdirectorya; WINDOWS.md",
       "Wine takes longer paths (CreateFileA 260, CreateDirectoryA 259 measured)", PathLimits},
      {"creating an existing folder", "ERROR_ALREADY_EXISTS, for a folder or a file there",
       "learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-createdirectorya", nullptr,
       CreateExistingFolder},
      {"removing folders",
       "Only an empty folder: ERROR_DIR_NOT_EMPTY; a file: ERROR_DIRECTORY; missing: "
       "ERROR_FILE_NOT_FOUND",
       "learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-removedirectorya", nullptr,
       RemoveFolders},
      {"removing the current folder",
       "A process's current folder is held open: removing it fails with a sharing violation",
       "learn.microsoft.com/windows/win32/api/winbase/nf-winbase-setcurrentdirectory", nullptr,
       RemoveCurrentFolder},
      {"missing paths",
       "A missing file: ERROR_FILE_NOT_FOUND; a missing folder on the way: ERROR_PATH_NOT_FOUND",
       kSystemErrors, nullptr, MissingPaths},
      {"files and folders apart", "Opening, creating or deleting a folder as a file: access denied",
       "learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-createfilea", nullptr,
       FilesAndFoldersApart},
      {"create truncates", "CREATE_ALWAYS empties an existing file",
       "learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-createfilea", nullptr,
       CreateTruncates},
      {"a file held without sharing",
       "Opening, creating, copying or deleting it fails with a sharing violation",
       "learn.microsoft.com/windows/win32/fileio/creating-and-opening-files", nullptr,
       HeldWithoutSharing},
      {"a file held for reading",
       "Other readers share it; writing or deleting it is a sharing violation",
       "learn.microsoft.com/windows/win32/fileio/creating-and-opening-files", nullptr,
       HeldForReading},
      {"a read-only file",
       "Cannot be overwritten, copied onto or deleted (access denied); it can be read",
       "learn.microsoft.com/windows/win32/fileio/file-attribute-constants; "
       "learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-deletefilea",
       "Wine run as root opens and copies onto it (the Unix mode bits holding the attribute do "
       "not bind root); deleting it is refused as on Windows",
       ReadOnlyFile},
      {"lock files",
       "A file opened with no sharing and FILE_FLAG_DELETE_ON_CLOSE refuses others and goes "
       "when closed",
       "learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-createfilea", nullptr, LockFiles},
      {"copy with failIfExists", "An existing target: ERROR_FILE_EXISTS, the target is kept",
       "learn.microsoft.com/windows/win32/api/winbase/nf-winbase-copyfile", nullptr,
       CopyFailIfExists},
      {"listing", "* and *.* list every name, . and .. included; order is the file system's",
       "learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-findfirstfilea", nullptr, Listing},
      {"files written behind",
       "A file made with no sharing refuses to be opened or made again until closed; the "
       "backend's other calls wait for the files it writes behind, so they meet only whole ones",
       "learn.microsoft.com/windows/win32/fileio/creating-and-opening-files", nullptr,
       WrittenBehind},
      {"junctions",
       "A junction is a folder with FILE_ATTRIBUTE_REPARSE_POINT that leads to its target; "
       "RemoveDirectoryA removes the junction itself, even when its target holds files",
       "learn.microsoft.com/windows/win32/fileio/hard-links-and-junctions; "
       "learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-removedirectorya",
       "Wine 8 cannot make one (FSCTL_SET_REPARSE_POINT answers ERROR_NOT_SUPPORTED): not "
       "checked there",
       Junctions},
      {"deleting a loaded library",
       "A mapped image cannot be deleted (access denied) nor opened for writing (sharing "
       "violation)",
       "learn.microsoft.com/windows/win32/api/fileapi/nf-fileapi-deletefilea", nullptr,
       LoadedLibrary},
      {"library errors",
       "Missing: ERROR_MOD_NOT_FOUND; not an image: ERROR_BAD_EXE_FORMAT; missing export: "
       "ERROR_PROC_NOT_FOUND",
       "learn.microsoft.com/windows/win32/api/libloaderapi/nf-libloaderapi-loadlibraryexa", nullptr,
       LibraryErrors},
      {"starting a missing program", "CreateProcessA fails with ERROR_FILE_NOT_FOUND",
       "learn.microsoft.com/windows/win32/api/processthreadsapi/"
       "nf-processthreadsapi-createprocessa",
       nullptr, StartMissingProgram},
      {"environment",
       "Variable names ignore case; a missing one: ERROR_ENVVAR_NOT_FOUND; the temporary folder "
       "ends with a backslash",
       "learn.microsoft.com/windows/win32/api/processenv/nf-processenv-getenvironmentvariablea",
       nullptr, Environment},
      {"registry reads",
       "Key and value names ignore case; a small buffer: ERROR_MORE_DATA; missing: "
       "ERROR_FILE_NOT_FOUND",
       "learn.microsoft.com/windows/win32/api/winreg/nf-winreg-regqueryvalueexa", nullptr,
       RegistryReads},
  };
  return rows;
}

// Removes children depth first. Failures of the inner deletes are ignored, so they show up only as
// this final RemoveDir failing.
bool RemoveTree(os::Files& files, const std::string& folder) {
  std::vector<os::FoundItem> items;
  if (files.List(folder + "\\*", &items)) {
    for (const auto& item : items) {
      // Skipping . and .. keeps the recursion from climbing into the folder itself or its parent.
      if (item.name == "." || item.name == "..") continue;
      const std::string path = folder + "\\" + item.name;
      if (item.directory) {
        RemoveTree(files, path);
      } else {
        files.Delete(path);
      }
    }
  }
  return files.RemoveDir(folder);
}

Outcome Run(Machine& machine, const Row& row) {
  std::string name = row.name;
  // Spaces become hyphens in the folder name, so "names ignore case" runs in
  // scratch\names-ignore-case.
  std::replace(name.begin(), name.end(), ' ', '-');
  Check check(machine, machine.scratch + "\\" + name);
  os::Files& files = machine.platform.files;
  // Setting the scratch folder as current first keeps any folder left current by an earlier row
  // from being held.
  files.SetCurrentDir(machine.scratch);
  // If the row folder cannot be made, the row does not run. The failure is reported in its place.
  if (!files.CreateDir(check.dir)) {
    check.failures.push_back("cannot make " + check.dir);
    return {check.failures, check.notes};
  }
  row.run(check);
  // A row may leave the process inside its own folder, and a current folder cannot be removed. So
  // the scratch folder is entered before cleanup.
  files.SetCurrentDir(machine.scratch);
  // A folder left behind is only a note, because the row's own result has already been recorded.
  if (!RemoveTree(files, check.dir)) check.notes.push_back("left " + check.dir + " behind");
  return {check.failures, check.notes};
}

}  // namespace conformance
