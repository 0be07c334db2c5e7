// MVSuOrderCell: one game of the bookings lists, from the nib
// "MVSuOrderCell" of ZURAR.bundle: the icon ("pic1", placeholder
// "mv_tab_gamePlace.png"), the name, "<welfare> <size> <players>人在玩",
// up to three keywords (labels tagged 10 to 12, " <word> "; the others
// emptied and hidden) and the discount corner tag ("  <discount>  ", top
// right and bottom left rounded 7; hidden and emptied without a discount).
// Registered with os/runtime as "MVSuOrderCell". Main queue only.
#pragma once

#include <memory>

#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TableViewCell.h"
#include "platform/usercenter/MVSuOrderModel.h"

class MVSuOrderCell : public os::ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "MVSuOrderCell";
  static constexpr long kFirstKeywordTag = 10;
  static constexpr int kKeywords = 3;

  std::weak_ptr<os::ui::ImageView> iconView;
  std::weak_ptr<os::ui::Label> nameL, showL, tagL;

  using TableViewCell::TableViewCell;

  const std::shared_ptr<MVSuOrderModel>& model() const { return model_; }
  void setModel(std::shared_ptr<MVSuOrderModel> model);

  std::string className() const override { return "MVSuOrderCell"; }

 private:
  std::shared_ptr<MVSuOrderModel> model_;
};
