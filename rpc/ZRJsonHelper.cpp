/*
 * Answers questions about model properties from runtime class data: one lookup calls a class hook
 * whose name is built from the property's, the other cuts a type encoding down to its code.
 */
#include "rpc/ZRJsonHelper.h"

#include "os/base/Describe.h"

const os::runtime::Class* ZRJsonHelper::elementClassForContainer(std::string_view propertyName,
                                                                 const os::Object& object) {
  const os::runtime::Class* cls = os::runtime::Class::of(object);
  if (!cls) return nullptr;
  // For "points" the hook is "pointsElementClass". Its answer may be a class or a class name.
  std::string hook(propertyName);
  hook += "ElementClass";
  auto answer = cls->callClassHook(hook);
  if (!answer) return nullptr;
  if (auto named = answer->objectAs<os::runtime::Class>()) return named.get();
  if (answer->isString()) return os::runtime::Class::named(answer->str());
  return nullptr;
}

std::string ZRJsonHelper::typeStringForProperty(const os::runtime::Property& property) {
  // The attribute text is "T" + the type encoding + ",..."; the encoding
  // itself is what lies between.
  std::string code = property.typeEncoding();
  if (auto comma = code.find(','); comma != std::string::npos) code.resize(comma);
  if (code.size() > 63) code.resize(63);
  return code;
}
