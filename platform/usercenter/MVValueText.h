// The user centre pages' readings of reply and store values: a request field
// sends nil as "", a shown text takes a text or a number and nothing else.
#pragma once

#include <string>

#include "os/base/Describe.h"
#include "os/base/Value.h"

namespace mvuc {

inline os::Value orEmpty(const os::Value& value) { return value.isNil() ? os::Value("") : value; }

inline std::string textOf(const os::Value& value) {
  return value.isString() || value.isNumber() ? os::describe(value) : "";
}

}  // namespace mvuc
