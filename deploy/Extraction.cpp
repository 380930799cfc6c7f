// Item extraction: package items become files under the work folder.
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "deploy/DeployJob.h"
#include "deploy/EngineInterface.h"
#include "package/ItemNames.h"
#include "package/PackageReader.h"
#include "package/RuntimeItems.h"
#include "package/ZlibForm.h"

namespace {

using itemnames::kRuntimeFiles;
using itemnames::RuntimeFile;

char FoldAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// An item name is a relative path that must stay inside the work folder: folders separated by
// '\' or '/', at most one leading backslash, no "..", no drive or stream colon, no device names,
// no characters Windows refuses, no component that Windows would silently trim.
bool IsSafeItemName(const char* name) {
  std::string rest = name;
  if (!rest.empty() && rest[0] == '\\') rest.erase(0, 1);
  if (rest.empty()) return false;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::string component = rest.substr(start, end - start);
    if (component.empty() || component == "." || component == "..") return false;
    if (component.back() == '.' || component.back() == ' ') return false;
    for (char c : component) {
      if (static_cast<unsigned char>(c) < 32 || std::strchr("<>:\"|?*", c) != nullptr) return false;
    }
    if (itemnames::IsDeviceName(component)) return false;
    start = end + 1;
  }
  return true;
}

// A folder path (ending with separators) that names something below the work folder, whose path
// is the first workLength characters.
bool IsBelow(const std::string& folder, size_t workLength) {
  size_t end = folder.size();
  while (end > 0 && folder[end - 1] == '\\') --end;
  return end > workLength;
}

// Items written as stored and larger than one piece go to their file piece by piece, so that
// memory does not grow with the item. Smaller ones are read whole, checked, then written.
class FileSink final : public PackageReader::PieceSink {
 public:
  FileSink(os::Files& files, const std::string& path) : _files(files), _path(path) {}

  // CREATE_ALWAYS, as the one-piece write does.
  bool Open() {
    _file = _files.Create(_path);
    return _file != nullptr;
  }
  bool Take(const uint8_t* data, uint32_t count) override {
    uint32_t written = 0;
    _file->Write(data, count, &written);
    _written += written;
    if (written == count) return true;
    Discard();  // a full disk: no partial file stays
    return false;
  }
  void Discard() override {
    if (_file == nullptr) return;
    _file.reset();
    _files.Delete(_path);
  }
  // Closes the file; the count of bytes it received.
  uint64_t Close() {
    _file.reset();
    return _written;
  }

 private:
  os::Files& _files;
  const std::string& _path;
  std::unique_ptr<os::File> _file;
  uint64_t _written = 0;
};

// Writes a stored item to path in pieces. Shows what the one-piece read and write would have
// shown, and leaves no file they would not have left: an item proved damaged after its file was
// made is removed again; where a file of that name is there already, or no file is to be
// written, the item is checked whole first, so that a damaged item never touches it.
// Returns the item's state as the reader saw it; *written tells whether the file was made.
PackageReader::PieceResult WriteInPieces(PackageReader& reader, os::Files& files, const char* name,
                                         const std::string& path, bool write, bool* written) {
  *written = false;
  using Result = PackageReader::PieceResult;
  if (!write || files.Query(path).exists) {
    const Result checked = reader.ReadItemInPieces(name, nullptr, nullptr);
    if (checked != Result::kDone || !write) return checked;
  }
  FileSink sink(files, path);
  if (!sink.Open()) {
    // As the one-piece path: the item is still read, and a damaged one still reported.
    return reader.ReadItemInPieces(name, nullptr, nullptr);
  }
  const Result result = reader.ReadItemInPieces(name, nullptr, &sink);
  const uint64_t count = sink.Close();
  *written = result == Result::kDone && count > 0;
  return result;
}

}  // namespace

bool DeployJob::CreateFoldersOnTheWay(const std::string& target) {
  const size_t workLength = std::strlen(workDir);
  std::string prefix;
  std::string key;
  prefix.reserve(target.size());
  key.reserve(target.size());
  for (size_t i = 0; i < target.size() && i < kMaxWorkPath + 1; ++i) {
    const char c = target[i] == '/' ? '\\' : target[i];
    prefix.push_back(c);
    key.push_back(FoldAscii(c));
    if (c != '\\') continue;
    // A folder the job made or found is not tried again: a second try could only fail as
    // "already exists". One that could not be made is tried again for the next item.
    if (const bool* known = _knownFolders.Find(key)) {
      if (!*known) return false;
      continue;
    }
    const bool below = IsBelow(prefix, workLength);
    if (_platform.files.CreateDir(prefix)) {
      RecordPath(createdDirs, prefix);
      _knownFolders.Add(key, true);
      continue;
    }
    if (!_platform.files.Query(prefix).exists) {
      // Nothing is made below a folder that is not there.
      if (below) return false;
      continue;
    }
    // A folder found in place below the work folder must be a real one: a junction planted
    // there would carry the item, and later its removal, to wherever it leads.
    const bool writable = !below || IsPlainFolder(_platform.files, prefix);
    _knownFolders.Add(key, writable);
    if (!writable) return false;
  }
  return true;
}

