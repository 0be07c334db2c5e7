// NSMutableDictionary(HTTP): nil-safe parameter setters for request
// dictionaries. A nil value stores, in turn: the empty text, the
// null object, the number 0, nothing (the key stays as it was).
#pragma once

#include <string>

#include "os/base/Value.h"

void setObject_forField(os::MutableDict& dictionary, const os::Value& value,
                        const std::string& key);
void setObject_forFKField(os::MutableDict& dictionary, const os::Value& value,
                          const std::string& key);
void setObject_forTMField(os::MutableDict& dictionary, const os::Value& value,
                          const std::string& key);
void setObject_forOPField(os::MutableDict& dictionary, const os::Value& value,
                          const std::string& key);
