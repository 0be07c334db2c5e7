// Screen: the main screen (UIScreen): bounds in points following the
// interface orientation, scale and safe-area insets from the device profile.
#pragma once

#include <memory>
#include <string>

#include "os/ui/Types.h"

namespace os::ui {

class Screen : public os::Object {
 public:
  static Screen& mainScreen();
  static std::shared_ptr<Screen> main();

  // Points; width and height swap in landscape (status-bar orientation 3, 4).
  Rect bounds() const;
  // Pixels, portrait.
  Rect nativeBounds() const;
  double scale() const;
  double nativeScale() const { return scale(); }
  // The safe-area insets for the current orientation: the profile's
  // portrait insets; in landscape the top inset goes to both sides and a
  // bottom inset becomes 21 points.
  EdgeInsets safeAreaInsets() const;
  double brightness() const { return brightness_; }
  void setBrightness(double b) { brightness_ = b; }

  std::string className() const override { return "UIScreen"; }

 private:
  double brightness_ = 0.5;
};

}  // namespace os::ui
