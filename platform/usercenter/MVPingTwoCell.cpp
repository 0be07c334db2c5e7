/*
 * Shows one reply in a table row whose height follows its text. setModel draws the model through
 * MVPingViewParts and then sizes the text; layoutSubviews sizes it again after the base layout,
 * then places the pay badge. sizeThatFits measures nothing itself but relies on the frame left by
 * layoutText.
 */
#include "platform/usercenter/MVPingTwoCell.h"

#include <cmath>

#include "os/runtime/ClassBuilder.h"
#include "platform/ui/UIView+Extension.h"

OS_RUNTIME_REGISTER(MVPingTwoCell) {
  using C = MVPingTwoCell;
  os::runtime::ClassBuilder<C>("MVPingTwoCell", "UITableViewCell")
      .property("iconView", &C::iconView)
      .property("nameL", &C::nameL)
      .property("timeL", &C::timeL)
      .property("showL", &C::showL)
      .property("vipPic", &C::vipPic)
      .property("payPic", &C::payPic)
      .property("payPicLeft", &C::payPicLeft)
      .method("awakeFromNib", [](C& c) { c.awakeFromNib(); });
}

MVPingViewParts MVPingTwoCell::parts() const { return MVPingViewParts::common(*this); }

void MVPingTwoCell::awakeFromNib() {
  std::weak_ptr<MVPingTwoCell> weak = std::static_pointer_cast<MVPingTwoCell>(shared_from_this());
  // The weak capture lets the cell be freed while the handler still exists; a later call then does
  // nothing.
  parts().awake([weak] {
    if (auto self = weak.lock()) self->goToWebVc();
  });
}

void MVPingTwoCell::setModel(std::shared_ptr<MVPingModel> model) {
  model_ = std::move(model);
  if (model_) parts().show(*model_);
  layoutText();
}

void MVPingTwoCell::goToWebVc() { MVPingViewParts::openTitleLevels(myVC.lock()); }

void MVPingTwoCell::layoutText() {
  auto text = showL.lock();
  if (!text) return;
  auto frame = text->frame();
  // The label's current width decides the line breaks, so the height has to be worked out again
  // whenever that width changes.
  frame.size.height = std::ceil(text->sizeThatFits({frame.size.width, 10000}).height);
  text->setFrame(frame);
}

void MVPingTwoCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  layoutText();
  parts().placePayPic();
}

os::ui::Size MVPingTwoCell::sizeThatFits(os::ui::Size size) const {
  auto text = showL.lock();
  if (!text) return TableViewCell::sizeThatFits(size);
  // With the text's bottom at 64, the row is 64 + 12 = 76 high.
  return os::ui::Size{size.width > 0 ? size.width : bounds().size.width,
                      bottom(*text) + kBottomInset};
}
