#include "platform/image/MVWebImageOperation.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "os/base/NoDestructor.h"
#include "os/dispatch/Clock.h"
#include "os/foundation/FileManager.h"
#include "os/graphics/Context.h"
#include "os/graphics/ImageProperties.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/URLAuthenticationChallenge.h"
#include "os/net/URLError.h"
#include "os/net/URLProtectionSpace.h"
#include "os/ui/Screen.h"
#include "platform/image/MVImage.h"
#include "platform/image/MVImageCoderUtilities.h"
#include "platform/image/MVImageDecoder.h"
#include "platform/image/MVImageFrame.h"
#include "platform/image/MVWebImageManager.h"
#include "platform/image/UIImage+MVImageCoder.h"
#include "platform/image/UIImage+MVWebImage.h"

namespace {

// The connection's delegate: forwards to the operation only while it exists,
// so the connection never keeps the operation alive.
class _MVWebImageWeakProxy : public os::net::URLConnectionDelegate {
 public:
  explicit _MVWebImageWeakProxy(std::weak_ptr<MVWebImageOperation> target)
      : target_(std::move(target)) {}
  std::shared_ptr<MVWebImageOperation> target() const { return target_.lock(); }

  bool connectionShouldUseCredentialStorage(const os::net::URLConnectionPtr&) override {
    auto t = target();
    return t ? t->shouldUseCredentialStorage() : false;
  }
  void connection_willSendRequestForAuthenticationChallenge(
      const os::net::URLConnectionPtr&,
      const os::net::URLAuthenticationChallengePtr& challenge) override {
    if (auto t = target()) {
      t->connectionWillSendChallenge(challenge);
    } else {
      challenge->sender()->continueWithoutCredentialForAuthenticationChallenge(*challenge);
    }
  }
  os::net::CachedURLResponsePtr connection_willCacheResponse(
      const os::net::URLConnectionPtr&, const os::net::CachedURLResponsePtr& response) override {
    auto t = target();
    return t ? t->connectionWillCacheResponse(response) : nullptr;
  }
  void connection_didReceiveResponse(const os::net::URLConnectionPtr&,
                                     const os::net::URLResponsePtr& response) override {
    if (auto t = target()) t->connectionDidReceiveResponse(response);
  }
  void connection_didReceiveData(const os::net::URLConnectionPtr&, const os::Data& data) override {
    if (auto t = target()) t->connectionDidReceiveData(data);
  }
  void connection_didReceiveOwnedData(const os::net::URLConnectionPtr&, os::Data data) override {
    if (auto t = target()) t->connectionDidReceiveData(std::move(data));
  }
  void connectionDidFinishLoading(const os::net::URLConnectionPtr&) override {
    if (auto t = target()) t->connectionDidFinishLoading();
  }
  void connection_didFailWithError(const os::net::URLConnectionPtr&,
                                   const os::ErrorPtr& error) override {
    if (auto t = target()) t->connectionDidFail(error);
  }

 private:
  std::weak_ptr<MVWebImageOperation> target_;
};

struct FailedURLs {
  std::mutex lock;
  std::set<std::string> urls;
};

FailedURLs& failedURLs() {
  static os::NoDestructor<FailedURLs> set;
  return *set;
}

void addFailedURL(const std::string& url) {
  std::lock_guard<std::mutex> guard(failedURLs().lock);
  failedURLs().urls.insert(url);
}

os::ErrorPtr blacklistError() {
  return os::Error::withDescription(os::kURLErrorDomain, os::net::kURLErrorFileDoesNotExist,
                                    "Failed to load URL, blacklisted.");
}

// Failures that say nothing about the URL itself.
bool isTransientFailure(std::int64_t code) {
  return code == os::net::kURLErrorNotConnectedToInternet || code == os::net::kURLErrorCancelled ||
         code == os::net::kURLErrorTimedOut ||
         code == os::net::kURLErrorUserCancelledAuthentication ||
         code == os::net::kURLErrorNetworkConnectionLost;
}

}  // namespace

// --- process-wide state ------------------------------------------------------------------

const os::dispatch::ThreadPtr& MVWebImageOperation::networkThread() {
  static os::NoDestructor<os::dispatch::ThreadPtr> thread(
      os::dispatch::Thread::makeRunLoopThread(kNetworkThreadName, os::dispatch::QoS::Background));
  return *thread;
}

