// MVLoginVC: the platform's login window. It lives in a window of its own
// (shown, never made key), rooted in an MVNavigationController, dims the
// game behind it and carries the player to the login result.
//
// Phases, each on the clock:
//   opening     the floating button hides; the window is shown at black 0
//               and dims to black 0.5 over 0.5 s; when the view loads with
//               the login state 1 and automatic login on, the stored pair
//               logs in at once; the panel springs in (0.5 s) on appearing;
//   forms       tabs 10 (phone code), 11 (password), 12 (one-click
//               register) over a three-page pager; a failure is a toast in
//               the panel and the failed block with the server's code ("501"
//               for transport, "-8" for any registration failure);
//   logged in   the session keeps name, password, sid, real-name state and
//               login state 1 (a field the reply left out, or held as no
//               text, leaves the stored value; the login requests refuse a
//               success naming no account); 1.0 s later the real-name
//               gate: the form when the record's rz is 1, else the notice
//               step;
//   notice      shown when its status is 1 or its id is new, and only with a
//               content to show (a text or a number: never the JSON null
//               nor one missing); a failed request goes on to the chooser;
//   chooser     the sub-account list; a pick the server accepts stores the
//               sub-account and springs the panel out (0.3 s);
//   result      the session's real-name state, the success block (login
//               time, sub-account name, sign, real-name status), the
//               floating button shown (unless switched off), given the failed
//               block and the record, its timer started; the window fades to
//               clear over 0.3 s and goes.
//
// The window holds itself through keyWindow until it closes; a one-click
// registration saves a screenshot of the top window in the photo album
// first ("注册成功，已截图", then the login 1.0 s later; an album error logs in
// at once). Registered with os/runtime as "MVLoginVC" (superclass
// "MVBaseVC"). Main queue only.
#pragma once

#include <memory>
#include <string>

#include "os/base/Value.h"
#include "os/ui/Button.h"
#include "os/ui/ScrollView.h"
#include "os/ui/Window.h"
#include "platform/account/LoginResult.h"
#include "platform/account/MVLoginRzView.h"
#include "platform/account/MVLoginWebView.h"
#include "platform/account/MVPhoneLoginView.h"
#include "platform/account/MVPwdLoginView.h"
#include "platform/account/MVQuickLoginView.h"
#include "platform/account/MVRandomLoginView.h"
#include "platform/account/MVSubView.h"
#include "platform/account/MVmsSDK.h"
#include "platform/ui/MVBaseVC.h"

class MVLoginVC : public MVBaseVC, public os::ui::ScrollViewDelegate {
 public:
  static constexpr double kDimDuration = 0.5;
  static constexpr double kSpringInDuration = 0.5;
  static constexpr double kGateDelay = 1.0;
  static constexpr double kSpringOutDuration = 0.3;
  static constexpr double kCloseDuration = 0.3;
  static constexpr double kPanelOffset = 600;
  static constexpr const char* kScreenshotSaved = "注册成功，已截图";
  static constexpr const char* kRegisterFailedCode = "-8";

  // --- views, made on first use -------------------------------------------------------
  std::shared_ptr<MVQuickLoginView> quickView();
  std::shared_ptr<MVPhoneLoginView> phoneView();
  std::shared_ptr<MVPwdLoginView> pwdView();
  std::shared_ptr<MVRandomLoginView> randomView();
  std::shared_ptr<MVLoginRzView> rzView();
  std::shared_ptr<MVSubView> subNameView();
  std::shared_ptr<MVLoginWebView> webView();

  // --- from the scene ----------------------------------------------------------------
  std::weak_ptr<os::ui::Button> oneBtn;
  std::weak_ptr<os::ui::Button> nowBtn;
  std::weak_ptr<os::ui::View> indicator;
  std::weak_ptr<os::ui::ScrollView> scrollView;
  std::weak_ptr<os::ui::View> btnsView;
  std::weak_ptr<os::ui::View> loginView;

  std::shared_ptr<LoginResult> loginData;
  MVmsSDK::LoginSuccessRelay SuccessBlock;
  MVmsSDK::LoginFailedRelay FailedBlock;
  std::shared_ptr<os::ui::Window> keyWindow;
  std::string name;
  std::string pwd;

  // Opens a login window with the facade's relays.
  static void loadAlterLoginVCResultSuccess(MVmsSDK::LoginSuccessRelay success,
                                            MVmsSDK::LoginFailedRelay failed);
  // Installs the window as the facade's login window (MVLoginVCInterface)
  // and the floating button's "show" for the user centre's web pages.
  static void installAsLoginWindow();
  // The window opened last, while it is open (tests).
  static std::shared_ptr<MVLoginVC> current();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;
  bool shouldAutorotate() const override { return false; }

  void doTypeBtnClick(os::ui::Button& button);
  void quickLogin();
  void phoneLoginWithNumber(const std::string& number, const std::string& code);
  void pwdLoginWithName(const os::Value& userName, const os::Value& password);
  void doRegisterWithName(const std::string& userName, const std::string& password);
  os::ui::ImagePtr captureImageFromView(const os::ui::ViewPtr& view);
  void loadImageFinished(const os::ui::ImagePtr& image);
  void initGameView();
  void ShowOrHideNotice();
  void goToSuNameVC();
  void goToProtocalVc();
  void goToDetailWebVc();
  void goToReceiveWebVcWithUrl(const std::string& url);
  void callBackLoginWithModel(const std::shared_ptr<MVSubViewModel>& model);
  void loginSuccessLogintime(const os::Value& loginTime, const os::Value& userName,
                             const os::Value& sign, const std::shared_ptr<LoginResult>& data);
  void goBackToPreviousWindow();
  void loginFailedMessage(const os::Value& message, const os::Value& code);

  void scrollViewDidEndDecelerating(os::ui::ScrollView& scrollView) override;
  void scrollViewDidEndDragging(os::ui::ScrollView& scrollView, bool willDecelerate) override;

  std::string className() const override { return "MVLoginVC"; }

 private:
  std::shared_ptr<MVLoginVC> self();
  void loggedIn(const std::shared_ptr<LoginResult>& result);
  void loginRefused(const os::Value& message, const os::Value& code);
  void pagerCameToRest(os::ui::ScrollView& pager);

  std::shared_ptr<MVQuickLoginView> quickView_;
  std::shared_ptr<MVPhoneLoginView> phoneView_;
  std::shared_ptr<MVPwdLoginView> pwdView_;
  std::shared_ptr<MVRandomLoginView> randomView_;
  std::shared_ptr<MVLoginRzView> rzView_;
  std::shared_ptr<MVSubView> subNameView_;
  std::shared_ptr<MVLoginWebView> webView_;
};
