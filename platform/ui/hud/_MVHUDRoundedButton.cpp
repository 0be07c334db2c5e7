/*
 * Keeps a bordered button's shape, colours and size in step with its state. Layout derives the
 * corner radius from the height, and a title colour change also refreshes the border and the
 * highlight background.
 */
#include "platform/ui/hud/_MVHUDRoundedButton.h"

#include <cmath>

using os::ui::Color;

_MVHUDRoundedButton::_MVHUDRoundedButton(const os::ui::Rect& frame, bool sizeNeedsTitle)
    : Button(frame), sizeNeedsTitle_(sizeNeedsTitle) {
  layer()->setBorderWidth(1);
}

void _MVHUDRoundedButton::layoutSubviews() {
  Button::layoutSubviews();
  layer()->setCornerRadius(std::ceil(bounds().size.height / 2));
}

os::ui::Size _MVHUDRoundedButton::intrinsicContentSize() const {
  // Reporting (0, 0) makes the HUD's stack treat the button as absent, without a gap above it.
  if (allControlEvents() == 0) return {0, 0};
  if (sizeNeedsTitle_) {
    const auto title = titleForState(os::ui::kControlStateNormal);
    if (!title || title->empty()) return {0, 0};
  }
  os::ui::Size size = Button::intrinsicContentSize();
  size.width += 20;
  return size;
}

void _MVHUDRoundedButton::setTitleColor(std::optional<Color> color, os::ui::ControlState state) {
  Button::setTitleColor(color, state);
  // Reapplied with the same state because the background is derived from the selected title
  // colour, which may just have changed.
  setHighlighted(isHighlighted());
  layer()->setBorderColor(color);
}

void _MVHUDRoundedButton::setHighlighted(bool highlighted) {
  Button::setHighlighted(highlighted);
  const auto selected = titleColorForState(os::ui::kControlStateSelected);
  if (highlighted && selected) {
    setBackgroundColor(selected->colorWithAlphaComponent(0.1));
  } else {
    setBackgroundColor(Color::clearColor());
  }
}
