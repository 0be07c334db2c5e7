// MVSuJieView: the unbind-phone form (nib "MVSuJieView"), shown by the Mine
// page on its cover.
//
//   doGetCode:  an SMS code of type "7" for the session's account (no
//               number), with the 30 s countdown on the code button;
//   doCommit    a code is needed ("请输入验证码"); "Sdkhome/jiebang" with the
//               code, the user name, the channel and the app; success logs
//               the reply, calls backBlock and closes; a refusal logs it and
//               shows the server's message;
//   doClose     empties the code field, takes the cover (its superview) off
//               screen and leaves it.
// Registered with os/runtime as "MVSuJieView". Main queue only.
#pragma once

#include <functional>
#include <memory>

#include "os/base/Value.h"
#include "os/ui/TextField.h"
#include "os/ui/View.h"

class MVCountDownButton;

class MVSuJieView : public os::ui::View, public os::ui::TextFieldDelegate {
 public:
  static constexpr const char* kCodeType = "7";

  using View::View;

  std::function<void()> backBlock;
  std::weak_ptr<os::ui::TextField> codeF;

  void doGetCode(MVCountDownButton& button);
  void doCommit();
  void doClose();
  // What doCommit does with the server's reply.
  void takeCommitReply(const os::Value& reply);

  bool textFieldShouldReturn(os::ui::TextField& field) override;
  void touchesBegan(const os::ui::TouchSet& touches, const os::ui::Event* event) override;

  std::string className() const override { return "MVSuJieView"; }
};
