// MVSuUserVC: the Mine page, the user centre's first tab (scene
// "MVSuUserVC" of the storyboard "MVSuTabBarVC"): the profile and wallet of
// "sdkhome/index", the phone and real-name states, and the entries to the
// other account functions.
//
//   load      "sdkhome/index" at view load and on every appearance but the
//             first (a return from a pushed page); a reply with "a" 1
//             replaces dic and fills the page (a text or number as it is; a
//             missing value, or one of another kind, shows nothing, never
//             "(null)"); another "a" shows "b" ("服务器错误" without one)
//             and keeps dic; a failure shows "服务器错误". While the page
//             has had no profile, that text stays over it after the toast
//             fades (MVListLoadFailedView).
//   shortcuts tags 10 (the game-box page, opened by the system), 11 (the
//             message centre; a read message lowers the badge), 12 (the
//             customer-service chatbot page), 13 and others (bookings).
//   forms     made once, on a black 0.2 cover over the page: bind or unbind
//             (by isBang), real name (unless isRz), reset password (refused
//             with "请先绑定手机号" while mobileL shows "去绑定").
//   switches  auto-login (stored in the session store's defaults) and the
//             floating button (off after the alert's "确定", in memory).
//   logout    logoutBlock (the tab bar's relay).
// Pages built elsewhere come through MVUserCentrePages; one not built yet
// logs a line and pushes nothing. Registered with os/runtime as
// "MVSuUserVC". Main queue only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "os/base/Value.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/LayoutConstraint.h"
#include "os/ui/ScrollView.h"
#include "os/ui/ViewController.h"

class MVLoginRzView;
class MVLoginWebView;
class MVSuBangView;
class MVSuForgetView;
class MVSuJieView;

class MVSuUserVC : public os::ui::ViewController {
 public:
  static constexpr const char* kUnbound = "去绑定";
  static constexpr double kCoverAlpha = 0.2;
  static constexpr double kCopyToastDelay = 0.1;

  // Set by the tab bar to its logout relay.
  std::function<void()> logoutBlock;

  // Outlets of the scene.
  std::weak_ptr<os::ui::ScrollView> scrollView;
  std::weak_ptr<os::ui::ImageView> onePic, twoPic;
  std::weak_ptr<os::ui::View> userView;
  std::weak_ptr<os::ui::ImageView> iconView;
  std::weak_ptr<os::ui::Label> nickL, nameL, ptbL, djqL, xinL;
  std::weak_ptr<os::ui::View> couponView, btnsView, infoView, setView;
  std::weak_ptr<os::ui::Label> couponMoneyL, couponNumL, msgNumL, mobileTitleL, mobileL, rzL;
  std::weak_ptr<os::ui::Button> suspendStatusBtn, autoLoginBtn;
  std::weak_ptr<os::ui::ImageView> vipPic, payPic;
  std::weak_ptr<os::ui::LayoutConstraint> payPicLeft;
  std::weak_ptr<os::ui::Label> versionL;

  const os::Value& dic() const { return dic_; }
  bool isBang() const { return isBang_; }
  void setIsBang(bool bound);
  bool isRz() const { return isRz_; }
  void setIsRz(bool verified);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;

  void loadData();
  // What loadData does with a reply of "sdkhome/index".
  void takeIndexReply(const os::Value& reply);
  // A load that ended without a profile: the toast, and the text that
  // stays while the page has none.
  void loadEnded(const os::Value& text);
  void setUpUI();

  // Actions.
  void goBack();
  void doLogout();
  void doCopy();
  void doAutoLoginBtnClick(os::ui::Button& sender);
  void doShowOrHideSuspenBtn(os::ui::Button& sender);
  void goToCouponVc();
  void goToPtbVc();
  void goToBillVc();
  void goToStarsVc();
  void goToSubNameVC();
  void showBangView();
  void goToRz();
  void showForgetView();
  void goToOtherVC(long tag);
  void goToWebVc();
  void goToDetailWebVc();
  void goToReceiveWebVcWithUrl(const std::string& url);

  // The forms and the cover, made on first use.
  std::shared_ptr<os::ui::View> coverView();
  std::shared_ptr<MVLoginRzView> rzView();
  std::shared_ptr<MVSuForgetView> forgetView();
  std::shared_ptr<MVSuBangView> bangView();
  std::shared_ptr<MVSuJieView> jieView();
  std::shared_ptr<MVLoginWebView> webView();

  std::string className() const override { return "MVSuUserVC"; }

 private:
  void toast(const os::Value& text);
  void push(const os::ui::ViewControllerPtr& page);
  void showOnCover(const os::ui::ViewPtr& form);
  void doShowAlterWarnUser();

  os::Value dic_;
  bool isBang_ = false;
  bool isRz_ = false;
  bool isLayout_ = false;
  bool isFirst_ = false;
  std::shared_ptr<os::ui::View> coverView_;
  std::shared_ptr<MVLoginRzView> rzView_;
  std::shared_ptr<MVSuForgetView> forgetView_;
  std::shared_ptr<MVSuBangView> bangView_;
  std::shared_ptr<MVSuJieView> jieView_;
  std::shared_ptr<MVLoginWebView> webView_;
};
