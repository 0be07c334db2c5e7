// MVWebImageOperation: a concurrent operation producing one image for one
// URL request.
//
// Phases (members that hold each):
//   start          -> caller's thread: cancelled or no request end it at once;
//                     else executing and _startOperation on the network thread
//   memory lookup  -> network thread (cache_, cacheKey_)
//   disk lookup    -> a decode thread, holding the operation weakly
//   request        -> network thread: the failed-URL set, then a URLConnection
//                     whose delegate is a weak proxy (connection_)
//   body           -> network thread: data_ (at most kMaxInitialCapacity
//                     reserved up front; more than kMaxBodyLength fails
//                     with -1103), expectedSize_
//   partial images -> network thread, after each chunk (bits 1 and 2):
//                     progressiveDecoder_ fed the whole buffer, throttled to
//                     one partial image per 0.2 s (0.4 s blurred)
//   final decode   -> a decode thread; then, on the network thread, the image
//                     into the memory layer and the completion, while the
//                     bytes go to disk on the store thread
//   finish / cancel
//
// Every delivery of an image or an error happens under lock_ after a fresh
// cancelled check, so once cancel() has returned no image or error is
// delivered; the phase-0 call comes from the cancel step on the network
// thread. All network work of all operations runs on the thread
// "com.tovalin.webimage.request"; decoding on the threads (one per core)
// "com.tovalin.image.decode"; disk writes on the thread
// "com.tovalin.image.store". There is no default constructor: an operation
// needs a request.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "os/base/Data.h"
#include "os/dispatch/Operation.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/Thread.h"
#include "os/net/URLConnection.h"
#include "os/net/URLConnectionDelegate.h"
#include "os/net/URLCredential.h"
#include "os/net/URLRequest.h"
#include "os/ui/Application.h"
#include "platform/image/MVImageCache.h"
#include "platform/image/MVImageDecoder.h"
#include "platform/image/MVWebImageFlags.h"

class MVWebImageOperation : public os::dispatch::Operation {
 public:
  static constexpr std::int64_t kMaxInitialCapacity = 4 * 1024 * 1024;
  static constexpr std::int64_t kMaxBodyLength = 64 * 1024 * 1024;
  static constexpr const char* kNetworkThreadName = "com.tovalin.webimage.request";
  static constexpr const char* kDecodeThreadName = "com.tovalin.image.decode";
  static constexpr const char* kStoreThreadName = "com.tovalin.image.store";
  static constexpr const char* kImageErrorDomain = "com.tovalin.image";
  static constexpr std::size_t kProgressiveMinChunk = 16;  // chunks must be longer
  static constexpr double kProgressiveCutOff = 0.99;       // of the expected size
  static constexpr double kProgressiveInterval = 0.2;
  static constexpr double kProgressiveBlurredInterval = 0.4;
  static constexpr double kProgressiveRadiusScale = 32;
  // The blur of a partial image: less as more of the file has arrived; by
  // the count of partial images when the size is unknown.
  static double progressiveBlurRadius(std::int64_t received, std::int64_t expected,
                                      std::size_t displayCount);

  // nullptr without a request (no URL).
  static std::shared_ptr<MVWebImageOperation> initWithRequest(
      os::net::URLRequest request, MVWebImageFlags options, std::shared_ptr<MVImageCache> cache,
      std::string cacheKey, MVWebImageProgressBlock progress, MVWebImageTransformBlock transform,
      MVWebImageCompletionBlock completion);
  ~MVWebImageOperation() override;

  void start() override;
  void cancel() override;
  bool isAsynchronous() const override { return true; }
  bool isStarted() const { return started_; }

