// Storage for the index's texts: blocks that only grow, so each text keeps its address for the
// reader's life. A block is never larger than what the texts already stored (or 1 KiB) and the
// text at hand, so a package can make it allocate no more than its own bytes justify.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

class TextPool {
 public:
  // Room for count bytes, or null when memory runs out.
  char* Reserve(size_t count) {
    if (count > _left) {
      const size_t size = std::max(count, std::min(kMaxBlock, std::max(kMinBlock, _stored)));
      std::unique_ptr<char[]> block(new (std::nothrow) char[size]);
      if (block == nullptr) return nullptr;
      _next = block.get();
      _left = size;
      _blocks.push_back(std::move(block));
    }
    char* at = _next;
    _next += count;
    _left -= count;
    _stored += count;
    return at;
  }

 private:
  static constexpr size_t kMinBlock = 1024;
  static constexpr size_t kMaxBlock = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> _blocks;
  char* _next = nullptr;
  size_t _left = 0;
  size_t _stored = 0;
};
