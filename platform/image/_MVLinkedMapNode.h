// _MVLinkedMapNode: one entry of the memory cache's recency list. The map
// (_MVLinkedMap) owns its nodes; the list links are plain pointers between
// nodes the map keeps alive.
#pragma once

#include <cstdint>

#include "os/base/Value.h"

struct _MVLinkedMapNode {
  _MVLinkedMapNode* _prev = nullptr;  // towards the head (more recently used)
  _MVLinkedMapNode* _next = nullptr;  // towards the tail (less recently used)
  os::Value _key;
  os::Value _value;
  std::uint64_t _cost = 0;
  double _time = 0;  // media time (seconds) of the last write or read
};
