// enginecheck: loads the built kit DLLs and drives the engine through its export, as the
// launcher does. Usage: enginecheck <folder holding Zenthra.dll and the channel stand-ins>.
// Prints OK and exits with 0 when everything answered as it should.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "deploy/EngineInterface.h"
#include "kit/engine/ChunkFile.h"
#include "kit/engine/TmkfContainer.h"
#include "package/RuntimeItems.h"
#include "platform/win32/Win32Platform.h"

namespace {

// Counts failed checks across every test; main turns any nonzero count into exit code 1, so a
// failing check reports and carries on rather than stopping the run.
int gFailures = 0;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::printf("FAILED: %s\n", what);
    ++gFailures;
  }
}

// Owns one loaded module: copying is deleted so that FreeLibrary runs exactly once, when the
// object leaves scope, and only if LoadLibraryA succeeded.
class Library {
 public:
  explicit Library(const std::string& path) : _module(LoadLibraryA(path.c_str())) {}
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library() {
    if (_module) FreeLibrary(_module);
  }
  HMODULE Get() const { return _module; }
  template <typename Fn>
  Fn Symbol(const char* name) const {
    // GetProcAddress yields null for a missing export, so callers test the returned pointer before
    // calling it.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(_module, name)));
  }

 private:
  HMODULE _module;
};

void CheckChannels(const std::string& folder) {
  // The libraries of the runtime list that lie in a folder; the kit's build leaves them in one
  // folder under the last part of their item names.
  for (const itemnames::RuntimeFile& file : itemnames::kRuntimeFiles) {
    const std::string item = file.name;
    // Items with no backslash are not checked at all.
    const size_t slash = item.rfind('\\');
    if (slash == std::string::npos) continue;
    // Drops the last four characters as the extension: an item "Channels\Grab.dll" gives the stem
    // "Grab", loaded as <folder>\Grab.dll.
    const std::string stem = item.substr(slash + 1, item.size() - slash - 1 - 4);  // no ".dll"
    const char* name = stem.c_str();
    Library library(folder + "\\" + name + ".dll");
    if (!library.Get()) {
      std::printf("FAILED: %s.dll does not load\n", name);
      ++gFailures;
      continue;
    }
    auto info = library.Symbol<const char*(__cdecl*)()>("ChannelInfo");
    // The export must return exactly the stem, compared with case.
    if (info == nullptr || std::strcmp(info(), name) != 0) {
      std::printf("FAILED: %s.dll does not name itself through ChannelInfo\n", name);
      ++gFailures;
    }
  }
}

