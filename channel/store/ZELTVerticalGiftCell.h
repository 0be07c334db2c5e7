// ZELTVerticalGiftCell: the portrait twin of the time store's gift-pack row.
#pragma once

#include "channel/store/ZELTGiftCell.h"

class ZELTVerticalGiftCell : public ZELTGiftCell {
 public:
  ZELTVerticalGiftCell(os::ui::TableViewCellStyle style, std::string reuseIdentifier)
      : ZELTGiftCell(ZELTStoreLayout::Portrait, style, std::move(reuseIdentifier)) {}
  std::string className() const override { return "ZELTVerticalGiftCell"; }
};
