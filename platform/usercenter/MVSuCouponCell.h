// MVSuCouponCell: one voucher of the claim centre, from the nib
// "MVSuCouponCell" of ZURAR.bundle: the amount ("%@"), "满%@元可用",
// "适用于《%@》" and the validity text, on the background
// "mv_su_couponCellBg.png" stretched between its caps (left 36, right
// 179). Registered with os/runtime as "MVSuCouponCell". Main queue only.
#pragma once

#include <memory>

#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TableViewCell.h"
#include "platform/usercenter/MVSuCouponModel.h"

class MVSuCouponCell : public os::ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "MVSuCouponCell";
  static constexpr const char* kBackgroundImage = "mv_su_couponCellBg.png";

  std::weak_ptr<os::ui::Label> moneyL, manL, showL, timeL;
  std::weak_ptr<os::ui::ImageView> bgPic;

  using TableViewCell::TableViewCell;

  void awakeFromNib();
  const std::shared_ptr<MVSuCouponModel>& model() const { return model_; }
  void setModel(std::shared_ptr<MVSuCouponModel> model);

  std::string className() const override { return "MVSuCouponCell"; }

 private:
  std::shared_ptr<MVSuCouponModel> model_;
};
