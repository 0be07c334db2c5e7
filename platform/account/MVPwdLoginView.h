// MVPwdLoginView: the login window's password form (nib "MVPwdLoginView").
// Loaded, it shows the session's user name. Checks, each failure a toast in
// the form: a name of at least 6 UTF-16 units ("用户名不少于6位"), a password
// ("请输入密码"); then loginBlock(name, password). "forgetPwd" puts the
// reset-password form (nib "MVSuForgetView", 300 x 310, made once) into the
// login window's panel. Main queue only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "os/ui/TextField.h"
#include "os/ui/View.h"

class MVPwdLoginView : public os::ui::View, public os::ui::TextFieldDelegate {
 public:
  using View::View;

  std::function<void(const std::string& name, const std::string& password)> loginBlock;
  std::weak_ptr<os::ui::View> loginView;
  std::weak_ptr<os::ui::TextField> nameF;
  std::weak_ptr<os::ui::TextField> pwdF;

  // The reset-password form, made on first use (nullptr without its nib).
  os::ui::ViewPtr forgetView();

  void awakeFromNib();
  void forgetPwd();
  void loginBtnClick();
  bool isOK();

  bool textFieldShouldReturn(os::ui::TextField& field) override;
  void touchesBegan(const os::ui::TouchSet& touches, const os::ui::Event* event) override;

  std::string className() const override { return "MVPwdLoginView"; }

 private:
  os::ui::ViewPtr forgetView_;
};
