/*
 * Rebuilds the button's edge lines as subviews on each layout pass. The setters only store a
 * changed value and ask for layout; layoutSubviews then makes the lines from the current bounds,
 * position and colour.
 */
#include "platform/ui/input/PPSlideLineButton.h"

#include "platform/ui/input/PPGeometry.h"

PPSlideLineButton::PPSlideLineButton(const os::ui::Rect& frame) : Button(frame) {}

void PPSlideLineButton::setLinePosition(unsigned long position) {
  if (position == linePosition_) return;
  linePosition_ = position;
  setNeedsLayout();
}

void PPSlideLineButton::setLineColor(const os::ui::Color& color) {
  if (color == lineColor_) return;
  lineColor_ = color;
  setNeedsLayout();
}

void PPSlideLineButton::layoutSubviews() {
  Button::layoutSubviews();
  // The last pass's lines must go first, or each layout would add another set.
  for (auto& v : lineViews_) v->removeFromSuperview();
  lineViews_.clear();
  const os::ui::Size size = bounds().size;
  const double w = PPHairlineWidth();
  // Centres the line vertically: a height of 44 gives y = 11.
  const double y = (size.height - kLineHeight) / 2;
  auto line = [&](double x) {
    auto v = std::make_shared<os::ui::View>(os::ui::Rect(x, y, w, kLineHeight));
    v->setBackgroundColor(lineColor_);
    return v;
  };
  if (linePosition_ == kLinePositionLeft || linePosition_ == kLinePositionBoth) {
    lineViews_.push_back(line(0));
  }
  if (linePosition_ == kLinePositionRight || linePosition_ == kLinePositionBoth) {
    // Moved in by its own width so that the line stays inside the right edge.
    lineViews_.push_back(line(size.width - w));
  }
  for (auto& v : lineViews_) addSubview(v);
}
