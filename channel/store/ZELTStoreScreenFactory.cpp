#include "channel/store/ZELTStoreScreenFactory.h"

#include "channel/store/ZELTLevelPopView.h"
#include "channel/store/ZELTTimePopView.h"

std::shared_ptr<ZELTTimePopViewInterface> ZELTStoreScreenFactory::makeTimePopView() {
  return ZELTTimePopView::make();
}

std::shared_ptr<ZELTLevelPopViewInterface> ZELTStoreScreenFactory::makeLevelPopView() {
  return ZELTLevelPopView::make();
}
