// _MVLinkedMap: the memory cache's store: a hash map from key to node (keys
// hashed and compared by value) plus an intrusive doubly linked list of the
// same nodes in recency order, so lookup, insertion, promotion and removal
// are constant time.
//
// Not thread-safe: MVMemoryCache calls it under its one mutex only.
//
// Release rule (dispose): the last reference to removed entries is dropped
// on a chosen thread, since a value may be large:
//   releaseAsynchronously        -> a block on the main queue when
//                                   releaseOnMainThread, else on the
//                                   low-priority global queue;
//   else releaseOnMainThread and  -> a block on the main queue;
//        not on the main thread
//   else                         -> at once, on the calling thread.
// The cache takes removed entries out under its lock and disposes of them
// after unlocking, so a value's destructor never runs under the lock.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "os/base/Value.h"
#include "os/dispatch/Queue.h"
#include "platform/image/_MVLinkedMapNode.h"

class _MVLinkedMap {
 public:
  // The map owns its nodes alone (no shared counts to keep); its own entries
  // stay small, so a lookup that misses reads one line per entry it passes.
  using NodePtr = std::unique_ptr<_MVLinkedMapNode>;
  using Dictionary = std::unordered_map<os::Value, NodePtr, os::ValueHash>;

  _MVLinkedMap() = default;
  _MVLinkedMap(const _MVLinkedMap&) = delete;
  _MVLinkedMap& operator=(const _MVLinkedMap&) = delete;

  // Adds a node for a key the map does not hold and links it before the
  // head; answers the node.
  _MVLinkedMapNode* insertNodeAtHead(const os::Value& key, os::Value value, std::uint64_t cost,
                                     double time);
  // Moves a node of this map to the head.
  void bringNodeToHead(_MVLinkedMapNode* node);
  // Unlinks a node of this map and drops it from the map; answers it.
  NodePtr removeNode(_MVLinkedMapNode* node);
  // Removes and answers the tail node (nullptr when empty).
  NodePtr removeTailNode();
  // Empties the map and answers the old entries (for dispose).
  Dictionary removeAll();

  // The node of a key, or nullptr. Inline: every cache operation starts here.
  _MVLinkedMapNode* find(const os::Value& key) {
    auto it = _dic.find(key);
    return it == _dic.end() ? nullptr : it->second.get();
  }
  bool contains(const os::Value& key) const { return _dic.find(key) != _dic.end(); }

  // Disposes of removed entries (a node, a map) by the release rule.
  template <typename T>
  static void dispose(bool releaseAsynchronously, bool releaseOnMainThread, T object);
  // Disposes of a batch of trimmed nodes: always queued (main queue when
  // releaseOnMainThread, else the low-priority global queue); nothing for
  // an empty batch.
  static void disposeTrimmed(bool releaseOnMainThread, std::vector<NodePtr> nodes);

  std::uint64_t _totalCost = 0;
  std::uint64_t _totalCount = 0;
  _MVLinkedMapNode* _head = nullptr;
  _MVLinkedMapNode* _tail = nullptr;
  bool _releaseOnMainThread = false;
  bool _releaseAsynchronously = true;

 private:
  Dictionary _dic;
};

namespace mv_linked_map_detail {
// Drops `object` on `queue`: the block moves it out of its box and lets it
// go while it runs, so the object dies on the queue's thread whatever
// happens to the block afterwards.
template <typename T>
void releaseOn(const os::dispatch::QueuePtr& queue, T object) {
  auto box = std::make_shared<T>(std::move(object));
  queue->async([box] { T dropped = std::move(*box); });
}
}  // namespace mv_linked_map_detail

template <typename T>
void _MVLinkedMap::dispose(bool releaseAsynchronously, bool releaseOnMainThread, T object) {
  using namespace os::dispatch;
  if (releaseAsynchronously) {
    mv_linked_map_detail::releaseOn(releaseOnMainThread ? mainQueue() : globalQueue(Priority::Low),
                                    std::move(object));
  } else if (releaseOnMainThread && !isMainThread()) {
    mv_linked_map_detail::releaseOn(mainQueue(), std::move(object));
  }
  // Otherwise `object` dies here, on the calling thread.
}
