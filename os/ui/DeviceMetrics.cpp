/*
 * Copies the current device profile into a DeviceMetrics returned by value, so a caller holds a
 * snapshot.
 */
#include "os/ui/DeviceMetrics.h"

#include "os/device/DeviceProfile.h"

namespace os::ui::detail {

DeviceMetrics deviceMetrics() {
  const auto& p = os::device::DeviceProfile::current();
  DeviceMetrics m;
  m.screenWidth = p.screenWidth;
  m.screenHeight = p.screenHeight;
  // A zero or negative scale becomes 1, keeping the result positive.
  m.scale = p.scale > 0 ? p.scale : 1;
  m.safeAreaInsets = {p.safeAreaInsets.top, p.safeAreaInsets.left, p.safeAreaInsets.bottom,
                      p.safeAreaInsets.right};
  m.orientation = p.orientation;
  m.systemVersion = p.systemVersion;
  m.keyboardHeight = p.keyboardHeight;
  return m;
}

}  // namespace os::ui::detail
