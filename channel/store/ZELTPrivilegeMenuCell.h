// ZELTPrivilegeMenuCell: a row of a privilege category menu (ZELTGMMenuCell,
// ZELTVIPMenuCell): a rounded box with the category name centred in it, teal
// on light grey, or white on teal while the row is selected. The table
// draws no selection of its own. Main queue.
#pragma once

#include <memory>
#include <string>

#include "channel/store/ZELTPrivilegeKind.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TableViewCell.h"

class ZELTPrivilegeMenuCell : public os::ui::TableViewCell {
 public:
  ZELTPrivilegeMenuCell(const ZELTPrivilegeKind& kind, const std::string& reuseIdentifier);

  // Made on first use.
  std::shared_ptr<os::ui::Label> categoryTitleLabel();
  std::shared_ptr<os::ui::ImageView> bgView();
  // Sets the label's text and nothing else.
  void setFirstTitle(std::string firstTitle);
  const std::string& firstTitle() const { return firstTitle_; }

  // Sets the flag and applies its look at once.
  void setSelected(bool selected, bool animated) override;
  void layoutSubviews() override;
  std::string className() const override { return kind_->menuCellClass; }

 private:
  void applyLook();

  const ZELTPrivilegeKind* kind_;
  std::shared_ptr<os::ui::Label> categoryTitleLabel_;
  std::shared_ptr<os::ui::ImageView> bgView_;
  std::string firstTitle_;
};
