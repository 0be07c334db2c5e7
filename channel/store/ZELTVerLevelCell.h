// ZELTVerLevelCell: the portrait twin of the level store's row.
#pragma once

#include "channel/store/ZELTLevelCell.h"

class ZELTVerLevelCell : public ZELTLevelCell {
 public:
  ZELTVerLevelCell(os::ui::TableViewCellStyle style, std::string reuseIdentifier)
      : ZELTLevelCell(ZELTStoreLayout::Portrait, style, std::move(reuseIdentifier)) {}
  std::string className() const override { return "ZELTVerLevelCell"; }
};
