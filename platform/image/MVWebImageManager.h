// MVWebImageManager: turns an image URL and option bits into a running
// request operation (request with time-out, headers, cookies and cache
// policy; cache key; credential; operation queue). Also keeps the
// process-wide count of image downloads behind the application's network
// activity indicator: changes are made on the main thread, and the indicator
// follows 1/30 s after the last change, so a burst of starts and ends shows
// as one change at most.
//
// requestImageWithURL may be called from any thread; the properties are
// plain (set them before sharing the manager). There is no default
// constructor: a manager is made with its cache and queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "os/base/URL.h"
#include "os/dispatch/OperationQueue.h"
#include "os/net/HTTPHeaderFields.h"
#include "platform/image/MVImageCache.h"
#include "platform/image/MVWebImageFlags.h"
#include "platform/image/MVWebImageOperation.h"

class MVWebImageManager : public os::Object {
 public:
  using HeadersFilter = std::function<os::net::HTTPHeaderFields(
      const os::URLPtr& url, const os::net::HTTPHeaderFields& headers)>;
  using CacheKeyFilter = std::function<std::string(const os::URLPtr& url)>;

  static constexpr double kDefaultTimeout = 15.0;
  static constexpr const char* kAcceptHeader = "image/*;q=0.8";
  static constexpr double kIndicatorDelay = 1.0 / 30.0;

  // The shared cache and a new operation queue of background quality.
  static std::shared_ptr<MVWebImageManager> sharedManager();
  static std::shared_ptr<MVWebImageManager> initWithCache(std::shared_ptr<MVImageCache> cache,
                                                          os::dispatch::OperationQueuePtr queue);

  std::shared_ptr<MVWebImageOperation> requestImageWithURL(const os::URLPtr& url,
                                                           MVWebImageFlags options,
                                                           MVWebImageProgressBlock progress,
                                                           MVWebImageTransformBlock transform,
                                                           MVWebImageCompletionBlock completion);
  // std::nullopt for no URL.
  std::optional<os::net::HTTPHeaderFields> headersForURL(const os::URLPtr& url) const;
  // "" for no URL.
  std::string cacheKeyForURL(const os::URLPtr& url) const;

  static void incrementNetworkActivityCount();
  static void decrementNetworkActivityCount();
  static std::int64_t currentNetworkActivityCount();

  const std::shared_ptr<MVImageCache>& cache() const { return cache_; }
  void setCache(std::shared_ptr<MVImageCache> cache) { cache_ = std::move(cache); }
  const os::dispatch::OperationQueuePtr& queue() const { return queue_; }
  void setQueue(os::dispatch::OperationQueuePtr queue) { queue_ = std::move(queue); }
  const MVWebImageTransformBlock& sharedTransformBlock() const { return sharedTransformBlock_; }
  void setSharedTransformBlock(MVWebImageTransformBlock block) {
    sharedTransformBlock_ = std::move(block);
  }
  double timeout() const { return timeout_; }
  void setTimeout(double timeout) { timeout_ = timeout; }
  const std::string& username() const { return username_; }
  void setUsername(std::string username) { username_ = std::move(username); }
  const std::string& password() const { return password_; }
  void setPassword(std::string password) { password_ = std::move(password); }
  const os::net::HTTPHeaderFields& headers() const { return headers_; }
  void setHeaders(os::net::HTTPHeaderFields headers) { headers_ = std::move(headers); }
  const HeadersFilter& headersFilter() const { return headersFilter_; }
  void setHeadersFilter(HeadersFilter filter) { headersFilter_ = std::move(filter); }
  const CacheKeyFilter& cacheKeyFilter() const { return cacheKeyFilter_; }
  void setCacheKeyFilter(CacheKeyFilter filter) { cacheKeyFilter_ = std::move(filter); }

  std::string className() const override { return "MVWebImageManager"; }

  struct Token {};
  MVWebImageManager(Token, std::shared_ptr<MVImageCache> cache,
                    os::dispatch::OperationQueuePtr queue);

 private:
  static void changeNetworkActivityCount(std::int64_t delta);

  std::shared_ptr<MVImageCache> cache_;
  os::dispatch::OperationQueuePtr queue_;
  MVWebImageTransformBlock sharedTransformBlock_;
  double timeout_ = kDefaultTimeout;
  std::string username_;
  std::string password_;
  os::net::HTTPHeaderFields headers_;
  HeadersFilter headersFilter_;
  CacheKeyFilter cacheKeyFilter_;
};
