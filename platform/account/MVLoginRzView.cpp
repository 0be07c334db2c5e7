/*
 * Fits the real-name form to a login record and passes on its two scene actions, one to the
 * owner's block and one to the game-box opener.
 */
#include "platform/account/MVLoginRzView.h"

#include "os/base/Log.h"
#include "os/base/Strings.h"
#include "os/runtime/ClassBuilder.h"
#include "platform/ui/MVGameBox.h"
#include "platform/ui/UIColor+XTExtention.h"

OS_RUNTIME_REGISTER(MVLoginRzView) {
  os::runtime::ClassBuilder<MVLoginRzView>("MVLoginRzView", "MVRzForm")
      .property("rzBtnLeft", &MVLoginRzView::rzBtnLeft)
      .method("awakeFromNib", [](MVLoginRzView& v) { v.awakeFromNib(); })
      .method("showDetail", [](MVLoginRzView& v) { v.showDetail(); })
      .method("doReceive", [](MVLoginRzView& v) { v.doReceive(); });
}

void MVLoginRzView::setLoginData(std::shared_ptr<LoginResult> loginData) {
  MVRzForm::setLoginData(std::move(loginData));
  // Read from loginData_, as the argument has been moved from. Without a record must is false, so
  // the close button and the 157.5 offset return when a form is used again.
  const bool must = loginData_ && loginData_->isMustRZ;
  if (auto close = closeBtn.lock()) close->setHidden(must);
  if (auto left = rzBtnLeft.lock())
    left->setConstant(must ? kCommitLeftWhenMust : kCommitLeftWithClose);
}

void MVLoginRzView::awakeFromNib() {
  if (auto close = closeBtn.lock()) {
    close->layer()->setBorderColor(UIColor_XTExtention::colorWithHexString("#999999"));
  }
}

void MVLoginRzView::showDetail() {
  if (goToDetail) goToDetail();
}

void MVLoginRzView::doReceive() { MVGameBox::open(); }
