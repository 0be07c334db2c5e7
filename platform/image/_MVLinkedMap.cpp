/*
 * Keeps the dictionary and the recency list in step: insertion and removal update both and the
 * totals, while promotion only relinks the list. Removed nodes are handed back as owners, so the
 * caller chooses when and where their values die.
 */
#include "platform/image/_MVLinkedMap.h"

#include <utility>

#include "os/dispatch/Queue.h"

_MVLinkedMapNode* _MVLinkedMap::insertNodeAtHead(const os::Value& key, os::Value value,
                                                 std::uint64_t cost, double time) {
  // The key must be new: overwriting a held slot would destroy a node that its neighbours still
  // point to and count the entry twice.
  NodePtr& slot = _dic[key];
  slot = std::make_unique<_MVLinkedMapNode>();
  _MVLinkedMapNode* raw = slot.get();
  raw->_key = key;
  raw->_value = std::move(value);
  raw->_cost = cost;
  raw->_time = time;
  _totalCost += cost;
  _totalCount++;
  if (_head) {
    raw->_next = _head;
    raw->_prev = nullptr;
    _head->_prev = raw;
    _head = raw;
  } else {
    raw->_prev = raw->_next = nullptr;
    _head = _tail = raw;
  }
  return raw;
}

void _MVLinkedMap::bringNodeToHead(_MVLinkedMapNode* node) {
  if (_head == node) return;
  // The node is not the head here, so a tail has a predecessor and any other node has both
  // neighbours.
  if (_tail == node) {
    _tail = node->_prev;
    _tail->_next = nullptr;
  } else {
    node->_next->_prev = node->_prev;
    node->_prev->_next = node->_next;
  }
  node->_next = _head;
  node->_prev = nullptr;
  _head->_prev = node;
  _head = node;
}

_MVLinkedMap::NodePtr _MVLinkedMap::removeNode(_MVLinkedMapNode* node) {
  auto it = _dic.find(node->_key);
  if (it == _dic.end() || it->second.get() != node) return NodePtr();
  // Takes ownership before the erase, which would otherwise destroy the node the lines below still
  // read.
  NodePtr owned = std::move(it->second);
  _dic.erase(it);
  _totalCost -= node->_cost;
  _totalCount--;
  if (node->_next) node->_next->_prev = node->_prev;
  if (node->_prev) node->_prev->_next = node->_next;
  if (_head == node) _head = node->_next;
  if (_tail == node) _tail = node->_prev;
  node->_prev = node->_next = nullptr;
  return owned;
}

_MVLinkedMap::NodePtr _MVLinkedMap::removeTailNode() {
  if (!_tail) return NodePtr();
  return removeNode(_tail);
}

_MVLinkedMap::Dictionary _MVLinkedMap::removeAll() {
  _totalCost = 0;
  _totalCount = 0;
  _head = nullptr;
  _tail = nullptr;
  Dictionary old;
  old.swap(_dic);
  return old;
}

void _MVLinkedMap::disposeTrimmed(bool releaseOnMainThread, std::vector<NodePtr> nodes) {
  if (nodes.empty()) return;
  using namespace os::dispatch;
  mv_linked_map_detail::releaseOn(releaseOnMainThread ? mainQueue() : globalQueue(Priority::Low),
                                  std::move(nodes));
}