const os::dispatch::ThreadPtr& MVWebImageOperation::storeThread() {
  static os::NoDestructor<os::dispatch::ThreadPtr> thread(
      os::dispatch::Thread::makeRunLoopThread(kStoreThreadName, os::dispatch::QoS::Background));
  return *thread;
}

void MVWebImageOperation::onDecodeThread(std::function<void()> work, bool ahead) {
  // Threads of their own (one per core) that take their work from one line:
  // work waits only while every thread is busy, and the first thread to come
  // free runs it (work bound to one thread could wait behind a long decode
  // while another sits idle). They are not serial queues on the shared
  // worker pool: the pool grows to dozens of threads under load, and the
  // decodes spread over all of them spread the pictures' memory over as many
  // malloc arenas, each keeping its own peak; a round of 1,000 pictures then
  // took twice the fresh pages (each a fault) of the same decodes on as
  // many threads as cores, and a quarter more processor time. Disk lookups
  // go ahead of the decodes waiting: each starts a request, and a request
  // held up behind the decodes leaves the connections idle and then the
  // threads without pictures to decode. Lookups run one at a time: each
  // reads the disk cache under its lock, so a second thread taking a lookup
  // would only wait on the first (a round of 1,000 lookups held every
  // thread on that lock, none decoding, and a save's checkpoint under the
  // lock held them all for milliseconds); the threads that are not running
  // the lookup decode meanwhile. A thread with nothing left to run goes
  // back on the idle list.
  struct Pool {
    std::vector<os::dispatch::ThreadPtr> threads;
    std::mutex lock;
    std::deque<std::function<void()>> lookups;  // waiting for a thread, run first
    std::deque<std::function<void()>> decodes;  // waiting for a thread
    std::vector<std::size_t> idle;              // threads with nothing to run
    bool lookingUp = false;                     // a thread runs a lookup
    Pool() {
      unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
      for (unsigned i = 0; i < n; ++i) {
        threads.push_back(
            os::dispatch::Thread::makeRunLoopThread(kDecodeThreadName, os::dispatch::QoS::Utility));
        idle.push_back(n - 1 - i);
      }
    }
    // Runs waiting work on thread i until there is none it may take.
    void drain(std::size_t i) {
      bool lookedUp = false;
      for (;;) {
        std::function<void()> next;
        {
          std::lock_guard<std::mutex> guard(lock);
          if (lookedUp) lookingUp = false;
          lookedUp = !lookingUp && !lookups.empty();
          auto& line = lookedUp ? lookups : decodes;
          if (line.empty()) {
            idle.push_back(i);
            return;
          }
          if (lookedUp) lookingUp = true;
          next = std::move(line.front());
          line.pop_front();
        }
        next();
      }
    }
  };
  static os::NoDestructor<Pool> pool;
  std::size_t thread = SIZE_MAX;
  {
    std::lock_guard<std::mutex> guard(pool->lock);
    (ahead ? pool->lookups : pool->decodes).push_back(std::move(work));
    // A lookup posted while another runs is taken by the thread running that
    // one when it is done: no thread is woken for it.
    if (!pool->idle.empty() && !(ahead && pool->lookingUp)) {
      thread = pool->idle.back();
      pool->idle.pop_back();
    }
  }
  if (thread != SIZE_MAX) pool->threads[thread]->perform([thread] { pool->drain(thread); });
}

bool MVWebImageOperation::isURLBlacklisted(const std::string& url) {
  std::lock_guard<std::mutex> guard(failedURLs().lock);
  return failedURLs().urls.count(url) != 0;
}

// --- making --------------------------------------------------------------------------

std::shared_ptr<MVWebImageOperation> MVWebImageOperation::initWithRequest(
    os::net::URLRequest request, MVWebImageFlags options, std::shared_ptr<MVImageCache> cache,
    std::string cacheKey, MVWebImageProgressBlock progress, MVWebImageTransformBlock transform,
    MVWebImageCompletionBlock completion) {
  if (!request.URL()) return nullptr;
  if (cacheKey.empty()) cacheKey = request.URL()->absoluteString();
  return std::make_shared<MVWebImageOperation>(
      Token{}, std::move(request), options, std::move(cache), std::move(cacheKey),
      std::move(progress), std::move(transform), std::move(completion));
}

