// os::web::WebView: the newer web view (WKWebView). A view that loads pages
// over os/net and has no script engine: evaluateJavaScript records the
// script on the page side (Page), which answers it; the page side posts the
// script messages that reach the content controller's handlers, navigates
// and opens panels (see Page.h).
//
// Navigation events go to the navigation delegate, panels and new windows
// to the UI delegate (both held weakly), all on the main queue, in the
// order NavigationDelegate.h describes. loadRequest, reload, goBack and
// goForward return at once and start on the next turn of the main queue.
// A navigation stopped by stopLoading or replaced by a newer one ends
// without a further event.
//
// On the engine (Engine.h) the page really runs: scripts post the messages
// (window.webkit.messageHandlers.NAME.postMessage(body), the body as JSON:
// text, number, Boolean, null, array or object, with the frame it comes
// from), navigations of the page's main frame are asked of the
// navigation delegate, alert/confirm/prompt wait for the UI delegate's
// completion (with their frame), window.open asks
// createWebViewWithConfiguration (the page's request is then loaded in the
// returned view; its source frame is a sub-frame of no origin, as the engine
// doesn't say which frame opened it). A configuration's frame gate
// (FrameGate.h) keeps the frames it doesn't hear from the handlers and the
// UI delegate. Loads go through the
// engine's network stack with its own cookie store; a request's method and
// body are not sent (the engine loads with GET), its headers are. A load
// that hasn't finished within the request's timeoutInterval fails with
// kURLErrorTimedOut; a certificate os/net would refuse fails it with the
// error os/net gives (kURLErrorServerCertificateUntrusted ...). A server
// redirect is a navigation too: to an address other than http or https it
// fails with kURLErrorUnsupportedURL, from https to http with
// kURLErrorAppTransportSecurityRequiresSecureConnection (as os/net refuses
// it), else the delegate's decidePolicyForNavigationAction is asked with the
// new request, and a refusal fails the provisional navigation with
// kWebErrorFrameLoadInterruptedByPolicyChange. A navigation the engine
// refuses by itself fails at once: an address it will not show (a port it
// blocks) with kWebErrorCannotShowURL, a page's top-level data: navigation
// with kWebErrorFrameLoadInterruptedByPolicyChange (the page stays). When the
// page's web process ends (a crash, a kill, or a page the engine reports
// hung, Engine.h), the navigation delegate hears
// webViewWebContentProcessDidTerminate; without a delegate the view reloads
// itself. See Engine.h for the bounds on a bad page.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "os/base/Error.h"
#include "os/base/Value.h"
#include "os/web/Navigation.h"
#include "os/web/NavigationDelegate.h"
#include "os/web/UIDelegate.h"
#include "os/web/WebViewBase.h"
#include "os/web/WebViewConfiguration.h"

namespace os::web {

class WebView : public WebViewBase {
 public:
  // initWithFrame:configuration: (nullptr: a default configuration). The
  // web view keeps a copy of the configuration.
  explicit WebView(const os::ui::Rect& frame = os::ui::Rect(),
                   WebViewConfigurationPtr configuration = nullptr);
  static std::shared_ptr<WebView> make(const os::ui::Rect& frame = os::ui::Rect(),
                                       WebViewConfigurationPtr configuration = nullptr) {
    return std::make_shared<WebView>(frame, std::move(configuration));
  }

  // A copy of the configuration (sharing its content controller).
  WebViewConfigurationPtr configuration() const { return configuration_->copy(); }

  std::shared_ptr<NavigationDelegate> navigationDelegate() const {
    return navigationDelegate_.lock();
  }
  void setNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate) {
    navigationDelegate_ = std::move(delegate);
  }
  std::shared_ptr<os::web::UIDelegate> UIDelegate() const { return uiDelegate_.lock(); }
  void setUIDelegate(std::weak_ptr<os::web::UIDelegate> delegate) {
    uiDelegate_ = std::move(delegate);
  }

