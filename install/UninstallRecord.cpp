// Uninstall record.
#include "install/UninstallRecord.h"

#include <cstring>
#include <string>

#include "app/PointerArray.h"
#include "deploy/EngineInterface.h"
#include "install/RecordNames.h"
#include "package/RuntimeItems.h"

namespace {

// Width of each file, folder and project-name field in the record; every such chunk declares this
// size, whatever the length of its text.
constexpr uint32_t kFieldBytes = 259;

// The count goes out as a chunk of four data bytes, lowest first: 300 is written as 2C 01 00 00.
void WriteCount(FileSaverChannel* saver, const char* tag, int32_t count) {
  // Little-endian whatever the host, as the record's readers expect.
  const uint32_t value = static_cast<uint32_t>(count);
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  saver->BeginChunk(tag);
  saver->WriteChunkSize(sizeof(bytes));
  saver->WriteData(bytes, sizeof(bytes));
}

// A null entry gives 259 zero bytes. A shorter path is zero-padded, and a longer one keeps only
// its first 259 bytes with no NUL. The extra byte of field is never written.
void WritePath(FileSaverChannel* saver, const char* tag, const void* entry) {
  char field[kFieldBytes + 1] = {};
  if (entry != nullptr) std::strncpy(field, static_cast<const char*>(entry), kFieldBytes);
  saver->BeginChunk(tag);
  saver->WriteChunkSize(kFieldBytes);
  saver->WriteData(field, kFieldBytes);
}

}  // namespace

void WriteUninstallRecord(FileSaverChannel* saver, const std::string& path,
                          const PointerArray& files, const PointerArray& dirs,
                          const char* projectName259, bool endMarker) {
  if (saver == nullptr) return;
  // Nothing is written when Open returns 0, but Close still runs below.
  if (saver->Open(path.c_str(), 0) != 0) {
    const int32_t fileCount = files.Count();
    WriteCount(saver, records::kFileCount, fileCount);
    for (int32_t i = 0; i < fileCount; ++i) WritePath(saver, records::kFileName, files.Get(i));
    // Children were recorded after their parents: reversed, each folder precedes its parent.
    const int32_t dirCount = dirs.Count();
    WriteCount(saver, records::kFolderCount, dirCount);
    // With dirs [A, A\B], A\B is written first and A second.
    for (int32_t j = dirCount - 1; j >= 0; --j) WritePath(saver, records::kFolderName, dirs.Get(j));
    const char noName[kFieldBytes] = {};
    saver->BeginChunk(records::kProjectName);
    saver->WriteChunkSize(kFieldBytes);
    // The name is written as raw bytes, not as a string: the pointer must give 259 readable bytes,
    // and whatever follows its NUL goes into the record too.
    saver->WriteData(projectName259 != nullptr ? projectName259 : noName, kFieldBytes);
    // No size or data follows. The kit's saver ends such a chunk with a header whose size field is
    // FF FF FF FF.
    if (endMarker) saver->BeginChunk(records::kEndMarker);
  }
  saver->Close();
}