MVWebImageOperation::MVWebImageOperation(Token, os::net::URLRequest request,
                                         MVWebImageFlags options,
                                         std::shared_ptr<MVImageCache> cache, std::string cacheKey,
                                         MVWebImageProgressBlock progress,
                                         MVWebImageTransformBlock transform,
                                         MVWebImageCompletionBlock completion)
    : request_(std::move(request)),
      options_(options),
      cache_(std::move(cache)),
      cacheKey_(std::move(cacheKey)),
      progress_(std::move(progress)),
      transform_(std::move(transform)),
      completion_(std::move(completion)) {}

MVWebImageOperation::~MVWebImageOperation() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  endBackgroundTask();
  if (isExecuting()) {
    if (connection_) {
      if (countsActivity()) MVWebImageManager::decrementNetworkActivityCount();
      connection_->cancel();
      connection_.reset();
    }
    if (completion_)
      completion_(nullptr, request_.URL(), MVWebImageOriginNone, MVWebImagePhaseCancelled, nullptr);
  }
}

std::shared_ptr<MVWebImageOperation> MVWebImageOperation::self() {
  return std::static_pointer_cast<MVWebImageOperation>(shared_from_this());
}

os::net::URLCredentialPtr MVWebImageOperation::credential() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return credential_;
}

void MVWebImageOperation::setCredential(os::net::URLCredentialPtr credential) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  credential_ = std::move(credential);
}

std::string MVWebImageOperation::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  auto yn = [](bool b) { return b ? "YES" : "NO"; };
  return std::string("<MVWebImageOperation: ") + address + " executing:" + yn(isExecuting()) +
         " finished:" + yn(isFinished()) + " cancelled:" + yn(isCancelled()) + ">";
}

bool MVWebImageOperation::countsActivity() const {
  return (options_ & MVWebImageFlagNetworkIndicator) && !request_.URL()->isFileURL();
}

void MVWebImageOperation::complete(const os::graphics::ImagePtr& image, MVWebImageOrigin origin,
                                   MVWebImagePhase phase, const os::ErrorPtr& error) {
  if (completion_) completion_(image, request_.URL(), origin, phase, error);
}

// --- start and cancel ------------------------------------------------------------------

void MVWebImageOperation::start() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  started_ = true;
  if (isCancelled()) {
    auto strong = self();
    networkThread()->perform([strong] { strong->cancelOperation(); });
    setFinished(true);
    return;
  }
  if (!isReady() || isFinished() || isExecuting()) return;
  setExecuting(true);
  // The task is held before the download can start, so a quick one cannot
  // finish first and leave it begun for ever.
  if (options_ & MVWebImageFlagBackgroundTask) beginBackgroundTask();
  auto strong = self();
  networkThread()->perform([strong] { strong->startOperation(); });
}

void MVWebImageOperation::beginBackgroundTask() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto app = os::ui::Application::shared();
  if (!app || taskID_ != os::ui::kBackgroundTaskInvalid) return;
  std::weak_ptr<MVWebImageOperation> weak = weakSelf();
  taskID_ = app->beginBackgroundTaskWithExpirationHandler([weak] {
    auto strong = weak.lock();
    if (!strong) return;
    std::lock_guard<std::recursive_mutex> guard(strong->lock_);
    strong->cancel();
    strong->finish();
  });
}

void MVWebImageOperation::endBackgroundTask() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (taskID_ == os::ui::kBackgroundTaskInvalid) return;
  if (auto app = os::ui::Application::shared()) app->endBackgroundTask(taskID_);
  taskID_ = os::ui::kBackgroundTaskInvalid;
}

void MVWebImageOperation::cancel() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (isCancelled()) return;
  Operation::cancel();
  if (isExecuting()) {
    setExecuting(false);
    auto strong = self();
    networkThread()->perform([strong] { strong->cancelOperation(); });
  }
  if (started_) {
    endBackgroundTask();
    setFinished(true);
  }
}

void MVWebImageOperation::cancelOperation() {
  if (connection_) {
    if (countsActivity()) MVWebImageManager::decrementNetworkActivityCount();
    connection_->cancel();
    connection_.reset();
  }
  complete(nullptr, MVWebImageOriginNone, MVWebImagePhaseCancelled, nullptr);
  endBackgroundTask();
}

