/*
 * Draws a bar as two filled rectangles: the track over the full bounds, then the progress part on
 * top from the left.
 */
#include "os/ui/ProgressView.h"

#include <algorithm>
#include <cmath>

#include "os/graphics/ImageContext.h"

namespace os::ui {

ProgressView::ProgressView(const Rect& frame) : View(frame) {}

ProgressView::ProgressView(ProgressViewStyle style) : View(Rect(0, 0, 0, 2)) { style_ = style; }

void ProgressView::setProgress(double progress, bool) {
  // NaN is caught first because std::clamp would let it through.
  progress_ = std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0);
  setNeedsDisplay();
}

void ProgressView::drawRect(const Rect&) {
  auto ctx = graphics::getCurrentContext();
  if (!ctx) return;
  Rect b = bounds();
  ctx->setFillColor(trackTint_.value_or(Color::colorWithWhite(0.7, 0.5)));
  ctx->fillRect(b);
  ctx->setFillColor(progressTint_.value_or(tintColor()));
  // A width of 200 at progress 0.25 fills 50.
  ctx->fillRect(Rect(b.origin.x, b.origin.y, b.size.width * progress_, b.size.height));
}

}  // namespace os::ui
