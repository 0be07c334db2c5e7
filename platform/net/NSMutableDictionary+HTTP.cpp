/*
 * Keeps nil values away from the dictionary's set: three setters swap nil for a default of their
 * own, the fourth skips the store.
 */
#include <cstdint>

#include "platform/net/NSMutableDictionary+HTTP.h"

void setObject_forField(os::MutableDict& dictionary, const os::Value& value,
                        const std::string& key) {
  dictionary.set(key, value.isNil() ? os::Value(std::string()) : value);
}

void setObject_forFKField(os::MutableDict& dictionary, const os::Value& value,
                          const std::string& key) {
  dictionary.set(key, value.isNil() ? os::Value::null() : value);
}

void setObject_forTMField(os::MutableDict& dictionary, const os::Value& value,
                          const std::string& key) {
  dictionary.set(key, value.isNil() ? os::Value(std::int64_t{0}) : value);
}

void setObject_forOPField(os::MutableDict& dictionary, const os::Value& value,
                          const std::string& key) {
  // With the key already at 5, nil leaves 5 here, where setObject_forTMField would put 0.
  if (!value.isNil()) dictionary.set(key, value);
}
