// VZPWebService: the service object of the H5 cashier. It lays the cashier's
// pages (VZPWebVC, one per page, stacked in a navigation controller of its
// own) over the key window, marks the web user agent while the cashier is
// open, and reports the close with the page's result to its delegate.
//
// PHASES (phase_)
//   Closed   no navigation controller, no mask
//   Open     openWithUrl: mark the user agent ("UserAgent" of the
//            registration domain only), mask, navigation controller sliding
//            up over kSlideDuration, status bar saved and set to the default
//            style, bar hidden for H5 mode 1; a further opening pushes a page
//   Closing  closeWithResult: the pages slide down over kSlideDuration; an
//            exit in this phase (or while Closed) is ignored, so the owner
//            hears one close per opening
//   Closed   at the end of the slide: cleanAndRecovery (status bar style,
//            views, user agent), then the delegate's close
//
// The white list and the return-URL prefix survive the close: they keep what
// the owner last set. Main queue only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/base/Value.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Types.h"
#include "os/ui/View.h"
#include "paysdk/h5/VZPWebServiceDelegate.h"

class VZPWebVC;

class VZPWebService : public os::Object {
 public:
  // The text by which a marked user agent is known, and the mark's format
  // (user agent, bundle identifier, version, SDK version).
  static constexpr const char* kUserAgentMarker = "VedizeSDK(";
  static constexpr const char* kUserAgentMarkFormat = "%@ VedizeSDK(%@/%@/%@)";
  static constexpr const char* kUserAgentKey = "UserAgent";
  static constexpr double kSlideDuration = 0.2;
  // White at this alpha fills the navigation bar's 1 × 1 background image.
  static constexpr double kBarWhiteAlpha = 0.96;

  enum class Phase { Closed, Open, Closing };

  // initWithBundleName:sdkVersion:
  VZPWebService(std::string bundleName, std::string sdkVersion);
  ~VZPWebService() override;
  static std::shared_ptr<VZPWebService> make(std::string bundleName, std::string sdkVersion) {
    return std::make_shared<VZPWebService>(std::move(bundleName), std::move(sdkVersion));
  }

  // openWithUrl:method:title:h5mode: false when the page refuses (an empty
  // or unreadable address, one that is no web page: not http or https, or
  // longer than VZPWebVC::kMaxAddressLength).
  bool openWithUrl(const std::string& url, const std::string& method, const std::string& title,
                   std::int64_t h5mode);
  // openWithUrl:h5mode:
  bool openWithUrl(const std::string& url, std::int64_t h5mode) {
    return openWithUrl(url, "", "", h5mode);
  }
  void closeWithResult(const os::Value& result);
  void back();
  void onServiceBack();
  void refresh();
  void setTitle(const std::string& title);
  void setToolbarHidden(bool hidden);
  void setBackButtonHidden(bool hidden);
  void setRefreshButtonHidden(bool hidden);
  std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
  std::shared_ptr<VZPWebVC> currentWebVC() const;
  void onServiceClosed(const os::Value& result);
  void cleanAndRecovery();
  void changeSDKUA();
  void resumeSDKUA();

  // --- properties ---------------------------------------------------------------
  std::shared_ptr<VZPWebServiceDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<VZPWebServiceDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  // nil (nullopt) or empty: no host check.
  const std::optional<std::vector<std::string>>& whiteHostList() const { return whiteHostList_; }
  void setWhiteHostList(std::optional<std::vector<std::string>> list) {
    whiteHostList_ = std::move(list);
  }
  // The return-URL prefix; nullopt when never set.
  const std::optional<std::string>& paramsStr() const { return paramsStr_; }
  void setParamsStr(std::optional<std::string> prefix) { paramsStr_ = std::move(prefix); }
  bool shouldLoadJSBridge() const { return shouldLoadJSBridge_; }
  void setShouldLoadJSBridge(bool load) { shouldLoadJSBridge_ = load; }
  const std::string& bundleName() const { return bundleName_; }
  const std::string& sdkVersion() const { return sdkVersion_; }
  const std::shared_ptr<os::ui::NavigationController>& naviVC() const { return naviVC_; }
  const os::ui::ViewPtr& maskView() const { return maskView_; }
  const std::string& userAgent() const { return userAgent_; }
  bool statusBarHidden() const { return statusBarHidden_; }
  os::ui::StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
  Phase phase() const { return phase_; }

  std::string className() const override { return "VZPWebService"; }

 private:
  std::weak_ptr<VZPWebService> weakSelf() {
    return std::static_pointer_cast<VZPWebService>(shared_from_this());
  }

  std::weak_ptr<VZPWebServiceDelegate> delegate_;
  std::optional<std::vector<std::string>> whiteHostList_;
  std::optional<std::string> paramsStr_;
  bool shouldLoadJSBridge_ = true;
  std::string bundleName_;
  std::string sdkVersion_;
  std::shared_ptr<os::ui::NavigationController> naviVC_;
  os::ui::ViewPtr maskView_;
  std::string userAgent_;
  bool statusBarHidden_ = false;
  os::ui::StatusBarStyle statusBarStyle_ = os::ui::StatusBarStyle::Default;
  // Whether the opening saved a status-bar style that the clean-up restores.
  bool restoreStatusBarStyle_ = false;
  Phase phase_ = Phase::Closed;
};
