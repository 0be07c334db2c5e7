// MVServerCell: one server opening, from the nib "MVServerCell" of
// ZURAR.bundle: the name, "<day> <hour>", "已开服" on light grey or
// "未开服" on "#6137E7", and the dot (pointIcon) drawn as a template in
// "#6137E7". Registered with os/runtime as "MVServerCell". Main queue only.
#pragma once

#include <memory>

#include "os/base/Value.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TableViewCell.h"

class MVServerCell : public os::ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "MVServerCell";

  std::weak_ptr<os::ui::Label> serverL, timeL, statusL;
  std::weak_ptr<os::ui::ImageView> pointIcon;

  using TableViewCell::TableViewCell;

  void awakeFromNib();
  const os::Value& dic() const { return dic_; }
  void setDic(const os::Value& dic);

  std::string className() const override { return "MVServerCell"; }

 private:
  os::Value dic_;
};