void MVWebImageOperation::finish() {
  // Whoever sees the operation finished sees its background task ended.
  endBackgroundTask();
  setExecuting(false);
  setFinished(true);
}

// --- lookups and request ---------------------------------------------------------------

void MVWebImageOperation::startOperation() {
  if (isCancelled()) return;
  bool lookups = cache_ && !(options_ & (MVWebImageFlagURLCachePolicy | MVWebImageFlagReload));
  if (lookups) {
    if (auto image = cache_->getImageForKey(cacheKey_, MVImageCacheTypeMemory)) {
      std::lock_guard<std::recursive_mutex> guard(lock_);
      if (isCancelled()) return;
      complete(image, MVWebImageOriginMemoryCache, MVWebImagePhaseFinished, nullptr);
      finish();
      return;
    }
    if (!(options_ & MVWebImageFlagNoDiskCache)) {
      std::weak_ptr<MVWebImageOperation> weak = weakSelf();
      // The lookup reads the disk layer (one lookup at a time, see
      // onDecodeThread); a hit's bytes are made into the image as a download's
      // are, on the first thread free, so the next lookup need not wait for it.
      onDecodeThread(
          [weak] {
            auto strong = weak.lock();
            if (!strong || strong->isCancelled()) return;
            const auto& disk = strong->cache_->diskCache();
            os::Value stored = disk ? disk->objectForKey(strong->cacheKey_) : os::Value();
            if (stored.isNil()) {
              networkThread()->perform([strong] { strong->startRequest(); });
              return;
            }
            onDecodeThread([strong, stored = std::move(stored)] {
              if (strong->isCancelled()) return;
              auto image = strong->cache_->imageFromData(stored);
              if (image) {
                strong->cache_->setImage(image, os::Data(), strong->cacheKey_,
                                         MVImageCacheTypeMemory);
                networkThread()->perform(
                    [strong, image] { strong->didReceiveImageFromDiskCache(image); });
              } else {
                networkThread()->perform([strong] { strong->startRequest(); });
              }
            });
          },
          true);
      return;
    }
  }
  startRequest();
}

void MVWebImageOperation::didReceiveImageFromDiskCache(const os::graphics::ImagePtr& image) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (isCancelled()) return;
  if (image) {
    complete(image, MVWebImageOriginDiskCache, MVWebImagePhaseFinished, nullptr);
    finish();
  } else {
    startRequest();
  }
}

void MVWebImageOperation::startRequest() {
  if (isCancelled()) return;
  const auto& url = request_.URL();
  if ((options_ & MVWebImageFlagBlacklistFailures) && isURLBlacklisted(url->absoluteString())) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (isCancelled()) return;
    complete(nullptr, MVWebImageOriginNone, MVWebImagePhaseFinished, blacklistError());
    finish();
    return;
  }
  if (url->isFileURL()) {
    os::Value attributes =
        os::foundation::FileManager::defaultManager().attributesOfItemAtPath(url->path());
    os::Value size = attributes["NSFileSize"];
    expectedSize_ = size.isNil() ? -1 : size.integerValue();
  }
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (isCancelled()) return;
  os::net::URLRequest request = request_;
  // A lying or endless body is cut off instead of filling memory.
  request.setMaximumResponseBodyLength(kMaxBodyLength);
  // Without the URL cache policy the response never goes into the URL cache
  // (connectionWillCacheResponse declines it). The connection is told so up
  // front, so it keeps no copy of the body for that cache and does not ask,
  // a round trip between its thread and this one before the load can end;
  // both policies load without looking into the cache.
  if (!(options_ & MVWebImageFlagURLCachePolicy) &&
      request.cachePolicy() == os::net::URLRequestCachePolicy::ReloadIgnoringLocalCacheData) {
    request.setCachePolicy(os::net::URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData);
  }
  connection_ = os::net::URLConnection::connectionWithRequest(
      request, std::make_shared<_MVWebImageWeakProxy>(weakSelf()));
  if (!connection_) {
    failWith(os::net::makeURLError(os::net::kURLErrorUnsupportedURL, url));
    return;
  }
  if (countsActivity()) MVWebImageManager::incrementNetworkActivityCount();
}

// --- connection events ---------------------------------------------------------------

