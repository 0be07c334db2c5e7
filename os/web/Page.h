// os::web::Page: the page side of a web view. On the scripted side
// (Engine.h) web views run no script engine; a test or a local page
// stand-in plays the page through this object (webView->page()). On the
// engine the page really runs; this object then keeps the document's address
// and title, and the engine's messages pass through postMessage (its nesting
// limit holds for them too):
//
//  - it reads the loaded document (address, body text, title) and every
//    script the native side evaluated, in order;
//  - it answers evaluations: a script responder callback is asked first,
//    then a table of exact script texts; "document.title" and
//    "navigator.userAgent" answer the document's title and the web view's
//    user agent when neither does; anything else answers nil without error;
//  - it acts as the page would: posts script messages to the newer view's
//    handlers, navigates (asking the navigation delegate's policy, or the
//    older view's shouldStartLoadWithRequest, first), opens alert, confirm
//    and text-input panels through the UI delegate, opens windows, and sets
//    its content size on the web view's scroll view.
//
// A page belongs to its web view and is used on the main queue.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "os/base/Error.h"
#include "os/base/URL.h"
#include "os/base/Value.h"
#include "os/net/URLRequest.h"
#include "os/ui/Types.h"
#include "os/web/Types.h"
#include "os/web/UserScript.h"

namespace os::web {

class WebViewBase;
class WebView;

// The outcome of one evaluation: a result (a text, number, Boolean, array,
// dictionary, the null object or nil) or an error.
struct ScriptAnswer {
  os::Value result;
  os::ErrorPtr error;

  static ScriptAnswer value(os::Value result) { return ScriptAnswer{std::move(result), nullptr}; }
  static ScriptAnswer failure(os::ErrorPtr error) {
    return ScriptAnswer{os::Value(), std::move(error)};
  }
};

class Page {
 public:
  // Asked for every evaluation before the table; nullopt passes it on.
  using ScriptResponder = std::function<std::optional<ScriptAnswer>(const std::string& script)>;
  // Told of every evaluation (after it has been answered).
  using EvaluationHook = std::function<void(const std::string& script)>;

  explicit Page(WebViewBase& host) : host_(host) {}
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // --- the loaded document (empty until a load commits) ------------------------
  bool hasDocument() const { return hasDocument_; }
  const os::URLPtr& URL() const { return url_; }
  const std::string& body() const { return body_; }
  const std::string& title() const { return title_; }
  // The scripts of the newer view's content controller (none for the older).
  std::vector<UserScript> userScripts() const;

  // --- scripts the native side evaluated -----------------------------------------
  // Every script, in the order the native side asked, also those evaluated
  // while no document was loaded.
  const std::vector<std::string>& evaluatedScripts() const { return scripts_; }
  // The last one, "" when none.
  std::string lastEvaluatedScript() const {
    return scripts_.empty() ? std::string() : scripts_.back();
  }
  void clearEvaluatedScripts() { scripts_.clear(); }

  // --- answers ---------------------------------------------------------------
  // Answers the exact script text with a result (or an error) from now on.
  void answerScript(std::string script, os::Value result);
  void failScript(std::string script, os::ErrorPtr error);
  void removeScriptAnswers() { answers_.clear(); }
  void setScriptResponder(ScriptResponder responder) { responder_ = std::move(responder); }
  void setEvaluationHook(EvaluationHook hook) { hook_ = std::move(hook); }

  // --- acting as the page ------------------------------------------------------
  // Posts a message to the handler added under the name (newer view). The
  // handler hears it before this returns. False when there is no such
  // handler (or the web view is of the older kind), and when the body nests
  // more than kMaxMessageNesting arrays, dictionaries or sets: such a body
  // is dropped with a log line, as the bridge's JSON reader refuses text
  // nested that deep, so no handler walks it level by level; false too
  // when the view's frame gate doesn't hear the frame (FrameGate.h).
  // `frame`: the sub-frame the message comes from (none: the main frame).
  static constexpr std::size_t kMaxMessageNesting = 512;
  bool postMessage(std::string_view name, os::Value body,
                   std::optional<FrameInfo> frame = std::nullopt);

  // Navigates the page to an address (absolute, or relative to the
  // document's). The policy is asked first: the older view's delegate
  // (shouldStartLoadWithRequest, LinkActivated becoming LinkClicked), or
  // the newer view's decidePolicyForNavigationAction. True when the load
  // went ahead at once; false when refused, when the address is not a URL,
  // or while the newer view's delegate has not decided yet. `decided`, when
  // given, hears the decision whenever it comes.
  bool navigate(std::string_view address, NavigationType type = NavigationType::LinkActivated,
                std::function<void(bool allowed)> decided = nullptr);
  bool navigate(const os::net::URLRequest& request,
                NavigationType type = NavigationType::LinkActivated,
                std::function<void(bool allowed)> decided = nullptr);

  // Panels (alert(), confirm(), prompt()) through the newer view's UI
  // delegate; `done` hears the answer (once). The older view has no panel
  // delegate: its panels are dismissed at once (confirm false, prompt
  // nothing). `frame`: the sub-frame that asks (none: the main frame).
  void alert(std::string message, std::function<void()> done = nullptr,
             std::optional<FrameInfo> frame = std::nullopt);
  void confirm(std::string message, std::function<void(bool)> done = nullptr,
               std::optional<FrameInfo> frame = std::nullopt);
  void prompt(std::string prompt, std::optional<std::string> defaultText,
              std::function<void(std::optional<std::string>)> done = nullptr,
              std::optional<FrameInfo> frame = std::nullopt);

  // Opens a window (window.open) through the newer view's UI delegate: the
  // web view it made, which then loads the address, or nullptr. `frame`:
  // the sub-frame that opens it (none: the main frame).
  std::shared_ptr<WebView> openWindow(std::string_view address, WindowFeatures features = {},
                                      std::optional<FrameInfo> frame = std::nullopt);

  // The height and width of the page's content, on the web view's scroll
  // view (as a page does when its layout changes).
  void setContentSize(os::ui::Size size);

  // --- used by the web views -------------------------------------------------
  void recordScript(const std::string& script) { scripts_.push_back(script); }
  // Answers an evaluation and tells the hook.
  ScriptAnswer answer(const std::string& script);
  void setDocument(os::URLPtr url, std::string body, std::string title);

 private:
  WebViewBase& host_;
  bool hasDocument_ = false;
  os::URLPtr url_;
  std::string body_;
  std::string title_;
  std::vector<std::string> scripts_;
  std::unordered_map<std::string, ScriptAnswer> answers_;
  ScriptResponder responder_;
  EvaluationHook hook_;
};

// The title of an HTML document: the text of its first <title> element,
// character references decoded and white space collapsed; "" when none.
std::string documentTitle(std::string_view html);

}  // namespace os::web