  const os::net::URLRequest& request() const { return request_; }
  const std::shared_ptr<MVImageCache>& cache() const { return cache_; }
  const std::string& cacheKey() const { return cacheKey_; }
  MVWebImageFlags options() const { return options_; }
  bool shouldUseCredentialStorage() const { return shouldUseCredentialStorage_; }
  void setShouldUseCredentialStorage(bool flag) { shouldUseCredentialStorage_ = flag; }
  os::net::URLCredentialPtr credential() const;
  void setCredential(os::net::URLCredentialPtr credential);

  // "<MVWebImageOperation: 0x... executing:NO finished:NO cancelled:NO>".
  std::string description() const;

  // The network thread shared by all operations.
  static const os::dispatch::ThreadPtr& networkThread();
  // The thread that writes all operations' images to disk.
  static const os::dispatch::ThreadPtr& storeThread();
  // Whether the URL is in the process-wide failed-URL set.
  static bool isURLBlacklisted(const std::string& url);

  struct Token {};
  MVWebImageOperation(Token, os::net::URLRequest request, MVWebImageFlags options,
                      std::shared_ptr<MVImageCache> cache, std::string cacheKey,
                      MVWebImageProgressBlock progress, MVWebImageTransformBlock transform,
                      MVWebImageCompletionBlock completion);

  // Connection events, on the network thread through the weak proxy.
  void connectionDidReceiveResponse(const os::net::URLResponsePtr& response);
  void connectionDidReceiveData(os::Data data);
  void connectionDidFinishLoading();
  void connectionDidFail(const os::ErrorPtr& error);
  void connectionWillSendChallenge(const os::net::URLAuthenticationChallengePtr& challenge);
  os::net::CachedURLResponsePtr connectionWillCacheResponse(
      const os::net::CachedURLResponsePtr& response);

 private:
  std::shared_ptr<MVWebImageOperation> self();
  std::weak_ptr<MVWebImageOperation> weakSelf() { return self(); }
  // Runs work on a thread of the decode pool; `ahead` work (a disk lookup
  // that comes before a request) runs before the decodes waiting.
  static void onDecodeThread(std::function<void()> work, bool ahead = false);
  bool countsActivity() const;
  void complete(const os::graphics::ImagePtr& image, MVWebImageOrigin origin, MVWebImagePhase phase,
                const os::ErrorPtr& error);
  void startOperation();
  void didReceiveImageFromDiskCache(const os::graphics::ImagePtr& image);
  void startRequest();
  void finalDecode();
  void didReceiveImageFromWeb(const os::graphics::ImagePtr& image);
  void cancelOperation();
  void finish();
  // Bit 5: background execution time asked for while the operation runs.
  void beginBackgroundTask();
  void endBackgroundTask();
  void failWith(const os::ErrorPtr& error);
  // Partial images while bytes arrive (bits 1 and 2), after each chunk.
  void progressiveDisplay(std::size_t chunkLength);
  void giveUpProgressive();

  const os::net::URLRequest request_;
  const MVWebImageFlags options_;
  const std::shared_ptr<MVImageCache> cache_;
  const std::string cacheKey_;
  const MVWebImageProgressBlock progress_;
  const MVWebImageTransformBlock transform_;
  const MVWebImageCompletionBlock completion_;

  mutable std::recursive_mutex lock_;
  std::atomic<bool> started_{false};
  std::atomic<bool> shouldUseCredentialStorage_{true};
  os::net::URLCredentialPtr credential_;
  os::ui::BackgroundTaskIdentifier taskID_ = os::ui::kBackgroundTaskInvalid;  // under lock_
  // Network thread only (or under lock_).
  os::net::URLConnectionPtr connection_;
  std::optional<os::Data> data_;
  std::int64_t expectedSize_ = 0;
  // Progressive display (network thread only).
  std::shared_ptr<MVImageDecoder> progressiveDecoder_;
  bool progressiveIgnored_ = false;
  bool progressiveDetected_ = false;
  std::size_t progressiveScanedLength_ = 0;
  std::size_t progressiveDisplayCount_ = 0;
  double lastProgressiveDecodeTimestamp_ = 0;
};