  // --- loading -----------------------------------------------------------------
  NavigationPtr loadRequest(const os::net::URLRequest& request);
  // loadHTMLString:baseURL: shows the text as a document at the base
  // address (nullptr: about:blank), asking the navigation policy first. On
  // the scripted side the page's body is the text.
  NavigationPtr loadHTMLString(const std::string& string, const os::URLPtr& baseURL);
  // nullptr when there is no page to reload.
  NavigationPtr reload();
  // nullptr when there is no entry that way.
  NavigationPtr goBack();
  NavigationPtr goForward();

  // The address being loaded, else that of the page shown; nullptr before
  // any load.
  os::URLPtr URL() const;
  // The title of the page shown ("" when none).
  std::string title() const { return page().title(); }
  // 0 before any load; 0.1 when a load starts, 0.5 with its response, 0.9
  // once committed, 1 when finished; 0 after a failed or stopped load.
  double estimatedProgress() const { return estimatedProgressValue(); }

  // "" for none: requests then carry the default user agent.
  std::string customUserAgent() const { return customUserAgentValue(); }
  void setCustomUserAgent(std::string agent) { setCustomUserAgentValue(std::move(agent)); }

  // Scripted side: records the script on the page side at once; the page
  // answers it on the next turn of the main queue, where the completion
  // hears the result (nil when the page has no answer) or the page's error.
  // Engine: the script runs in the page's main frame; the completion hears
  // the result as JSON would carry it (undefined is nil), or an error in
  // kWebErrorDomain: 4 for an exception (its message as the description),
  // 5 for a result JSON can't carry (a function) or past the bounds of a
  // script message (EngineLimits, logged), 2 while the page's web
  // process has ended (until the next load); kURLErrorTimedOut past
  // EngineLimits::evaluationTimeout (the page is left alone).
  void evaluateJavaScript(
      const std::string& script,
      std::function<void(os::Value result, os::ErrorPtr error)> completionHandler = nullptr);

  std::string className() const override { return "WKWebView"; }

 protected:
  std::string applicationNameForUserAgent() const override {
    return configuration_->applicationNameForUserAgent();
  }
  void decideLoad(const LoadPtr& load, std::function<void(bool)> decided) override;
  void loadDidStart(const LoadPtr& load) override;
  void decideResponse(const LoadPtr& load, const os::net::URLResponsePtr& response,
                      std::function<void(bool)> decided) override;
  void loadDidCommit(const LoadPtr& load) override;
  void loadDidFinish(const LoadPtr& load) override;
  void loadDidFail(const LoadPtr& load, const os::ErrorPtr& error, bool provisional) override;
  void webContentProcessDidTerminate() override;

  bool pagePostMessage(std::string_view name, os::Value body,
                       std::optional<FrameInfo> frame) override;
  void pageAlert(std::string message, std::function<void()> done,
                 std::optional<FrameInfo> frame) override;
  void pageConfirm(std::string message, std::function<void(bool)> done,
                   std::optional<FrameInfo> frame) override;
  void pagePrompt(std::string prompt, std::optional<std::string> defaultText,
                  std::function<void(std::optional<std::string>)> done,
                  std::optional<FrameInfo> frame) override;
  std::shared_ptr<WebView> pageOpenWindow(os::net::URLRequest request, WindowFeatures features,
                                          std::optional<FrameInfo> frame) override;
  std::vector<UserScript> pageUserScripts() const override;
  std::vector<std::string> pageMessageHandlerNames() const override;
  bool pageCanOpenWindowsAutomatically() const override;

 private:
  std::shared_ptr<WebView> self();
  NavigationPtr navigationOf(const LoadPtr& load);
  FrameInfo mainFrame() const;
  // The frame (none: the main frame), when the configuration's gate hears
  // it (logging `what` when it doesn't); nullopt when it doesn't.
  std::optional<FrameInfo> heard(std::optional<FrameInfo> frame, const std::string& what) const;

  WebViewConfigurationPtr configuration_;
  std::weak_ptr<NavigationDelegate> navigationDelegate_;
  std::weak_ptr<os::web::UIDelegate> uiDelegate_;
};

using WebViewPtr = std::shared_ptr<WebView>;

}  // namespace os::web
