// UIImage(MVColor): a one-colour image, a gradient image, and images of the
// platform resource bundle ZURAR.bundle by name.
#pragma once

#include <string>
#include <vector>

#include "os/graphics/Color.h"
#include "os/graphics/Geometry.h"
#include "os/graphics/Image.h"

// MVGradientType: 0 top to bottom, 1 left to right, 2 upper left to lower
// right, 3 upper right to lower left; any other value draws top to bottom.
using MVGradientType = unsigned long;
inline constexpr MVGradientType MVGradientTypeTopToBottom = 0;
inline constexpr MVGradientType MVGradientTypeLeftToRight = 1;
inline constexpr MVGradientType MVGradientTypeUpleftToLowright = 2;
inline constexpr MVGradientType MVGradientTypeUprightToLowleft = 3;

struct UIImage_MVColor {
  // A 1 × 1 point image at scale 1 filled with the colour.
  static os::graphics::ImagePtr imageWithColor(const os::graphics::Color& color);
  // An opaque image of the size at scale 1 with a linear gradient of the
  // colours spaced evenly, extended before the start and after the end.
  // nullptr for no colours or an empty size.
  static os::graphics::ImagePtr gradientColorImageFromColors(
      const std::vector<os::graphics::Color>& colors, MVGradientType gradientType,
      os::graphics::Size imgSize);
  // The named image of the main bundle for getImagePath(name): inside
  // ZURAR.bundle when the main bundle holds it, else the bare name; nullptr
  // when no image has that name.
  static os::graphics::ImagePtr sdkImageNamed(const std::string& name);
};
