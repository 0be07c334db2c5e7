// VZPWebVC: one page of the H5 cashier in the older web view, and the
// gatekeeper of every address the page tries to load.
//
// NAVIGATION DECISION (webView_shouldStartLoadWithRequest), in order:
//   exit         "sdklite://" (case-sensitive), the fixed quit address, the
//                return-URL prefix (case-insensitive; an empty prefix never
//                matches): close with the query's dictionary, the quit
//                dictionary or nil; refused
//   white list   a web page (http, https) of a host outside a non-empty
//                list: page error, close with nil, refused. The page's
//                exits and its signals by other schemes are not pages: a
//                list never turns them into a close without a result
//   bridge       "vedizejsbridge://<command>?<arguments>" (while the service
//                runs the bridge): acted on, refused
//   swallowed    no URL; the schemes "vedizemonitor", "vedizereport",
//                "vedizebridge", "hybrid"; "ayjsbridge://" anywhere
//   wallet       "vedize://", "vedizes://": opened, refused
//   otherwise    allowed
// LOAD EVENTS: start (toolbar when the bar is hidden, progress bar made
// once, creep, refresh button hidden), finish (title from
// "document.title", progress done, the bridge script and the
// 'h5PageFinished' listener), failure (page error, the failure exit).
//
// Only fixed scripts and the bundle's "bridge.js" are ever evaluated: no
// page or gateway data goes into a script. A method from the gateway or the
// page is used only when it is an HTTP token; otherwise the request stays
// GET. Main queue only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "os/base/Error.h"
#include "os/base/URL.h"
#include "os/base/Value.h"
#include "os/foundation/NotificationCenter.h"
#include "os/net/URLRequest.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Label.h"
#include "os/ui/ScrollView.h"
#include "os/ui/ViewController.h"
#include "os/web/LegacyWebView.h"
#include "os/web/LegacyWebViewDelegate.h"

class VZPWebService;
class VZPWebProgress;
class APayH5WapViewToolbar;

