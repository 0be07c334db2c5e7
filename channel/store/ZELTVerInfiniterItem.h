// ZELTVerInfiniterItem: the portrait twin of the resource hall's goods card.
#pragma once

#include "channel/store/ZELTInfiniterItem.h"

class ZELTVerInfiniterItem : public ZELTInfiniterItem {
 public:
  static std::shared_ptr<ZELTVerInfiniterItem> make() {
    auto card = std::make_shared<ZELTVerInfiniterItem>();
    card->p_setUI();
    return card;
  }
  ZELTVerInfiniterItem() : ZELTInfiniterItem(ZELTStoreLayout::Portrait) {}
  std::string className() const override { return "ZELTVerInfiniterItem"; }
};
