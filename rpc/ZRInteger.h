// ZRInteger: a ZRNumber holding a signed 32-bit, the value's 32-bit integer reading. The factory
// takes a number or a text (read the platform's way: the leading number of a
// text, 0 or NO when there is none) and answers nullptr for anything else.
#pragma once

#include <memory>

#include "rpc/ZRNumber.h"

class ZRInteger : public ZRNumber {
 public:
  static std::shared_ptr<ZRInteger> integerWithObject(const os::Value& object);
};
