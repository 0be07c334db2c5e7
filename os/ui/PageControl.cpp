/*
 * Draws a centred row of dots, one for each page, and turns a touch that ends inside into a step
 * of one page. Changes of the page go through setCurrentPage, which keeps it in range and asks for
 * a redraw.
 */
#include "os/ui/PageControl.h"

#include <algorithm>

#include "os/graphics/ImageContext.h"
#include "os/ui/Touch.h"

namespace os::ui {

namespace {
constexpr double kDot = 7;
constexpr double kDotSpacing = 16;
}  // namespace

PageControl::PageControl(const Rect& frame) : Control(frame) {}

void PageControl::setNumberOfPages(long n) {
  numberOfPages_ = std::max(0L, n);
  // Sets the same page again so that it is clamped to the new count: page 4 of 5 becomes 2 when 3
  // pages remain.
  setCurrentPage(currentPage_);
}

void PageControl::setCurrentPage(long page) {
  currentPage_ = std::clamp(page, 0L, std::max(0L, numberOfPages_ - 1));
  setNeedsDisplay();
}

Size PageControl::sizeForNumberOfPages(long pages) const {
  if (pages <= 0) return {0, 37};
  // Three pages give 7 + 2 * 16 + 2 * 16 = 71 points: the dots plus one spacing at each side.
  return {kDot + (pages - 1) * kDotSpacing + 2 * kDotSpacing, 37};
}

void PageControl::endTrackingWithTouch(Touch* touch, const Event* event) {
  if (!touch || !isTouchInside()) return;
  Point p = touch->locationInView(this);
  long before = currentPage_;
  setCurrentPage(p.x < bounds().size.width / 2 ? currentPage_ - 1 : currentPage_ + 1);
  // A tap on the left half at page 0 is clamped back to 0, so no event is sent.
  if (currentPage_ != before) sendActionsForControlEvents(kControlEventValueChanged, event);
}

void PageControl::drawRect(const Rect&) {
  auto ctx = graphics::getCurrentContext();
  if (!ctx || numberOfPages_ <= 0 || (hidesForSinglePage_ && numberOfPages_ == 1)) return;
  Rect b = bounds();
  double width = kDot + (numberOfPages_ - 1) * kDotSpacing;
  double x = b.origin.x + (b.size.width - width) / 2;
  double y = b.origin.y + (b.size.height - kDot) / 2;
  for (long i = 0; i < numberOfPages_; ++i) {
    ctx->setFillColor(i == currentPage_ ? currentTint_.value_or(Color::whiteColor())
                                        : pageTint_.value_or(Color::colorWithWhite(1, 0.3)));
    ctx->fillEllipseInRect(Rect(x + i * kDotSpacing, y, kDot, kDot));
  }
}

}  // namespace os::ui
