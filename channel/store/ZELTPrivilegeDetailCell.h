// ZELTPrivilegeDetailCell: a tile of a privilege item grid (ZELTGMDetailCell,
// ZELTVIPDetailCell): a rounded box with the item's icon, name and count,
// and the claimed stamp "albuy" in its lower right corner. Selected: white
// name on teal, teal count on white; otherwise the reverse on light grey.
// Main queue.
#pragma once

#include <memory>
#include <string>

#include "channel/store/ZELTPrivilegeKind.h"
#include "os/ui/CollectionViewCell.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

class ZELTPrivilegeDetailCell : public os::ui::CollectionViewCell {
 public:
  explicit ZELTPrivilegeDetailCell(const ZELTPrivilegeKind& kind,
                                   const os::ui::Rect& frame = os::ui::Rect());

  // Made on first use.
  std::shared_ptr<os::ui::ImageView> bgView();
  std::shared_ptr<os::ui::ImageView> icon();
  std::shared_ptr<os::ui::Label> name();
  std::shared_ptr<os::ui::Label> num();
  std::shared_ptr<os::ui::ImageView> albuy();

  // Starts the read of the icon (a reused tile keeps its old icon until the
  // read is done).
  void setIconUrl(std::string iconUrl);
  void setGiftName(std::string giftName);
  void setGiftNum(std::string giftNum);
  const std::string& iconUrl() const { return iconUrl_; }
  const std::string& giftName() const { return giftName_; }
  const std::string& giftNum() const { return giftNum_; }

  void setSelected(bool selected) override;
  void layoutSubviews() override;
  std::string className() const override { return kind_->detailCellClass; }

 private:
  void applyLook();

  const ZELTPrivilegeKind* kind_;
  std::shared_ptr<os::ui::ImageView> bgView_, icon_, albuy_;
  std::shared_ptr<os::ui::Label> name_, num_;
  std::string iconUrl_, giftName_, giftNum_;
};
