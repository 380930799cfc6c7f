// Files are read through std::FILE, which handles files of any size on every system the packer
// runs on (fseeko / _fseeki64).
#include "tools/packer/ReadOnlyPlatform.h"

#include <cstdio>

#include "tools/packer/Manifest.h"

namespace packer {
namespace {

// A 64-bit seek, since plain fseek takes a long, which is 32 bits on Windows.
bool SeekTo(std::FILE* file, uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

// Owns the FILE* and closes it on destruction; it can only read.
class StdioFile : public os::File {
 public:
  explicit StdioFile(std::FILE* file) : _file(file) {}
  ~StdioFile() override { std::fclose(_file); }
  // A short count at the end of the file is no failure: only ferror makes Read return false, so
  // got < count with true means the end was reached.
  bool Read(void* buffer, uint32_t count, uint32_t* got) override {
    *got = static_cast<uint32_t>(std::fread(buffer, 1, count, _file));
    return !std::ferror(_file);
  }
  // Writes always fail and report nothing written.
  bool Write(const void*, uint32_t, uint32_t* written) override { return *written = 0, false; }
  bool Seek(uint64_t offset) override { return SeekTo(_file, offset); }
  // Size leaves the position at the end, so a caller must Seek before reading again.
  bool Size(uint64_t* size) override {
    if (std::fseek(_file, 0, SEEK_END) != 0) return false;
#ifdef _WIN32
    const long long end = _ftelli64(_file);
#else
    const off_t end = ftello(_file);
#endif
    if (end < 0) return false;
    *size = static_cast<uint64_t>(end);
    return true;
  }

 private:
  std::FILE* _file;
};

// Only OpenRead does anything. Every call that would create, change or list files returns null or
// false, so a reader that tried to write would see it fail.
class ReadFiles : public os::Files {
 public:
  std::unique_ptr<os::File> OpenRead(const std::string& path) override {
    std::FILE* file = nullptr;
#ifdef _WIN32
    // The path arrives as UTF-8; on Windows it is converted for _wfopen so that non-ASCII names
    // open.
    file = _wfopen(Utf8Path(path).c_str(), L"rb");
#else
    file = std::fopen(path.c_str(), "rb");
#endif
    if (file == nullptr) return nullptr;
    return std::make_unique<StdioFile>(file);
  }
  std::unique_ptr<os::File> Create(const std::string&) override {
    return nullptr;
  }
  bool Delete(const std::string&) override {
    return false;
  }
  bool Copy(const std::string&, const std::string&, bool) override {
    return false;
  }
  bool CreateDir(const std::string&) override {
    return false;
  }
  bool RemoveDir(const std::string&) override {
    return false;
  }
  os::PathInfo Query(const std::string&) override {
    return {};
  }
  bool List(const std::string&, std::vector<os::FoundItem>*) override {
    return false;
  }
  bool WriteBehind(const std::string&, std::unique_ptr<uint8_t[]>, uint32_t) override {
    return false;
  }
  // Nothing is ever queued by WriteBehind, so no failed writes are reported.
  void FinishWrites(std::vector<uint32_t>* failed) override {
    failed->clear();
  }
  std::unique_ptr<os::File> CreateLock(const std::string&) override {
    return nullptr;
  }
  bool SetCurrentDir(const std::string&) override {
    return false;
  }
};

// ModuleFileName returns the inspected file, so the reader opens it as its own program rather than
// the packer.
class ProgramSystem : public os::System {
 public:
  explicit ProgramSystem(std::string program) : _program(std::move(program)) {}
  // The same error is reported after any failed call, since no call here records a real one.
  uint32_t LastError() override { return os::kErrAccessDenied; }
  void Sleep(uint32_t) override {}
  std::string ModuleFileName() override { return _program; }
  bool TempPath(std::string*) override { return false; }
  bool SystemDir(std::string*) override { return false; }
  bool GetEnv(const std::string&, std::string*) override { return false; }
  bool SetEnv(const std::string&, const std::string&) override { return false; }

 private:
  std::string _program;
};

class NoRegistry : public os::Registry {
 public:
  bool Read(os::RegRoot, const std::string&, const char*, uint32_t, os::RegValue*) override {
    return false;
  }
  std::unique_ptr<os::RegKey> Create(os::RegRoot, const std::string&) override { return nullptr; }
};

class NoModules : public os::Modules {
 public:
  os::Module Load(const std::string&) override { return nullptr; }
  void* Symbol(os::Module, const char*) override { return nullptr; }
  bool Free(os::Module) override { return false; }
};

class NoProcesses : public os::Processes {
 public:
  std::unique_ptr<os::Process> Start(const std::string&, const std::string&) override {
    return nullptr;
  }
};

// Each message's text is kept and answered with OK, so the reader carries on as if the user
// confirmed. Caption and flags are dropped.
class KeptMessages : public os::Ui {
 public:
  int ShowMessage(const std::string& text, const std::string&, uint32_t) override {
    messages.push_back(text);
    return os::kIdOk;
  }
  std::vector<std::string> messages;
};

class NoDialogs : public os::Dialogs {
 public:
  // Dialogs never open: modal runs return -1 and modeless ones give no window.
  intptr_t RunModal(os::Instance, const char*, os::Window, os::DialogHandler*) override {
    return -1;
  }
  os::Window CreateModeless(os::Instance, const char*, os::Window, os::DialogHandler*) override {
    return nullptr;
  }
  bool EndDialog(os::Window, intptr_t) override { return false; }
  bool DestroyWindow(os::Window) override { return false; }
  bool SetText(os::Window, const std::string&) override { return false; }
  std::string Text(os::Window, int) override { return {}; }
  os::Window Item(os::Window, int) override { return nullptr; }
  intptr_t Send(os::Window, uint32_t, uintptr_t, intptr_t) override { return 0; }
  bool Update(os::Window) override { return false; }
  void Service(os::Window) override {}
  bool BrowseForFolder(os::Window, const std::string&, uint32_t, std::string*) override {
    return false;
  }
};

class NoShell : public os::Shell {
 public:
  bool ProgramsFolder(os::Window, std::string*) override { return false; }
  int32_t CreateLink(const os::ShellLink&, const std::string&) override { return -1; }
};

}  // namespace

// os::Platform is built from references to these members, so Backends must live as long as
// _platform. _platform is declared after _backends, so it is destroyed first.
struct ReadOnlyPlatform::Backends {
  explicit Backends(std::string program) : system(std::move(program)) {}
  ReadFiles files;
  ProgramSystem system;
  NoRegistry registry;
  NoModules modules;
  NoProcesses processes;
  KeptMessages ui;
  NoDialogs dialogs;
  NoShell shell;
};

// Backends is created before the Platform that refers to it.
ReadOnlyPlatform::ReadOnlyPlatform(std::string program)
    : _backends(std::make_unique<Backends>(std::move(program))) {
  Backends& b = *_backends;
  _platform.reset(new os::Platform{b.files, b.system, b.registry, b.modules, b.processes, b.ui,
                                   b.dialogs, b.shell});
}

// Defined here, where Backends is complete, as unique_ptr needs to destroy it.
ReadOnlyPlatform::~ReadOnlyPlatform() = default;

// The vector keeps growing while the reader runs, so a held reference sees later messages.
const std::vector<std::string>& ReadOnlyPlatform::Messages() const {
  return _backends->ui.messages;
}

}  // namespace packer
