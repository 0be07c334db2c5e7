#include "platform/usercenter/MVSuMyCouponCell.h"

#include "os/base/Describe.h"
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
  if (!model_) return;
  if (auto money = moneyL.lock()) {
    money->setAttributedText(
        NSString_URLEncode::getPriceAttribute(os::format("¥%@", mvuc::textOf(model_->coupon_money)),
                                              os::text::Font::systemFontOfSize(kSignFontSize)));
  }
  if (auto minimum = manL.lock())
    minimum->setText(os::format("满%@可用", mvuc::textOf(model_->pay_money)));
  if (auto rule = showL.lock()) {
    rule->setText(os::format("满%@减%@", mvuc::textOf(model_->pay_money),
                             mvuc::textOf(model_->coupon_money)));
  }
  if (auto name = nameL.lock()) name->setText(os::format("%@可用", mvuc::textOf(model_->gamename)));
  if (auto time = timeL.lock()) time->setText(os::format("%@到期", mvuc::textOf(model_->end_time)));
}

void MVSuMyCouponCell::setStatus(std::string status) {
  status_ = std::move(status);
  if (auto background = bgPic.lock()) {
    background->setImage(os::Value(status_).boolValue() ? image1_ : image0_);
  }
}
