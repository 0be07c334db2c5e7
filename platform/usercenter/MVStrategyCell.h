// MVStrategyCell: one guide article of the guide list, from the nib
// "MVStrategyCell" of ZURAR.bundle: the card (bgView, shadowed), the title,
// "发布时间：<post_date>" and the picture "pic1" (no placeholder; a text
// that is no URL keeps the picture shown). Registered with os/runtime as
// "MVStrategyCell". Main queue only.
#pragma once

#include <memory>

#include "os/base/Value.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TableViewCell.h"

class MVStrategyCell : public os::ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "MVStrategyCell";

  std::weak_ptr<os::ui::View> bgView;
  std::weak_ptr<os::ui::Label> nameL, timeL;
  std::weak_ptr<os::ui::ImageView> picView;

  using TableViewCell::TableViewCell;

  const os::Value& dic() const { return dic_; }
  void setDic(const os::Value& dic);
  void layoutSubviews() override;

  std::string className() const override { return "MVStrategyCell"; }

 private:
  os::Value dic_;
};
