// Key-value observing: observers of a key of an object hear the changes the
// object announces for that key (willChangeValueForKey / didChangeValueForKey
// of the platform), each with the value before and after the change.
//
// The values are read with valueForKey (os/runtime/KeyValueCoding.h) when the
// announcement is made: for a key the object's class does not know (a slot a
// category keeps outside the class), both are nil and the observer reads the
// new state itself. Announcements nest: each didChange pairs with the latest
// open willChange of the same key; a didChange without one announces
// nothing.
//
// Observations can be made only on objects owned by a std::shared_ptr (they
// are kept in the object's associated slots, os/runtime/Associated.h) and end
// with the object. Observers are called on the thread that announces, in the
// order they were added; an observer removed while others are being told is
// not called afterwards. Thread-safe.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "os/base/Value.h"

namespace os::runtime {

struct KeyValueChange {
  std::string key;
  Value oldValue;  // under "old" in the platform's change dictionary
  Value newValue;  // under "new"
};
using KeyValueObserver = std::function<void(os::Object& object, const KeyValueChange& change)>;

// Adds an observation of the key; the observer pointer is only an identity
// for removal. False (nothing added) for an empty block or an object not
// owned by a shared_ptr.
bool addObserver(const os::Object& object, const void* observer, std::string key,
                 KeyValueObserver block);
// Removes the observer's observations of the key ("" every key). Removing
// observations never made does nothing.
void removeObserver(const os::Object& object, const void* observer, std::string_view key = {});
// The number of observations of the key on the object.
std::size_t observationCount(const os::Object& object, std::string_view key);

// Announces that the key is about to change (records the value before).
void willChangeValueForKey(os::Object& object, std::string_view key);
// Announces that the key has changed: every observer of the key hears the
// value before and after.
void didChangeValueForKey(os::Object& object, std::string_view key);

}  // namespace os::runtime
