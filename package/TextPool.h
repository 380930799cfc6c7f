// Storage for the index's texts: blocks that only grow, so each text keeps its address for the
// reader's life. A block is never larger than what the texts already stored (or 1 KiB) and the
// text at hand, so a package can make it allocate no more than its own bytes justify. Every
// allocation is non-throwing: an index too large for memory is refused, the process goes on.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

class TextPool {
 public:
  TextPool() = default;
  TextPool(const TextPool&) = delete;
  TextPool& operator=(const TextPool&) = delete;
  ~TextPool() {
    while (_last != nullptr) {
      Block* previous = _last->previous;
      ::operator delete(_last);
      _last = previous;
    }
  }

  // Room for count bytes, or null when memory runs out.
  char* Reserve(size_t count) {
    if (count > _left) {
      const size_t size = std::max(count, std::min(kMaxBlock, std::max(kMinBlock, _stored)));
      if (size > SIZE_MAX - sizeof(Block)) return nullptr;
      // The blocks are chained through a header in front of each: no list to grow.
      void* memory = ::operator new(sizeof(Block) + size, std::nothrow);
      if (memory == nullptr) return nullptr;
      _last = new (memory) Block{_last};
      _next = reinterpret_cast<char*>(_last + 1);
      _left = size;
    }
    char* at = _next;
    _next += count;
    _left -= count;
    _stored += count;
    return at;
  }

 private:
  struct Block {
    Block* previous;
  };
  static constexpr size_t kMinBlock = 1024;
  static constexpr size_t kMaxBlock = 64 * 1024;
  Block* _last = nullptr;
  char* _next = nullptr;
  size_t _left = 0;
  size_t _stored = 0;
};
