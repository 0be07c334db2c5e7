/*
 * Drives the one-click registration form: loading it requests a proposed name, and the login tap
 * checks the fields and hands name and password to loginBlock. The reply may come after
 * awakeFromNib has returned, and it replaces the name field's text at that moment. The agreement
 * and the password's visibility are kept as the selected flags of their buttons, so the form has
 * no state fields of its own to keep in step.
 */
#include "platform/account/MVRandomLoginView.h"

#include "os/base/Describe.h"
#include "os/runtime/ClassBuilder.h"
#include "platform/account/MVBaseResponse.h"
#include "platform/account/MVLoginFormSupport.h"
#include "platform/account/NSObject+MVLoginAPI.h"
#include "platform/ui/ROZMessage.h"

OS_RUNTIME_REGISTER(MVRandomLoginView) {
  os::runtime::ClassBuilder<MVRandomLoginView>("MVRandomLoginView", "UIView")
      .property("nameF", &MVRandomLoginView::nameF)
      .property("pwdF", &MVRandomLoginView::pwdF)
      .property("protocolBtn", &MVRandomLoginView::protocolBtn)
      .method("awakeFromNib", [](MVRandomLoginView& v) { v.awakeFromNib(); })
      .method("doLoginBtnClick:", [](MVRandomLoginView& v) { v.doLoginBtnClick(); })
      .method("showOrHidePwd:",
              [](MVRandomLoginView& v, const os::runtime::Arguments& args) {
                // showOrHidePwd flips the sender itself, so a call that brings no button is
                // ignored.
                auto eye = args.empty() ? nullptr : args[0].objectAs<os::ui::Button>();
                if (eye) v.showOrHidePwd(*eye);
              })
      .method("doProtocalBtnClick:", [](MVRandomLoginView& v) { v.doProtocalBtnClick(); })
      .method("goToWebVc", [](MVRandomLoginView& v) { v.goToWebVc(); });
}

void MVRandomLoginView::awakeFromNib() {
  // The callback holds the form weakly: a pending request does not keep a closed form alive, and a
  // late reply then finds nothing to fill. shared_from_this needs the form to be owned by a
  // shared_ptr before awakeFromNib runs.
  std::weak_ptr<MVRandomLoginView> weak =
      std::static_pointer_cast<MVRandomLoginView>(shared_from_this());
  NSObject_MVLoginAPI::getOneRegisterNameWithSuccess(*this, [weak](const os::Value& name) {
    auto form = weak.lock();
    // Only a text or a number is a name: the field keeps what it had for
    // anything else (the null object included).
    const std::string shown = MVBaseResponse::labelText(name);
    if (!form || shown.empty()) return;
    if (auto f = form->nameF.lock()) f->setText(shown);
  });
}

void MVRandomLoginView::doLoginBtnClick() {
  endEditing(true);
  // The fields are read only after isOK passes, and isOK runs even without a loginBlock, so its
  // toasts still appear.
  if (isOK() && loginBlock) loginBlock(mvlogin::textOf(nameF), mvlogin::textOf(pwdF));
}

bool MVRandomLoginView::isOK() {
  const char* problem = nullptr;
  auto agreement = protocolBtn.lock();
  // A missing button counts as not agreed. One toast is shown per tap: with the agreement
  // accepted, a 5-unit name and an empty password, it names the user name alone.
  if (!agreement || !agreement->isSelected()) {
    problem = "请确认用户协议";
  } else if (mvlogin::unitsOf(nameF) < 6) {
    problem = "用户名不少于6位";
  } else if (mvlogin::unitsOf(pwdF) < 6) {
    problem = "密码不能少于6位";
  }
  if (problem) ROZMessage::showMessage(os::Value(problem), mvlogin::selfView(*this));
  return problem == nullptr;
}

void MVRandomLoginView::showOrHidePwd(os::ui::Button& eye) {
  // The flag flips first and the field follows it: a tap on an unselected eye selects it and turns
  // secure entry off. The nib's starting states must match, an unselected eye with a secure field,
  // because nothing aligns them before the first tap.
  eye.setSelected(!eye.isSelected());
  if (auto f = pwdF.lock()) f->setSecureTextEntry(!eye.isSelected());
}

void MVRandomLoginView::doProtocalBtnClick() {
  if (auto b = protocolBtn.lock()) b->setSelected(!b->isSelected());
}

void MVRandomLoginView::goToWebVc() {
  if (protocolBlock) protocolBlock();
}

bool MVRandomLoginView::textFieldShouldReturn(os::ui::TextField& field) {
  return mvlogin::returnFromField(field, nameF, pwdF);
}

void MVRandomLoginView::touchesBegan(const os::ui::TouchSet&, const os::ui::Event*) {
  endEditing(true);
}