void CheckLoader(ChannelFactory* factory) {
  auto* loader = static_cast<FileLoaderChannel*>(factory->CreateChannel(kFileLoaderClassId, 0, 0));
  Check(loader != nullptr, "file loader created");
  if (!loader) return;
  // A 5000-byte text is encoded by tmkf::Encode and must decode back to the same size and bytes.
  const std::string text(5000, 'k');
  const std::vector<uint8_t> container =
      tmkf::Encode({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  loader->SetSource(container.data(), static_cast<uint32_t>(container.size()), 1);
  Check(loader->HasTag("TMKF", 0) == 1, "HasTag TMKF");
  factory->containerDecoder->DecodeContainer(loader);
  const uint32_t size = loader->OutputSize();
  Check(size == text.size() && std::memcmp(loader->OutputData(), text.data(), size) == 0,
        "decoded bytes");
  // Flipping bits in the container's last byte must make the decoder produce no output at all.
  std::vector<uint8_t> damaged = container;
  damaged.back() ^= 0x55;
  loader->SetSource(damaged.data(), static_cast<uint32_t>(damaged.size()), 1);
  factory->containerDecoder->DecodeContainer(loader);
  Check(loader->OutputSize() == 0, "damaged container gives nothing");
  loader->Release(1);
}

// Writes a record into the temporary folder, reads it back and lists that folder.
void CheckSaverAndLister(ChannelFactory* factory) {
  char temp[MAX_PATH + 1] = {};
  // GetTempPathA returns the length without the NUL; a length of the buffer size or more means the
  // path did not fit.
  const DWORD length = GetTempPathA(sizeof temp, temp);
  Check(length > 0 && length < sizeof temp, "temporary folder");
  std::string folder(temp, length);
  // The trailing backslash is dropped so that joining with "\\" gives a single separator.
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  const std::string path = folder + "\\enginecheck.nfo";
  auto* saver = static_cast<FileSaverChannel*>(factory->CreateChannel(kFileSaverClassId, 0, 0));
  Check(saver != nullptr, "file saver created");
  if (!saver) return;
  Check(saver->Open(path.c_str(), 0) == 1, "saver opens");
  const int32_t count = 1;
  // Zero-filled and copied with at most 259 characters, so the 259-byte field always holds a NUL.
  char field[260] = {};
  std::strncpy(field, "C:\\target\\file.txt", 259);
  // Writes a count of 1, one 259-byte path field and a closing chunk with no size, in that order.
  saver->BeginChunk("UNFC");
  saver->WriteChunkSize(4);
  saver->WriteData(&count, 4);
  saver->BeginChunk("UNFN");
  saver->WriteChunkSize(259);
  saver->WriteData(field, 259);
  saver->BeginChunk("UNSK");
  saver->Close();
  saver->Release(1);

  win32::Win32Files files;
  std::vector<chunkfile::Chunk> chunks;
  Check(chunkfile::Read(files, path, &chunks), "record reads back");
  // The second chunk must read back as the path text, and the third must carry no size.
  Check(chunks.size() == 3 && chunks[1].Text() == field && !chunks[2].sized, "record chunks");

  auto* lister =
      static_cast<DirectoryListChannel*>(factory->CreateChannel(kDirectoryListerClassId, 0, 0));
  Check(lister != nullptr, "directory lister created");
  if (lister) {
    lister->SetFilter("*.*");
    lister->Scan((folder + "\\*.*").c_str());
    // The temporary folder is not a drive root, so its listing is expected to include "..".
    bool sawRecord = false, sawDot = false;
    for (int32_t i = 0; i < lister->NumFiles(); ++i) {
      sawRecord |= lstrcmpiA(lister->FileAt(i), "enginecheck.nfo") == 0;
    }
    for (int32_t i = 0; i < lister->NumFolders(); ++i) {
      sawDot |= std::strcmp(lister->FolderAt(i), "..") == 0;
    }
    Check(sawRecord && sawDot, "lister finds the record and \"..\"");
    lister->Release(1);
  }
  // Runs whether or not the checks above passed, so the record does not stay in the temporary
  // folder.
  DeleteFileA(path.c_str());
}

void CheckEngine(const std::string& folder) {
  Library library(folder + "\\" + itemnames::kEngine);
  Check(library.Get() != nullptr, "Zenthra.dll loads");
  if (!library.Get()) return;
  auto get = library.Symbol<GetEngineControlInstanceFn>(kGetEngineControlInstanceName);
  Check(get != nullptr, "GetEngineControlInstance exported");
  if (!get) return;
  EngineControl* control = get();
  Check(control != nullptr, "control");
  if (!control) return;
  // Sets the work directory before Initialize.
  control->SetWorkDir(folder.c_str());
  Check(control->Initialize(GetModuleHandleA(nullptr), "OrvaneExe Window", nullptr) == 1,
        "Initialize");
  ChannelFactory* factory = control->GetChannelFactory();
  Check(factory != nullptr && factory->containerDecoder != nullptr, "factory and decoder");
  if (factory) {
    // An id no channel class uses; the factory must return null rather than some default channel.
    const Guid unknown = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    Check(factory->CreateChannel(unknown, 0, 0) == nullptr, "unknown class id refused");
    CheckLoader(factory);
    CheckSaverAndLister(factory);
  }
  // After the control is released, the Library destructor frees the DLL, so the next CheckEngine
  // call loads it afresh.
  control->Release(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("usage: enginecheck <kit bin folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  CheckChannels(folder);
  // The launcher loads the engine a second time for its clean-up; both loads must work.
  CheckEngine(folder);
  CheckEngine(folder);
  // Exit codes: 2 for wrong usage, 1 when any check failed, 0 with "OK" printed.
  if (gFailures > 0) return 1;
  std::printf("OK\n");
  return 0;
}