void MVWebImageOperation::connectionDidReceiveResponse(const os::net::URLResponsePtr& response) {
  auto http = std::dynamic_pointer_cast<os::net::HTTPURLResponse>(response);
  if (http && (http->statusCode() >= 400 || http->statusCode() == 304)) {
    auto error = os::Error::make(os::kURLErrorDomain, http->statusCode());
    if (connection_) connection_->cancel();
    connectionDidFail(error);
    return;
  }
  std::int64_t length = response ? response->expectedContentLength() : -1;
  if (length != 0) expectedSize_ = length < 0 ? -1 : length;
  data_ = os::Data();
  data_->reserve(
      static_cast<std::size_t>(std::clamp<std::int64_t>(expectedSize_, 0, kMaxInitialCapacity)));
  if (progress_) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!isCancelled()) progress_(0, expectedSize_);
  }
}

void MVWebImageOperation::connectionDidReceiveData(os::Data data) {
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (isCancelled()) return;
  }
  if (!data_) data_ = os::Data();
  const std::size_t chunkLength = data.size();
  if (static_cast<std::int64_t>(data_->size() + chunkLength) > kMaxBodyLength) {
    if (connection_) connection_->cancel();
    connectionDidFail(
        os::net::makeURLError(os::net::kURLErrorDataLengthExceedsMaximum, request_.URL()));
    return;
  }
  // A first chunk with at least the room set aside (often the whole body,
  // held back while the response was answered) is taken as it is.
  if (data_->empty() && data.capacity() >= data_->capacity()) {
    data_ = std::move(data);
  } else {
    data_->insert(data_->end(), data.begin(), data.end());
  }
  if (progress_) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!isCancelled()) progress_(static_cast<std::int64_t>(data_->size()), expectedSize_);
  }
  progressiveDisplay(chunkLength);
}

void MVWebImageOperation::giveUpProgressive() {
  progressiveDecoder_.reset();
  progressiveIgnored_ = true;
}

void MVWebImageOperation::progressiveDisplay(std::size_t chunkLength) {
  bool blurred = (options_ & MVWebImageFlagProgressiveBlurred) != 0;
  if (!completion_ ||
      !(options_ & (MVWebImageFlagProgressive | MVWebImageFlagProgressiveBlurred))) {
    return;
  }
  if (chunkLength <= kProgressiveMinChunk) return;
  // The cut-off compares this chunk, not the total received.
  if (expectedSize_ >= 1 &&
      static_cast<double>(chunkLength) >= kProgressiveCutOff * static_cast<double>(expectedSize_)) {
    return;
  }
  if (progressiveIgnored_) return;
  double now = os::dispatch::mediaTime();
  double interval = blurred ? kProgressiveBlurredInterval : kProgressiveInterval;
  if (now - lastProgressiveDecodeTimestamp_ < interval) return;

  if (!progressiveDecoder_) {
    progressiveDecoder_ = std::make_shared<MVImageDecoder>(os::ui::Screen::mainScreen().scale());
  }
  progressiveDecoder_->updateData(*data_, false);
  if (isCancelled()) return;
  MVImageFormat type = progressiveDecoder_->type();
  if (type == MVImageFormatUndefined || type == MVImageFormatWebP || type == MVImageFormatOther ||
      (blurred && type != MVImageFormatJPEG && type != MVImageFormatPNG)) {
    giveUpProgressive();
    return;
  }
  if (progressiveDecoder_->frameCount() == 0) return;

  if (!blurred) {
    auto frame = progressiveDecoder_->frameAtIndex(0, true);
    if (!frame || !frame->image) return;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (isCancelled()) return;
    complete(frame->image, MVWebImageOriginRemote, MVWebImagePhaseProgress, nullptr);
    lastProgressiveDecodeTimestamp_ = now;
    return;
  }

  if (type == MVImageFormatJPEG) {
    if (!progressiveDetected_) {
      os::Value jfif = progressiveDecoder_->framePropertiesAtIndex(
          0)[os::graphics::kImagePropertyJFIFDictionary];
      if (!jfif[os::graphics::kImagePropertyJFIFIsProgressive].boolValue()) {
        giveUpProgressive();
        return;
      }
      progressiveDetected_ = true;
    }
    std::size_t length = data_->size();
    if (length < progressiveScanedLength_ + 7) return;
    std::size_t scanned = length - progressiveScanedLength_;
    // A new partial image only once a new scan (FF DA) has begun; the last
    // four bytes of this call are not searched, now or later.
    bool found = false;
    const std::uint8_t* bytes = data_->data() + progressiveScanedLength_;
    std::size_t range = scanned - 4;
    for (std::size_t i = 0; i + 1 < range; ++i) {
      if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) {
        found = true;
        break;
      }
    }
    progressiveScanedLength_ = length;
    if (!found || isCancelled()) return;
  } else if (type == MVImageFormatPNG && !progressiveDetected_) {
    os::Value png =
        progressiveDecoder_->framePropertiesAtIndex(0)[os::graphics::kImagePropertyPNGDictionary];
    if (png[os::graphics::kImagePropertyPNGInterlaceType].integerValue() == 0) {
      giveUpProgressive();
      return;
    }
    progressiveDetected_ = true;
  }

  auto frame = progressiveDecoder_->frameAtIndex(0, true);
  if (!frame || !frame->image || isCancelled()) return;
  auto bitmap = frame->image->CGImage();
  if (!bitmap || bitmap->width() == 0 || bitmap->height() == 0) return;
  // Completeness: draw the picture so that a 1 × 1 context receives its
  // bottom-right pixel; transparent there means the pass has not reached
  // the bottom yet.
  auto probe = os::graphics::Context::createBitmap(
      1, 1, 8, 4, os::graphics::ColorSpace::DeviceRGB,
      os::graphics::kImageAlphaPremultipliedFirst | os::graphics::kBitmapByteOrder32Little);
  if (!probe) return;
  double w = static_cast<double>(bitmap->width());
  double h = static_cast<double>(bitmap->height());
  probe->drawImage(os::graphics::Rect{{1 - w, 0}, {w, h}}, bitmap);
  if (const std::uint8_t* pixel = probe->data()) {
    if (pixel[3] == 0) return;  // alpha (BGRA in memory)
  }
  ++progressiveDisplayCount_;
  double radius = progressiveBlurRadius(static_cast<std::int64_t>(data_->size()), expectedSize_,
                                        progressiveDisplayCount_);
  auto partial = MV_imageByBlurRadius(frame->image, radius, std::nullopt,
                                      os::graphics::BlendMode::Normal, 1.0, nullptr);
  if (!partial) return;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (isCancelled()) return;
  complete(partial, MVWebImageOriginRemote, MVWebImagePhaseProgress, nullptr);
  lastProgressiveDecodeTimestamp_ = now;
}

