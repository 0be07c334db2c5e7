// MVRandomLoginView: the login window's one-click registration form (nib
// "MVRandomLoginView"). Loaded, it asks the server for a proposed account
// name ("login/oneRegister") and puts it into the name field; a refusal or
// a transport failure leaves the field as the nib made it. The password is
// always the player's own. Checks, each failure a toast in the form: the
// agreement accepted ("请确认用户协议"), a name of at least 6 UTF-16 units
// ("用户名不少于6位"), a password of at least 6 ("密码不能少于6位"); then
// loginBlock(name, password). The eye button shows the password in clear
// while selected. Main queue only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "os/ui/Button.h"
#include "os/ui/TextField.h"
#include "os/ui/View.h"

class MVRandomLoginView : public os::ui::View, public os::ui::TextFieldDelegate {
 public:
  using View::View;

  std::function<void(const std::string& name, const std::string& password)> loginBlock;
  std::function<void()> protocolBlock;
  std::weak_ptr<os::ui::TextField> nameF;
  std::weak_ptr<os::ui::TextField> pwdF;
  std::weak_ptr<os::ui::Button> protocolBtn;

  void awakeFromNib();
  void doLoginBtnClick();
  bool isOK();
  void showOrHidePwd(os::ui::Button& eye);
  void doProtocalBtnClick();
  void goToWebVc();

  bool textFieldShouldReturn(os::ui::TextField& field) override;
  void touchesBegan(const os::ui::TouchSet& touches, const os::ui::Event* event) override;

  std::string className() const override { return "MVRandomLoginView"; }
};
