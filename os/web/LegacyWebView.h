// os::web::LegacyWebView: the older web view (UIWebView). A view that loads
// pages over os/net and has no script engine: script evaluation is
// synchronous, recorded on the page side (Page) and answered by it as a text.
//
// Every load asks the delegate's shouldStartLoadWithRequest first (the
// view's own loads with the navigation type Other, the page's with its
// kind), then reports webViewDidStartLoad and either webViewDidFinishLoad or
// webView_didFailLoadWithError, on the main queue. loadRequest, reload and
// goBack return at once and start on the next turn of the main queue. A load
// stopped by stopLoading or replaced by a newer one fails with −999
// (cancelled). HTTP error statuses still finish the load (the page shows
// the server's answer).
//
// On the engine (Engine.h) pages load and run in the web engine: every
// navigation of the page's main frame asks shouldStartLoadWithRequest
// first (a link as LinkClicked, a script setting the location as Other ...);
// a refused one never loads. When the page's web process ends (a crash, a
// kill, or a page the engine reports hung), the view loads its current
// page again.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "os/web/LegacyWebViewDelegate.h"
#include "os/web/WebViewBase.h"

namespace os::web {

class LegacyWebView : public WebViewBase {
 public:
  explicit LegacyWebView(const os::ui::Rect& frame = os::ui::Rect()) : WebViewBase(frame) {}
  static std::shared_ptr<LegacyWebView> make(const os::ui::Rect& frame = os::ui::Rect()) {
    return std::make_shared<LegacyWebView>(frame);
  }

  std::shared_ptr<LegacyWebViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LegacyWebViewDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  void loadRequest(const os::net::URLRequest& request);
  // loadHTMLString:baseURL: (nullptr: about:blank).
  void loadHTMLString(const std::string& string, const os::URLPtr& baseURL);
  // Loads the current request again (the one loading, else the page's);
  // nothing without one.
  void reload();
  void goBack();
  void goForward();

  // The request being loaded, else that of the page shown; nullopt before
  // any page (and after a first load that failed).
  std::optional<os::net::URLRequest> request() const;

  // Scripted side: records the script on the page side and answers its
  // result as text: texts as they are, Booleans "true"/"false", numbers in
  // decimal, nil, the null object and errors "", other values their
  // description. Engine: runs the script in the page and waits for it on
  // the main thread (only the engine runs meanwhile, no main-queue work),
  // answering as above; past EngineLimits::syncEvaluationTimeout it answers
  // "" (logged) and leaves the page alone.
  std::string stringByEvaluatingJavaScriptFromString(const std::string& script);

  bool scalesPageToFit() const { return scalesPageToFit_; }
  void setScalesPageToFit(bool scales) { scalesPageToFit_ = scales; }

  std::string className() const override { return "UIWebView"; }

 protected:
  void decideLoad(const LoadPtr& load, std::function<void(bool)> decided) override;
  void loadDidStart(const LoadPtr& load) override;
  void loadDidFinish(const LoadPtr& load) override;
  void loadDidFail(const LoadPtr& load, const os::ErrorPtr& error, bool provisional) override;
  void loadWasCancelled(const LoadPtr& load) override;

 private:
  std::shared_ptr<LegacyWebView> self();
  void later(std::function<void(LegacyWebView&)> work);

  std::weak_ptr<LegacyWebViewDelegate> delegate_;
  bool scalesPageToFit_ = false;
};

using LegacyWebViewPtr = std::shared_ptr<LegacyWebView>;

// The older view's navigation type for a kind of navigation.
LegacyNavigationType legacyNavigationType(NavigationType type);

}  // namespace os::web
