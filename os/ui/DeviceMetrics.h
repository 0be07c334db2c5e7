// Internal to os/ui: the device facts the screen and the application read
// (from the device profile). Not for other modules.
#pragma once

#include <string>

#include "os/ui/Types.h"

namespace os::ui::detail {

struct DeviceMetrics {
  double screenWidth = 375;  // points, portrait
  double screenHeight = 812;
  double scale = 3;
  EdgeInsets safeAreaInsets{44, 0, 34, 0};  // portrait
  int orientation = 1;
  std::string systemVersion = "14.0";
  double keyboardHeight = 291;
};

DeviceMetrics deviceMetrics();

}  // namespace os::ui::detail
