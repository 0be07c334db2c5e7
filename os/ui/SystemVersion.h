// System version comparisons (the device's version from the device profile).
#pragma once

#include <string>
#include <string_view>

namespace os::ui {

// Compares dotted version texts numerically ("10.0" > "9.3", "8" == "8.0"):
// negative, zero or positive.
int compareVersions(std::string_view a, std::string_view b);
// The running system's version (the device profile's).
std::string systemVersion();
// The running system's version is at least the given one.
bool systemVersionAtLeast(std::string_view version);

}  // namespace os::ui
