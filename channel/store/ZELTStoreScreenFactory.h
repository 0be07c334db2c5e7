// ZELTStoreScreenFactory: the store layer's factory of the screens the
// channel core opens, installed at launch (VEVEvozAvodez::setStoreViewFactory).
// It makes the time-store reminder banner and the level-up offer; the other
// screens are not built yet and come back as nullptr (the core then shows
// nothing and logs it).
#pragma once

#include <memory>

#include "channel/store/ZELTStoreViewFactory.h"

class ZELTStoreScreenFactory : public ZELTStoreViewFactory {
 public:
  std::shared_ptr<ZELTTimePopViewInterface> makeTimePopView() override;
  std::shared_ptr<ZELTLevelPopViewInterface> makeLevelPopView() override;
};
