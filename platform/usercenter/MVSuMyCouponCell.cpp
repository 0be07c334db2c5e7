/*
 * Fills one voucher row from a model and picks its background from a status. The two backgrounds
 * are prepared once when the nib wakes, so a reused cell just switches between them. Text and
 * background are set separately by setModel and setStatus, and the list calls both for a row that
 * has data.
 */
#include "platform/usercenter/MVSuMyCouponCell.h"

#include "os/base/Describe.h"
#include "os/base/DisplayText.h"
#include "os/runtime/ClassBuilder.h"
#include "os/text/Font.h"
#include "platform/net/NSString+URLEncode.h"
#include "platform/ui/UIImage+MVColor.h"
#include "platform/usercenter/MVValueText.h"

OS_RUNTIME_REGISTER(MVSuMyCouponCell) {
  using C = MVSuMyCouponCell;
  os::runtime::ClassBuilder<C>("MVSuMyCouponCell", "UITableViewCell")
      .property("bgPic", &C::bgPic)
      .property("moneyL", &C::moneyL)
      .property("manL", &C::manL)
      .property("showL", &C::showL)
      .property("nameL", &C::nameL)
      .property("timeL", &C::timeL)
      .method("awakeFromNib", [](C& c) { c.awakeFromNib(); });
}

namespace {

// The left 226 and right 18 points keep their size and the strip between them stretches: at a
// width of 300 the middle gets 300 - 226 - 18 = 56. With no top or bottom caps the height
// stretches as a whole. A missing image gives null.
os::graphics::ImagePtr myCouponBackground(const char* name) {
  auto image = UIImage_MVColor::sdkImageNamed(name);
  return image ? image->resizableImageWithCapInsets(os::graphics::EdgeInsets{0, 226, 0, 18},
                                                    os::graphics::ImageResizingMode::Stretch)
               : nullptr;
}

}  // namespace

void MVSuMyCouponCell::awakeFromNib() {
  image0_ = myCouponBackground(kUnusableImage);
  image1_ = myCouponBackground(kUsableImage);
}

void MVSuMyCouponCell::setModel(std::shared_ptr<MVSuCouponModel> model) {
  model_ = std::move(model);
  // A null model is stored, but the labels keep their current texts.
  if (!model_) return;
  if (auto money = moneyL.lock()) {
    money->setAttributedText(
        NSString_URLEncode::getPriceAttribute(os::displayFormat("¥%@", model_->coupon_money),
                                              os::text::Font::systemFontOfSize(kSignFontSize)));
  }
  if (auto minimum = manL.lock())
    minimum->setText(os::displayFormat("满%@可用", model_->pay_money));
  if (auto rule = showL.lock()) {
    // With pay_money 100 and coupon_money 10 this reads "满100减10".
    rule->setText(os::displayFormat("满%@减%@", model_->pay_money, model_->coupon_money));
  }
  if (auto name = nameL.lock()) name->setText(os::displayFormat("%@可用", model_->gamename));
  if (auto time = timeL.lock()) time->setText(os::displayFormat("%@到期", model_->end_time));
}

void MVSuMyCouponCell::setStatus(std::string status) {
  status_ = std::move(status);
  if (auto background = bgPic.lock()) {
    // "1" picks the usable image and "0" the other. Both are null until awakeFromNib has run, so
    // it has to come before the first status.
    background->setImage(os::Value(status_).boolValue() ? image1_ : image0_);
  }
}
