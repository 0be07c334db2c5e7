/*
 * Drives the phone-code form along two separate paths. getCode checks the number and leaves the
 * SMS request and the countdown to mvlogin::sendCode; loginBtnClick runs isOK and passes number
 * and code to loginBlock. Neither path records anything for the other, so a login does not depend
 * on a code having been requested here, and getCode does not ask for the agreement.
 */
#include "platform/account/MVPhoneLoginView.h"

#include "os/base/Describe.h"
#include "os/runtime/ClassBuilder.h"
#include "platform/account/MVLoginFormSupport.h"
#include "platform/account/NSObject+MVLoginAPI.h"
#include "platform/ui/ROZMessage.h"

OS_RUNTIME_REGISTER(MVPhoneLoginView) {
  os::runtime::ClassBuilder<MVPhoneLoginView>("MVPhoneLoginView", "UIView")
      .property("phoneF", &MVPhoneLoginView::phoneF)
      .property("codeF", &MVPhoneLoginView::codeF)
      .property("protocolBtn", &MVPhoneLoginView::protocolBtn)
      .method("getCode:",
              [](MVPhoneLoginView& v, const os::runtime::Arguments& args) {
                // getCode needs a real button by reference, so a call without a sender, or with
                // one that yields no MVCountDownButton, is ignored.
                auto button = args.empty() ? nullptr : args[0].objectAs<MVCountDownButton>();
                if (button) v.getCode(*button);
              })
      .method("loginBtnClick:", [](MVPhoneLoginView& v) { v.loginBtnClick(); })
      .method("doProtocalBtnClick:", [](MVPhoneLoginView& v) { v.doProtocalBtnClick(); })
      .method("goToWebVc", [](MVPhoneLoginView& v) { v.goToWebVc(); });
}

void MVPhoneLoginView::getCode(MVCountDownButton& button) {
  auto self = std::static_pointer_cast<MVPhoneLoginView>(shared_from_this());
  // Only the length is tested: 10 or 12 units stop here, before any request is made.
  if (mvlogin::unitsOf(phoneF) != 11) {
    ROZMessage::showMessage(os::Value("请检查手机号"), self);
    return;
  }
  mvlogin::sendCode(*this, button, os::Value(mvlogin::textOf(phoneF)), os::Value(""),
                    os::Value(kCodeType), kCountDownSeconds);
}

void MVPhoneLoginView::loginBtnClick() {
  // Editing ends before the fields are read, so isOK and loginBlock see the text as it stands
  // afterwards.
  endEditing(true);
  // isOK comes first, so a form without a loginBlock still shows its toasts.
  if (isOK() && loginBlock) loginBlock(mvlogin::textOf(phoneF), mvlogin::textOf(codeF));
}

bool MVPhoneLoginView::isOK() {
  const char* problem = nullptr;
  auto agreement = protocolBtn.lock();
  // A missing button counts as not agreed. The chain stops at the first problem: with no agreement
  // and a 5-unit number, the toast names just the agreement.
  if (!agreement || !agreement->isSelected()) {
    problem = "请确认用户协议";
  } else if (mvlogin::unitsOf(phoneF) != 11) {
    problem = "请检查手机号";
  } else if (mvlogin::unitsOf(codeF) == 0) {
    problem = "输入验证码";
  }
  if (problem) ROZMessage::showMessage(os::Value(problem), mvlogin::selfView(*this));
  return problem == nullptr;
}

void MVPhoneLoginView::doProtocalBtnClick() {
  // The button's selected flag is the form's record of the agreement; isOK reads it there.
  if (auto b = protocolBtn.lock()) b->setSelected(!b->isSelected());
}

void MVPhoneLoginView::goToWebVc() {
  if (protocolBlock) protocolBlock();
}

bool MVPhoneLoginView::textFieldShouldReturn(os::ui::TextField& field) {
  return mvlogin::returnFromField(field, phoneF, codeF);
}

void MVPhoneLoginView::touchesBegan(const os::ui::TouchSet&, const os::ui::Event*) {
  endEditing(true);
}
