// ZRDouble: a ZRNumber holding a 64-bit double, the value's double reading. The factory
// takes a number or a text (read the platform's way: the leading number of a
// text, 0 or NO when there is none) and answers nullptr for anything else.
#pragma once

#include <memory>

#include "rpc/ZRNumber.h"

class ZRDouble : public ZRNumber {
 public:
  static std::shared_ptr<ZRDouble> doubleWithObject(const os::Value& object);
};
