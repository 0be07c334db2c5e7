// ZELTVerticalGiftViewController: the portrait twin of the time store's pack
// table.
#pragma once

#include "channel/store/ZELTGiftViewController.h"

class ZELTVerticalGiftViewController : public ZELTGiftViewController {
 public:
  ZELTVerticalGiftViewController() : ZELTGiftViewController(ZELTStoreLayout::Portrait) {}
  std::string className() const override { return "ZELTVerticalGiftViewController"; }
};
