/*
 * Turns a URL and option bits into a configured image operation, and keeps a process-wide count
 * that drives the network activity indicator. A request takes its headers, cache key, timeout,
 * credential and fallback transform from the manager, then goes to the queue or starts directly.
 * The indicator count is separate from any manager instance: changes are moved to the main thread
 * and reach the application only after a delay.
 */
#include "platform/image/MVWebImageManager.h"

#include <utility>

#include "os/base/NoDestructor.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/RunLoop.h"
#include "os/dispatch/Timer.h"
#include "os/foundation/Bundle.h"
#include "os/net/URLCredential.h"
#include "os/net/URLRequest.h"
#include "os/ui/Application.h"

namespace {

// The record behind the indicator; main thread only.
struct NetworkIndicatorInfo {
  std::int64_t count = 0;
  os::dispatch::TimerPtr timer;
};

NetworkIndicatorInfo& indicatorInfo() {
  static os::NoDestructor<NetworkIndicatorInfo> info;
  return *info;
}

// No shared application in an application extension.
bool hasSharedApplication() {
  static const bool has = [] {
    auto bundle = os::foundation::Bundle::mainBundle();
    // A missing main bundle counts as an ordinary application.
    return !(bundle && bundle->bundlePath().ends_with(".appex"));
  }();
  return has;
}

}  // namespace

std::shared_ptr<MVWebImageManager> MVWebImageManager::sharedManager() {
  static os::NoDestructor<std::shared_ptr<MVWebImageManager>> shared([] {
    auto queue = os::dispatch::OperationQueue::make();
    queue->setQualityOfService(os::dispatch::QoS::Background);
    return initWithCache(MVImageCache::sharedCache(), queue);
  }());
  return *shared;
}

std::shared_ptr<MVWebImageManager> MVWebImageManager::initWithCache(
    std::shared_ptr<MVImageCache> cache, os::dispatch::OperationQueuePtr queue) {
  return std::make_shared<MVWebImageManager>(Token{}, std::move(cache), std::move(queue));
}

MVWebImageManager::MVWebImageManager(Token, std::shared_ptr<MVImageCache> cache,
                                     os::dispatch::OperationQueuePtr queue)
    : cache_(std::move(cache)), queue_(std::move(queue)) {
  headers_.set("Accept", kAcceptHeader);
}

std::optional<os::net::HTTPHeaderFields> MVWebImageManager::headersForURL(
    const os::URLPtr& url) const {
  if (!url) return std::nullopt;
  // The filter's result replaces the default headers, so a filter that wants to keep them must
  // return them too.
  return headersFilter_ ? headersFilter_(url, headers_) : headers_;
}

std::string MVWebImageManager::cacheKeyForURL(const os::URLPtr& url) const {
  if (!url) return "";
  return cacheKeyFilter_ ? cacheKeyFilter_(url) : url->absoluteString();
}

std::shared_ptr<MVWebImageOperation> MVWebImageManager::requestImageWithURL(
    const os::URLPtr& url, MVWebImageFlags options, MVWebImageProgressBlock progress,
    MVWebImageTransformBlock transform, MVWebImageCompletionBlock completion) {
  os::net::URLRequest request(url);
  request.setTimeoutInterval(timeout_);
  request.setHTTPShouldHandleCookies((options & MVWebImageFlagCookies) != 0);
  request.setAllHTTPHeaderFields(headersForURL(url).value_or(os::net::HTTPHeaderFields()));
  request.setHTTPShouldUsePipelining(true);
  // Without the flag the request bypasses the local URL cache; the image cache is handed to the
  // operation separately.
  request.setCachePolicy((options & MVWebImageFlagURLCachePolicy)
                             ? os::net::URLRequestCachePolicy::UseProtocolCachePolicy
                             : os::net::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
  // A transform passed by the caller takes precedence over the shared one.
  auto operation = MVWebImageOperation::initWithRequest(
      std::move(request), options, cache_, cacheKeyForURL(url), std::move(progress),
      transform ? std::move(transform) : sharedTransformBlock_, std::move(completion));
  if (!operation) return nullptr;
  // The credential must be in place before the operation is queued or started below, and is set
  // only when both name and password are non-empty.
  if (!username_.empty() && !password_.empty()) {
    operation->setCredential(os::net::URLCredential::credentialWithUser(
        username_, password_, os::net::URLCredentialPersistence::ForSession));
  }
  if (queue_) {
    queue_->addOperation(operation);
  } else {
    // With no queue, start is called on the caller's thread, before the operation is returned.
    operation->start();
  }
  return operation;
}

void MVWebImageManager::incrementNetworkActivityCount() { changeNetworkActivityCount(1); }
void MVWebImageManager::decrementNetworkActivityCount() { changeNetworkActivityCount(-1); }

// A change made off the main thread shows here only once the main queue has run it.
std::int64_t MVWebImageManager::currentNetworkActivityCount() { return indicatorInfo().count; }

void MVWebImageManager::changeNetworkActivityCount(std::int64_t delta) {
  // In an extension the count is never touched and stays 0.
  if (!hasSharedApplication()) return;
  auto change = [delta] {
    auto& info = indicatorInfo();
    info.count += delta;
    // Cancelling the pending timer lets only the last change of a burst act. If the count goes 1,
    // 0, 1 within the delay, the first two timers are dropped and the third shows the indicator.
    if (info.timer) info.timer->invalidate();
    bool visible = info.count > 0;
    info.timer = os::dispatch::Timer::timerWithTimeInterval(
        kIndicatorDelay, false, [visible](const os::dispatch::TimerPtr& timer) {
          auto& app = os::ui::Application::sharedInstance();
          if (app.isNetworkActivityIndicatorVisible() != visible) {
            app.setNetworkActivityIndicatorVisible(visible);
          }
          timer->invalidate();
        });
    // Common modes let the timer fire during event tracking such as scrolling, not just in the
    // default mode.
    os::dispatch::RunLoop::mainRunLoop()->addTimer(info.timer, os::dispatch::kRunLoopCommonModes);
  };
  if (os::dispatch::isMainThread()) {
    change();
  } else {
    os::dispatch::mainQueue()->async(change);
  }
}
