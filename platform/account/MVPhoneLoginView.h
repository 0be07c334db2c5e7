// MVPhoneLoginView: the login window's phone-code form (nib
// "MVPhoneLoginView" of ZURAR.bundle). Checks, in order, each failure a
// toast in the form: the agreement accepted ("请确认用户协议"), the number
// exactly 11 UTF-16 units ("请检查手机号"), a code ("输入验证码"); then
// loginBlock(number, code).
//
// The send-code button (an MVCountDownButton) asks for an SMS code of type
// "8" for the number with an empty name. Success: the server's message as a
// toast, the button disabled reading "剩余30秒", then "剩余%d秒" with the
// seconds left, and after 30 s enabled again with "重新获取". Failure: the
// message as a toast, the button enabled with "获取验证码".
// Main queue only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "os/ui/Button.h"
#include "os/ui/TextField.h"
#include "os/ui/View.h"
#include "platform/ui/MVCountDownButton.h"

class MVPhoneLoginView : public os::ui::View, public os::ui::TextFieldDelegate {
 public:
  static constexpr int kCountDownSeconds = 30;
  static constexpr const char* kCodeType = "8";

  using View::View;

  std::function<void(const std::string& number, const std::string& code)> loginBlock;
  std::function<void()> protocolBlock;
  std::weak_ptr<os::ui::TextField> phoneF;
  std::weak_ptr<os::ui::TextField> codeF;
  std::weak_ptr<os::ui::Button> protocolBtn;

  void getCode(MVCountDownButton& button);
  void loginBtnClick();
  bool isOK();
  void doProtocalBtnClick();
  void goToWebVc();

  bool textFieldShouldReturn(os::ui::TextField& field) override;
  void touchesBegan(const os::ui::TouchSet& touches, const os::ui::Event* event) override;

  std::string className() const override { return "MVPhoneLoginView"; }
};
