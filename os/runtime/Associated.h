// Associated slots: values attached by key to any os::Object from outside its
// class (objc_setAssociatedObject / objc_getAssociatedObject).
//
// Slots can be attached only to objects owned by a std::shared_ptr (the
// table watches the object through a weak reference); for any other object
// the setters answer false and the getters nil. When the object dies its slots
// are unreachable at once (a new object at the same address starts empty) and
// their contents are released on the next change to any object's slots, or at
// once by removeAssociatedObjects. Thread-safe.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "os/base/Value.h"
#include "os/runtime/Slots.h"

namespace os::runtime {

namespace detail {
// The slots of a live object; created when create is true (nullptr for an
// object not owned by a shared_ptr, or when absent and not created).
std::shared_ptr<Slots> associatedSlots(const os::Object& object, bool create);
}  // namespace detail

// Attaches a value under the key (nil removes it).
bool setAssociatedValue(const os::Object& object, std::string key, Value value);
Value associatedValue(const os::Object& object, std::string_view key);

// Attaches a shared pointer of any type under the key (null removes it); read
// back with the same type only.
template <typename T>
bool setAssociatedObject(const os::Object& object, std::string key, std::shared_ptr<T> value) {
  auto slots = detail::associatedSlots(object, static_cast<bool>(value));
  if (!slots) return !value && !object.weak_from_this().expired();
  slots->setObject(std::move(key), std::move(value));
  return true;
}
template <typename T>
std::shared_ptr<T> associatedObject(const os::Object& object, std::string_view key) {
  auto slots = detail::associatedSlots(object, false);
  return slots ? slots->object<T>(key) : nullptr;
}

// Removes every slot of the object (objc_removeAssociatedObjects).
void removeAssociatedObjects(const os::Object& object);

}  // namespace os::runtime
