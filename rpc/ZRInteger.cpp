/*
 * Wraps a 32-bit integer reading; a kind without one gives null instead of zero.
 */
#include "rpc/ZRInteger.h"

std::shared_ptr<ZRInteger> ZRInteger::integerWithObject(const os::Value& object) {
  if (!object.isNumber() && !object.isString()) return nullptr;
  auto n = std::make_shared<ZRInteger>();
  n->setNumber(os::Value(static_cast<std::int32_t>(object.intValue())));
  return n;
}
