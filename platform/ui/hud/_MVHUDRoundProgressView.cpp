/*
 * Draws progress as an arc that starts at twelve o'clock and runs clockwise, either over a full
 * ring or within an outlined circle. Setters for the progress and the two colours request a redraw
 * on a change, and drawRect() picks the form from the annular flag and derives all geometry from
 * the current bounds.
 */
#include "platform/ui/hud/_MVHUDRoundProgressView.h"

#include "os/graphics/ImageContext.h"
#include "os/graphics/Path.h"

using os::graphics::Context;
using os::graphics::LineCap;
using os::ui::Color;
using os::ui::Rect;

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kStartAngle = -(kPi / 2);
}  // namespace

_MVHUDRoundProgressView::_MVHUDRoundProgressView(const Rect& frame)
    : View(frame),
      progressTintColor_(Color::colorWithWhite(1.0, 1.0)),
      backgroundTintColor_(Color::colorWithWhite(1.0, static_cast<double>(0.1f))) {
  setBackgroundColor(Color::clearColor());
  // Corners and centre are left transparent, so what lies behind must still be drawn.
  setOpaque(false);
}

void _MVHUDRoundProgressView::setProgress(float progress) {
  if (progress == progress_) return;
  progress_ = progress;
  setNeedsDisplay();
}

void _MVHUDRoundProgressView::setProgressTintColor(const Color& color) {
  if (color == progressTintColor_) return;
  progressTintColor_ = color;
  setNeedsDisplay();
}

void _MVHUDRoundProgressView::setBackgroundTintColor(const Color& color) {
  if (color == backgroundTintColor_) return;
  backgroundTintColor_ = color;
  setNeedsDisplay();
}

void _MVHUDRoundProgressView::drawRect(const Rect&) {
  auto context = os::graphics::getCurrentContext();
  if (!context) return;
  const Rect b = bounds();
  const os::ui::Point center{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
  // Progress 0.25 gives -π/2 + π/2 = 0, which is three o'clock; progress 1 ends a full turn after
  // the start.
  const float endOfProgress = kStartAngle + progress_ * 2 * kPi;
  if (annular_) {
    const double lineWidth = 2;
    // Half the line width is taken off so the stroke stays within the bounds: at 37 pt the radius
    // is 17.5 and the ring covers 16.5 to 18.5.
    const double radius = (b.size.width - lineWidth) / 2;
    // Track: the full ring.
    const float endOfTrack = 2 * kPi + kStartAngle;
    auto track =
        os::graphics::Path::bezierPathWithArcCenter(center, radius, kStartAngle, endOfTrack, true);
    context->setLineCap(LineCap::Butt);
    context->setLineWidth(lineWidth);
    context->setFillColor(backgroundTintColor_);
    context->setStrokeColor(backgroundTintColor_);
    context->addPath(track);
    context->strokePath();
    // Progress.
    auto arc = os::graphics::Path::bezierPathWithArcCenter(center, radius, kStartAngle,
                                                           endOfProgress, true);
    // Square caps extend the arc by half the line width, 1 pt, at both ends.
    context->setLineCap(LineCap::Square);
    context->setLineWidth(lineWidth);
    context->setStrokeColor(progressTintColor_);
    context->addPath(arc);
    context->strokePath();
    return;
  }
  // Outline.
  const double outlineWidth = 2;
  // Inset by half of the 2 pt outline, which keeps the stroke from being cut off at the edges.
  const Rect circle(b.origin.x + 1, b.origin.y + 1, b.size.width - 2, b.size.height - 2);
  context->setStrokeColor(progressTintColor_);
  context->setFillColor(backgroundTintColor_);
  context->setLineWidth(outlineWidth);
  context->strokeEllipseInRect(circle);
  // Progress: a thick arc inside the outline.
  const double lineWidth = 4;
  const double radius = b.size.width / 2 - lineWidth / 2;
  auto arc =
      os::graphics::Path::bezierPathWithArcCenter(center, radius, kStartAngle, endOfProgress, true);
  context->setLineCap(LineCap::Butt);
  context->setLineWidth(lineWidth);
  // At 37 pt the arc covers radii 14.5 to 18.5 and so overlaps the outline. Copy replaces those
  // pixels, so a translucent tint does not grow denser there.
  context->setBlendMode(os::graphics::BlendMode::Copy);
  context->setStrokeColor(progressTintColor_);
  context->addPath(arc);
  context->strokePath();
}
