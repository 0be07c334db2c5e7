// ZRBoolean: a ZRNumber holding a boolean from the value's boolean reading. The factory
// takes a number or a text (read the platform's way: the leading number of a
// text, 0 or NO when there is none) and answers nullptr for anything else.
#pragma once

#include <memory>

#include "rpc/ZRNumber.h"

class ZRBoolean : public ZRNumber {
 public:
  static std::shared_ptr<ZRBoolean> booleanWithObject(const os::Value& object);
};
