// MVSuWebVC: the platform's in-app web page (scene "MVSuWebVC" of the
// storyboard "MVSuTabBarVC"): the page at `url` in an older-kind web view,
// titled `name`, with a back button and, when isShowMore, a button that
// opens `url` in the system browser.
//
//   load filter  every request is logged ("url str = %@", the address
//                without its query and fragment, which carry the session id
//                and signatures); one whose address contains "merivo://rw"
//                opens the session's game-box page (ShareVale iosWapBoxUrl)
//                and is refused; any other that is not http or https (a
//                local file, another application's scheme) is refused;
//   back         back in the page's history first; without history a page
//                pushed with isShowSuperVc pops itself, any other closes the
//                user centre (its navigation controller is dismissed; at the
//                end the floating button is shown again unless the player
//                switched it off);
//   load events  "开始加载" on start, "加载失败" on failure, nothing else.
//
// The floating button lives in a layer above this one: it installs how it
// is shown (setShowFloatingButton); until then closing only logs that.
// Registered with os/runtime as "MVSuWebVC". Main queue only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "os/ui/Button.h"
#include "os/ui/ViewController.h"
#include "os/web/LegacyWebView.h"
#include "os/web/LegacyWebViewDelegate.h"

class MVSuWebVC : public os::ui::ViewController, public os::web::LegacyWebViewDelegate {
 public:
  static constexpr const char* kBoxPageMarker = "merivo://rw";

  std::string name;
  std::string url;
  bool isShowSuperVc = false;
  bool isShowMore = false;
  std::weak_ptr<os::web::LegacyWebView> webView;

  // Made on first use: 25 x 25, "MV_nav_back.png" / "mv_tab_webMore.png".
  std::shared_ptr<os::ui::Button> backBtn();
  std::shared_ptr<os::ui::Button> moreBtn();

  void viewDidLoad() override;
  void goBack();
  void goToSafari();

  bool webView_shouldStartLoadWithRequest(const os::web::LegacyWebViewPtr& webView,
                                          const os::net::URLRequest& request,
                                          os::web::LegacyNavigationType navigationType) override;
  void webViewDidStartLoad(const os::web::LegacyWebViewPtr& webView) override;
  void webViewDidFinishLoad(const os::web::LegacyWebViewPtr& webView) override;
  void webView_didFailLoadWithError(const os::web::LegacyWebViewPtr& webView,
                                    const os::ErrorPtr& error) override;

  // How the floating button is shown again after the user centre closed
  // (nullptr: a log line instead).
  static void setShowFloatingButton(std::function<void()> show);
  // Closes the user centre that holds the controller: dismisses its
  // navigation controller, animated; at the end shows the floating button
  // unless ShareVale's isHideSuspend.
  static void closeUserCentre(os::ui::ViewController& controller);

  std::string className() const override { return "MVSuWebVC"; }

 private:
  std::shared_ptr<os::ui::Button> backBtn_;
  std::shared_ptr<os::ui::Button> moreBtn_;
};
