/*
 * Connects the loading done by WebViewBase to delegates, script message handlers and a frame gate.
 * A public load call makes its Navigation at once and queues the work on the main queue. The base
 * then calls back through the decide and load hooks, and the event hooks give the delegate that
 * same Navigation. Messages, panels and windows asked for by the page pass the configuration's
 * gate before a handler or the UI delegate hears them. Delegates are held weakly, so the hooks
 * lock them on use and fall back to a default when one is gone.
 */
#include "os/web/WebView.h"

#include "os/base/Describe.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/runtime/ClassBuilder.h"
#include "os/web/Engine.h"
#include "os/web/EnginePage.h"
#include "os/web/ScriptMessage.h"

namespace os::web {

namespace {

// Tells the delegate whether a response can be shown; it refuses nothing by itself, as
// decideResponse allows any type when there is no delegate. An empty type counts as showable,
// which covers a missing response. So "image/png" gives true by its prefix and "application/pdf"
// gives false.
bool canShowMIMEType(const std::string& type) {
  if (type.empty()) return true;
  if (type.rfind("text/", 0) == 0 || type.rfind("image/", 0) == 0) return true;
  return type == "application/json" || type == "application/javascript" ||
         type == "application/x-javascript" || type == "application/xhtml+xml" ||
         type == "application/xml";
}

}  // namespace

// Scenes name the newer web view "WKWebView" (made with a default
// configuration).
OS_RUNTIME_REGISTER(WebView) {
  os::runtime::ClassBuilder<WebView>("WKWebView", "UIView")
      .property("customUserAgent", &WebView::customUserAgent, &WebView::setCustomUserAgent)
      .property(
          "navigationDelegate",
          [](WebView& view) {
            // The delegate interface is cast across to os::Object at run time; a delegate that
            // isn't an os::Object reads as a null object here.
            return os::Value(std::dynamic_pointer_cast<os::Object>(view.navigationDelegate()));
          },
          [](WebView& view, os::Value value) {
            // An object that doesn't implement NavigationDelegate becomes null in this cast, so
            // assigning one clears the delegate instead of failing.
            view.setNavigationDelegate(
                std::dynamic_pointer_cast<NavigationDelegate>(value.object()));
          })
      .property(
          "UIDelegate",
          [](WebView& view) {
            return os::Value(std::dynamic_pointer_cast<os::Object>(view.UIDelegate()));
          },
          [](WebView& view, os::Value value) {
            view.setUIDelegate(std::dynamic_pointer_cast<os::web::UIDelegate>(value.object()));
          });
}

// The copy means that later changes to the caller's own configuration object don't reach this
// view, except through parts the copy shares, such as the content controller.
WebView::WebView(const os::ui::Rect& frame, WebViewConfigurationPtr configuration)
    : WebViewBase(frame),
      configuration_(configuration ? configuration->copy() : WebViewConfiguration::make()) {}

// Null when no shared_ptr owns the view, as during construction or destruction. The hooks below
// test for that before they pass the view to a delegate.
std::shared_ptr<WebView> WebView::self() {
  return std::static_pointer_cast<WebView>(weak_from_this().lock());
}

// Loads begun by a public method carry the Navigation already returned to the caller. Others, such
// as those the page starts, get one on first use and keep it, so the start, commit and finish
// events of a load name the same object. The static cast holds as long as nothing but a Navigation
// is stored in the token.
NavigationPtr WebView::navigationOf(const LoadPtr& load) {
  if (!load->token) load->token = std::make_shared<Navigation>();
  return std::static_pointer_cast<Navigation>(load->token);
}

// Describes the main frame by the last committed history entry, not by a load in progress. Before
// the first commit the request is empty and the origin is made from a null URL.
FrameInfo WebView::mainFrame() const {
  const HistoryItem* item = currentItem();
  return FrameInfo{true, item ? item->request : os::net::URLRequest(),
                   SecurityOrigin::of(item ? item->request.URL() : nullptr)};
}

NavigationPtr WebView::loadRequest(const os::net::URLRequest& request) {
  OS_DCHECK_ON_MAIN();
  auto navigation = std::make_shared<Navigation>();
  std::weak_ptr<os::Object> weak = weak_from_this();
  // The weak pointer lets the view go away before the queued block runs; the load is then dropped
  // without an event. The Navigation is captured strongly and becomes the load's token.
  os::dispatch::mainQueue()->async([weak, request, navigation] {
    if (auto view = std::static_pointer_cast<WebView>(weak.lock())) {
      // History is pushed at commit. The 0 is a history target, which Push doesn't read.
      view->navigate(request, NavigationType::Other, HistoryChange::Push, 0, false, nullptr,
                     navigation);
    }
  });
  return navigation;
}

NavigationPtr WebView::loadHTMLString(const std::string& string, const os::URLPtr& baseURL) {
  OS_DCHECK_ON_MAIN();
  auto navigation = std::make_shared<Navigation>();
  std::weak_ptr<os::Object> weak = weak_from_this();
  os::dispatch::mainQueue()->async([weak, string, baseURL, navigation] {
    if (auto view = std::static_pointer_cast<WebView>(weak.lock())) {
      view->navigateHTML(string, baseURL, navigation);
    }
  });
  return navigation;
}

NavigationPtr WebView::reload() {
  OS_DCHECK_ON_MAIN();
  // Tested now so that the caller learns at once that there is nothing to reload; reloadCurrent
  // tests again when it runs.
  if (!currentItem()) return nullptr;
  auto navigation = std::make_shared<Navigation>();
  std::weak_ptr<os::Object> weak = weak_from_this();
  os::dispatch::mainQueue()->async([weak, navigation] {
    if (auto view = std::static_pointer_cast<WebView>(weak.lock())) view->reloadCurrent(navigation);
  });
  return navigation;
}

NavigationPtr WebView::goBack() {
  OS_DCHECK_ON_MAIN();
  // A non-null result promises no move: goToOffset checks the range again on the next turn, since
  // the history may have changed by then.
  if (!canGoBack()) return nullptr;
  auto navigation = std::make_shared<Navigation>();
  std::weak_ptr<os::Object> weak = weak_from_this();
  os::dispatch::mainQueue()->async([weak, navigation] {
    if (auto view = std::static_pointer_cast<WebView>(weak.lock()))
      view->goToOffset(-1, navigation);
  });
  return navigation;
}

NavigationPtr WebView::goForward() {
  OS_DCHECK_ON_MAIN();
  if (!canGoForward()) return nullptr;
  auto navigation = std::make_shared<Navigation>();
  std::weak_ptr<os::Object> weak = weak_from_this();
  os::dispatch::mainQueue()->async([weak, navigation] {
    if (auto view = std::static_pointer_cast<WebView>(weak.lock())) view->goToOffset(1, navigation);
  });
  return navigation;
}

os::URLPtr WebView::URL() const {
  // During a load this is the requested address. Afterwards it is the committed one, which can
  // differ when the response came from another address.
  if (const LoadPtr& load = currentLoad()) return load->request.URL();
  const HistoryItem* item = currentItem();
  return item ? item->url : nullptr;
}

void WebView::evaluateJavaScript(const std::string& script,
                                 std::function<void(os::Value, os::ErrorPtr)> completionHandler) {
  OS_DCHECK_ON_MAIN();
  // A valid engine takes over the completion handler entirely; the code below serves views without
  // one.
  if (EnginePage* engine = enginePage()) {
    engine->evaluate(script, engineLimits().evaluationTimeout, std::move(completionHandler));
    return;
  }
  // Recorded before the block is queued, so the page side sees the script in call order even
  // though its answer comes a turn later.
  page().recordScript(script);
  std::weak_ptr<os::Object> weak = weak_from_this();
  os::dispatch::mainQueue()->async(
      [weak, script, completionHandler = std::move(completionHandler)] {
        auto view = std::static_pointer_cast<WebView>(weak.lock());
        // The completion is still called when the view died in between, so a caller waiting for it
        // isn't left hanging.
        if (!view) {
          if (completionHandler) {
            completionHandler(os::Value(), os::Error::withDescription(
                                               kWebErrorDomain, 3, "The web view was invalidated"));
          }
          return;
        }
        ScriptAnswer answer = view->page().answer(script);
        if (completionHandler) completionHandler(answer.result, answer.error);
      });
}

// Without a delegate the answer comes before this returns, so the load can start inside the call.
// With one it comes whenever the delegate calls back, possibly much later; the base class guards
// against a second answer.
void WebView::decideLoad(const LoadPtr& load, std::function<void(bool)> decided) {
  auto delegate = navigationDelegate();
  auto me = self();
  if (!delegate || !me) {
    decided(true);
    return;
  }
  // The same main frame is passed for both frame arguments, whoever began the load.
  auto action =
      std::make_shared<NavigationAction>(load->request, load->type, mainFrame(), mainFrame());
  delegate->webView_decidePolicyForNavigationAction(
      me, action, [decided = std::move(decided)](NavigationActionPolicy policy) {
        decided(policy == NavigationActionPolicy::Allow);
      });
}

void WebView::loadDidStart(const LoadPtr& load) {
  auto delegate = navigationDelegate();
  auto me = self();
  if (delegate && me) delegate->webView_didStartProvisionalNavigation(me, navigationOf(load));
}

void WebView::decideResponse(const LoadPtr& /*load*/, const os::net::URLResponsePtr& response,
                             std::function<void(bool)> decided) {
  auto delegate = navigationDelegate();
  auto me = self();
  if (!delegate || !me) {
    decided(true);
    return;
  }
  // The response may be null, as for an HTML string or an about: page; its type is then taken as
  // empty and so as showable.
  auto navigationResponse = std::make_shared<NavigationResponse>(
      response, true, canShowMIMEType(response ? response->MIMEType() : std::string()));
  delegate->webView_decidePolicyForNavigationResponse(
      me, navigationResponse, [decided = std::move(decided)](NavigationResponsePolicy policy) {
        decided(policy == NavigationResponsePolicy::Allow);
      });
}

void WebView::loadDidCommit(const LoadPtr& load) {
  auto delegate = navigationDelegate();
  auto me = self();
  if (delegate && me) delegate->webView_didCommitNavigation(me, navigationOf(load));
}

void WebView::loadDidFinish(const LoadPtr& load) {
  auto delegate = navigationDelegate();
  auto me = self();
  if (delegate && me) delegate->webView_didFinishNavigation(me, navigationOf(load));
}

// A provisional failure is one before the commit, when the earlier page is still the one in the
// history. The two cases go to different delegate methods.
void WebView::loadDidFail(const LoadPtr& load, const os::ErrorPtr& error, bool provisional) {
  auto delegate = navigationDelegate();
  auto me = self();
  if (!delegate || !me) return;
  if (provisional) {
    delegate->webView_didFailProvisionalNavigation(me, navigationOf(load), error);
  } else {
    delegate->webView_didFailNavigation(me, navigationOf(load), error);
  }
}

void WebView::webContentProcessDidTerminate() {
  auto me = self();
  if (!me) return;
  if (auto delegate = navigationDelegate()) {
    delegate->webViewWebContentProcessDidTerminate(me);
  } else {
    // Reloads the last committed entry; without one, reload returns null and nothing happens.
    reload();
  }
}

// The default for delegates that don't override this, so they get the same reload as a view with
// no delegate.
void NavigationDelegate::webViewWebContentProcessDidTerminate(const WebViewPtr& webView) {
  if (webView) webView->reload();
}

std::optional<FrameInfo> WebView::heard(std::optional<FrameInfo> frame,
                                        const std::string& what) const {
  FrameInfo info = frame ? std::move(*frame) : mainFrame();
  const FrameGatePtr& gate = configuration_->frameGate();
  // With no gate set, any frame is heard. A frame left out by the caller is judged as the main
  // frame, not let through unasked.
  if (gate && !gate->admits(info, what)) return std::nullopt;
  return info;
}

// Returns true once a handler has been called, and false for an unknown name, a view being
// destroyed or a frame the gate turns away. The handler is looked up first, so the gate isn't
// asked about names nobody listens to.
bool WebView::pagePostMessage(std::string_view name, os::Value body,
                              std::optional<FrameInfo> frame) {
  OS_DCHECK_ON_MAIN();
  const UserContentControllerPtr& controller = configuration_->userContentController();
  auto handler = controller->scriptMessageHandlerForName(name);
  auto me = self();
  if (!handler || !me) return false;
  std::optional<FrameInfo> from =
      heard(std::move(frame), os::format("a message to \"%@\"", std::string(name)));
  if (!from) return false;
  auto message = std::make_shared<ScriptMessage>(std::string(name), std::move(body),
                                                 std::weak_ptr<WebView>(me), std::move(*from));
  // This copy holds the controller for the length of the call, whatever the handler does to the
  // configuration meanwhile.
  UserContentControllerPtr keep = controller;
  handler->userContentController_didReceiveScriptMessage(keep, message);
  return true;
}

// When nobody can show the panel, the base class completes it at once, so the page doesn't wait
// for an answer that won't come. Otherwise the delegate owns the completion and has to call it.
void WebView::pageAlert(std::string message, std::function<void()> done,
                        std::optional<FrameInfo> frame) {
  auto delegate = UIDelegate();
  auto me = self();
  std::optional<FrameInfo> from = heard(std::move(frame), "an alert");
  if (!delegate || !me || !from) {
    return WebViewBase::pageAlert(std::move(message), std::move(done), std::nullopt);
  }
  delegate->webView_runJavaScriptAlertPanelWithMessage(me, message, *from, std::move(done));
}

void WebView::pageConfirm(std::string message, std::function<void(bool)> done,
                          std::optional<FrameInfo> frame) {
  auto delegate = UIDelegate();
  auto me = self();
  std::optional<FrameInfo> from = heard(std::move(frame), "a confirm panel");
  if (!delegate || !me || !from) {
    // The base answers false, as if the user had cancelled.
    return WebViewBase::pageConfirm(std::move(message), std::move(done), std::nullopt);
  }
  delegate->webView_runJavaScriptConfirmPanelWithMessage(me, message, *from, std::move(done));
}

void WebView::pagePrompt(std::string prompt, std::optional<std::string> defaultText,
                         std::function<void(std::optional<std::string>)> done,
                         std::optional<FrameInfo> frame) {
  auto delegate = UIDelegate();
  auto me = self();
  std::optional<FrameInfo> from = heard(std::move(frame), "a text-input panel");
  if (!delegate || !me || !from) {
    // The base answers nullopt, which is distinct from an empty text.
    return WebViewBase::pagePrompt(std::move(prompt), std::move(defaultText), std::move(done),
                                   std::nullopt);
  }
  delegate->webView_runJavaScriptTextInputPanelWithPrompt(me, prompt, defaultText, *from,
                                                          std::move(done));
}

std::shared_ptr<WebView> WebView::pageOpenWindow(os::net::URLRequest request,
                                                 WindowFeatures features,
                                                 std::optional<FrameInfo> frame) {
  auto delegate = UIDelegate();
  auto me = self();
  if (!delegate || !me) return nullptr;
  std::optional<FrameInfo> from = heard(std::move(frame), "a window");
  if (!from) return nullptr;
  // The window doesn't exist yet, so the action has a source frame but no target frame.
  auto action = std::make_shared<NavigationAction>(request, NavigationType::LinkActivated,
                                                   std::move(*from), std::nullopt);
  WebViewPtr created = delegate->webView_createWebViewWithConfiguration(me, configuration_->copy(),
                                                                        action, features);
  // The delegate only has to make the view; its load is queued here for the next turn of the main
  // queue. A null view means that the delegate declined.
  if (created) created->loadRequest(request);
  return created;
}

std::vector<std::string> WebView::pageMessageHandlerNames() const {
  return configuration_->userContentController()->scriptMessageHandlerNames();
}

bool WebView::pageCanOpenWindowsAutomatically() const {
  return configuration_->preferences()->javaScriptCanOpenWindowsAutomatically();
}

std::vector<UserScript> WebView::pageUserScripts() const {
  return configuration_->userContentController()->userScripts();
}

}  // namespace os::web
