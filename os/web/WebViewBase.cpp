/*
 * Runs the life of a load for a web view, from the policy decision through start, response and
 * commit to finish or failure, and keeps the history and progress that go with it. A load is asked
 * about first and becomes current_ only when allowed; it then goes to the engine, or to os/net
 * when there is none. Answers come back with the load's id, and one that doesn't match current_ is
 * stale. Subclass hooks can stop or replace the load from inside a call, so the code compares
 * current_ again after them. State is changed on the main queue.
 */
#include "os/web/WebViewBase.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/foundation/StringEncoding.h"
#include "os/foundation/UserDefaults.h"
#include "os/graphics/ImageContext.h"
#include "os/net/URLError.h"
#include "os/net/URLSession.h"
#include "os/ui/SystemVersion.h"
#include "os/web/Engine.h"
#include "os/web/EnginePage.h"

namespace os::web {

namespace {

// One session for every web view. Its completions hop to the main queue.
// Never destroyed: its I/O thread may still deliver while the process exits.
const os::net::URLSessionPtr& webSession() {
  // Built on first use, and thread-safe as a function-local static.
  static const os::NoDestructor<os::net::URLSessionPtr> session(
      os::net::URLSession::sessionWithConfiguration(
          os::net::URLSessionConfiguration::defaultSessionConfiguration(), nullptr, nullptr));
  return *session;
}

std::string lowercase(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The body as text, in the response's character set when it names one.
std::string bodyText(const std::optional<os::Data>& data, const os::net::URLResponsePtr& response) {
  if (!data || data->empty()) return "";
  if (response && !response->textEncodingName().empty()) {
    auto encoding = os::foundation::encodingForIANAName(response->textEncodingName());
    if (encoding) {
      // An unknown character set, or bytes that don't decode in it, fall through to the general
      // conversion below instead of failing the load.
      if (auto text = os::foundation::decodeString(*data, *encoding)) return *text;
    }
  }
  return os::stringFromData(*data);
}

// The static cast relies on the pointer having come from a view's own weak_from_this. Null when
// the view is gone, which callers must test.
std::shared_ptr<WebViewBase> lockView(const std::weak_ptr<os::Object>& weak) {
  return std::static_pointer_cast<WebViewBase>(weak.lock());
}

}  // namespace

// The scroll view is made here but not inserted, as no shared_ptr owns the view yet. Its frame is
// in the view's own coordinates: a view at (10, 20) of size 300 by 400 gets a scroll view at (0,
// 0) of the same size.
WebViewBase::WebViewBase(const os::ui::Rect& frame)
    : View(frame),
      page_(std::make_unique<Page>(*this)),
      usesEngine_(engine() == Engine::WebKit),
      scrollView_(std::make_shared<os::ui::ScrollView>(os::ui::Rect{{0, 0}, frame.size})) {
  auto stored = os::foundation::UserDefaults::standardUserDefaults()->stringForKey("UserAgent");
  // A non-empty stored string replaces the system's user agent; a missing, empty or non-string
  // value doesn't.
  defaultUserAgent_ = stored.isString() && !stored.str().empty() ? stored.str() : systemUserAgent();
}

WebViewBase::~WebViewBase() {
  // Queued callbacks hold the view weakly, so any that still arrive find nothing to call.
  if (current_ && current_->task) current_->task->cancel();
}

std::shared_ptr<os::ui::ScrollView> WebViewBase::scrollView() {
  attachScrollView();
  return scrollView_;
}

// Called from several places, because the first of them to run once the view is owned has to do
// the insertion. The flag is set before insertSubview, so a nested call from there returns early.
// Index 0 puts the scroll view beneath the other subviews.
void WebViewBase::attachScrollView() {
  if (scrollViewAttached_ || weak_from_this().expired()) return;
  scrollViewAttached_ = true;
  scrollView_->setFrame(bounds());
  insertSubview(scrollView_, 0);
}

void WebViewBase::layoutSubviews() {
  View::layoutSubviews();
  attachScrollView();
  scrollView_->setFrame(bounds());
}

void WebViewBase::didMoveToSuperview() {
  View::didMoveToSuperview();
  attachScrollView();
}

std::string WebViewBase::systemUserAgent() {
  std::string version = os::ui::systemVersion();
  // The platform writes the version with underscores in this string, so 1.2.3 becomes 1_2_3.
  std::replace(version.begin(), version.end(), '.', '_');
  return "Mozilla/5.0 (iPhone; CPU iPhone OS " + version + " like Mac OS X) Mobile/15E148";
}

// A custom agent stands alone, without the application name. Otherwise the name is appended after
// a space: default "A" and name "B" give "A B".
std::string WebViewBase::userAgent() const {
  if (!customUserAgent_.empty()) return customUserAgent_;
  std::string name = applicationNameForUserAgent();
  return name.empty() ? defaultUserAgent_ : defaultUserAgent_ + " " + name;
}

// Points into history_, so it is valid only until the next commit changes that vector. When the
// history isn't empty, historyIndex_ must lie within it.
const WebViewBase::HistoryItem* WebViewBase::currentItem() const {
  return history_.empty() ? nullptr : &history_[historyIndex_];
}

// Returns the load even when its decision is still pending or was refused; whether it runs shows
// in `decided`, which may be null. The history target matters for GoTo alone.
WebViewBase::LoadPtr WebViewBase::navigate(os::net::URLRequest request, NavigationType type,
                                           HistoryChange change, std::size_t historyTarget,
                                           bool pageInitiated, std::function<void(bool)> decided,
                                           std::shared_ptr<os::Object> token,
                                           bool engineInitiated) {
  OS_DCHECK_ON_MAIN();
  auto load = std::make_shared<Load>();
  load->id = ++lastLoadId_;
  load->token = std::move(token);
  load->request = std::move(request);
  load->type = type;
  load->change = change;
  load->historyTarget = historyTarget;
  load->pageInitiated = pageInitiated;
  load->engineInitiated = engineInitiated;
  decideAndStart(load, std::move(decided));
  return load;
}

WebViewBase::LoadPtr WebViewBase::navigateHTML(std::string html, os::URLPtr baseURL,
                                               std::shared_ptr<os::Object> token) {
  OS_DCHECK_ON_MAIN();
  auto load = std::make_shared<Load>();
  load->id = ++lastLoadId_;
  load->token = std::move(token);
  // The base address stands in for the request, so policy decisions, history and relative
  // addresses have something to go by when no request exists.
  load->request = os::net::URLRequest(baseURL ? baseURL : os::URL::parse("about:blank"));
  load->htmlString = std::move(html);
  decideAndStart(load, nullptr);
  return load;
}

// Until the load is allowed, the current one goes on undisturbed, and a refusal changes neither
// the history nor the progress. A delegate might answer twice, so `once` lets the first answer
// count; a second would start the same load again.
void WebViewBase::decideAndStart(const LoadPtr& load, std::function<void(bool)> decided) {
  std::weak_ptr<os::Object> weak = weak_from_this();
  auto once = std::make_shared<bool>(false);
  decideLoad(load, [weak, load, once, decided = std::move(decided)](bool allow) {
    if (*once) return;
    *once = true;
    auto self = lockView(weak);
    // A view that has gone turns the answer into a refusal, which also keeps the next line from
    // using a null pointer.
    if (!self) allow = false;
    // The load starts before `decided` hears about it, so loadDidStart comes first.
    if (allow) self->start(load);
    if (decided) decided(allow);
  });
}

// Signed arithmetic keeps a step before the first entry negative: index 0 with offset -1 gives -1
// and null, where an unsigned value would wrap. historyIndex_ moves at commit, so two steps asked
// for before the first commits aim at the same entry.
WebViewBase::LoadPtr WebViewBase::goToOffset(long offset, std::shared_ptr<os::Object> token) {
  if (history_.empty()) return nullptr;
  long target = static_cast<long>(historyIndex_) + offset;
  if (offset == 0 || target < 0 || target >= static_cast<long>(history_.size())) return nullptr;
  auto index = static_cast<std::size_t>(target);
  return navigate(history_[index].request, NavigationType::BackForward, HistoryChange::GoTo, index,
                  false, nullptr, std::move(token));
}

WebViewBase::LoadPtr WebViewBase::reloadCurrent(std::shared_ptr<os::Object> token) {
  const HistoryItem* item = currentItem();
  if (!item) return nullptr;
  // navigate() has no parameter for a document's text, so an entry made from an HTML string builds
  // its load here, carrying the text along.
  if (item->htmlString) {
    auto load = std::make_shared<Load>();
    load->id = ++lastLoadId_;
    load->token = std::move(token);
    load->request = item->request;
    load->htmlString = item->htmlString;
    load->type = NavigationType::Reload;
    load->change = HistoryChange::Replace;
    load->historyTarget = historyIndex_;
    decideAndStart(load, nullptr);
    return load;
  }
  return navigate(item->request, NavigationType::Reload, HistoryChange::Replace, historyIndex_,
                  false, nullptr, std::move(token));
}

void WebViewBase::stopLoading() {
  OS_DCHECK_ON_MAIN();
  if (!current_) return;
  // Tests engine_ directly, since enginePage() would create an engine just to stop it.
  if (engine_) engine_->stop();
  cancelCurrent();
}

void WebViewBase::cancelCurrent() {
  if (!current_) return;
  // current_ is cleared before the task is cancelled and the hook runs, so code called from there
  // sees no load, and a late completion fails its id check.
  LoadPtr old = std::move(current_);
  current_ = nullptr;
  progress_ = 0;
  if (old->task) old->task->cancel();
  loadWasCancelled(old);
}

void WebViewBase::start(const LoadPtr& load) {
  // Holds the view for the whole function, because a delegate called below may drop the last other
  // reference to it.
  auto keep = weak_from_this().lock();
  // A newer load replaces the current one (the engine, if any, replaces
  // its own load when it runs the new one).
  if (current_) cancelCurrent();
  current_ = load;
  load->started = true;
  progress_ = 0.1;
  loadDidStart(load);
  // Going on here would send out a request for a load that is no longer current.
  if (current_ != load) return;  // the delegate stopped or replaced it
  if (EnginePage* engine = enginePage()) {
    startOnEngine(*engine, load);
    return;
  }

  std::weak_ptr<os::Object> weak = weak_from_this();
  // The callbacks carry the id, and completed() compares it with the current load. A late answer
  // to load 4 is thus ignored once load 5 has taken over.
  std::uint64_t id = load->id;
  const os::URLPtr& url = load->request.URL();
  // These documents need no network. An about: page gets an empty body, and an HTML string its own
  // text; both pass through completed() a turn later with no response, like a fetched page.
  if (load->htmlString || (url && lowercase(url->scheme()) == "about")) {
    os::Data body = os::dataFromString(load->htmlString.value_or(std::string()));
    os::dispatch::mainQueue()->async([weak, id, body = std::move(body)] {
      if (auto self = lockView(weak)) self->completed(id, body, nullptr, nullptr);
    });
    return;
  }
  // The defaults go into a copy. load->request, which the history keeps, stays as the caller gave
  // it, so a later reload picks up the user agent of that time.
  os::net::URLRequest request = load->request;
  if (!request.valueForHTTPHeaderField("User-Agent")) request.setValue(userAgent(), "User-Agent");
  if (!request.mainDocumentURL()) request.setMainDocumentURL(request.URL());
  load->task = webSession()->dataTaskWithRequest_completionHandler(
      request, [weak, id](std::optional<os::Data> data, os::net::URLResponsePtr response,
                          os::ErrorPtr error) {
        os::dispatch::mainQueue()->async([weak, id, data = std::move(data),
                                          response = std::move(response),
                                          error = std::move(error)]() mutable {
          if (auto self = lockView(weak)) {
            self->completed(id, std::move(data), std::move(response), std::move(error));
          }
        });
      });
  load->task->resume();
}

// The last stage of a load without the engine. On success it asks about the response, then commits
// and finishes in the answer, which may come at once or later.
void WebViewBase::completed(std::uint64_t id, std::optional<os::Data> data,
                            os::net::URLResponsePtr response, os::ErrorPtr error) {
  if (!current_ || current_->id != id) return;  // stopped or replaced meanwhile
  auto keep = weak_from_this().lock();
  LoadPtr load = current_;
  if (error) {
    // With a response the page had begun to show: the load failed after
    // its commit.
    bool provisional = response == nullptr;
    if (!provisional) {
      commit(load, data, response);
      if (current_ != load) return;
    }
    // The load is ended before the hook, so a delegate can begin a new load from the failure
    // callback without it being cleared afterwards.
    finishLoading(false);
    loadDidFail(load, error, provisional);
    return;
  }
  progress_ = 0.5;
  std::weak_ptr<os::Object> weak = weak_from_this();
  auto once = std::make_shared<bool>(false);
  decideResponse(load, response, [weak, load, once, data = std::move(data), response](bool allow) {
    if (*once) return;
    *once = true;
    auto self = lockView(weak);
    // The answer can come after the load was stopped or replaced; it must not commit over the
    // newer one.
    if (!self || self->current_ != load) return;
    if (!allow) {
      self->refuseResponse(load, response);
      return;
    }
    self->commit(load, data, response);
    // The commit hook may have stopped the load, and a stopped load reports no finish.
    if (self->current_ != load) return;
    self->finishLoading(true);
    self->loadDidFinish(load);
  });
}

// A null URL leaves both address keys in the dictionary with empty values.
os::ErrorPtr webLoadError(long code, const std::string& description, const os::URLPtr& url) {
  os::Value info = os::Value::dict({
      {os::kLocalizedDescriptionKey, description},
      {os::kURLErrorFailingURLErrorKey, url ? os::Value(url) : os::Value()},
      {os::kURLErrorFailingURLStringErrorKey, url ? os::Value(url->absoluteString()) : os::Value()},
  });
  return os::Error::make(kWebErrorDomain, code, info);
}

os::ErrorPtr frameLoadInterruptedError(const os::URLPtr& url) {
  return webLoadError(kWebErrorFrameLoadInterruptedByPolicyChange, "Frame load interrupted", url);
}

void WebViewBase::refuseResponse(const LoadPtr& load, const os::net::URLResponsePtr& response) {
  os::URLPtr url = response ? response->URL() : load->request.URL();
  finishLoading(false);
  // Reported as provisional because the response is asked about before the commit.
  loadDidFail(load, frameLoadInterruptedError(url), true);
}

void WebViewBase::commit(const LoadPtr& load, const std::optional<os::Data>& data,
                         const os::net::URLResponsePtr& response) {
  // The response's address wins, as it reflects any redirect; the request's serves when there is
  // no response or it has no address.
  os::URLPtr url = response && response->URL() ? response->URL() : load->request.URL();
  std::string body = bodyText(data, response);
  std::string title = documentTitle(body);
  commitDocument(load, std::move(url), std::move(body), std::move(title));
}

// Makes the document the current page, on both the engine and the os/net path. The hook comes
// last, so a delegate asking for the address, history or progress from there gets the new values.
// It may also stop the load, so callers check current_ afterwards.
void WebViewBase::commitDocument(const LoadPtr& load, os::URLPtr url, std::string body,
                                 std::string title) {
  OS_DCHECK_ON_MAIN();
  load->committed = true;
  page_->setDocument(url, std::move(body), std::move(title));
  // Keeps the original request next to the final address, and the text of an HTML string so that
  // reloadCurrent can show it again.
  HistoryItem item{load->request, url, load->htmlString};
  switch (load->change) {
    case HistoryChange::Replace:
      if (!history_.empty()) {
        history_[historyIndex_] = std::move(item);
        break;
      }
      [[fallthrough]];
    case HistoryChange::Push:
      // A new page drops the entries ahead of it. With A, B, C at index 0, pushing D cuts the list
      // to A, then gives A, D and index 1.
      if (!history_.empty()) history_.resize(historyIndex_ + 1);
      history_.push_back(std::move(item));
      historyIndex_ = history_.size() - 1;
      break;
    case HistoryChange::GoTo:
      // Moving keeps the entries on both sides. The target was chosen before the load ran, so it
      // is checked against the present size; one past the end is appended instead.
      if (load->historyTarget < history_.size()) {
        history_[load->historyTarget] = std::move(item);
        historyIndex_ = load->historyTarget;
      } else {
        history_.push_back(std::move(item));
        historyIndex_ = history_.size() - 1;
      }
      break;
  }
  scrollView_->setContentOffset({0, 0});
  progress_ = 0.9;
  loadDidCommit(load);
}

void WebViewBase::finishLoading(bool succeeded) {
  current_ = nullptr;
  progress_ = succeeded ? 1.0 : 0.0;
}

// Creates the engine's page on first need. An engine that isn't valid is kept, so the message is
// logged once, and the null result sends start() down the os/net path.
EnginePage* WebViewBase::enginePage() {
  if (!usesEngine_) return nullptr;
  if (!engine_) {
    engine_ = std::make_unique<EnginePage>(*this);
    if (!engine_->valid()) os::log("WebView: the web engine is not running; no page is shown");
  }
  return engine_->valid() ? engine_.get() : nullptr;
}

void WebViewBase::drawRect(const os::ui::Rect& rect) {
  View::drawRect(rect);
  EnginePage* engine = enginePage();
  auto context = os::graphics::getCurrentContext();
  if (!engine || !context) return;
  // The page starts where the scroll view's content starts: below the bars
  // over the view (its adjusted top inset), as a page at the top shows.
  os::ui::Rect area = bounds();
  // With a height of 800 and a top inset of 88, the page is drawn from 88 down with a height of
  // 712. The clamp keeps an inset larger than the view from making the height negative.
  const double top = std::clamp(scrollView()->adjustedContentInset().top, 0.0, area.size.height);
  area.origin.y += top;
  area.size.height -= top;
  if (area.size.height <= 0) return;
  auto pixels = engine->snapshot(area.size.width, area.size.height, engineLimits().snapshotTimeout);
  // Without a snapshot nothing more is drawn in this pass.
  if (pixels) context->drawImageTopDown(area, pixels);
}

// The order of the tests matters. A navigation the engine began may also be a reload or a step
// back, yet must be adopted rather than issued again; a reloaded HTML string must send its text,
// not a plain reload.
void WebViewBase::startOnEngine(EnginePage& engine, const LoadPtr& load) {
  EnginePage::LoadOrder order;
  order.id = load->id;
  order.request = load->request;
  if (load->engineInitiated) {
    order.kind = EnginePage::Kind::Adopt;
  } else if (load->htmlString) {
    order.kind = EnginePage::Kind::HTML;
    order.html = *load->htmlString;
    order.baseURL = load->request.URL();
  } else if (load->type == NavigationType::Reload && load->change == HistoryChange::Replace) {
    order.kind = EnginePage::Kind::Reload;
  } else if (load->type == NavigationType::BackForward && load->change == HistoryChange::GoTo) {
    order.kind = EnginePage::Kind::BackForward;
    // The engine takes a relative step: from index 3 to target 1 is -2.
    order.offset = static_cast<long>(load->historyTarget) - static_cast<long>(historyIndex_);
  } else {
    order.kind = EnginePage::Kind::Request;
    if (!order.request.valueForHTTPHeaderField("User-Agent")) {
      order.request.setValue(userAgent(), "User-Agent");
    }
  }
  engine.begin(order);
}

// Asks about a navigation the page began, working out first how it will change the history. A
// reload replaces the entry, a step to a neighbour moves to it, and anything else is pushed.
void WebViewBase::engineNavigationAction(os::net::URLRequest request, NavigationType type,
                                         std::function<void(bool)> decided) {
  HistoryChange change = HistoryChange::Push;
  std::size_t target = 0;
  if (type == NavigationType::Reload) {
    change = HistoryChange::Replace;
  } else if (type == NavigationType::BackForward && !history_.empty()) {
    // The entry next to the current one with that address.
    for (long step : {-1L, 1L}) {
      long index = static_cast<long>(historyIndex_) + step;
      if (index < 0 || index >= static_cast<long>(history_.size())) continue;
      const os::URLPtr& url = history_[static_cast<std::size_t>(index)].url;
      // The previous entry is tried first, so with A, B, A at index 1 a move to A picks index 0.
      // When neither neighbour matches, the change stays Push.
      if (url && request.URL() && url->absoluteString() == request.URL()->absoluteString()) {
        change = HistoryChange::GoTo;
        target = static_cast<std::size_t>(index);
        break;
      }
    }
  }
  auto load = std::make_shared<Load>();
  load->id = ++lastLoadId_;
  load->request = std::move(request);
  load->type = type;
  load->change = change;
  load->historyTarget = target;
  load->pageInitiated = true;
  load->engineInitiated = true;
  std::weak_ptr<os::Object> weak = weak_from_this();
  auto once = std::make_shared<bool>(false);
  // Only the decision now: the load starts (engineAdopted) when the engine
  // starts it in the main frame.
  decideLoad(load, [weak, load, once, decided = std::move(decided)](bool allow) {
    if (*once) return;
    *once = true;
    auto self = lockView(weak);
    if (!self) allow = false;
    if (allow && self->engine_) {
      // There is one slot: a navigation allowed later replaces this one, whose id engineAdopted
      // then no longer accepts. The engine is told the id before `decided` lets it go on.
      self->adoptable_ = load;
      self->engine_->expectAdoption(load->id);
    }
    decided(allow);
  });
}

void WebViewBase::engineRedirect(std::uint64_t id, os::net::URLRequest request,
                                 std::function<void(bool)> decided) {
  if (!current_ || current_->id != id) {
    decided(false);  // a load stopped or replaced meanwhile
    return;
  }
  // The question is asked with a copy, so the current load keeps its original request, which is
  // also what the history will store.
  auto asked = std::make_shared<Load>(*current_);
  asked->request = std::move(request);
  auto once = std::make_shared<bool>(false);
  decideLoad(asked, [once, decided = std::move(decided)](bool allow) {
    if (*once) return;
    *once = true;
    decided(allow);
  });
}

void WebViewBase::engineAdopted(std::uint64_t id) {
  if (!adoptable_ || adoptable_->id != id) return;
  // The slot is emptied before start() runs, as its hooks may lead to another navigation. start()
  // then reaches startOnEngine, which orders an Adopt.
  LoadPtr load = std::move(adoptable_);
  adoptable_ = nullptr;
  start(load);
}

void WebViewBase::engineResponse(std::uint64_t id, const os::net::URLResponsePtr& response,
                                 std::function<void(bool)> decided) {
  // A load that committed had its response allowed: the engine asks again
  // only when it issues the load again (a subresource's certificate allowed).
  if (!current_ || current_->id != id || current_->committed) {
    decided(true);
    return;
  }
  LoadPtr load = current_;
  progress_ = 0.5;
  std::weak_ptr<os::Object> weak = weak_from_this();
  auto once = std::make_shared<bool>(false);
  decideResponse(load, response, [weak, load, once, response, decided](bool allow) {
    if (*once) return;
    *once = true;
    auto self = lockView(weak);
    // The refusal is reported before the engine hears it. That clears current_, so a failure the
    // engine then reports for this id is ignored and the delegate hears one failure, not two.
    if (self && self->current_ == load && !allow) self->refuseResponse(load, response);
    decided(allow);
  });
}

void WebViewBase::engineCommitted(std::uint64_t id, const os::URLPtr& url, std::string title) {
  // Committed once: the engine commits a load again only when it issues it
  // again (a subresource's certificate allowed), the same document.
  if (!current_ || current_->id != id || current_->committed) return;
  auto keep = weak_from_this().lock();
  LoadPtr load = current_;
  // The engine passes no text, so the page's body is empty on this path.
  commitDocument(load, url ? url : load->request.URL(), "", std::move(title));
}

void WebViewBase::engineTitleChanged(std::string title) {
  // Setting the document again with its own address and body changes just the title. Before the
  // first document there is nothing to rename.
  if (page_->hasDocument()) page_->setDocument(page_->URL(), page_->body(), std::move(title));
}

void WebViewBase::engineFinished(std::uint64_t id, std::string title) {
  if (!current_ || current_->id != id) return;
  auto keep = weak_from_this().lock();
  LoadPtr load = current_;
  // A finish without an earlier commit commits first, so the delegate still hears the two in order
  // and the history gets its entry.
  if (!load->committed) {
    commitDocument(load, load->request.URL(), "", title);
    if (current_ != load) return;
  }
  page_->setDocument(page_->URL(), page_->body(), std::move(title));
  finishLoading(true);
  loadDidFinish(load);
}

void WebViewBase::engineFailed(std::uint64_t id, const os::ErrorPtr& error) {
  if (!current_ || current_->id != id) return;
  auto keep = weak_from_this().lock();
  LoadPtr load = current_;
  finishLoading(false);
  // Whether the load had committed decides which kind of failure the delegate hears.
  loadDidFail(load, error, !load->committed);
}

void WebViewBase::engineProcessTerminated() {
  // The hook may call a delegate that releases the view; this keeps it alive until the call
  // returns.
  auto keep = weak_from_this().lock();
  webContentProcessDidTerminate();
}

bool WebViewBase::pagePostMessage(std::string_view, os::Value, std::optional<FrameInfo>) {
  return false;
}

// The defaults for panels call their completion at once, with a neutral answer, so a page waiting
// on one can go on. Overrides that show no panel rely on this.
void WebViewBase::pageAlert(std::string, std::function<void()> done, std::optional<FrameInfo>) {
  done();
}

void WebViewBase::pageConfirm(std::string, std::function<void(bool)> done,
                              std::optional<FrameInfo>) {
  done(false);
}

void WebViewBase::pagePrompt(std::string, std::optional<std::string>,
                             std::function<void(std::optional<std::string>)> done,
                             std::optional<FrameInfo>) {
  done(std::nullopt);
}

std::shared_ptr<WebView> WebViewBase::pageOpenWindow(os::net::URLRequest, WindowFeatures,
                                                     std::optional<FrameInfo>) {
  return nullptr;
}

}  // namespace os::web
