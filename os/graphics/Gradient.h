// Gradient: colours at locations 0..1 (CGGradient).
#pragma once

#include <vector>

#include "os/graphics/Color.h"

namespace os::graphics {

// Options of the gradient drawing calls (CGGradientDrawingOptions).
using GradientDrawingOptions = unsigned;
inline constexpr GradientDrawingOptions kGradientDrawsBeforeStartLocation = 1;
inline constexpr GradientDrawingOptions kGradientDrawsAfterEndLocation = 2;

class Gradient {
 public:
  // Empty locations spread the colours evenly from 0 to 1. Missing
  // locations are taken as even spacing; extra ones are ignored.
  Gradient(std::vector<Color> colors, std::vector<double> locations = {});
  // From RGBA components (four per colour).
  static Gradient withColorComponents(const std::vector<double>& components,
                                      const std::vector<double>& locations);

  const std::vector<Color>& colors() const { return colors_; }
  const std::vector<double>& locations() const { return locations_; }

 private:
  std::vector<Color> colors_;
  std::vector<double> locations_;
};

}  // namespace os::graphics
