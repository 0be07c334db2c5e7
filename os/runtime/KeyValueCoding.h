// Reading and writing properties by name, and calling operations by name, on
// any os::Object whose class is registered (key-value coding and
// respondsToSelector/performSelector of the platform).
#pragma once

#include <optional>
#include <string_view>

#include "os/base/Error.h"
#include "os/base/Value.h"
#include "os/runtime/Class.h"

namespace os::runtime {

// The value of the property named key. When the class has no such property,
// its "valueForUndefinedKey:" method (argument: the key) answers when it has
// one; otherwise nil and a kUnknownKey error.
Value valueForKey(os::Object& object, std::string_view key, ErrorPtr* error = nullptr);

// Writes the property named key (see Property::set for what is refused).
// When the class has no such property, its "setValue:forUndefinedKey:" method
// (arguments: the value, the key) takes it when it has one, and the call
// succeeds; otherwise false and a kUnknownKey error. Nothing changes on
// failure.
bool setValueForKey(os::Object& object, std::string_view key, const Value& value,
                    ErrorPtr* error = nullptr);

// setValuesForKeysWithDictionary: every entry of the dictionary in order.
// Answers false, with the first error, when an entry was refused (the other
// entries are still set) or when the value is not a dictionary.
bool setValuesForKeys(os::Object& object, const Value& dict, ErrorPtr* error = nullptr);

// Whether the object's class (or a superclass) has the instance method.
bool respondsToSelector(const os::Object& object, std::string_view name);
// Calls the instance method; empty when the object does not respond to it.
std::optional<Value> perform(os::Object& object, std::string_view name, const Arguments& args = {});

}  // namespace os::runtime
