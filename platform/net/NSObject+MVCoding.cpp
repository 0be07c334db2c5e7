/*
 * Copies a model's properties to and from a keyed archive, one entry per property name. Both
 * directions walk the properties of the object's runtime class and pass each name through codes
 * with the class's allowed and ignored coding totals, so encoding and decoding agree on which
 * properties take part.
 */
#include <algorithm>

#include "os/runtime/Class.h"
#include "platform/net/NSObject+MVClass.h"
#include "platform/net/NSObject+MVCoding.h"
#include "platform/net/NSObject+MVKeyValue.h"
#include "platform/net/NSObject+Property.h"

namespace {

// An empty allowed list allows every name, and ignored wins over allowed: with allowed {title,
// secret} and ignored {secret}, title passes while count and secret do not.
bool codes(const MVNameList& allowed, const MVNameList& ignored, const std::string& name) {
  if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
    return false;
  }
  return std::find(ignored.begin(), ignored.end(), name) == ignored.end();
}

}  // namespace

void NSObject_MVCoding::mk_encode(const os::Object& object, os::foundation::KeyedArchiver& coder) {
  const os::runtime::Class& cls = *os::runtime::Class::of(object);
  auto allowed = NSObject_MVClass::mk_totalAllowedCodingPropertyNames(cls);
  auto ignored = NSObject_MVClass::mk_totalIgnoredCodingPropertyNames(cls);
  auto& self = const_cast<os::Object&>(object);  // reading by name does not change it
  for (const auto& entry : *NSObject_Property::properties(cls)) {
    const std::string& name = entry.property->name();
    if (!codes(*allowed, *ignored, name)) continue;
    os::Value value = entry.property->valueForObject(self);
    if (!value.isNil()) coder.encodeObject(value, name);
  }
}

void NSObject_MVCoding::mk_decode(os::Object& object, os::foundation::KeyedUnarchiver& coder) {
  const os::runtime::Class& cls = *os::runtime::Class::of(object);
  auto allowed = NSObject_MVClass::mk_totalAllowedCodingPropertyNames(cls);
  auto ignored = NSObject_MVClass::mk_totalIgnoredCodingPropertyNames(cls);
  for (const auto& entry : *NSObject_Property::properties(cls)) {
    const std::string& name = entry.property->name();
    if (!codes(*allowed, *ignored, name)) continue;
    os::Value value;
    if (coder.containsValueForKey(name)) value = coder.decodeObjectForKey(name);
    // Also tried when the plain name is there but decodes to nil.
    if (value.isNil() && coder.containsValueForKey("_" + name)) {
      value = coder.decodeObjectForKey("_" + name);
    }
    if (value.isNil()) continue;
    os::ErrorPtr refusal;
    if (!entry.property->setValue(value, object, &refusal)) {
      // The loop goes on after a refusal, so with several the last one is the error kept.
      NSObject_MVKeyValue::setMj_error(
          cls, os::Error::make(refusal ? refusal->localizedDescription() : name,
                               NSObject_MVKeyValue::kErrorCode));
    }
  }
}
