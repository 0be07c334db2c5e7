// ZRJsonHelper: the two run-time lookups of the RPC JSON mapping: a
// property's type code, and the element class of a model's list or map
// property (answered by the model's class operation "<property>ElementClass").
#pragma once

#include <string>
#include <string_view>

#include "os/base/Value.h"
#include "os/runtime/Class.h"
#include "os/runtime/Property.h"

class ZRJsonHelper {
 public:
  // The class answered by the object's class operation named after the
  // property with "ElementClass" appended (a class, or a class name), or
  // nullptr when the class has no such operation or it names no class.
  static const os::runtime::Class* elementClassForContainer(std::string_view propertyName,
                                                            const os::Object& object);
  // The type code of a property: the characters after the leading "T" of its
  // attribute text, up to the first "," (at most 63): "i", "B",
  // "@\"NSString\"", ...
  static std::string typeStringForProperty(const os::runtime::Property& property);
};
