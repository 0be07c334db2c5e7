// Internal to os/ui: the springs-and-struts rule of autoresizing masks, shared
// by a view resizing its subviews and by a scene's view taking the screen's
// size when its controller first shows it. Not for other modules.
#pragma once

#include "os/ui/Types.h"

namespace os::ui::detail {

// The frame a view with this mask takes when its superview's bounds go from
// oldParent to newParent: along each axis the flexible parts (margins and
// size) share the change in proportion to their current lengths (equally
// when they are all zero); a size never goes below zero.
Rect autoresizedFrame(Rect frame, AutoresizingMask mask, Size oldParent, Size newParent);

}  // namespace os::ui::detail
