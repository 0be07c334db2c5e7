/*
 * Paints the whole fade in one radial draw, taking the size from the current bounds and the middle
 * from the stored centre.
 */
#include "channel/ZELTRadialGradientLayer.h"

#include <algorithm>

#include "os/graphics/Context.h"
#include "os/graphics/Gradient.h"

void ZELTRadialGradientLayer::drawInContext(os::graphics::Context& context) {
  const os::graphics::Gradient gradient(
      {os::graphics::Color::colorWithWhite(0, 0), os::graphics::Color::colorWithWhite(0, 0.75)},
      {0, 1});
  const os::ui::Rect b = bounds();
  // Bounds of 320 x 480 give a radius of 320.
  const double radius = static_cast<float>(std::min(b.size.width, b.size.height));
  context.drawRadialGradient(gradient, gradientCenter_, 0, gradientCenter_, radius,
                             os::graphics::kGradientDrawsAfterEndLocation);
}
