// ViewController: the game host. One full-screen web view shows the H5 game;
// the page's requests arrive on the script-message handler "eventComplete"
// as a JSON text {"action": name, "data": {...}} and become calls on the
// channel core VEVEvozAvodez; as the core's delegate the host answers the
// page by evaluating "CallbackFromIOS('<JSON text>')".
//
// Actions (exact names): "pay", "login", "uploadGameRoleInfo", "logout",
// "openStore", "openResourseStore"; any other message only stops the
// spinner. A message that is not a text, or is a text longer than
// kMaximumMessageLength bytes, is dropped unparsed (logged by its size) and
// answered with nothing, like a malformed one. Fields of "data" are taken as
// text: a text as it is, a number as its decimal text, anything else (null,
// a Boolean, an object, a list) as missing ("(null)"), so a role report with
// such a field is dropped as an incomplete one. Answers: "loginNotify", "uploadGameRoleInfo",
// "payNotify" (status "1" paid, "2" not paid), "clientlogout" (then the start page is loaded again)
// and "goPay".
//
// The host also answers the page's confirm and prompt panels, shows a
// spinner while the page loads, loads the start page again after a failed
// load of it (or of any navigation while no page is shown; a running
// page's own failed navigation leaves it as it was) or after the page's web
// process ended (a crash, or a page the engine found hung: the game is
// gone), after a pause of 1 s that doubles up to 30 s while loads keep
// failing (meanwhile kLoadFailedText shows under the spinner), and covers
// the screen with the start image "yxjkbg.png" until 2.0 s after its view
// loaded, when the cover fades out over 0.5 s and is removed.
//
// The host hears the main frame only: a sub-frame's (an advert's, a frame
// it or the game made) messages and panels are dropped by the web view's
// frame gate (os/web/FrameGate.h), logged, before the host sees them, unless
// the origin its document runs with was trusted by name (trustFrameOrigin);
// a dropped panel is answered as without a delegate, and no window opens.
//
// Everything runs on the main queue (checked in Debug and sanitizer builds).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "channel/VEVEvozAvodez.h"
#include "os/base/Value.h"
#include "os/ui/ActivityIndicatorView.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/ViewController.h"
#include "os/web/FrameGate.h"
#include "os/web/NavigationDelegate.h"
#include "os/web/ScriptMessageHandler.h"
#include "os/web/UIDelegate.h"
#include "os/web/WebView.h"

