// ZELTStoreViewFactory: where the channel core gets the store windows and
// pop-ups it shows (VEVEvozAvodez::setStoreViewFactory). The store layer
// installs its factory at start-up; tests install recording doubles. A
// factory answers nullptr for a view it cannot make, and the core then shows
// nothing (and logs that).
#pragma once

#include <memory>

#include "channel/store/VORNNoticeView.h"

class ZELTStoreViewFactory {
 public:
  virtual ~ZELTStoreViewFactory() = default;

  // A new start-up notice pop-up.
  virtual std::shared_ptr<VORNNoticeView> makeNoticeView() { return nullptr; }
};
