// os::web::NavigationDelegate: the newer web view's navigation events and
// decisions (WKNavigationDelegate). Every method is optional: the defaults
// allow every navigation and response and ignore the events. Events arrive
// on the main queue. A decision handler may be called later; a navigation
// waits for it (calls after the first are ignored).
//
// Order of one load: decidePolicyForNavigationAction, then
// didStartProvisionalNavigation; then either didFailProvisionalNavigation
// (no response: the load failed, with the URL error) or
// decidePolicyForNavigationResponse, didCommitNavigation and
// didFinishNavigation (or didFailNavigation when the body broke off after
// the response). A response the delegate refuses fails the provisional
// navigation with kWebErrorFrameLoadInterruptedByPolicyChange.
//
// webViewWebContentProcessDidTerminate: the page's web process ended (on the
// engine: crashed, killed, or ended as hung, Engine.h) after the navigation
// in progress, if any, failed with kWebErrorWebContentProcessTerminated.
// The page is gone until the next load; evaluations fail with that error
// meanwhile. The default reloads the web view; a delegate that overrides it
// decides what to load.
#pragma once

#include <functional>
#include <memory>

#include "os/base/Error.h"
#include "os/web/Navigation.h"
#include "os/web/NavigationAction.h"
#include "os/web/NavigationResponse.h"
#include "os/web/Types.h"

namespace os::web {

class WebView;
using WebViewPtr = std::shared_ptr<WebView>;

class NavigationDelegate {
 public:
  virtual ~NavigationDelegate() = default;

  virtual void webView_decidePolicyForNavigationAction(
      const WebViewPtr& /*webView*/, const NavigationActionPtr& /*navigationAction*/,
      std::function<void(NavigationActionPolicy)> decisionHandler) {
    decisionHandler(NavigationActionPolicy::Allow);
  }
  virtual void webView_decidePolicyForNavigationResponse(
      const WebViewPtr& /*webView*/, const NavigationResponsePtr& /*navigationResponse*/,
      std::function<void(NavigationResponsePolicy)> decisionHandler) {
    decisionHandler(NavigationResponsePolicy::Allow);
  }
  virtual void webView_didStartProvisionalNavigation(const WebViewPtr& /*webView*/,
                                                     const NavigationPtr& /*navigation*/) {}
  virtual void webView_didCommitNavigation(const WebViewPtr& /*webView*/,
                                           const NavigationPtr& /*navigation*/) {}
  virtual void webView_didFinishNavigation(const WebViewPtr& /*webView*/,
                                           const NavigationPtr& /*navigation*/) {}
  virtual void webView_didFailNavigation(const WebViewPtr& /*webView*/,
                                         const NavigationPtr& /*navigation*/,
                                         const os::ErrorPtr& /*error*/) {}
  virtual void webView_didFailProvisionalNavigation(const WebViewPtr& /*webView*/,
                                                    const NavigationPtr& /*navigation*/,
                                                    const os::ErrorPtr& /*error*/) {}
  // Defined with the web view (WebView.cpp): webView->reload().
  virtual void webViewWebContentProcessDidTerminate(const WebViewPtr& webView);
};

}  // namespace os::web
