// os::web::WebViewBase: what the two web views share. It loads addresses
// over os/net (one URL session for all web views, completions on the main
// queue), keeps the back-forward list, the loaded page (os::web::Page), the
// user agent and the scroll view, and reports each step of a load to the
// subclass, which turns them into its delegate's calls.
//
// Addresses with the "about" scheme load an empty document without the
// network. Every request is sent with the web view's user agent unless it
// sets "User-Agent" itself. The user agent is the custom one when set,
// else the "UserAgent" entry of the standard user defaults as it was when
// the web view was made, else the system's.
//
// On the engine (Engine.h), loads, scripts and drawing go to the web
// engine's page (EnginePage, internal): the view still decides each load
// and reports its steps in the same order; the page side (Page) then keeps
// the document's address and title (no body), and the scripted side's
// answers are not used.
//
// Used on the main queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/base/Data.h"
#include "os/base/Error.h"
#include "os/net/URLRequest.h"
#include "os/net/URLResponse.h"
#include "os/net/URLSessionDataTask.h"
#include "os/ui/ScrollView.h"
#include "os/ui/View.h"
#include "os/web/Page.h"
#include "os/web/Types.h"

namespace os::web {

class EnginePage;

// A load's error in kWebErrorDomain with its description and failing
// address.
os::ErrorPtr webLoadError(long code, const std::string& description, const os::URLPtr& url);
// The error of a load its policy stopped (kWebErrorDomain,
// kWebErrorFrameLoadInterruptedByPolicyChange) at the address.
os::ErrorPtr frameLoadInterruptedError(const os::URLPtr& url);

class WebViewBase : public os::ui::View {
 public:
  explicit WebViewBase(const os::ui::Rect& frame);
  ~WebViewBase() override;

  // The page side (see Page.h).
  Page& page() { return *page_; }
  const Page& page() const { return *page_; }
  // The scroll view that shows the page (a subview of the web view).
  std::shared_ptr<os::ui::ScrollView> scrollView();

  bool isLoading() const { return current_ != nullptr; }
  bool canGoBack() const { return historyIndex_ > 0; }
  bool canGoForward() const { return historyIndex_ + 1 < history_.size(); }
  // Stops the load in progress, if any.
  void stopLoading();

  // The user agent requests are sent with (see above).
  std::string userAgent() const;
  // The system's user agent for the device profile.
  static std::string systemUserAgent();

  void layoutSubviews() override;
  void didMoveToSuperview() override;
  // On the engine, the view draws the page's current pixels (a snapshot
  // taken with a bound, EngineLimits::snapshotTimeout).
  bool drawsContent() const override { return usesEngine_; }
  void drawRect(const os::ui::Rect& rect) override;

  // Whether the view was made on the engine (Engine::WebKit).
  bool usesEngine() const { return usesEngine_; }

 protected:
  // How a load changes the back-forward list once it commits.
  enum class HistoryChange { Push, Replace, GoTo };

  struct Load {
    std::uint64_t id = 0;
    os::net::URLRequest request;
    NavigationType type = NavigationType::Other;
    HistoryChange change = HistoryChange::Push;
    std::size_t historyTarget = 0;
    bool pageInitiated = false;
    std::shared_ptr<os::Object> token;  // the subclass's handle (a Navigation)
    std::shared_ptr<os::net::URLSessionDataTask> task;
    bool started = false;
    // A document given as text (loadHTMLString), its address the request's.
    std::optional<std::string> htmlString;
    // Engine: the engine started it (the page navigated) and waits for the
    // decision; it has committed.
    bool engineInitiated = false;
    bool committed = false;
  };
  using LoadPtr = std::shared_ptr<Load>;

  // One entry of the back-forward list.
  struct HistoryItem {
    os::net::URLRequest request;
    os::URLPtr url;  // where the load ended (after redirects)
    // A document given as text: a reload shows the text again.
    std::optional<std::string> htmlString;
  };

  // Asks the policy (decideLoad), then starts the load. Answers the load
  // (also when refused); `decided` hears the decision.
  LoadPtr navigate(os::net::URLRequest request, NavigationType type, HistoryChange change,
                   std::size_t historyTarget, bool pageInitiated,
                   std::function<void(bool allowed)> decided = nullptr,
                   std::shared_ptr<os::Object> token = nullptr, bool engineInitiated = false);
  // Asks the policy, then shows the HTML text as the document at the base
  // address (about:blank without one).
  LoadPtr navigateHTML(std::string html, os::URLPtr baseURL,
                       std::shared_ptr<os::Object> token = nullptr);
  // Loads the entry `offset` steps from the current one (nullptr when none).
  LoadPtr goToOffset(long offset, std::shared_ptr<os::Object> token = nullptr);
  // Loads the current entry again (nullptr when there is none).
  LoadPtr reloadCurrent(std::shared_ptr<os::Object> token = nullptr);

  const std::vector<HistoryItem>& history() const { return history_; }
  // The current entry, or nullptr.
  const HistoryItem* currentItem() const;
  const LoadPtr& currentLoad() const { return current_; }
  double estimatedProgressValue() const { return progress_; }

