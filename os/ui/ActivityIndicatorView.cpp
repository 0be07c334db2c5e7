/*
 * Draws a ring of twelve fading spokes and ties the view's visibility to a running flag. Starting
 * shows the view; stopping hides it only while hidesWhenStopped_ is set. The style determines both
 * the fitted size and the fallback colour that drawRect strokes with.
 */
#include "os/ui/ActivityIndicatorView.h"

#include <cmath>

#include "os/graphics/ImageContext.h"

namespace os::ui {

ActivityIndicatorView::ActivityIndicatorView(const Rect& frame) : View(frame) {
  View::setHidden(true);
}

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style) : View(Rect()) {
  style_ = style;
  // Needs style_ already assigned: Large gives a 37 by 37 frame, Medium 20 by 20.
  Size s = sizeThatFits({});
  setFrame(Rect(0, 0, s.width, s.height));
  View::setHidden(true);
}

void ActivityIndicatorView::setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style) {
  style_ = style;
  // Only repaints; the frame keeps its size even when the new style fits a different one.
  setNeedsDisplay();
}

Color ActivityIndicatorView::color() const {
  if (color_) return *color_;
  if (style_ == ActivityIndicatorViewStyle::Gray || style_ == ActivityIndicatorViewStyle::Medium ||
      style_ == ActivityIndicatorViewStyle::Large) {
    return Color::grayColor();
  }
  return Color::whiteColor();
}

void ActivityIndicatorView::setHidesWhenStopped(bool b) {
  hidesWhenStopped_ = b;
  // While stopped, passing false reveals the idle spinner; a running one stays visible either way.
  if (!animating_) setHidden(b);
}

void ActivityIndicatorView::startAnimating() {
  animating_ = true;
  setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
  animating_ = false;
  if (hidesWhenStopped_) setHidden(true);
}

Size ActivityIndicatorView::sizeThatFits(Size) const {
  bool large = style_ == ActivityIndicatorViewStyle::WhiteLarge ||
               style_ == ActivityIndicatorViewStyle::Large;
  return large ? Size{37, 37} : Size{20, 20};
}

void ActivityIndicatorView::drawRect(const Rect&) {
  auto ctx = graphics::getCurrentContext();
  if (!ctx) return;
  Rect b = bounds();
  double r = std::min(b.size.width, b.size.height) / 2;
  if (r <= 0) return;
  Point c{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
  // Round caps add half the width, so spokes ending at 0.9 r reach exactly r: for r = 10, 9 + 1.
  // Below r = 5 the minimum width takes over.
  ctx->setLineWidth(std::max(1.0, r / 5));
  ctx->setLineCap(graphics::LineCap::Round);
  for (int i = 0; i < 12; ++i) {
    double a = i * M_PI / 6;
    // Opacity climbs from 0.25 at spoke 0 to 1 at spoke 11.
    ctx->setStrokeColor(color().colorWithAlphaComponent(0.25 + 0.75 * i / 11.0));
    ctx->beginPath();
    ctx->moveToPoint(c.x + std::cos(a) * r * 0.5, c.y + std::sin(a) * r * 0.5);
    ctx->addLineToPoint(c.x + std::cos(a) * r * 0.9, c.y + std::sin(a) * r * 0.9);
    ctx->strokePath();
  }
}

}  // namespace os::ui
