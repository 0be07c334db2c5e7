// MVRzForm: what the two real-name forms (MVLoginRzView, MVSuRzView) share:
// their fields, the check, the commit and the close.
//
//   isOK      a legal name ("请输入姓名"), then an identity-card number
//             ("请输入身份证号"); the first failure is a toast in the form;
//   doCommit  "login/idcheck" with the two texts: success stores the
//             result's rzStatus as the session's real-name state, copies
//             isMustRZ, lmitTime and rzStatus into the shared login record,
//             calls rzBlock once, clears the fields and takes the form (and
//             its cover, when isShowCover) off screen; a failure is a toast
//             and the form stays;
//   doClose   clears the fields; on a cover removes the cover, else calls
//             rzBlock; then the form leaves its superview.
// Registered with os/runtime as "MVRzForm" (superclass "UIView"). Main
// queue only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "os/ui/Button.h"
#include "os/ui/TextField.h"
#include "os/ui/View.h"
#include "platform/account/LoginResult.h"

class MVRzForm : public os::ui::View, public os::ui::TextFieldDelegate {
 public:
  using View::View;

  std::weak_ptr<os::ui::TextField> nameF;
  std::weak_ptr<os::ui::TextField> codeF;
  std::weak_ptr<os::ui::Button> closeBtn;
  std::function<void()> rzBlock;
  bool isShowCover = false;

  const std::shared_ptr<LoginResult>& loginData() const { return loginData_; }
  virtual void setLoginData(std::shared_ptr<LoginResult> loginData);

  bool isOK();
  void doCommit();
  void doClose();

  bool textFieldShouldReturn(os::ui::TextField& field) override;
  void touchesBegan(const os::ui::TouchSet& touches, const os::ui::Event* event) override;

  std::string className() const override { return "MVRzForm"; }

 protected:
  std::shared_ptr<LoginResult> loginData_;

 private:
  void clearFields();
  void leave();
};
