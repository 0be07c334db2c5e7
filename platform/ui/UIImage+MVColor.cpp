/*
 * Builds images from colours and finds named ones. The gradient is painted into an image context
 * opened for the call, read out as an image and then closed, so begin, draw, read and end must
 * stay in that order. The other two functions hand their work to the image class, the lookup by
 * name after getImagePath has turned the name into a path.
 */
#include "os/graphics/ImageContext.h"
#include "platform/net/NSString+URLEncode.h"
#include "platform/ui/UIImage+MVColor.h"

using os::graphics::Color;
using os::graphics::ImagePtr;
using os::graphics::Point;
using os::graphics::Size;

ImagePtr UIImage_MVColor::imageWithColor(const Color& color) {
  return os::graphics::Image::imageWithColor(color, {1, 1}, 1.0);
}

// The size test is written as !(width > 0) so that NaN is turned away along with zero and negative
// sizes.
ImagePtr UIImage_MVColor::gradientColorImageFromColors(const std::vector<Color>& colors,
                                                       MVGradientType gradientType, Size imgSize) {
  // The gradient takes its colour space from the last colour: without one
  // there is nothing to draw.
  if (colors.empty() || !(imgSize.width > 0) || !(imgSize.height > 0)) return nullptr;
  const double w = imgSize.width;
  const double h = imgSize.height;
  os::graphics::beginImageContextWithOptions(imgSize, true, 1.0);
  auto context = os::graphics::getCurrentContext();
  if (!context) return nullptr;
  context->saveGState();
  const os::graphics::Gradient gradient(colors);
  // These defaults run top to bottom, so type 0 and unknown values need no case of their own. For
  // a 10 × 20 image type 3 runs from (10, 0) to (0, 20).
  Point start{0, 0};
  Point end{0, h};
  switch (gradientType) {
    case MVGradientTypeLeftToRight:
      end = {w, 0};
      break;
    case MVGradientTypeUpleftToLowright:
      end = {w, h};
      break;
    case MVGradientTypeUprightToLowleft:
      start = {w, 0};
      end = {0, h};
      break;
    default:
      break;
  }
  context->drawLinearGradient(gradient, start, end,
                              os::graphics::kGradientDrawsBeforeStartLocation |
                                  os::graphics::kGradientDrawsAfterEndLocation);
  // Has to come before endImageContext, while the drawn context is still the current one.
  ImagePtr image = os::graphics::getImageFromCurrentImageContext();
  context->restoreGState();
  os::graphics::endImageContext();
  return image;
}

ImagePtr UIImage_MVColor::sdkImageNamed(const std::string& name) {
  return os::graphics::Image::imageNamed(NSString_URLEncode::getImagePath(name));
}
