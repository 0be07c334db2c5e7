// MVSuMyCouponCell: one of the player's vouchers, from the nib
// "MVSuMyCouponCell" of ZURAR.bundle: "¥<amount>" with the sign in 20 pt,
// "满%@可用", "满%@减%@", "%@可用" (the game) and "%@到期", on the usable
// background "mv_tab_myCouponBg1.png" when the page's status is true ("1"),
// else on "mv_tab_myCouponBg0.png" (both stretched between their caps,
// left 226, right 18). Registered with os/runtime as "MVSuMyCouponCell".
// Main queue only.
#pragma once

#include <memory>
#include <string>

#include "os/graphics/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TableViewCell.h"
#include "platform/usercenter/MVSuCouponModel.h"

class MVSuMyCouponCell : public os::ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "MVSuMyCouponCell";
  static constexpr const char* kUnusableImage = "mv_tab_myCouponBg0.png";
  static constexpr const char* kUsableImage = "mv_tab_myCouponBg1.png";
  static constexpr double kSignFontSize = 20;

  std::weak_ptr<os::ui::ImageView> bgPic;
  std::weak_ptr<os::ui::Label> moneyL, manL, showL, nameL, timeL;

  using TableViewCell::TableViewCell;

  void awakeFromNib();
  const std::shared_ptr<MVSuCouponModel>& model() const { return model_; }
  void setModel(std::shared_ptr<MVSuCouponModel> model);
  const std::string& status() const { return status_; }
  void setStatus(std::string status);

  std::string className() const override { return "MVSuMyCouponCell"; }

 private:
  os::graphics::ImagePtr image0_, image1_;
  std::shared_ptr<MVSuCouponModel> model_;
  std::string status_;
};
