// MVWelfareVipCell: one row of the VIP table of the welfare page, from the
// nib "MVWelfareVipCell" of ZURAR.bundle: level (label tag 10, "item1") and
// recharge amount (label tag 11, "item2"); the header row in "#4816CA" on
// "#E2EAFD", semibold, the others "#666666" on "#F2F3F1". Registered with
// os/runtime as "MVWelfareVipCell". Main queue only.
#pragma once

#include "os/base/Value.h"
#include "os/ui/TableViewCell.h"

class MVWelfareVipCell : public os::ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "MVWelfareVipCell";

  using TableViewCell::TableViewCell;

  const os::Value& dic() const { return dic_; }
  void setDic(const os::Value& dic);
  bool isFirst() const { return isFirst_; }
  void setIsFirst(bool first);

  std::string className() const override { return "MVWelfareVipCell"; }

 private:
  os::Value dic_;
  bool isFirst_ = false;
};
