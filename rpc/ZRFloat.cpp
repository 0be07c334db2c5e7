/*
 * Narrows a double reading to float and wraps it.
 */
#include "rpc/ZRFloat.h"

#include <limits>

std::shared_ptr<ZRFloat> ZRFloat::floatWithObject(const os::Value& object) {
  if (!object.isNumber() && !object.isString()) return nullptr;
  double d = object.doubleValue();
  constexpr double kMax = std::numeric_limits<float>::max();
  // Casting a double beyond float's range is undefined, so 1e39 becomes infinity here; NaN fails
  // both tests and reaches the cast.
  float f = d > kMax    ? std::numeric_limits<float>::infinity()
            : d < -kMax ? -std::numeric_limits<float>::infinity()
                        : static_cast<float>(d);
  auto n = std::make_shared<ZRFloat>();
  n->setFloatNumber(f);
  return n;
}
