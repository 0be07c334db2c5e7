// Prints Values in test failure messages (GoogleTest finds PrintTo by
// argument-dependent lookup): include it in a test file that compares Values.
#pragma once

#include <ostream>

#include "os/base/Describe.h"

namespace os {

inline void PrintTo(const Value& v, std::ostream* out) {
  *out << Value::kindName(v.kind()) << " " << describe(v);
}

}  // namespace os
