// PPQueuingScrollViewDelegate: the page provider of PPQueuingScrollView.
#pragma once

#include "os/ui/ScrollView.h"

class PPQueuingScrollView;

class PPQueuingScrollViewDelegate : public os::ui::ScrollViewDelegate {
 public:
  // The page before / after the given page; nullptr where the sequence ends.
  virtual os::ui::ViewPtr queuingScrollView_viewBeforeView(PPQueuingScrollView& scrollView,
                                                           const os::ui::ViewPtr& view) = 0;
  virtual os::ui::ViewPtr queuingScrollView_viewAfterView(PPQueuingScrollView& scrollView,
                                                          const os::ui::ViewPtr& view) = 0;
  // Optional: the focused page changed (the scroll view's focusView is the
  // new one).
  virtual void queuingScrollViewChangedFocusView(PPQueuingScrollView& /*scrollView*/,
                                                 const os::ui::ViewPtr& /*previousFocusView*/) {}
};
