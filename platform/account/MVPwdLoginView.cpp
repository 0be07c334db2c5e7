/*
 * Drives the password form: it fills in the session's user name on load, checks both fields on the
 * login tap and hands them to loginBlock. The reset form is kept in forgetView_ and reused.
 * loginView must be set before forgetPwd is called, since the reset form is added to that panel
 * and not to this view.
 */
#include "platform/account/MVPwdLoginView.h"

#include "os/base/Describe.h"
#include "os/runtime/ClassBuilder.h"
#include "platform/account/MVBaseResponse.h"
#include "platform/account/MVLoginFormSupport.h"
#include "platform/net/ShareVale.h"
#include "platform/ui/ROZMessage.h"
#include "platform/ui/UIView+Extension.h"

OS_RUNTIME_REGISTER(MVPwdLoginView) {
  os::runtime::ClassBuilder<MVPwdLoginView>("MVPwdLoginView", "UIView")
      .property("nameF", &MVPwdLoginView::nameF)
      .property("pwdF", &MVPwdLoginView::pwdF)
      .method("awakeFromNib", [](MVPwdLoginView& v) { v.awakeFromNib(); })
      .method("forgetPwd", [](MVPwdLoginView& v) { v.forgetPwd(); })
      .method("loginBtnClick:", [](MVPwdLoginView& v) { v.loginBtnClick(); });
}

os::ui::ViewPtr MVPwdLoginView::forgetView() {
  // A failed load leaves forgetView_ null, so the next call tries the nib again. The frame is set
  // once, on creation, so later calls do not undo a move.
  if (!forgetView_) {
    forgetView_ = UIView_Extension::ViewFromXib("MVSuForgetView");
    if (forgetView_) forgetView_->setFrame(os::ui::Rect(0, 0, 300, 310));
  }
  return forgetView_;
}

void MVPwdLoginView::awakeFromNib() {
  const os::Value name = ShareVale::sharedInstance().userName();
  const std::string text = MVBaseResponse::labelText(name);
  // An empty result means there is no name to show, and the field keeps what it had.
  if (!text.empty()) {
    if (auto f = nameF.lock()) f->setText(text);
  }
}

void MVPwdLoginView::forgetPwd() {
  auto panel = loginView.lock();
  auto form = forgetView();
  // Repeated taps add the same view object, not a new form each time.
  if (panel && form) panel->addSubview(form);
}

void MVPwdLoginView::loginBtnClick() {
  endEditing(true);
  if (isOK() && loginBlock) loginBlock(mvlogin::textOf(nameF), mvlogin::textOf(pwdF));
}

bool MVPwdLoginView::isOK() {
  const char* problem = nullptr;
  // "abcde" (5 units) is refused and "abcdef" (6) passes. With both fields empty, the toast is
  // about the name, as it is checked first.
  if (mvlogin::unitsOf(nameF) < 6) {
    problem = "用户名不少于6位";
  } else if (mvlogin::unitsOf(pwdF) == 0) {
    problem = "请输入密码";
  }
  if (problem) ROZMessage::showMessage(os::Value(problem), mvlogin::selfView(*this));
  return problem == nullptr;
}

bool MVPwdLoginView::textFieldShouldReturn(os::ui::TextField& field) {
  return mvlogin::returnFromField(field, nameF, pwdF);
}

void MVPwdLoginView::touchesBegan(const os::ui::TouchSet&, const os::ui::Event*) {
  endEditing(true);
}
