// Fuzz target of the package reader alone: the input is the program's own file. Finding the
// package (trailing offset or the marker search), reading the index, a lookup of every entry
// and of the settings a launcher asks for, reads into buffers of several sizes, reads into the
// reader's block and in pieces (CRC-32 checks), and the zlib form decoded into memory. No file
// system, engine or job: a run costs microseconds, so a campaign reaches far more inputs than
// the whole-run target (package_fuzzer) can.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "package/PackageEntry.h"
#include "package/PackageReader.h"
#include "package/ZlibForm.h"
#include "platform/fake/FakePlatform.h"

namespace {

// Bounds the work per input: entries beyond the first few reach no code the first ones miss.
constexpr int32_t kMaxEntriesVisited = 16;
constexpr char kModule[] = "C:\\launcher.exe";

// The input as a read-only file, read in place.
class InputFile final : public os::File {
 public:
  InputFile(const uint8_t* data, size_t size) : _data(data), _size(size) {}
  bool Read(void* buffer, uint32_t count, uint32_t* got) override {
    const size_t left = _position < _size ? _size - _position : 0;
    *got = static_cast<uint32_t>(count < left ? count : left);
    if (*got > 0) std::memcpy(buffer, _data + _position, *got);
    _position += *got;
    return true;
  }
  bool Write(const void*, uint32_t, uint32_t* written) override {
    *written = 0;
    return false;
  }
  bool Seek(uint64_t offset) override {
    _position = offset;
    return true;
  }
  bool Size(uint64_t* size) override {
    *size = _size;
    return true;
  }

 private:
  const uint8_t* _data;
  size_t _size;
  uint64_t _position = 0;
};

// Files holding only the input; the reader never asks for anything else.
class InputFiles final : public os::Files {
 public:
  InputFiles(const uint8_t* data, size_t size) : _data(data), _size(size) {}
  std::unique_ptr<os::File> OpenRead(const std::string& path) override {
    if (path != kModule) std::abort();
    return std::make_unique<InputFile>(_data, _size);
  }
  std::unique_ptr<os::File> Create(const std::string&) override { std::abort(); }
  bool Delete(const std::string&) override { std::abort(); }
  bool Copy(const std::string&, const std::string&, bool) override { std::abort(); }
  bool CreateDir(const std::string&) override { std::abort(); }
  bool RemoveDir(const std::string&) override { std::abort(); }
  os::PathInfo Query(const std::string&) override { std::abort(); }
  bool List(const std::string&, std::vector<os::FoundItem>*) override { std::abort(); }
  bool SetCurrentDir(const std::string&) override { std::abort(); }
  bool WriteBehind(const std::string&, std::unique_ptr<uint8_t[]>, uint32_t) override {
    std::abort();
  }
  void FinishWrites(std::vector<uint32_t>*) override { std::abort(); }
  std::unique_ptr<os::File> CreateLock(const std::string&) override { std::abort(); }

 private:
  const uint8_t* _data;
  size_t _size;
};

class QuietUi final : public os::Ui {
 public:
  int ShowMessage(const std::string& text, const std::string&, uint32_t) override {
    // The reader has two messages of its own.
    if (text != "Data header not found!" && text != "Crc error corrupt file") std::abort();
    return os::kIdOk;
  }
};

// The parts of the platform the reader does not use.
fake::FakePlatform& Rest() {
  static fake::FakePlatform* rest = [] {
    auto* fp = new fake::FakePlatform;
    fp->system.moduleFileName = kModule;
    return fp;
  }();
  return *rest;
}

// Touches the first and last byte of a block, so that ASan sees one shorter than claimed.
void Touch(const uint8_t* data, uint32_t size) {
  if (size == 0) return;
  volatile uint8_t sink = data[0];
  sink = data[size - 1];
  (void)sink;
}

// Counts what a piece read delivers; the pieces must add up to the item exactly.
class CountingSink final : public PackageReader::PieceSink {
 public:
  explicit CountingSink(uint32_t refuseAfter) : _refuseAfter(refuseAfter) {}
  bool Take(const uint8_t* data, uint32_t count) override {
    if (count == 0 || count > PackageReader::kPieceBytes) std::abort();
    Touch(data, count);
    total += count;
    return total <= _refuseAfter;
  }
  uint64_t total = 0;

 private:
  uint32_t _refuseAfter;
};

void ReadEntry(PackageReader& reader, const PackageEntry& entry) {
  // One read into a buffer a caller might give, its size taken from the entry: the fuzzer
  // reaches each by changing a byte.
  uint8_t buffer[400];
  static constexpr uint32_t kCounts[] = {0, 1, 4, 259, 399};
  reader.ReadItem(entry.name, buffer, kCounts[(entry.crc >> 8) % 5], entry.category);
  uint32_t size = 0;
  if (!reader.ItemSize(entry.name, entry.category, &size)) return;
  // Some reads refuse half-way, as a full disk would.
  CountingSink sink((entry.crc & 1) != 0 ? size / 2 : UINT32_MAX);
  const auto result = reader.ReadItemInPieces(entry.name, entry.category, &sink);
  if (result == PackageReader::PieceResult::kDone && sink.total != size) std::abort();
  if (!reader.ReadItem(entry.name, nullptr, 0, entry.category)) return;
  if (reader.Size() != size) std::abort();
  Touch(reader.Data(), reader.Size());
  std::unique_ptr<uint8_t[]> inflated;
  uint32_t produced = 0;
  if (package::InflateZlibForm(reader.Data(), reader.Size(), &inflated, &produced)) {
    Touch(inflated.get(), produced);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fake::FakePlatform& rest = Rest();
  InputFiles files(data, size);
  QuietUi ui;
  os::Platform platform{files,          rest.system, rest.registry, rest.modules,
                        rest.processes, ui,          rest.dialogs,  rest.shell};
  PackageReader reader(platform);
  const PointerArray& entries = reader.Entries();
  for (int32_t i = 0; i < entries.Count() && i < kMaxEntriesVisited; ++i) {
    ReadEntry(reader, *static_cast<const PackageEntry*>(entries.Get(i)));
  }
  // What a launcher asks for by name, present or not, in any case.
  uint32_t value = 0;
  reader.ReadItem("ProjectType", &value, sizeof(value), nullptr);
  reader.ReadItem("filecount", &value, sizeof(value), "fileinfo");
  reader.ReadItem("ItemNameID0", nullptr, 0, "FILEINFO");
  reader.ReadItem("Zenthra.dll", nullptr, 0, nullptr);
  return 0;
}
