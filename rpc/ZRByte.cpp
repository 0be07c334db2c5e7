/*
 * Keeps the low 8 bits of an integer reading, so 300 becomes 44.
 */
#include "rpc/ZRByte.h"

std::shared_ptr<ZRByte> ZRByte::byteWithObject(const os::Value& object) {
  if (!object.isNumber() && !object.isString()) return nullptr;
  auto n = std::make_shared<ZRByte>();
  n->setNumber(os::Value(static_cast<std::uint8_t>(object.intValue())));
  return n;
}
