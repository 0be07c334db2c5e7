// ZRFloat: a ZRNumber holding a 32-bit float, the value's float reading. The factory
// takes a number or a text (read the platform's way: the leading number of a
// text, 0 or NO when there is none) and answers nullptr for anything else.
#pragma once

#include <memory>

#include "rpc/ZRNumber.h"

class ZRFloat : public ZRNumber {
 public:
  static std::shared_ptr<ZRFloat> floatWithObject(const os::Value& object);
};