  std::string customUserAgentValue() const { return customUserAgent_; }
  void setCustomUserAgentValue(std::string agent) { customUserAgent_ = std::move(agent); }
  virtual std::string applicationNameForUserAgent() const { return ""; }

  // --- steps of a load, for the subclass ------------------------------------------
  // The policy for a load about to start; call decided (now or later).
  virtual void decideLoad(const LoadPtr& load, std::function<void(bool)> decided) = 0;
  // The load has started (its request is on the wire).
  virtual void loadDidStart(const LoadPtr& load) = 0;
  // The policy for a response (the default allows it).
  virtual void decideResponse(const LoadPtr& /*load*/, const os::net::URLResponsePtr& /*response*/,
                              std::function<void(bool)> decided) {
    decided(true);
  }
  // The response has been taken: the page shows the new document.
  virtual void loadDidCommit(const LoadPtr& /*load*/) {}
  virtual void loadDidFinish(const LoadPtr& load) = 0;
  // provisional: no document was shown for this load.
  virtual void loadDidFail(const LoadPtr& load, const os::ErrorPtr& error, bool provisional) = 0;
  // The load was stopped by stopLoading or replaced by a newer one.
  virtual void loadWasCancelled(const LoadPtr& /*load*/) {}
  // The engine's web process for the page ended (after the load in
  // progress, if any, failed). The default loads the current entry again.
  virtual void webContentProcessDidTerminate() { reloadCurrent(); }

  // --- page side, for Page ------------------------------------------------------
  friend class Page;
  virtual bool pagePostMessage(std::string_view name, os::Value body,
                               std::optional<FrameInfo> frame);
  // `frame`: the sub-frame that asks (none: the main frame).
  virtual void pageAlert(std::string message, std::function<void()> done,
                         std::optional<FrameInfo> frame);
  virtual void pageConfirm(std::string message, std::function<void(bool)> done,
                           std::optional<FrameInfo> frame);
  virtual void pagePrompt(std::string prompt, std::optional<std::string> defaultText,
                          std::function<void(std::optional<std::string>)> done,
                          std::optional<FrameInfo> frame);
  virtual std::shared_ptr<WebView> pageOpenWindow(os::net::URLRequest request,
                                                  WindowFeatures features,
                                                  std::optional<FrameInfo> frame);
  virtual std::vector<UserScript> pageUserScripts() const { return {}; }
  // Names the page may post messages to (the newer view's handlers).
  virtual std::vector<std::string> pageMessageHandlerNames() const { return {}; }
  virtual bool pageCanOpenWindowsAutomatically() const { return false; }

  // The engine's page (made at first use); nullptr on the scripted side or
  // when the engine could not start.
  EnginePage* enginePage();

 private:
  // --- engine events (EnginePage), each for the load with the given id -----------
  friend class EnginePage;
  void engineNavigationAction(os::net::URLRequest request, NavigationType type,
                              std::function<void(bool)> decided);
  // The server redirects the load to the request: asks the policy (as for
  // the load itself, with the new request).
  void engineRedirect(std::uint64_t id, os::net::URLRequest request,
                      std::function<void(bool)> decided);
  void engineAdopted(std::uint64_t id);
  void engineResponse(std::uint64_t id, const os::net::URLResponsePtr& response,
                      std::function<void(bool)> decided);
  void engineCommitted(std::uint64_t id, const os::URLPtr& url, std::string title);
  void engineTitleChanged(std::string title);
  void engineFinished(std::uint64_t id, std::string title);
  void engineFailed(std::uint64_t id, const os::ErrorPtr& error);
  void engineProcessTerminated();

  void decideAndStart(const LoadPtr& load, std::function<void(bool)> decided);
  void cancelCurrent();
  void startOnEngine(EnginePage& engine, const LoadPtr& load);
  void commitDocument(const LoadPtr& load, os::URLPtr url, std::string body, std::string title);
  void refuseResponse(const LoadPtr& load, const os::net::URLResponsePtr& response);
  void start(const LoadPtr& load);
  void completed(std::uint64_t id, std::optional<os::Data> data, os::net::URLResponsePtr response,
                 os::ErrorPtr error);
  void commit(const LoadPtr& load, const std::optional<os::Data>& data,
              const os::net::URLResponsePtr& response);
  void finishLoading(bool succeeded);
  void attachScrollView();

  std::unique_ptr<Page> page_;
  bool usesEngine_ = false;
  std::unique_ptr<EnginePage> engine_;
  LoadPtr adoptable_;  // the page's navigation allowed last (engine)
  std::shared_ptr<os::ui::ScrollView> scrollView_;
  bool scrollViewAttached_ = false;
  LoadPtr current_;
  std::uint64_t lastLoadId_ = 0;
  std::vector<HistoryItem> history_;
  std::size_t historyIndex_ = 0;  // meaningful when history_ is not empty
  double progress_ = 0;
  std::string defaultUserAgent_;
  std::string customUserAgent_;
};

}  // namespace os::web