bool DeployJob::WriteWholeFile(const std::string& path, const uint8_t* data, uint32_t count) {
  auto file = _platform.files.Create(path);
  if (file == nullptr) return false;
  uint32_t written = 0;
  file->Write(data, count, &written);
  file.reset();
  if (written == count) {
    _bytesWritten += count;
    return true;
  }
  // A short write (a full disk) leaves no partial file behind.
  _platform.files.Delete(path);
  return false;
}

namespace {

constexpr int32_t kBehindBatch = 1024;

// A file written behind, until SettleWrites records it.
struct BehindFile {
  std::string path;
  uint32_t size = 0;
};

}  // namespace

bool DeployJob::WriteFileBehind(const std::string& path, const uint8_t* data, uint32_t count) {
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[count == 0 ? 1 : count]);
  std::unique_ptr<BehindFile> file(new (std::nothrow) BehindFile);
  if (copy == nullptr || file == nullptr || _behind.Add(file.get()) < 0) {
    // Out of memory: written here and now, as any other file.
    SettleWrites();
    if (!WriteWholeFile(path, data, count)) return false;
    RecordPath(createdFiles, path);
    return true;
  }
  BehindFile* behind = file.release();
  behind->path = path;
  behind->size = count;
  if (count != 0) std::memcpy(copy.get(), data, count);
  if (!_platform.files.WriteBehind(path, std::move(copy), count)) {
    _behind.SetCount(_behind.Count() - 1);
    delete behind;
    return false;
  }
  // Settled in batches, so that what waits to be recorded stays small however long the list.
  if (_behind.Count() >= kBehindBatch) SettleWrites();
  return true;
}

void DeployJob::SettleWrites() {
  if (_behind.Count() == 0) return;
  std::vector<uint32_t> failed;
  _platform.files.FinishWrites(&failed);
  size_t next = 0;  // the next of the ascending places in failed
  for (int32_t i = 0; i < _behind.Count(); ++i) {
    std::unique_ptr<BehindFile> file(static_cast<BehindFile*>(_behind.Get(i)));
    if (next < failed.size() && failed[next] == static_cast<uint32_t>(i)) {
      ++next;
      continue;
    }
    _bytesWritten += file->size;
    RecordPath(createdFiles, file->path);
  }
  _behind.Clear();
}

bool DeployJob::ExtractItem(const char* name, bool decode) {
  if (name == nullptr) return false;
  const std::string target = std::string(workDir) + "\\" + name;
  if (!IsSafeItemName(name) || target.size() > kMaxWorkPath) {
    Message(name, "Could not find resource", os::kMbOk);
    return false;
  }
  const bool folderWritable = CreateFoldersOnTheWay(target);

  uint32_t stored = 0;
  if (!decode && reader != nullptr && reader->ItemSize(name, nullptr, &stored) &&
      stored > PackageReader::kPieceBytes) {
    SettleWrites();  // the files stay recorded in the order they were written
    itemData = nullptr;
    itemSize = 0;
    bool written = false;
    const PackageReader::PieceResult result =
        WriteInPieces(*reader, _platform.files, name, target, folderWritable, &written);
    if (result == PackageReader::PieceResult::kAbsent ||
        result == PackageReader::PieceResult::kDamaged) {
      Message(name, "Could not find resource", os::kMbOk);
      return false;
    }
    if (!written) return false;
    _bytesWritten += stored;
    RecordPath(createdFiles, target);
    return true;
  }

  if (!LoadItem(name, nullptr, 0, nullptr)) {
    Message(name, "Could not find resource", os::kMbOk);
    return false;
  }
  const uint8_t* bytes = itemData;
  uint32_t count = itemSize;
  std::unique_ptr<uint8_t[]> inflated;
  if (FileLoaderChannel* fileLoader = engine.Loader(); decode && fileLoader != nullptr) {
    ChannelFactory* factory = engine.Factory();
    fileLoader->SetSource(itemData, itemSize, 1);
    itemData = nullptr;
    if (fileLoader->HasTag("TMKF", 0) && factory != nullptr &&
        factory->containerDecoder != nullptr) {
      factory->containerDecoder->DecodeContainer(fileLoader);
    }
    count = fileLoader->OutputSize();
    bytes = fileLoader->OutputData();
  } else if (decode) {
    if (!package::InflateZlibForm(itemData, itemSize, &inflated, &count)) {
      Message("Error decompress", "Error", os::kMbOk);
      return false;
    }
    bytes = inflated.get();
    itemData = bytes;
    itemSize = count;
  }

  if (_writeBehind && !decode) return folderWritable && WriteFileBehind(target, bytes, count);
  SettleWrites();
  const bool written = folderWritable && WriteWholeFile(target, bytes, count);
  if (inflated != nullptr) itemData = nullptr, itemSize = 0;
  if (!written) return false;
  RecordPath(createdFiles, target);
  return true;
}

bool DeployJob::ExtractRuntimeFiles() {
  for (const RuntimeFile& file : kRuntimeFiles) {
    if (ExtractItem(file.name, file.decode)) continue;
    Message(
        "There was an error while trying to copy one of the installation files.\n"
        "Please make sure no applications are running that might be locking some files.",
        "Installation Error", os::kMbIconError);
    return false;
  }
  return true;
}
