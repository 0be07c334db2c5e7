// os::web::UIDelegate: the newer web view's user-interface requests
// (WKUIDelegate): the page's alert, confirm and text-input panels, and new
// windows. Every method is optional; the defaults answer as the platform
// does without a delegate: an alert is dismissed, a confirm answers false,
// a text input answers nothing, and no window is opened.
//
// Each panel waits for its completion handler; calling it more than once
// has no further effect.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "os/web/NavigationAction.h"
#include "os/web/Types.h"
#include "os/web/WebViewConfiguration.h"

namespace os::web {

class WebView;
using WebViewPtr = std::shared_ptr<WebView>;

class UIDelegate {
 public:
  virtual ~UIDelegate() = default;

  // A new web view made with the given configuration (the platform requires
  // that one), or nullptr to open no window. The page's request is then
  // loaded in the returned web view.
  virtual WebViewPtr webView_createWebViewWithConfiguration(
      const WebViewPtr& /*webView*/, const WebViewConfigurationPtr& /*configuration*/,
      const NavigationActionPtr& /*navigationAction*/, const WindowFeatures& /*windowFeatures*/) {
    return nullptr;
  }
  virtual void webView_runJavaScriptAlertPanelWithMessage(const WebViewPtr& /*webView*/,
                                                          const std::string& /*message*/,
                                                          const FrameInfo& /*frame*/,
                                                          std::function<void()> completionHandler) {
    completionHandler();
  }
  virtual void webView_runJavaScriptConfirmPanelWithMessage(
      const WebViewPtr& /*webView*/, const std::string& /*message*/, const FrameInfo& /*frame*/,
      std::function<void(bool)> completionHandler) {
    completionHandler(false);
  }
  // defaultText is nullopt when the page gave none; the answer nullopt is a
  // cancelled panel.
  virtual void webView_runJavaScriptTextInputPanelWithPrompt(
      const WebViewPtr& /*webView*/, const std::string& /*prompt*/,
      const std::optional<std::string>& /*defaultText*/, const FrameInfo& /*frame*/,
      std::function<void(std::optional<std::string>)> completionHandler) {
    completionHandler(std::nullopt);
  }
};

}  // namespace os::web
