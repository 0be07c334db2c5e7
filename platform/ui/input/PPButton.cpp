/*
 * Tests a touch against the inset bounds first and then against the button's own test, so a point
 * counts when either accepts it.
 */
#include "platform/ui/input/PPButton.h"

bool PPButton::pointInside(os::ui::Point p, const os::ui::Event* event) const {
  os::ui::Rect b = bounds();
  os::ui::Rect area(b.origin.x + touchInsets_.left, b.origin.y + touchInsets_.top,
                    b.size.width - touchInsets_.left - touchInsets_.right,
                    b.size.height - touchInsets_.top - touchInsets_.bottom);
  if (area.size.width > 0 && area.size.height > 0 && os::graphics::contains(area, p)) return true;
  return Button::pointInside(p, event);
}
