// MVWebPayVC: the pay page a platform pay request answered (an H5 pay page,
// or the official WeChat pay page) inside the cashier's or the top-up page's
// navigation stack. The page sends the player on to the payment application
// and cannot see the outcome; it only tells its owner that the player came
// back, through webViewCallBack(page):
//   - every time the application becomes active while the page exists;
//   - every time the back button is pressed (the page does not close
//     itself: the owner pops it).
//
// Loading: the official WeChat page (isGFWXH5) goes as GET with the
// percent-escaped address, the default cache policy, a 60 s time-out and
// the header "Referer" = the platform endpoint table's Referer value; any
// other page as a plain request. Load failures are only logged ("加载失败");
// the red indicator keeps turning.
//
// Registered with os/runtime as "MVWebPayVC". Main queue only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "os/ui/ActivityIndicatorView.h"
#include "os/web/LegacyWebView.h"
#include "os/web/LegacyWebViewDelegate.h"
#include "platform/ui/MVBaseVC.h"

class MVWebPayVC : public MVBaseVC, public os::web::LegacyWebViewDelegate {
 public:
  using CallBack = std::function<void(const std::shared_ptr<MVWebPayVC>& page)>;

  static constexpr double kWeChatTimeout = 60;
  static constexpr const char* kRefererHeader = "Referer";

  std::string url;
  bool isGFWXH5 = false;
  CallBack webViewCallBack;

  ~MVWebPayVC() override;

  void viewDidLoad() override;
  // The web view, made on first use (the view's bounds, white, this
  // controller as delegate).
  const std::shared_ptr<os::web::LegacyWebView>& webView();
  // The loading indicator, made on first use (100 x 100 near the centre of
  // the screen, red).
  const std::shared_ptr<os::ui::ActivityIndicatorView>& avi();

  void loadUrl();
  // The owner's callback, when set.
  void cancelBtnClick();
  // Back: the callback; the page stays.
  void popAction() override;

  bool webView_shouldStartLoadWithRequest(const os::web::LegacyWebViewPtr& webView,
                                          const os::net::URLRequest& request,
                                          os::web::LegacyNavigationType navigationType) override;
  void webViewDidStartLoad(const os::web::LegacyWebViewPtr& webView) override;
  void webViewDidFinishLoad(const os::web::LegacyWebViewPtr& webView) override;
  void webView_didFailLoadWithError(const os::web::LegacyWebViewPtr& webView,
                                    const os::ErrorPtr& error) override;

  bool shouldAutorotate() const override { return false; }
  os::ui::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override {
    return os::ui::kInterfaceOrientationPortrait;
  }

  std::string className() const override { return "MVWebPayVC"; }

 private:
  std::shared_ptr<os::web::LegacyWebView> webView_;
  std::shared_ptr<os::ui::ActivityIndicatorView> avi_;
};