class ViewController : public os::ui::ViewController,
                       public os::web::UIDelegate,
                       public os::web::NavigationDelegate,
                       public os::web::ScriptMessageHandler,
                       public VEVEvozAvodezDelegate {
 public:
  // The name the page posts its requests to.
  static constexpr const char* kScriptMessageHandlerName = "eventComplete";
  // The longest message the bridge parses, in UTF-8 bytes: 1 MiB, far above
  // any request of the page (a role report or an order is under 1 KiB).
  static constexpr std::size_t kMaximumMessageLength = 1024 * 1024;
  // Seconds from the view's load until the cover starts fading, and the fade.
  static constexpr double kCoverDelay = 2.0;
  static constexpr double kCoverFadeDuration = 0.5;
  // Pause before the start page is loaded again after a failed load: the
  // first pause, doubled after each further failure up to the longest.
  static constexpr double kReloadFirstPause = 1.0;
  static constexpr double kReloadLongestPause = 30.0;
  // Shown under the spinner from a failed load of the start page until a
  // page has loaded, so the player knows what the wait is.
  static constexpr const char* kLoadFailedText = "页面加载失败，正在重新加载…";

  static std::shared_ptr<ViewController> make() { return std::make_shared<ViewController>(); }
  ViewController();
  ~ViewController() override;

  // --- properties ----------------------------------------------------------
  std::shared_ptr<os::web::WebView> wkWebView;
  // Channel user id and token of the last channel login result (nil until one).
  os::Value super_user_id;
  os::Value serviceToken;
  std::shared_ptr<os::ui::ActivityIndicatorView> activityIndicator;
  // Whether the loading spinner runs.
  bool isSpinning() const { return activityIndicator && activityIndicator->isAnimating(); }
  // The start cover while it is shown (nullptr once removed).
  std::shared_ptr<os::ui::ImageView> coverImageView() const { return cover_; }
  // The line that tells a failed load (hidden while none is pending).
  std::shared_ptr<os::ui::Label> loadFailureLabel() const { return loadFailureLabel_; }

  // --- the bridge -----------------------------------------------------------
  // Has the host hear the messages and panels of sub-frames whose documents
  // run with the origin of this address (its scheme, host and port): false,
  // and nothing trusted, for an address without a scheme or host.
  bool trustFrameOrigin(const std::string& address);
  // Handles one message the page posted (to any handler name).
  void userContentController_didReceiveScriptMessage(
      const std::shared_ptr<os::web::UserContentController>& userContentController,
      const os::web::ScriptMessagePtr& message) override;
  // Sends one answer {"action", "data"} to the page (on a later main-queue turn).
  void callJS(const os::Value& reply);
  // The script that answers the page with the reply's JSON text.
  static std::string callbackScript(const std::string& replyJSONText);

  // The JSON texts handed to the channel core (pretty-printed, UTF-8). The
  // role report is "{}" and the order stops after "role_level" while the
  // host has no channel user id yet (the core then refuses them).
  std::string roleReportJSON(const os::Value& data) const;
  std::string channelOrderJSON(const os::Value& data) const;

  // --- the channel core's delegate -------------------------------------------
  void zelt_LightGetChannelLoginCallBack(const os::Value& result) override;
  void getUpdateRoleCallBack(const os::Value& role) override;
  void canEnterListenCallBack(const std::string& answer) override;
  void getPaySuccessCallBack(const os::Value& record) override;
  void getPayFailCallBack(const os::Value& record) override;
  void logOutCallBack(const std::string& text) override;
  void rechargeCallBack(const std::string& json) override;

  // --- web view delegates -------------------------------------------------------
  void webView_didFinishNavigation(const os::web::WebViewPtr& webView,
                                   const os::web::NavigationPtr& navigation) override;
  void webView_didFailProvisionalNavigation(const os::web::WebViewPtr& webView,
                                            const os::web::NavigationPtr& navigation,
                                            const os::ErrorPtr& error) override;
  void webView_didFailNavigation(const os::web::WebViewPtr& webView,
                                 const os::web::NavigationPtr& navigation,
                                 const os::ErrorPtr& error) override;
  void webViewWebContentProcessDidTerminate(const os::web::WebViewPtr& webView) override;
  void webView_runJavaScriptAlertPanelWithMessage(const os::web::WebViewPtr& webView,
                                                  const std::string& message,
                                                  const os::web::FrameInfo& frame,
                                                  std::function<void()> completionHandler) override;
  void webView_runJavaScriptConfirmPanelWithMessage(
      const os::web::WebViewPtr& webView, const std::string& message,
      const os::web::FrameInfo& frame, std::function<void(bool)> completionHandler) override;
  void webView_runJavaScriptTextInputPanelWithPrompt(
      const os::web::WebViewPtr& webView, const std::string& prompt,
      const std::optional<std::string>& defaultText, const os::web::FrameInfo& frame,
      std::function<void(std::optional<std::string>)> completionHandler) override;

  // --- controller ---------------------------------------------------------------
  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  bool prefersStatusBarHidden() const override { return true; }
  // Nothing of the host's own to free.
  void didReceiveMemoryWarning() {}

  // Starts the channel login 1.0 s later on the main queue; calls made
  // meanwhile are collapsed into one, 1.0 s after the last.
  static constexpr double kLoginDelay = 1.0;
  void login();
  // The current Unix time in whole seconds, as text.
  static std::string getCurrentTimes();

  // Loads the game start page (and starts the spinner).
  void loadGameStartPage();
  // Seconds before the next reload after a failed load (0 when none is due).
  double pendingReloadPause() const { return reloadPending_ ? lastPause_ : 0; }

  std::string className() const override { return "ViewController"; }

 protected:
  // The calls into the channel core (tests record them instead).
  virtual void coreLoginStart();
  virtual void coreRoleUpdate(const std::string& json);
  virtual void coreOrder(const std::string& json);
  virtual void coreLogout();
  virtual void coreOpenGmShop();
  virtual void coreOpenResourceStore();

 private:
  std::shared_ptr<ViewController> self();
  void startSpinner();
  void stopSpinner();
  // After a failed load or an ended page: the start page again, later.
  void reloadAfterFailure();
  void scheduleReload();

  std::shared_ptr<os::ui::ImageView> cover_;
  std::shared_ptr<os::ui::Label> loadFailureLabel_;
  // Every explicit load makes a waiting reload obsolete.
  std::uint64_t loadGeneration_ = 0;
  bool reloadPending_ = false;
  // The host's own load of the start page, last issued: its failure brings
  // the start page back; a failed navigation of the running page does not.
  os::web::NavigationPtr startPageNavigation_;
  double lastPause_ = 0;
  // The frames the web view's handler and panels hear (trustFrameOrigin).
  const os::web::FrameGatePtr frameGate_ = os::web::FrameGate::make();
};
