// ZRByte: a ZRNumber holding a unsigned 8-bit, the low 8 bits of the value's 32-bit integer
// reading. The factory takes a number or a text (read the platform's way: the leading number of a
// text, 0 or NO when there is none) and answers nullptr for anything else.
#pragma once

#include <memory>

#include "rpc/ZRNumber.h"

class ZRByte : public ZRNumber {
 public:
  static std::shared_ptr<ZRByte> byteWithObject(const os::Value& object);
};
