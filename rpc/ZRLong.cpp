/*
 * Makes a new ZRLong from the 64-bit integer reading of a number or text.
 */
#include "rpc/ZRLong.h"

std::shared_ptr<ZRLong> ZRLong::longWithObject(const os::Value& object) {
  if (!object.isNumber() && !object.isString()) return nullptr;
  auto n = std::make_shared<ZRLong>();
  n->setNumber(os::Value(object.integerValue()));
  return n;
}
