/*
 * Keeps one on/off value, flips it when a touch ends inside the control, and draws the track and
 * thumb from it.
 */
#include "os/ui/Switch.h"

#include "os/graphics/ImageContext.h"

namespace os::ui {

Switch::Switch(const Rect& frame) : Control(Rect(frame.origin, Size{kWidth, kHeight})) {}

void Switch::setFrame(const Rect& frame) {
  Control::setFrame(Rect(frame.origin, Size{kWidth, kHeight}));
}

void Switch::setOn(bool on, bool) {
  on_ = on;
  setNeedsDisplay();
}

void Switch::endTrackingWithTouch(Touch*, const Event* event) {
  if (!isTouchInside()) return;
  setOn(!on_, true);
  sendActionsForControlEvents(kControlEventValueChanged, event);
}

void Switch::drawRect(const Rect&) {
  auto ctx = graphics::getCurrentContext();
  if (!ctx) return;
  Rect b = bounds();
  double r = b.size.height / 2;
  ctx->setFillColor(on_ ? onTint_.value_or(Color::colorWithRed(0.3, 0.85, 0.4))
                        : Color::colorWithWhite(0.9, 1));
  ctx->beginPath();
  ctx->addPath(graphics::Path::bezierPathWithRoundedRect(b, r));
  ctx->fillPath();
  // The thumb keeps a margin of 2 on each side: in a 51 by 31 switch its diameter is 27, and its
  // left edge sits at 2 when off and at 51 - 27 - 2 = 22 when on.
  double d = b.size.height - 4;
  double x = on_ ? b.origin.x + b.size.width - d - 2 : b.origin.x + 2;
  ctx->setFillColor(thumbTint_.value_or(Color::whiteColor()));
  ctx->fillEllipseInRect(Rect(x, b.origin.y + 2, d, d));
}

}  // namespace os::ui
