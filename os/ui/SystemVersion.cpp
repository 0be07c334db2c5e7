/*
 * Splits version texts into numbers and compares them pairwise from the left; the device's version
 * is checked the same way.
 */
#include "os/ui/SystemVersion.h"

#include <algorithm>
#include <vector>

#include "os/ui/DeviceMetrics.h"

namespace os::ui {

namespace {
std::vector<long> parts(std::string_view v) {
  std::vector<long> out;
  long n = 0;
  bool any = false;
  for (char c : v) {
    if (c >= '0' && c <= '9') {
      n = n * 10 + (c - '0');
      any = true;
    } else if (c == '.') {
      out.push_back(n);
      n = 0;
      any = false;
    } else {
      break;
    }
  }
  // Closes the last number: "9.3" gives {9, 3} and "10." gives {10, 0}, while an empty text gives
  // an empty list.
  if (any || !out.empty()) out.push_back(n);
  return out;
}
}  // namespace

int compareVersions(std::string_view a, std::string_view b) {
  auto pa = parts(a), pb = parts(b);
  std::size_t n = std::max(pa.size(), pb.size());
  for (std::size_t i = 0; i < n; ++i) {
    // The shorter list is padded with zeros, so an empty text equals "0".
    long x = i < pa.size() ? pa[i] : 0;
    long y = i < pb.size() ? pb[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

std::string systemVersion() { return detail::deviceMetrics().systemVersion; }

bool systemVersionAtLeast(std::string_view version) {
  return compareVersions(systemVersion(), version) >= 0;
}

}  // namespace os::ui
