/*
 * Fills one coupon row from its model and passes a tap on the pick button to whoever set
 * couponsBlock. awakeFromNib gives the outlets their fixed look, while setModel runs for a row
 * about to be shown and changes the texts and the button's enabled state. The outlets are weak, so
 * a missing one is skipped.
 */
#include "platform/pay/MVCouponsCell.h"

#include "os/base/Describe.h"
#include "os/base/DisplayText.h"
#include "os/runtime/ClassBuilder.h"
#include "platform/account/MVBaseResponse.h"
#include "platform/ui/UIButton+FillColor.h"

OS_RUNTIME_REGISTER(MVCouponsCell) {
  os::runtime::ClassBuilder<MVCouponsCell>("MVCouponsCell", "UITableViewCell")
      .property("nameL", &MVCouponsCell::nameL)
      .property("couponsL", &MVCouponsCell::couponsL)
      .property("moneyL", &MVCouponsCell::moneyL)
      .property("timeL", &MVCouponsCell::timeL)
      .property("showL", &MVCouponsCell::showL)
      .property("btn", &MVCouponsCell::btn)
      .property("bgView", &MVCouponsCell::bgView)
      .method("awakeFromNib", [](MVCouponsCell& c) { c.awakeFromNib(); })
      .method("btnClick", [](MVCouponsCell& c) { c.btnClick(); });
}

namespace {

void setText(const std::weak_ptr<os::ui::Label>& label, const std::string& text) {
  if (auto l = label.lock()) l->setText(text);
}

// Components run from 0 to 255 and are divided by 255.0 to stay in floating point: 170 becomes
// about 0.67, where integer division would give 0.
os::ui::Color rgb(int r, int g, int b) {
  return os::ui::Color::colorWithRed(r / 255.0, g / 255.0, b / 255.0);
}

}  // namespace

void MVCouponsCell::setModel(std::shared_ptr<MVCouponsModel> model) {
  model_ = std::move(model);
  if (!model_) return;
  if (auto button = btn.lock()) {
    button->setEnabled(model_->isAvailable());
    button->layer()->setBackgroundColor(rgb(40, 144, 249));
  }
  setText(nameL, MVBaseResponse::labelText(model_->coupon_name));
  setText(couponsL, os::displayFormat("%@元", model_->coupon_money));
  setText(moneyL, os::displayFormat("满%@元可用", model_->pay_money));
  setText(timeL, os::displayFormat("有效期:%@", model_->av_time));
  setText(showL, model_->isForOneGame() ? "专用券" : "通用券");
}

void MVCouponsCell::btnClick() {
  if (!couponsBlock) return;
  // The call goes through a local copy, so the block may replace or clear couponsBlock while it
  // runs.
  Block block = couponsBlock;
  block(model_);
}

void MVCouponsCell::awakeFromNib() {
  setBackgroundColor(os::ui::Color::clearColor());
  if (auto view = bgView.lock()) {
    view->layer()->setCornerRadius(5);
    view->setClipsToBounds(true);
  }
  // The two fills follow the enabled state that setModel sets: blue for a usable coupon, grey for
  // one that cannot be picked.
  if (auto button = btn.lock()) {
    button->titleLabel()->setLineBreakMode(os::text::LineBreakMode::ByWordWrapping);
    button->layer()->setCornerRadius(5);
    button->setClipsToBounds(true);
    ::setBackgroundColor(*button, rgb(48, 146, 246), os::ui::kControlStateNormal);
    ::setBackgroundColor(*button, rgb(170, 170, 170), os::ui::kControlStateDisabled);
  }
}