double MVWebImageOperation::progressiveBlurRadius(std::int64_t received, std::int64_t expected,
                                                  std::size_t displayCount) {
  if (expected < 1) return kProgressiveRadiusScale / static_cast<double>(displayCount);
  double progress = static_cast<double>(received) / static_cast<double>(expected);
  return (1.0 / (3.0 * progress + 0.6) - 0.25) * kProgressiveRadiusScale;
}

void MVWebImageOperation::connectionDidFinishLoading() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  connection_.reset();
  if (isCancelled()) return;
  std::weak_ptr<MVWebImageOperation> weak = weakSelf();
  onDecodeThread([weak] {
    if (auto strong = weak.lock()) strong->finalDecode();
  });
  if (countsActivity()) MVWebImageManager::decrementNetworkActivityCount();
}

void MVWebImageOperation::finalDecode() {
  if (isCancelled()) return;
  // data_ is not touched on the network thread between the end of the load
  // and the web-result step, which sets it again: its bytes are taken, not
  // copied.
  os::Data bytes = data_ ? std::move(*data_) : os::Data();
  double scale = os::ui::Screen::mainScreen().scale();
  bool decode = !(options_ & MVWebImageFlagNoDecode);
  os::graphics::ImagePtr image;
  bool animated = false;
  if (options_ & MVWebImageFlagFirstFrameOnly) {
    if (auto decoder = MVImageDecoder::decoderWithData(bytes, scale)) {
      if (auto frame = decoder->frameAtIndex(0, decode)) image = frame->image;
    }
  } else {
    auto made = std::make_shared<MVImage>();
    if (made->initWithData(bytes, scale)) {
      animated = made->animatedImageFrameCount() > 1;
      image = made;
      if (decode) image = MV_imageByDecoded(image);
    }
  }
  MVImageFormat format = MVImageFormatFromData(bytes);
  bool keep = format == MVImageFormatJPEG || format == MVImageFormatPNG ||
              (animated && (format == MVImageFormatGIF || format == MVImageFormatWebP));
  std::optional<os::Data> kept;
  if (keep) kept = std::move(bytes);
  if (isCancelled()) return;
  if (image && transform_) {
    auto transformed = transform_(image, request_.URL());
    if (transformed != image) kept.reset();
    image = transformed;
    if (isCancelled()) return;
  }
  auto strong = self();
  // The kept bytes move on to the network thread and from there to the store
  // (the block runs once): a copy here would cost a second pass over every
  // file on the thread that completes all the requests.
  networkThread()->perform([strong, image, kept = std::move(kept)]() mutable {
    strong->data_ = std::move(kept);
    strong->didReceiveImageFromWeb(image);
  });
}

