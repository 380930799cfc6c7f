// Finds the package in the program's own file, keeps its index and reads items by name.
#pragma once

#include <cstdint>
#include <memory>

#include "app/PointerArray.h"
#include "package/Crc32.h"
#include "package/PackageEntry.h"
#include "package/TextPool.h"
#include "platform/Platform.h"

class PackageReader {
 public:
  // Opens the program's own file and reads the index at once (Open). A reader that found no
  // package has an empty index; it has shown "Data header not found!".
  explicit PackageReader(os::Platform& platform);
  PackageReader(const PackageReader&) = delete;
  PackageReader& operator=(const PackageReader&) = delete;
  // Closes the file, releases the item block and the index.
  virtual ~PackageReader();

  // Finds the package (trailing offset, else the marker search) and reads the index.
  virtual void Open();
  // Reads the first item of that name and category (null: "APPDATA"), both compared ignoring
  // ASCII case. With a buffer, count bytes from the item's start go into it; without one the
  // whole item goes into the reader's own block (Data, Size). Either way the item's CRC-32 is
  // checked: a mismatch, or an item larger than count, shows "Crc error corrupt file" (caption:
  // the stored name) and gives false. An item that is absent or runs past the file gives false
  // without a message.
  virtual bool ReadItem(const char* name, void* buffer, uint32_t count, const char* category);
  // The reader's own block from the last successful read without a buffer (null before one).
  virtual uint8_t* Data();
  virtual uint32_t Size();

  // Where ReadItemInPieces delivers an item's bytes, in order.
  class PieceSink {
   public:
    virtual ~PieceSink() = default;
    // False refuses the rest: nothing more is delivered (the item is still checked through).
    virtual bool Take(const uint8_t* data, uint32_t count) = 0;
    // The item proved damaged after some of it was taken: drop what was taken. Called before
    // the reader shows its message.
    virtual void Discard() {}
  };
  enum class PieceResult {
    kDone,     // every byte delivered and the CRC-32 matched
    kAbsent,   // no such entry, or its item runs past the file: nothing shown
    kDamaged,  // a short read or a CRC-32 mismatch: "Crc error corrupt file" was shown
    kRefused,  // the sink refused a piece of an item that is sound
  };
  // The largest piece ReadItemInPieces hands over: the most it holds in memory, whatever the
  // item's size.
  static constexpr uint32_t kPieceBytes = 1u << 20;

  // The stored size of the item ReadItem would read, without reading it; false when absent.
  bool ItemSize(const char* name, const char* category, uint32_t* size) const;
  // Reads the item ReadItem would read, piece by piece into sink (null: only checks it), and
  // checks its CRC-32 as it goes. Releases the block of the last read without a buffer.
  PieceResult ReadItemInPieces(const char* name, const char* category, PieceSink* sink);

  // The index in file order (for tools and tests).
  const PointerArray& Entries() const { return _entries; }
  uint32_t PackageOffset() const { return _packageOffset; }
  uint32_t HeaderLength() const { return _headerLength; }
  // True when every entry and HL were read: the items lie where the index says.
  bool IndexWhole() const { return _itemsLocated; }

 private:
  bool FindPackage(uint64_t fileLength);
  void ReadIndex(uint64_t fileLength);
  void BuildLookup();
  const PackageEntry* Find(const char* name, const char* category) const;
  // The entry, when its item lies wholly within the file.
  const PackageEntry* Locate(const char* name, const char* category) const;
  bool CrcMatches(const PackageEntry& entry, const void* data) const;
  // count bytes from offset, or fewer where the file ends or a read fails; the number read.
  uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t count);
  // The same for a read into a caller's buffer, served from a window of the file.
  uint32_t ReadSmall(uint64_t offset, void* buffer, uint32_t count);

  os::Platform& _platform;
  std::unique_ptr<os::File> _file;
  PointerArray _entries;  // of PackageEntry*, owned
  TextPool _texts;        // the entries' categories and names
  uint32_t _headerLength = 0;
  std::unique_ptr<uint8_t[]> _itemData;
  std::unique_ptr<uint8_t[]> _piece;  // ReadItemInPieces' buffer, made on its first use
  uint32_t _pieceBytes = 0;
  static constexpr uint32_t kWindowBytes = 64 * 1024;
  std::unique_ptr<uint8_t[]> _window;  // kWindowBytes, made on the first small read
  uint64_t _windowStart = 0;
  uint32_t _windowFilled = 0;
  uint64_t _position = 0;  // where the file stands, when _positionKnown
  bool _positionKnown = false;
  uint32_t _itemSize = 0;
  uint32_t _packageOffset = 0;

  bool _itemsLocated = false;  // the index was whole and its items lie where HL says
  uint64_t _fileLength = 0;
  // Open-addressing hash of folded category + name -> entry index; _lookupSlots is a power of
  // two, or 0 when there is no lookup (no package, or no memory for one).
  std::unique_ptr<int32_t[]> _lookup;
  size_t _lookupSlots = 0;
  Crc32 _crc;
};
