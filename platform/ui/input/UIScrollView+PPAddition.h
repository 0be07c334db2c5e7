// UIScrollView(PPAddition): the largest content offset of a scroll view.
#pragma once

#include "os/ui/ScrollView.h"

struct UIScrollView_PPAddition {
  // x = max(content width + right inset − bounds width, −left inset),
  // y = max(content height + bottom inset − bounds height, −top inset).
  static os::ui::Point pp_maximumContentOffset(const os::ui::ScrollView& scrollView);
};
