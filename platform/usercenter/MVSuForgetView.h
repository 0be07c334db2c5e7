// MVSuForgetView: the reset-password form (nib "MVSuForgetView"), shown by
// the Mine page on its cover (isShowCover) and by the password-login form
// without one.
//
//   doSendCode:  an SMS code of type "5" for the number typed, with the 30 s
//                countdown on the code button;
//   isOK         in order: the number exactly 11 UTF-16 units
//                ("请输入正确的手机号"), a password of 6 units or more
//                ("密码不少于6位"), a code ("请输入验证码");
//   doCommit     "Sdkhome/forgetpassword" with the number, the code and the
//                password only (the server finds the account by the phone);
//                success shows the server's message and closes 0.5 s later;
//                a refusal shows the message and keeps the form. The new
//                password is not stored anywhere here.
//   doClose      empties the three fields, takes the cover (its superview)
//                off screen only when isShowCover, and leaves.
//   showPwdOrHide:  flips the eye button; the password shows in clear while
//                it is selected.
// Registered with os/runtime as "MVSuForgetView". Main queue only.
#pragma once

#include <memory>

#include "os/base/Value.h"
#include "os/ui/Button.h"
#include "os/ui/TextField.h"
#include "os/ui/View.h"

class MVCountDownButton;

class MVSuForgetView : public os::ui::View, public os::ui::TextFieldDelegate {
 public:
  static constexpr const char* kCodeType = "5";
  static constexpr double kCloseDelay = 0.5;

  using View::View;

  bool isShowCover = false;
  std::weak_ptr<os::ui::TextField> numF;
  std::weak_ptr<os::ui::TextField> pwdF;
  std::weak_ptr<os::ui::TextField> codeF;

  void doSendCode(MVCountDownButton& button);
  bool isOK();
  void doCommit();
  void doClose();
  // What doCommit does with the server's reply.
  void takeCommitReply(const os::Value& reply);
  void showPwdOrHide(os::ui::Button& eye);

  bool textFieldShouldReturn(os::ui::TextField& field) override;
  void touchesBegan(const os::ui::TouchSet& touches, const os::ui::Event* event) override;

  std::string className() const override { return "MVSuForgetView"; }
};
