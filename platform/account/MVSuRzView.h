// MVSuRzView: the smaller real-name form without the detail links (nib
// "MVSuRzView"); its close button is always hidden. No screen shows it.
// Registered with os/runtime as "MVSuRzView" here in the header (only its
// nib names it). Main queue only.
#pragma once

#include "os/runtime/ClassBuilder.h"
#include "platform/account/MVRzForm.h"

class MVSuRzView : public MVRzForm {
 public:
  using MVRzForm::MVRzForm;

  void setLoginData(std::shared_ptr<LoginResult> loginData) override;

  std::string className() const override { return "MVSuRzView"; }
};

OS_RUNTIME_REGISTER(MVSuRzView) { os::runtime::ClassBuilder<MVSuRzView>("MVSuRzView", "MVRzForm"); }
