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
#include "os/net/URLError.h"
#include "os/net/URLSession.h"
#include "os/ui/SystemVersion.h"

namespace os::web {

namespace {

// One session for every web view. Its completions hop to the main queue.
// Never destroyed: its I/O thread may still deliver while the process exits.
const os::net::URLSessionPtr& webSession() {
  static const os::NoDestructor<os::net::URLSessionPtr> session(
      os::net::URLSession::sessionWithConfiguration(
          os::net::URLSessionConfiguration::defaultSessionConfiguration(), nullptr, nullptr));
  return *session;
}

std::string lowercase(std::string text) {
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
      if (auto text = os::foundation::decodeString(*data, *encoding)) return *text;
    }
  }
  return os::stringFromData(*data);
}

std::shared_ptr<WebViewBase> lockView(const std::weak_ptr<os::Object>& weak) {
  return std::static_pointer_cast<WebViewBase>(weak.lock());
}

}  // namespace

WebViewBase::WebViewBase(const os::ui::Rect& frame)
    : View(frame),
      page_(std::make_unique<Page>(*this)),
      scrollView_(std::make_shared<os::ui::ScrollView>(os::ui::Rect{{0, 0}, frame.size})) {
  auto stored = os::foundation::UserDefaults::standardUserDefaults()->stringForKey("UserAgent");
  defaultUserAgent_ = stored.isString() && !stored.str().empty() ? stored.str() : systemUserAgent();
}

WebViewBase::~WebViewBase() {
  if (current_ && current_->task) current_->task->cancel();
}

std::shared_ptr<os::ui::ScrollView> WebViewBase::scrollView() {
  attachScrollView();
  return scrollView_;
}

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
  std::replace(version.begin(), version.end(), '.', '_');
  return "Mozilla/5.0 (iPhone; CPU iPhone OS " + version + " like Mac OS X) Mobile/15E148";
}

std::string WebViewBase::userAgent() const {
  if (!customUserAgent_.empty()) return customUserAgent_;
  std::string name = applicationNameForUserAgent();
  return name.empty() ? defaultUserAgent_ : defaultUserAgent_ + " " + name;
}

const WebViewBase::HistoryItem* WebViewBase::currentItem() const {
  return history_.empty() ? nullptr : &history_[historyIndex_];
}

WebViewBase::LoadPtr WebViewBase::navigate(os::net::URLRequest request, NavigationType type,
                                           HistoryChange change, std::size_t historyTarget,
                                           bool pageInitiated, std::function<void(bool)> decided,
                                           std::shared_ptr<os::Object> token) {
  OS_DCHECK_ON_MAIN();
  auto load = std::make_shared<Load>();
  load->id = ++lastLoadId_;
  load->token = std::move(token);
  load->request = std::move(request);
  load->type = type;
  load->change = change;
  load->historyTarget = historyTarget;
  load->pageInitiated = pageInitiated;
  std::weak_ptr<os::Object> weak = weak_from_this();
  auto once = std::make_shared<bool>(false);
  decideLoad(load, [weak, load, once, decided = std::move(decided)](bool allow) {
    if (*once) return;
    *once = true;
    auto self = lockView(weak);
    if (!self) allow = false;
    if (allow) self->start(load);
    if (decided) decided(allow);
  });
  return load;
}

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
  return navigate(item->request, NavigationType::Reload, HistoryChange::Replace, historyIndex_,
                  false, nullptr, std::move(token));
}

void WebViewBase::stopLoading() {
  OS_DCHECK_ON_MAIN();
  if (!current_) return;
  LoadPtr old = std::move(current_);
  current_ = nullptr;
  progress_ = 0;
  if (old->task) old->task->cancel();
  loadWasCancelled(old);
}

void WebViewBase::start(const LoadPtr& load) {
  auto keep = weak_from_this().lock();
  if (current_) stopLoading();
  current_ = load;
  load->started = true;
  progress_ = 0.1;
  loadDidStart(load);
  if (current_ != load) return;  // the delegate stopped or replaced it

  std::weak_ptr<os::Object> weak = weak_from_this();
  std::uint64_t id = load->id;
  const os::URLPtr& url = load->request.URL();
  if (url && lowercase(url->scheme()) == "about") {
    os::dispatch::mainQueue()->async([weak, id] {
      if (auto self = lockView(weak)) self->completed(id, os::Data(), nullptr, nullptr);
    });
    return;
  }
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
    if (!self || self->current_ != load) return;
    if (!allow) {
      os::URLPtr url = response ? response->URL() : load->request.URL();
      os::Value info = os::Value::dict({
          {os::kLocalizedDescriptionKey, "Frame load interrupted"},
          {os::kURLErrorFailingURLErrorKey, url ? os::Value(url) : os::Value()},
          {os::kURLErrorFailingURLStringErrorKey,
           url ? os::Value(url->absoluteString()) : os::Value()},
      });
      self->finishLoading(false);
      self->loadDidFail(
          load, os::Error::make(kWebErrorDomain, kWebErrorFrameLoadInterruptedByPolicyChange, info),
          true);
      return;
    }
    self->commit(load, data, response);
    if (self->current_ != load) return;
    self->finishLoading(true);
    self->loadDidFinish(load);
  });
}

void WebViewBase::commit(const LoadPtr& load, const std::optional<os::Data>& data,
                         const os::net::URLResponsePtr& response) {
  OS_DCHECK_ON_MAIN();
  os::URLPtr url = response && response->URL() ? response->URL() : load->request.URL();
  std::string body = bodyText(data, response);
  std::string title = documentTitle(body);
  page_->setDocument(url, std::move(body), std::move(title));
  HistoryItem item{load->request, url};
  switch (load->change) {
    case HistoryChange::Replace:
      if (!history_.empty()) {
        history_[historyIndex_] = std::move(item);
        break;
      }
      [[fallthrough]];
    case HistoryChange::Push:
      if (!history_.empty()) history_.resize(historyIndex_ + 1);
      history_.push_back(std::move(item));
      historyIndex_ = history_.size() - 1;
      break;
    case HistoryChange::GoTo:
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

bool WebViewBase::pagePostMessage(std::string_view, os::Value) { return false; }

void WebViewBase::pageAlert(std::string, std::function<void()> done) { done(); }

void WebViewBase::pageConfirm(std::string, std::function<void(bool)> done) { done(false); }

void WebViewBase::pagePrompt(std::string, std::optional<std::string>,
                             std::function<void(std::optional<std::string>)> done) {
  done(std::nullopt);
}

std::shared_ptr<WebView> WebViewBase::pageOpenWindow(os::net::URLRequest, WindowFeatures) {
  return nullptr;
}

}  // namespace os::web
