/*
 * Gives the offset that shows the very end of the content, falling back to the resting offset when
 * the content is too small to scroll.
 */
#include <algorithm>

#include "platform/ui/input/UIScrollView+PPAddition.h"

os::ui::Point UIScrollView_PPAddition::pp_maximumContentOffset(const os::ui::ScrollView& sv) {
  os::ui::Size content = sv.contentSize();
  os::ui::EdgeInsets inset = sv.contentInset();
  os::ui::Size bounds = sv.bounds().size;
  return {std::max(content.width + inset.right - bounds.width, -inset.left),
          std::max(content.height + inset.bottom - bounds.height, -inset.top)};
}
