// MVSuBangView: the bind-phone form (nib "MVSuBangView"), shown by the Mine
// page on its cover.
//
//   doSendCode:  an SMS code of type "4" for the number typed (not checked
//                first), with the 30 s countdown on the code button;
//   isOK         the number exactly 11 UTF-16 units ("请输入正确的手机号"),
//                then a code ("请输入验证码"); the first failure is a toast;
//   doCommit     "Sdkhome/bdtel" with the session's user name, the number,
//                the code, the channel and the app; success hands backBlock
//                the masked number ("138****5678": the first 3 characters,
//                "****", the characters from index 7 on) and closes; a
//                refusal shows the server's message and keeps the form;
//   doClose      empties both fields, takes the cover (its superview) off
//                screen and leaves it.
// Registered with os/runtime as "MVSuBangView". Main queue only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "os/base/Value.h"
#include "os/ui/TextField.h"
#include "os/ui/View.h"

class MVCountDownButton;

class MVSuBangView : public os::ui::View, public os::ui::TextFieldDelegate {
 public:
  static constexpr const char* kCodeType = "4";

  using View::View;

  std::function<void(const std::string& phone)> backBlock;
  std::weak_ptr<os::ui::TextField> numF;
  std::weak_ptr<os::ui::TextField> codeF;

  void doSendCode(MVCountDownButton& button);
  bool isOK();
  void doCommit();
  void doClose();
  // What doCommit does with the server's reply.
  void takeCommitReply(const os::Value& reply);
  // "138****5678" of an 11-digit number.
  static std::string maskedNumber(const std::string& number);

  bool textFieldShouldReturn(os::ui::TextField& field) override;
  void touchesBegan(const os::ui::TouchSet& touches, const os::ui::Event* event) override;

  std::string className() const override { return "MVSuBangView"; }
};
