// Test-only comparison of read JSON values: the same kinds all the way down
// (Int, UInt and Double apart, -0.0 apart from 0.0), the same keys in the
// same order, the same mutability of containers, equal leaves.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "os/base/Describe.h"
#include "os/base/Value.h"

namespace os::foundation::jsontest {

// Goes down both values together and stops at the first difference. The path starts at "$" and
// grows by ".key" or "[index]", so a mismatch in the third element under "a" is reported at
// $.a[2].
inline ::testing::AssertionResult identicalJSONValues(const Value& a, const Value& b,
                                                      const std::string& path = "$") {
  // Shows the two values at the current level, not the whole documents.
  auto differ = [&](const std::string& what) {
    return ::testing::AssertionFailure()
           << path << ": " << what << " (" << os::describe(a) << " vs " << os::describe(b) << ")";
  };
  // Checked first, so the cases below may use the same accessor on both values. Int 1 and Double
  // 1.0 end here.
  if (a.kind() != b.kind()) return differ("kinds differ");
  switch (a.kind()) {
    case Value::Kind::Bool:
      return a.asBool() == b.asBool() ? ::testing::AssertionSuccess() : differ("Booleans differ");
    case Value::Kind::Int:
      return a.asInt() == b.asInt() ? ::testing::AssertionSuccess() : differ("integers differ");
    case Value::Kind::UInt:
      return a.asUInt() == b.asUInt() ? ::testing::AssertionSuccess() : differ("integers differ");
    case Value::Kind::Double: {
      double x = a.asDouble(), y = b.asDouble();
      // Compares the bytes because == would call 0.0 and -0.0 equal.
      return std::memcmp(&x, &y, sizeof x) == 0 ? ::testing::AssertionSuccess()
                                                : differ("doubles differ");
    }
    case Value::Kind::String:
      return a.str() == b.str() ? ::testing::AssertionSuccess() : differ("texts differ");
    case Value::Kind::Array: {
      if (a.isMutableContainer() != b.isMutableContainer()) return differ("mutability differs");
      auto x = a.items(), y = b.items();
      // The loop uses one index for both lists, so the counts must match before it runs.
      if (x.size() != y.size()) return differ("counts differ");
      for (std::size_t i = 0; i < x.size(); ++i) {
        auto r = identicalJSONValues(x[i], y[i], path + "[" + std::to_string(i) + "]");
        if (!r) return r;
      }
      return ::testing::AssertionSuccess();
    }
    case Value::Kind::Dict: {
      if (a.isMutableContainer() != b.isMutableContainer()) return differ("mutability differs");
      auto x = a.entries(), y = b.entries();
      if (x.size() != y.size()) return differ("counts differ");
      for (std::size_t i = 0; i < x.size(); ++i) {
        // Entries are compared by position, so {"a":1,"b":2} against {"b":2,"a":1} differs at 0
        // although the keys and values are the same.
        if (x[i].first != y[i].first) return differ("keys differ at " + std::to_string(i));
        auto r = identicalJSONValues(x[i].second, y[i].second, path + "." + x[i].first);
        if (!r) return r;
      }
      return ::testing::AssertionSuccess();
    }
    default:
      // The kinds already match, and these two carry nothing more to compare.
      return ::testing::AssertionSuccess();  // Nil, Null
  }
}

}  // namespace os::foundation::jsontest
