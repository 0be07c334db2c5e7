/*
 * Boxes a number or string as a 16-bit integer, null for other values; 70000 wraps to 4464.
 */
#include "rpc/ZRShort.h"

std::shared_ptr<ZRShort> ZRShort::shortWithObject(const os::Value& object) {
  if (!object.isNumber() && !object.isString()) return nullptr;
  auto n = std::make_shared<ZRShort>();
  n->setNumber(os::Value(static_cast<std::int16_t>(object.intValue())));
  return n;
}
