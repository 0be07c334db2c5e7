// MVSuBillCell: one ledger entry, from the nib "MVSuBillCell" of
// ZURAR.bundle: the date ("time"), the description ("remark") and the
// amount, "+<money>" for an income entry and "-<money>" for a spending one
// (setIsGet, after setDic). Registered with os/runtime as "MVSuBillCell".
// Main queue only.
#pragma once

#include <memory>

#include "os/base/Value.h"
#include "os/ui/Label.h"
#include "os/ui/TableViewCell.h"

class MVSuBillCell : public os::ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "MVSuBillCell";

  std::weak_ptr<os::ui::Label> timeL, numL, extL;

  using TableViewCell::TableViewCell;

  const os::Value& dic() const { return dic_; }
  void setDic(const os::Value& dic);
  bool isGet() const { return isGet_; }
  void setIsGet(bool isGet);

  std::string className() const override { return "MVSuBillCell"; }

 private:
  os::Value dic_;
  bool isGet_ = false;
};
