/*
 * Paints a layer's colours across its bounds, turning the unit start and end points into layer
 * coordinates for a linear or radial fill.
 */
#include "os/ui/GradientLayer.h"

#include <cmath>

#include "os/graphics/Gradient.h"

namespace os::ui {

void GradientLayer::drawInContext(graphics::Context& ctx) {
  if (colors.empty()) return;
  graphics::Gradient g(colors, locations);
  Rect b = bounds();
  Point s{b.origin.x + startPoint.x * b.size.width, b.origin.y + startPoint.y * b.size.height};
  Point e{b.origin.x + endPoint.x * b.size.width, b.origin.y + endPoint.y * b.size.height};
  ctx.saveGState();
  // The options below extend the end colours without limit; the clip keeps them inside the bounds.
  ctx.clipToRect(b);
  auto opts =
      graphics::kGradientDrawsBeforeStartLocation | graphics::kGradientDrawsAfterEndLocation;
  if (type == "radial") {
    double r = std::hypot(e.x - s.x, e.y - s.y);
    ctx.drawRadialGradient(g, s, 0, s, r, opts);
  } else {
    ctx.drawLinearGradient(g, s, e, opts);
  }
  ctx.restoreGState();
}

}  // namespace os::ui
