/*
 * Each call finds the object's class and then looks up a property or a method there by name. Reads
 * and writes try the declared property first, then the class's undefined-key method, and report an
 * unknown key only when the class has neither. The bulk setter passes every dictionary entry
 * through the single-key one.
 */
#include "os/runtime/KeyValueCoding.h"

#include <string>

namespace os::runtime {

namespace {

void unknownKey(ErrorPtr* error, const Class& cls, std::string_view key) {
  if (error) {
    *error = Error::withDescription(
        kRuntimeErrorDomain, kUnknownKey,
        "the class " + cls.name() + " has no property for the key \"" + std::string(key) + "\"");
  }
}

}  // namespace

Value valueForKey(os::Object& object, std::string_view key, ErrorPtr* error) {
  const Class* cls = Class::of(object);
  if (const Property* p = cls->property(key)) return p->get(object, error);
  if (const Method* m = cls->method("valueForUndefinedKey:")) {
    // The fallback is called without the error pointer, so an error left from an earlier call has
    // to be cleared here.
    if (error) error->reset();
    return (*m)(object, {Value(key)});
  }
  unknownKey(error, *cls, key);
  return Value();
}

bool setValueForKey(os::Object& object, std::string_view key, const Value& value, ErrorPtr* error) {
  const Class* cls = Class::of(object);
  if (const Property* p = cls->property(key)) return p->set(object, value, error);
  if (const Method* m = cls->method("setValue:forUndefinedKey:")) {
    if (error) error->reset();
    (*m)(object, {value, Value(key)});
    // The method's own result is dropped: once the fallback has run, the write counts as done.
    return true;
  }
  unknownKey(error, *cls, key);
  return false;
}

bool setValuesForKeys(os::Object& object, const Value& dict, ErrorPtr* error) {
  if (error) error->reset();
  if (!dict.isDict()) {
    if (error) {
      *error = Error::withDescription(kRuntimeErrorDomain, kTypeMismatch,
                                      "setValuesForKeys needs a dictionary");
    }
    return false;
  }
  bool ok = true;
  dict.forEach([&](const std::string& key, const Value& v) {
    // Each entry gets its own error, because a later successful set would reset a shared one and
    // lose the first failure.
    ErrorPtr e;
    if (!setValueForKey(object, key, v, &e)) {
      if (ok && error) *error = e;
      ok = false;
    }
    // True keeps the iteration going after a refusal, so the remaining entries are still set.
    return true;
  });
  return ok;
}

bool respondsToSelector(const os::Object& object, std::string_view name) {
  return Class::of(object)->method(name) != nullptr;
}

std::optional<Value> perform(os::Object& object, std::string_view name, const Arguments& args) {
  const Method* m = Class::of(object)->method(name);
  if (!m) return std::nullopt;
  return (*m)(object, args);
}

}  // namespace os::runtime
