#include "platform/usercenter/MVSuOrderCell.h"

#include "os/base/Describe.h"
#include "os/base/DisplayText.h"
#include "os/runtime/ClassBuilder.h"
#include "platform/ui/UIImageView+MVExtension.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/usercenter/MVValueText.h"

OS_RUNTIME_REGISTER(MVSuOrderCell) {
  using C = MVSuOrderCell;
  os::runtime::ClassBuilder<C>("MVSuOrderCell", "UITableViewCell")
      .property("iconView", &C::iconView)
      .property("nameL", &C::nameL)
      .property("showL", &C::showL)
      .property("tagL", &C::tagL);
}

namespace {

using mvuc::textOf;

constexpr os::graphics::RectCorner kTopRightAndBottomLeft = 6;

}  // namespace

void MVSuOrderCell::setModel(std::shared_ptr<MVSuOrderModel> model) {
  model_ = std::move(model);
  if (!model_) return;
  if (auto icon = iconView.lock()) {
    setGameIconWithUrlStr(icon, textOf(model_->pic1), "mv_tab_gamePlace.png");
  }
  if (auto name = nameL.lock()) name->setText(textOf(model_->gamename));
  if (auto show = showL.lock()) {
    show->setText(os::displayFormat("%@ %@ %@人在玩", model_->welfare, model_->gamesize,
                                    model_->downloadnum));
  }
  const os::Value words = model_->fuli.isArray() ? model_->fuli : os::Value::array();
  for (int i = 0; i < kKeywords; ++i) {
    auto label = std::dynamic_pointer_cast<os::ui::Label>(viewWithTag(kFirstKeywordTag + i));
    if (!label) continue;
    if (static_cast<std::size_t>(i) < words.count()) {
      label->setHidden(false);
      label->setText(os::displayFormat(" %@ ", words[static_cast<std::size_t>(i)]));
    } else {
      label->setText("");
      label->setHidden(true);
    }
  }
  if (auto tag = tagL.lock()) {
    if (model_->hasDiscount()) {
      tag->setHidden(false);
      tag->setText(os::displayFormat("  %@  ", model_->box_discount));
      tag->setNeedsLayout();
      tag->layoutIfNeeded();
      setCornerRadius(*tag, 7, kTopRightAndBottomLeft);
    } else {
      tag->setHidden(true);
      tag->setText("");
    }
  }
}
