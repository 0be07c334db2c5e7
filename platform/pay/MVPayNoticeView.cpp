/*
 * Shows a payment's outcome and hands it on when a button is tapped. setState must come before a
 * tap, since both buttons report whatever error and status the panel holds at that moment. The
 * runtime registration makes the outlet and the button actions reachable by name.
 */
#include "platform/pay/MVPayNoticeView.h"

#include "os/base/Describe.h"
#include "os/base/DisplayText.h"
#include "os/runtime/ClassBuilder.h"
#include "platform/ui/UIView+Extension.h"

OS_RUNTIME_REGISTER(MVPayNoticeView) {
  os::runtime::ClassBuilder<MVPayNoticeView>("MVPayNoticeView", "UIView")
      .property("statusL", &MVPayNoticeView::statusL)
      .method("awakeFromNib", [](MVPayNoticeView& v) { v.awakeFromNib(); })
      .method("doCancel:", [](MVPayNoticeView& v) { v.doCancel(); })
      .method("doGo:", [](MVPayNoticeView& v) { v.doGo(); });
}

std::shared_ptr<MVPayNoticeView> MVPayNoticeView::ViewFromXib() {
  return UIView_Extension::ViewFromXib<MVPayNoticeView>("MVPayNoticeView");
}

void MVPayNoticeView::awakeFromNib() {
  layer()->setCornerRadius(5);
  setClipsToBounds(true);
}

void MVPayNoticeView::doCancel() {
  if (!goToGameBlock) return;
  // Keep the panel (and the block) alive while it reports.
  auto self = std::static_pointer_cast<MVPayNoticeView>(shared_from_this());
  // The copy goes on running even if the call replaces or clears the member.
  Block block = goToGameBlock;
  removeFromSuperview();
  block(payError, payStatus);
}

void MVPayNoticeView::doGo() {
  if (!goToApplyBlock) return;
  auto self = std::static_pointer_cast<MVPayNoticeView>(shared_from_this());
  Block block = goToApplyBlock;
  block(payError, payStatus);
}

void MVPayNoticeView::setState(os::ErrorPtr error, const os::Value& status,
                               const os::Value& statusText) {
  payError = std::move(error);
  payStatus = status;
  // The label is held weakly; without it the outcome is still kept for the buttons.
  if (auto label = statusL.lock()) {
    label->setText(os::displayText(statusText));
  }
}