class VZPWebVC : public os::ui::ViewController,
                 public os::web::LegacyWebViewDelegate,
                 public os::ui::ScrollViewDelegate {
 public:
  // Result texts of the exits that make their own dictionary.
  static constexpr const char* kQuitMemo = "session超时或者界面加载异常，用户点击退出";
  static constexpr const char* kLoadFailMemo = "web加载失败";
  static constexpr const char* kBridgeScheme = "vedizejsbridge";
  static constexpr const char* kExitPrefix = "sdklite://";
  static constexpr double kRelayoutDelay = 0.2;
  static constexpr double kToolbarHeight = 44;
  // The longest page address the cashier opens (a pay page's address with
  // its signed query is a few KiB; servers refuse request lines far shorter
  // than a megabyte).
  static constexpr std::size_t kMaxAddressLength = 16 * 1024;

  // --- configuration: the payment service's mobile web host -------------------------
  // The fixed quit address is "http://<host>/?action=h5quit". The host comes
  // from the bundle (PaymentMobileWebHost) or the command line
  // (--payment-mobile-web-host), a flag winning; until then a host in the
  // ".invalid" domain.
  static constexpr const char* kMobileWebHostKey = "PaymentMobileWebHost";
  static constexpr const char* kMobileWebHostFlag = "--payment-mobile-web-host";
  static constexpr const char* kUnconfiguredMobileWebHost = "payment-mobile-web.invalid";
  static std::string mobileWebHost();
  static void setMobileWebHost(std::string host);
  static std::string quitAddress();
  static void configureWithDictionary(const os::Value& configuration);
  static void configureWithArguments(const std::vector<std::string>& arguments);

  // initWithWebService:
  explicit VZPWebVC(std::weak_ptr<VZPWebService> service);
  ~VZPWebVC() override;
  static std::shared_ptr<VZPWebVC> make(std::weak_ptr<VZPWebService> service) {
    return std::make_shared<VZPWebVC>(std::move(service));
  }

  // openWithUrl:method:title:h5mode: (the mode is the service's business);
  // false for an empty or unreadable address, or one that is no web page
  // (not http or https with a host, or longer than kMaxAddressLength).
  bool openWithUrl(const std::string& url, const std::string& method, const std::string& title,
                   std::int64_t h5mode);

  // --- web view delegate ----------------------------------------------------------------
  bool webView_shouldStartLoadWithRequest(const os::web::LegacyWebViewPtr& webView,
                                          const os::net::URLRequest& request,
                                          os::web::LegacyNavigationType navigationType) override;
  void webViewDidStartLoad(const os::web::LegacyWebViewPtr& webView) override;
  void webViewDidFinishLoad(const os::web::LegacyWebViewPtr& webView) override;
  void webView_didFailLoadWithError(const os::web::LegacyWebViewPtr& webView,
                                    const os::ErrorPtr& error) override;
  // The decision for a request alone (the delegate call without a web view).
  bool shouldStartLoadWithRequest(const os::net::URLRequest& request);

  // --- scroll view delegate -------------------------------------------------------------
  void scrollViewWillBeginDecelerating(os::ui::ScrollView& scrollView) override;
  void scrollViewDidEndDecelerating(os::ui::ScrollView& scrollView) override;

  // --- actions --------------------------------------------------------------------------
  void doClickNaviLeftAction();
  void doClickNaviRightAction() { refresh(); }
  void back();
  void refresh();
  void setTitle(std::string title) override;
  void showBackButton(bool show);
  void showRefreshButton(bool show);
  void showToolbar();
  void hideToolbar();
  void onExitWithResult(const os::Value& result);
  bool onH5PayHandler(const os::URLPtr& url);
  // The failure exit: a failed load of a web address ("web加载失败",
  // "6002"), unless it was cancelled or lies under the return-URL prefix
  // (none set: every web address) or the exit prefix.
  void onH5PayWithError(const os::ErrorPtr& error);
  bool onJSBridgeHandler(const os::URLPtr& url);
  void onCallNativeFunc(const std::string& query);
  void onAction(const os::Value& action);
  void pushWnd(const os::Value& window);
  void onWebErr(const std::string& code, const std::string& detail);
  void loadJSBridge();
  void statusBarFrameOrOrientationChanged(const os::foundation::Notification& notification);
  void rotateAccordingToStatusBarOrientationAndSupportedOrientations();
  double safeAreaHeight() const;

  // --- texts (no state) -----------------------------------------------------------------
  // resultDicWithQuery: pieces of exactly one "=" (a later key wins).
  static os::Value resultDicWithQuery(std::string_view query);
  // dictionaryFromString: nil for fewer than two characters; pieces with a
  // non-empty key and value at their first "=", the value percent-decoded
  // (a piece whose escapes are not UTF-8 is left out).
  static os::Value dictionaryFromString(std::string_view query);
  // subStrInStr:between:and:
  static std::optional<std::string> subStrInStr(std::string_view text, std::string_view start,
                                                std::string_view end);
  // The exit data of "onExit" / "exit": the last setResult statement with a
  // status, or nil for anything malformed.
  static os::Value resultFromExitData(const os::Value& exitData);
  // An HTTP method token (RFC 9110 tchar), non-empty.
  static bool isHTTPToken(std::string_view method);
  // The bridge script of the bundle folder, read once per process (again
  // while it cannot be read); nullopt when missing.
  static std::optional<std::string> bridgeScript(const std::string& bundleName);
  static void resetBridgeScriptForTesting();

  // --- bar items --------------------------------------------------------------------------
  void setupNaviBar4VC(const std::string& left, const std::optional<std::string>& title,
                       const std::string& right);
  os::ui::BarButtonItemPtr leftItem(bool isLeft, std::string text, bool backAction);
  static std::shared_ptr<os::ui::Label> labelWithFrame(const os::ui::Rect& frame, bool bold,
                                                       double size, const std::string& text);
  std::shared_ptr<os::ui::View> imageViewWithImageName(std::string_view name) const;

  // --- state ---------------------------------------------------------------------------------
  std::shared_ptr<VZPWebService> service() const { return service_.lock(); }
  const os::web::LegacyWebViewPtr& webView() const { return webView_; }
  const std::optional<os::net::URLRequest>& urlReqest() const { return urlReqest_; }
  const std::shared_ptr<VZPWebProgress>& progress() const { return progress_; }
  const std::shared_ptr<APayH5WapViewToolbar>& toolbar() const { return toolbar_; }
  const std::shared_ptr<os::ui::Label>& titleLabel() const { return titleLabel_; }
  bool isScrolling() const { return isScrolling_; }
  bool isEnding() const { return isEnding_; }

  std::string className() const override { return "VZPWebVC"; }

 private:
  std::weak_ptr<VZPWebVC> weakSelf() {
    return std::static_pointer_cast<VZPWebVC>(shared_from_this());
  }
  // The back tap from step 2 on (no deceleration).
  void performBackTap();
  std::string evaluate(const std::string& script);
  void exitWithData(const os::Value& exitData);
  bool isNavigationBarHidden() const;

  std::weak_ptr<VZPWebService> service_;
  os::web::LegacyWebViewPtr webView_;
  std::optional<os::net::URLRequest> urlReqest_;
  std::shared_ptr<VZPWebProgress> progress_;
  std::shared_ptr<APayH5WapViewToolbar> toolbar_;
  std::shared_ptr<os::ui::Label> titleLabel_;
  bool isScrolling_ = false;
  bool isEnding_ = false;
};
