/*
 * Wraps the boolean reading of a number or text in a new ZRBoolean.
 */
#include "rpc/ZRBoolean.h"

std::shared_ptr<ZRBoolean> ZRBoolean::booleanWithObject(const os::Value& object) {
  if (!object.isNumber() && !object.isString()) return nullptr;
  auto n = std::make_shared<ZRBoolean>();
  n->setNumber(os::Value(object.boolValue()));
  return n;
}