void MVWebImageOperation::didReceiveImageFromWeb(const os::graphics::ImagePtr& image) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (isCancelled()) return;
  if (cache_ && (image || (options_ & MVWebImageFlagReload))) {
    // The bytes move to the store (data_ is dropped just below).
    os::Data bytes = data_ ? std::move(*data_) : os::Data();
    MVImageCacheType scope =
        (options_ & MVWebImageFlagNoDiskCache) ? MVImageCacheTypeMemory : MVImageCacheTypeAll;
    auto cache = cache_;
    std::string key = cacheKey_;
    if (image) {
      // The memory layer takes the image here (a quick insert), so a request
      // for it that follows the completion finds it there; the encoded bytes
      // go to disk on the store thread, off the decode threads and off the
      // path that completes this and the following requests.
      cache->setImage(image, os::Data(), key, MVImageCacheTypeMemory);
      if (scope & MVImageCacheTypeDisk) {
        storeThread()->perform([cache, image, bytes = std::move(bytes), key]() mutable {
          cache->setImage(image, std::move(bytes), key, MVImageCacheTypeDisk);
        });
      }
    } else {
      storeThread()->perform([cache, bytes = std::move(bytes), key, scope]() mutable {
        cache->setImage(nullptr, std::move(bytes), key, scope);
      });
    }
  }
  data_.reset();
  os::ErrorPtr error;
  if (!image) {
    error = os::Error::withDescription(kImageErrorDomain, -1, "Web image decode fail.");
    if (options_ & MVWebImageFlagBlacklistFailures) {
      if (isURLBlacklisted(request_.URL()->absoluteString())) {
        error = blacklistError();
      } else {
        addFailedURL(request_.URL()->absoluteString());
      }
    }
  }
  complete(image, MVWebImageOriginRemote, MVWebImagePhaseFinished, error);
  finish();
}

void MVWebImageOperation::connectionDidFail(const os::ErrorPtr& error) { failWith(error); }

void MVWebImageOperation::failWith(const os::ErrorPtr& error) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (isCancelled()) return;
  complete(nullptr, MVWebImageOriginNone, MVWebImagePhaseFinished, error);
  bool hadConnection = connection_ != nullptr;
  connection_.reset();
  data_.reset();
  if (hadConnection && countsActivity()) MVWebImageManager::decrementNetworkActivityCount();
  finish();
  if ((options_ & MVWebImageFlagBlacklistFailures) && error && !isTransientFailure(error->code())) {
    addFailedURL(request_.URL()->absoluteString());
  }
}

void MVWebImageOperation::connectionWillSendChallenge(
    const os::net::URLAuthenticationChallengePtr& challenge) {
  const auto& space = challenge->protectionSpace();
  const auto& sender = challenge->sender();
  if (space.authenticationMethod() == os::net::kURLAuthenticationMethodServerTrust) {
    if ((options_ & MVWebImageFlagTrustAnyServer) && space.serverTrust()) {
      sender->useCredential(os::net::URLCredential::credentialForTrust(space.serverTrust()),
                            *challenge);
    } else {
      sender->performDefaultHandlingForAuthenticationChallenge(*challenge);
    }
    return;
  }
  auto given = credential();
  if (challenge->previousFailureCount() > 0 || !given) {
    sender->continueWithoutCredentialForAuthenticationChallenge(*challenge);
  } else {
    sender->useCredential(given, *challenge);
  }
}

os::net::CachedURLResponsePtr MVWebImageOperation::connectionWillCacheResponse(
    const os::net::CachedURLResponsePtr& response) {
  return (options_ & MVWebImageFlagURLCachePolicy) ? response : nullptr;
}
