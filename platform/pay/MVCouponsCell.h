// MVCouponsCell: one coupon of the coupon picker, from the nib
// "MVCouponsCell" of ZURAR.bundle. Its pick button is enabled exactly when
// the coupon can be used (av "1", the number 1 too) and calls couponsBlock
// with the model.
//
// Registered with os/runtime as "MVCouponsCell". Main queue only.
#pragma once

#include <functional>
#include <memory>

#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/TableViewCell.h"
#include "platform/pay/MVCouponsModel.h"

class MVCouponsCell : public os::ui::TableViewCell {
 public:
  using Block = std::function<void(const std::shared_ptr<MVCouponsModel>& model)>;
  static constexpr const char* kReuseIdentifier = "MVCouponsCell";

  std::weak_ptr<os::ui::Label> nameL, couponsL, moneyL, timeL, showL;
  std::weak_ptr<os::ui::Button> btn;
  std::weak_ptr<os::ui::View> bgView;
  Block couponsBlock;

  using TableViewCell::TableViewCell;

  const std::shared_ptr<MVCouponsModel>& model() const { return model_; }
  void setModel(std::shared_ptr<MVCouponsModel> model);
  void btnClick();
  void awakeFromNib();

  std::string className() const override { return "MVCouponsCell"; }

 private:
  std::shared_ptr<MVCouponsModel> model_;
};
