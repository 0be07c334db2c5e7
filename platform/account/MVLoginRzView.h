// MVLoginRzView: the real-name form in use (nib "MVLoginRzView"): shown by
// the login window right after a login whose record asks for it, and by the
// Mine page on a cover. A record with isMustRZ hides the close button and
// puts the commit button 15 points from the leading edge (157.5 otherwise).
// "showDetail" calls goToDetail; "doReceive" opens the session's game-box
// page in the system browser when it is an http or https address with a
// host (anything else is logged and not opened); goToReceive is kept for
// its owners. The close
// button's border is drawn in "#999999". Registered with os/runtime as
// "MVLoginRzView". Main queue only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "os/ui/LayoutConstraint.h"
#include "platform/account/MVRzForm.h"

class MVLoginRzView : public MVRzForm {
 public:
  static constexpr double kCommitLeftWhenMust = 15;
  static constexpr double kCommitLeftWithClose = 157.5;

  using MVRzForm::MVRzForm;

  std::weak_ptr<os::ui::LayoutConstraint> rzBtnLeft;
  std::function<void()> goToDetail;
  std::function<void(const std::string& url)> goToReceive;

  void setLoginData(std::shared_ptr<LoginResult> loginData) override;
  void awakeFromNib();
  void showDetail();
  void doReceive();

  std::string className() const override { return "MVLoginRzView"; }
};
