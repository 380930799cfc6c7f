// Stub engine.
#include "tests/unit/support/StubEngine.h"

#include <cstring>
#include <memory>

#include "deploy/EngineInterface.h"

namespace stub {

namespace {

// Stands in for the engine library that a run loads. Install resets the shared state, keeps the
// config and the fake file system, and registers "zenthra.dll", exporting GetInstance unless
// noExport is set. GetInstance gives a Control, whose factory hands out loader, lister and saver
// channels as the config flags allow. Each of those objects, and the Control, raises liveObjects
// when made and lowers it in Release, so a test can check that every one was released. Calls are
// recorded in journal and saverCalls for tests to compare.
EngineState gState;

void Log(const std::string& line) {
  gState.journal.push_back(line);
}

class Loader final : public FileLoaderChannel {
 public:
  void Release(int) override {
    Log("release loader");
    --gState.liveObjects;
    delete this;
  }
  // The loader keeps only a pointer to the caller's bytes, so they must stay alive while it is
  // read; a new source also drops any earlier decode, so the output is the raw bytes again.
  void SetSource(const void* data, uint32_t size, int mode) override {
    Log("SetSource " + std::to_string(size) + " " + std::to_string(mode));
    _data = static_cast<const uint8_t*>(data);
    _size = size;
    _decoded.clear();
    _isDecoded = false;
  }
  uint8_t HasTag(const char* tag, int arg) override {
    Log(std::string("HasTag ") + tag + " " + std::to_string(arg));
    // Compares the source's first four bytes with the tag; a source shorter than four bytes never
    // matches.
    return _size >= 4 && std::memcmp(_data, tag, 4) == 0;
  }
  const uint8_t* OutputData() override {
    Log("OutputData");
    return _isDecoded ? _decoded.data() : _data;
  }
  uint32_t OutputSize() override {
    Log("OutputSize");
    return _isDecoded ? static_cast<uint32_t>(_decoded.size()) : _size;
  }
  // The decoded output is the source without the four bytes HasTag compares: a 10-byte source
  // gives 6 bytes.
  void Decode() {
    _decoded.assign(_data + 4, _data + _size);
    _isDecoded = true;
  }

 private:
  const uint8_t* _data = nullptr;
  uint32_t _size = 0;
  std::vector<uint8_t> _decoded;
  bool _isDecoded = false;
};

class Decoder final : public ContainerDecoder {
 public:
  // The decoder is a member of the Factory, so Release neither deletes it nor touches liveObjects.
  void Release(int) override {}
  uint8_t DecodeContainer(FileLoaderChannel* loader) override {
    Log("DecodeContainer");
    // Only loaders made by this stub's factory can be cast like this.
    static_cast<Loader*>(loader)->Decode();
    return 1;
  }
};

class Lister final : public DirectoryListChannel {
 public:
  void Release(int) override {
    --gState.liveObjects;
    delete this;
  }
  int32_t NumFiles() override { return static_cast<int32_t>(_files.size()); }
  int32_t NumFolders() override { return static_cast<int32_t>(_folders.size()); }
  void Scan(const char* pattern) override {
    Log(std::string("Scan ") + pattern);
    std::vector<os::FoundItem> items;
    gState.files->List(pattern, &items);
    // Each found item goes to the folder list or the file list by its directory flag.
    for (const auto& item : items) (item.directory ? _folders : _files).push_back(item.name);
  }
  void SetFilter(const char* filter) override { Log(std::string("SetFilter ") + filter); }
  // An index outside the last scan throws std::out_of_range through at().
  const char* FileAt(int32_t i) override { return _files.at(static_cast<size_t>(i)).c_str(); }
  const char* FolderAt(int32_t i) override { return _folders.at(static_cast<size_t>(i)).c_str(); }

 private:
  std::vector<std::string> _files, _folders;
};

class Saver final : public FileSaverChannel {
 public:
  void Release(int) override {
    --gState.liveObjects;
    delete this;
  }
  uint8_t Open(const char* path, int mode) override {
    Call("Open", path, static_cast<uint32_t>(mode));
    // The call is recorded before saverOpenFails is checked, so a failed open still appears in
    // saverCalls.
    if (gState.config.saverOpenFails) return 0;
    _file = gState.files->Create(path);
    return _file != nullptr;
  }
  void BeginChunk(const char* tag) override { Call("BeginChunk", tag); }
  void WriteChunkSize(uint32_t size) override { Call("WriteChunkSize", "", size); }
  void WriteData(const void* data, uint32_t size) override {
    const auto* bytes = static_cast<const char*>(data);
    Call("WriteData", "", size, std::string(bytes, bytes + size));
  }
  void Close() override {
    Call("Close");
    _file.reset();
  }

 private:
  static void Call(const char* op, const char* text = "", uint32_t size = 0,
                   std::string bytes = {}) {
    gState.saverCalls.push_back(SaverCall{op, text, size, std::move(bytes)});
  }
  std::unique_ptr<os::File> _file;
};

class Factory final : public ChannelFactory {
 public:
  // The decoder lives inside the factory, so the pointer is valid as long as the Control that owns
  // the factory.
  Factory() { containerDecoder = &_decoder; }
  void Release(int) override {}
  void* CreateChannel(Guid id, int a, int b) override {
    Log("CreateChannel " + std::to_string(id.data1) + " " + std::to_string(a) + " " +
        std::to_string(b));
    const EngineConfig& c = gState.config;
    // A channel whose no* flag is set, or an unknown id, yields nullptr and leaves the count
    // unchanged.
    if (id == kFileLoaderClassId && !c.noFileLoader) return Count(new Loader);
    if (id == kDirectoryListerClassId && !c.noLister) return Count(new Lister);
    if (id == kFileSaverClassId && !c.noSaver) return Count(new Saver);
    return nullptr;
  }

 private:
  template <typename T>
  static T* Count(T* channel) {
    ++gState.liveObjects;
    return channel;
  }
  Decoder _decoder;
};

class Control final : public EngineControl {
 public:
  void Release(int flags) override {
    Log("release control " + std::to_string(flags));
    --gState.liveObjects;
    delete this;
  }
  uint8_t Initialize(void*, const char* windowClass, void*) override {
    Log(std::string("Initialize ") + windowClass);
    return gState.config.initializeFails ? 0 : 1;
  }
  ChannelFactory* GetChannelFactory() override {
    Log("GetChannelFactory");
    return gState.config.noFactory ? nullptr : &_factory;
  }
  int SetWorkDir(const char* dir) override {
    Log(std::string("SetWorkDir ") + dir);
    return 1;
  }

 private:
  Factory _factory;
};

EngineControl* ENGINE_EXPORT_CALL GetInstance() {
  Log("GetEngineControlInstance");
  // With nullControl set, no object is made or counted.
  if (gState.config.nullControl) return nullptr;
  ++gState.liveObjects;
  return new Control;
}

}  // namespace

// Counted like a factory channel, so its Release brings liveObjects back down.
FileSaverChannel* NewSaver() {
  ++gState.liveObjects;
  return new Saver;
}

EngineState& Engine() {
  return gState;
}

void Install(fake::FakePlatform& fp, EngineConfig config) {
  // Resetting first clears the journal, saver calls and counts that an earlier run left.
  gState = EngineState{};
  gState.config = config;
  gState.files = &fp.files;
  std::map<std::string, void*> exports;
  if (!config.noExport) {
    exports[kGetEngineControlInstanceName] = reinterpret_cast<void*>(&GetInstance);
  }
  fp.modules.Register("zenthra.dll", exports);
}

}  // namespace stub
