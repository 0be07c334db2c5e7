// ZRLong: a ZRNumber holding a signed 64-bit, the value's 64-bit integer reading. The factory
// takes a number or a text (read the platform's way: the leading number of a
// text, 0 or NO when there is none) and answers nullptr for anything else.
#pragma once

#include <memory>

#include "rpc/ZRNumber.h"

class ZRLong : public ZRNumber {
 public:
  static std::shared_ptr<ZRLong> longWithObject(const os::Value& object);
};
