/*
 * Draws a horizontal bar as a rounded, bordered track with a progress fill on top. Setters that
 * change the picture ask for a redraw, and drawRect() then rebuilds everything from the stored
 * progress and colours.
 */
#include "platform/ui/hud/_MVHUDBarProgressView.h"

#include <algorithm>
#include <cmath>

#include "os/graphics/ImageContext.h"

using os::graphics::Context;
using os::graphics::PathDrawingMode;
using os::ui::Color;
using os::ui::Rect;

_MVHUDBarProgressView::_MVHUDBarProgressView(const Rect& frame, bool twoPassTrack)
    : View(frame),
      lineColor_(Color::whiteColor()),
      progressRemainingColor_(Color::clearColor()),
      progressColor_(Color::whiteColor()),
      twoPassTrack_(twoPassTrack) {
  setBackgroundColor(Color::clearColor());
  // The area outside the rounded ends stays undrawn, so the view must not be declared opaque.
  setOpaque(false);
}

void _MVHUDBarProgressView::setProgress(float progress) {
  if (progress == progress_) return;
  progress_ = progress;
  setNeedsDisplay();
}

void _MVHUDBarProgressView::setProgressRemainingColor(const Color& color) {
  if (color == progressRemainingColor_) return;
  progressRemainingColor_ = color;
  setNeedsDisplay();
}

void _MVHUDBarProgressView::setProgressColor(const Color& color) {
  if (color == progressColor_) return;
  progressColor_ = color;
  setNeedsDisplay();
}

namespace {

void addTrack(Context& c, double w, double h, double r) {
  c.moveToPoint(2, h / 2);
  c.addArcToPoint(2, 2, r + 2, 2, r);
  c.addArcToPoint(w - 2, 2, w - 2, h / 2, r);
  c.addArcToPoint(w - 2, h - 2, w - r - 2, h - 2, r);
  c.addArcToPoint(2, h - 2, 2, h / 2, r);
}

}  // namespace

void _MVHUDBarProgressView::drawRect(const Rect& rect) {
  auto context = os::graphics::getCurrentContext();
  if (!context) return;
  Context& c = *context;
  const double w = rect.size.width;
  const double h = rect.size.height;
  const double r = std::max(0.0, h / 2 - 2);

  c.setLineWidth(2);
  c.setStrokeColor(lineColor_);
  c.setFillColor(progressRemainingColor_);
  if (twoPassTrack_) {
    addTrack(c, w, h, r);
    c.fillPath();
    // Filling consumes the current path, so the outline is added again for the stroke.
    addTrack(c, w, h, r);
    c.strokePath();
  } else {
    addTrack(c, w, h, r);
    c.drawPath(PathDrawingMode::FillStroke);
  }

  c.setFillColor(progressColor_);
  const double r2 = std::max(0.0, r - 2);
  const double amount = static_cast<double>(progress_) * w;
  // Beyond this x the fill enters the rounded right end. For a 120 × 10 bar, r is 3, r2 is 1 and
  // right is 115.
  const double right = w - r2 - 4;
  auto upperStart = [&] {
    c.moveToPoint(4, h / 2);
    c.addArcToPoint(4, 4, r2 + 4, 4, r2);
  };
  auto lowerStart = [&] {
    c.moveToPoint(4, h / 2);
    c.addArcToPoint(4, h - 4, r2 + 4, h - 4, r2);
  };
  // The fill has three shapes. At 120 × 10, progress 0.5 gives amount 60, a left cap with a
  // straight right edge; 0.97 gives 116.4, which reaches the right cap; 0.02 gives 2.4, just the
  // left cap. Zero draws no fill.
  if (amount >= r2 + 4 && amount <= right) {
    upperStart();
    c.addLineToPoint(amount, 4);
    c.addLineToPoint(amount, r2 + 4);
    lowerStart();
    c.addLineToPoint(amount, h - 4);
    c.addLineToPoint(amount, r2 + 4);
    c.fillPath();
  } else if (amount > right) {
    const double x = amount - right;
    double angle = -std::acos(x / r2);
    // acos() has no result above 1: a full 120 pt bar has x = 5 and r2 = 1. Angle 0 then stands
    // for a completed right end; r2 = 0 ends here too.
    if (std::isnan(angle)) angle = 0;
    upperStart();
    c.addLineToPoint(right, 4);
    c.addArc(right, h / 2, r2, M_PI, angle, 0);
    c.addLineToPoint(amount, h / 2);
    lowerStart();
    c.addLineToPoint(right, h - 4);
    c.addArc(right, h / 2, r2, -M_PI, -angle, 1);
    c.addLineToPoint(amount, h / 2);
    c.fillPath();
  } else if (amount > 0 && amount < r2 + 4) {
    upperStart();
    c.addLineToPoint(r2 + 4, h / 2);
    lowerStart();
    c.addLineToPoint(r2 + 4, h / 2);
    c.fillPath();
  }
}
