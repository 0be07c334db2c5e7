// Default array and dictionary storages made from elements that a caller
// moves in from a buffer of its own (a parser's stack of members, say),
// for readers that build many containers at once. What they make is the
// storage makeArrayStorage / makeDictStorage (Value.h) makes from the same
// elements in a vector, and behaves as it does in every way; it only keeps
// the elements beside itself, in the one allocation it is made in, until
// its count first changes.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "os/base/Value.h"

namespace os {

// Blocks of memory that storages made one after the other (by one reader,
// on one thread) are made in, a few kilobytes each, instead of an
// allocation of their own each. A block goes back to the heap when the
// last storage made in it goes and no storage is made in it any more; so a
// storage kept from a large read keeps the block it was made in, not all
// the read's memory. Blocks start small and grow, so a small read takes
// little. The storages are like any other: copied, changed, shared between
// threads and released anywhere, before or after this object goes.
class StorageBlocks {
 public:
  StorageBlocks() = default;
  StorageBlocks(const StorageBlocks&) = delete;
  StorageBlocks& operator=(const StorageBlocks&) = delete;
  ~StorageBlocks();

 private:
  template <typename T>
  friend class StorageAllocator;
  struct Block;
  // Room for `bytes` (a multiple of 16) in the current block, or in a new
  // one; nullptr when they are more than a block takes.
  void* take(std::size_t bytes, Block*& block);
  static void release(Block* block);

  Block* current_ = nullptr;
  std::size_t nextBlockBytes_ = 0;
  char* next_ = nullptr;
  char* end_ = nullptr;
};

// The moved-from elements stay in the caller's buffer, for it to drop.
// With `blocks`, the storage is made in one of them.
std::shared_ptr<ArrayStorage> moveIntoArrayStorage(std::span<Value> items, bool isMutable,
                                                   StorageBlocks* blocks = nullptr);
std::shared_ptr<DictStorage> moveIntoDictStorage(std::span<std::pair<std::string, Value>> entries,
                                                 bool isMutable, StorageBlocks* blocks = nullptr);

}  // namespace os
