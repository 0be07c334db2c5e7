/*
 * Wraps a double reading with no narrowing or clamping, unlike the ZRFloat factory.
 */
#include "rpc/ZRDouble.h"

std::shared_ptr<ZRDouble> ZRDouble::doubleWithObject(const os::Value& object) {
  if (!object.isNumber() && !object.isString()) return nullptr;
  auto n = std::make_shared<ZRDouble>();
  n->setNumber(os::Value(object.doubleValue()));
  return n;
}
