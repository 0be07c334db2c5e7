#pragma once

#include <memory>
#include <string>

#include "os/base/Value.h"
#include "os/foundation/UserDefaults.h"

// What the payment SDK keeps in the application's standard user defaults, and
// the keys it keeps there, shared by the facade, its configuration and the
// device helpers.

inline std::shared_ptr<os::foundation::UserDefaults> apDefaults() {
  return os::foundation::UserDefaults::standardUserDefaults();
}

// The pay type of the facade ("pay" unless a caller set another).
inline constexpr const char* kAPTypeKey = "zid_type";
// The URL schemes the application registered for the wallet's return.
inline constexpr const char* kAPLaunchSchemeKey = "zid_launch_scheme";
// The end code of the last cashier reply.
inline constexpr const char* kAPEndCodeKey = "zid_endcode";

// The stored pay type, "" when none is stored or it is not a string.
inline std::string apStoredType() {
  os::Value type = apDefaults()->objectForKey(kAPTypeKey);
  return type.isString() ? type.str() : std::string();
}

// A value's string, "" for a value of any other kind.
inline std::string apStringOf(const os::Value& value) {
  return value.isString() ? value.str() : std::string();
}
