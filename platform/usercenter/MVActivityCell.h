// MVActivityCell: one activity of the activity list, from the nib
// "MVActivityCell" of ZURAR.bundle: the card (bgView, shadowed), the tag
// ("flag" on the colour "flag_color"; an unknown colour is clear), the
// title, "发布时间：<post_date>" and the picture "pic1" (no placeholder; a
// text that is no URL keeps the picture shown). Registered with os/runtime
// as "MVActivityCell". Main queue only.
#pragma once

#include <memory>

#include "os/base/Value.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TableViewCell.h"

class MVActivityCell : public os::ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "MVActivityCell";

  std::weak_ptr<os::ui::View> bgView;
  std::weak_ptr<os::ui::Label> nameL, tagL, timeL;
  std::weak_ptr<os::ui::ImageView> picView;

  using TableViewCell::TableViewCell;

  const os::Value& dic() const { return dic_; }
  void setDic(const os::Value& dic);
  void layoutSubviews() override;
  // The row's automatic height: the card and 8 below it.
  os::ui::Size sizeThatFits(os::ui::Size size) const override;

  std::string className() const override { return "MVActivityCell"; }

 private:
  os::Value dic_;
};
