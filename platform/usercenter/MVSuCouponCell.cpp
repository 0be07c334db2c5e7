/*
 * Fills a table row from a voucher: the nib step puts in the stretched background, and setModel
 * writes the voucher's fields into the labels, which the cell holds only weakly.
 */
#include "platform/usercenter/MVSuCouponCell.h"

#include "os/base/Describe.h"
#include "os/base/DisplayText.h"
#include "os/runtime/ClassBuilder.h"
#include "platform/ui/UIImage+MVColor.h"
#include "platform/usercenter/MVValueText.h"

OS_RUNTIME_REGISTER(MVSuCouponCell) {
  using C = MVSuCouponCell;
  os::runtime::ClassBuilder<C>("MVSuCouponCell", "UITableViewCell")
      .property("moneyL", &C::moneyL)
      .property("manL", &C::manL)
      .property("showL", &C::showL)
      .property("timeL", &C::timeL)
      .property("bgPic", &C::bgPic)
      .method("awakeFromNib", [](C& c) { c.awakeFromNib(); });
}

void MVSuCouponCell::awakeFromNib() {
  auto background = bgPic.lock();
  auto image = UIImage_MVColor::sdkImageNamed(kBackgroundImage);
  if (!background || !image) return;
  // The outer 36 and 179 points keep their width and the strip between them stretches: in an image
  // view 375 points wide it takes 375 - 36 - 179 = 160.
  background->setImage(image->resizableImageWithCapInsets(
      os::graphics::EdgeInsets{0, 36, 0, 179}, os::graphics::ImageResizingMode::Stretch));
}

void MVSuCouponCell::setModel(std::shared_ptr<MVSuCouponModel> model) {
  model_ = std::move(model);
  // A null model is stored, but the labels keep the text they had before.
  if (!model_) return;
  if (auto money = moneyL.lock()) money->setText(mvuc::textOf(model_->coupon_money));
  if (auto minimum = manL.lock())
    minimum->setText(os::displayFormat("满%@元可用", model_->pay_money));
  if (auto game = showL.lock()) game->setText(os::displayFormat("适用于《%@》", model_->gamename));
  if (auto time = timeL.lock()) time->setText(mvuc::textOf(model_->time));
}
