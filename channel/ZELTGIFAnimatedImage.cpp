/*
 * Turns animated GIF data into an image that knows its poster frame and frame delays from the
 * start and decodes other frames on request. create runs setUp, which reads each frame once, and
 * then registers the image weakly for memory warnings. imageLazilyCachedAtIndex returns a frame if
 * it is cached and sends missing ones to a serial queue; decoded frames come back through the main
 * queue. The cache members have no lock, so calls that touch them belong on the main thread. A
 * memory warning shrinks the cache, and delayed calls widen it again in two steps.
 */
#include "channel/ZELTGIFAnimatedImage.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>
#include <vector>

#include "os/base/Describe.h"
#include "os/base/NoDestructor.h"
#include "os/dispatch/Timer.h"
#include "os/foundation/NotificationCenter.h"
#include "os/graphics/Context.h"
#include "os/graphics/ImageProperties.h"
#include "os/ui/Application.h"

namespace {

namespace gfx = os::graphics;

// Names under which delayed calls are scheduled and later cancelled; both sides have to use the
// same name and the same argument.
constexpr const char* kGrowSelector = "growFrameCacheSizeAfterMemoryWarning:";
constexpr const char* kResetSelector = "resetFrameCacheSizeMaxInternal";
constexpr std::size_t kGrowFrameCacheSize = 2;
constexpr double kGrowDelay = 2.0;
// Counted from the growth, not from the warning: the limit is 1 at once, 2 after two seconds and
// gone after five.
constexpr double kResetDelay = 3.0;
// The fourth warning schedules no growth and therefore no reset either, so the internal limit then
// stays at 1.
constexpr std::size_t kMaxWarningsThatGrow = 3;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kAllFramesUpToMiB = 10;
constexpr double kFiveFramesUpToMiB = 75;

// The log block and its level, for the whole process.
struct LogState {
  std::mutex mutex;
  ZELTGIFAnimatedImage::LogBlock block;
  // The highest level that is passed on: with 2, messages of level 1 and 2 are delivered and those
  // of level 3 are dropped.
  int level = 0;
};
LogState& logState() {
  // A function-local static is built on first use, and C++ lets only one thread build it, so the
  // state is ready even for calls during static initialization.
  static os::NoDestructor<LogState> state;
  return *state;
}

// Every live image, for the application's memory warnings.
struct ImageTable {
  std::mutex mutex;
  // Weak pointers, so the table keeps no image alive. The destructor does not remove its entry;
  // registration clears out expired ones.
  std::vector<std::weak_ptr<ZELTGIFAnimatedImage>> images;
  os::foundation::ObservationToken observation;
  bool observing = false;
};
ImageTable& imageTable() {
  static os::NoDestructor<ImageTable> table;
  return *table;
}

struct FrameReaderState {
  std::mutex mutex;
  ZELTGIFAnimatedImage::FrameReader reader;
};
FrameReaderState& frameReaderState() {
  static os::NoDestructor<FrameReaderState> state;
  return *state;
}

// The reader is copied under the lock and called after it is released, so a slow decode blocks
// nobody and a reader may itself install another. A call already under way finishes with the
// reader it copied.
gfx::BitmapPtr readFrame(const gfx::ImageSource& source, std::size_t index) {
  ZELTGIFAnimatedImage::FrameReader reader;
  {
    FrameReaderState& state = frameReaderState();
    std::lock_guard<std::mutex> lock(state.mutex);
    reader = state.reader;
  }
  return reader ? reader(source, index) : source.createImageAtIndex(index);
}

// Takes a function instead of a string so that the text is put together only if the message will
// be delivered.
void log(int level, const std::function<std::string()>& text) {
  ZELTGIFAnimatedImage::logStringFromBlock(text, level);
}

std::string sizeText(gfx::Size size) { return os::format("{%@, %@}", size.width, size.height); }

// One frame from the source as an image, redrawn when asked.
gfx::ImagePtr decodeFrame(const gfx::ImageSource& source, std::size_t index, bool predraw) {
  gfx::BitmapPtr bitmap = readFrame(source, index);
  gfx::ImagePtr image = gfx::Image::imageWithCGImage(bitmap);
  // Predrawing happens on the calling thread, which for the frame cache is its serial queue and
  // not the main thread.
  if (image && predraw) image = ZELTGIFAnimatedImage::predrawnImageFromImage(image);
  return image;
}

}  // namespace

std::shared_ptr<ZELTGIFAnimatedImage> ZELTGIFAnimatedImage::animatedImageWithGIFData(
    const os::Data& data) {
  // An optimal size of 0 lets setUp choose one from the memory the frames need.
  return create(data, 0, true);
}

std::shared_ptr<ZELTGIFAnimatedImage> ZELTGIFAnimatedImage::create(
    const os::Data& data, std::size_t optimalFrameCacheSize, bool predrawingEnabled) {
  // The work is done after construction because the proxy and shared_from_this need an image that
  // a shared_ptr already owns. If setUp fails, the half-filled image is dropped here and the
  // caller gets null; only a finished image is registered for warnings.
  auto image = std::make_shared<ZELTGIFAnimatedImage>();
  if (!image->setUp(data, optimalFrameCacheSize, predrawingEnabled)) return nullptr;
  image->weakProxy_ = ZELTGIFWeakProxy::weakProxyForObject(image);
  registerForMemoryWarnings(image);
  return image;
}

std::shared_ptr<ZELTGIFAnimatedImage> ZELTGIFAnimatedImage::create() {
  // Empty data fails the first check in setUp, so this returns null after two messages of level 1.
  auto image = create(os::Data(), 0, true);
  log(1, [] {
    return std::string(
        "Use `-initWithAnimatedGIFData:` and supply the animated GIF data as an argument to "
        "initialize an object of type `GIFAnimatedImage`.");
  });
  return image;
}

bool ZELTGIFAnimatedImage::setUp(const os::Data& data, std::size_t optimalFrameCacheSize,
                                 bool predrawingEnabled) {
  if (data.empty()) {
    log(1, [] { return std::string("No animated GIF data supplied."); });
    return false;
  }
  data_ = data;
  predrawingEnabled_ = predrawingEnabled;

  imageSource_ = gfx::ImageSource::createWithData(
      data, os::Value::dict({{gfx::kImageSourceShouldCache, os::Value(false)}}));
  if (!imageSource_) {
    log(1, [&] {
      return os::format("Failed to `CGImageSourceCreateWithData` for animated GIF data %@",
                        os::Value(data));
    });
    return false;
  }
  // Any other image format is refused here, even one that the source could decode.
  if (imageSource_->type() != gfx::kUTTypeGIF) {
    log(1, [&] {
      return os::format("Supplied data is of type %@ and doesn't seem to be GIF data %@",
                        imageSource_->type(), os::Value(data));
    });
    return false;
  }

  os::Value properties = imageSource_->copyProperties();
  // In GIF files a loop count of 0 stands for endless repetition.
  loopCount_ = static_cast<std::size_t>(
      properties[gfx::kImagePropertyGIFDictionary][gfx::kImagePropertyGIFLoopCount]
          .unsignedValue());

  const std::size_t imageCount = imageSource_->count();
  std::size_t skippedFrames = 0;
  bool havePoster = false;
  // Frames keep their index in the source even when an earlier one is dropped. If frame 2 of 4
  // does not decode, frameCount_ is still 4 and delays exist for 0, 1 and 3 only. Each frame is
  // decoded here to find such gaps, but only the poster is kept.
  for (std::size_t i = 0; i < imageCount; ++i) {
    gfx::BitmapPtr bitmap = readFrame(*imageSource_, i);
    if (!bitmap) {
      ++skippedFrames;
      log(3, [&] {
        return os::format(
            "Dropping frame %zu because failed to `CGImageSourceCreateImageAtIndex` with image "
            "source %@",
            i, os::format("<CGImageSource %p>", static_cast<const void*>(imageSource_.get())));
      });
      continue;
    }
    gfx::ImagePtr frame = gfx::Image::imageWithCGImage(bitmap);
    if (!frame) {
      ++skippedFrames;
      log(3, [&] {
        return os::format(
            "Dropping frame %zu because valid `CGImageRef` %@ did result in "
            "`nil`-`UIImage`.",
            i, os::format("<CGImage %p>", static_cast<const void*>(bitmap.get())));
      });
      continue;
    }
    // The first frame that decodes becomes the poster, so its index need not be 0. It enters the
    // cache at once and stays there, because frameIndexesToCache adds it to each set.
    if (!havePoster) {
      havePoster = true;
      posterImage_ = frame;
      size_ = frame->size();
      posterImageFrameIndex_ = i;
      cachedFramesForIndexes_[i] = frame;
      cachedFrameIndexes_.insert(i);
    }

    os::Value frameProperties = imageSource_->copyPropertiesAtIndex(i);
    os::Value gif = frameProperties[gfx::kImagePropertyGIFDictionary];
    // The unclamped delay is preferred because it holds the value as written in the file; the
    // other one may already have been raised by the decoder.
    os::Value delayValue = gif[gfx::kImagePropertyGIFUnclampedDelayTime];
    if (!delayValue.isNumber()) delayValue = gif[gfx::kImagePropertyGIFDelayTime];
    double delay = 0;
    if (delayValue.isNumber()) {
      delay = delayValue.doubleValue();
    } else if (i == 0) {
      delay = kDefaultFrameDelay;
      log(3, [&] {
        return os::format(
            "Falling back to default delay time for first frame %@ because none found in GIF "
            "properties %@",
            frame->description(), frameProperties);
      });
    } else {
      // Only the frame directly before is consulted. If that one was dropped it has no entry, and
      // the delay stays 0 for the minimum check below to judge.
      auto previous = delayTimesForIndexes_.find(i - 1);
      if (previous != delayTimesForIndexes_.end()) delay = previous->second;
      log(3, [&] {
        return os::format(
            "Falling back to preceding delay time for frame %zu %@ because none found in GIF "
            "properties %@",
            i, frame->description(), frameProperties);
      });
    }
    // Delays below the minimum (in single precision) play at the default.
    if (!std::isfinite(delay) ||
        static_cast<float>(delay) < static_cast<float>(kMinimumFrameDelay) - FLT_EPSILON) {
      // The epsilon lets a delay equal to the minimum pass in spite of float rounding. NaN is not
      // less than anything, so it needs the separate isfinite test to end up here.
      const double old = delay;
      delay = kDefaultFrameDelay;
      log(3, [&] {
        return os::format(
            "Rounding frame %zu's `delayTime` from %f up to default %f (minimum supported: %f).", i,
            old, kDefaultFrameDelay, kMinimumFrameDelay);
      });
    }
    delayTimesForIndexes_[i] = delay;
  }

  frameCount_ = imageCount;
  // No frame that decodes (none at all, or every one broken) makes no image:
  // there would be no poster to show.
  if (frameCount_ == 0 || !havePoster) {
    log(3, [&] {
      return os::format("Failed to create any valid frames for GIF with properties %@", properties);
    });
    return false;
  }
  if (frameCount_ == 1) {
    log(3, [&] {
      return os::format("Created valid GIF but with only a single frame. Image properties: %@",
                        properties);
    });
  }

  if (optimalFrameCacheSize != 0) {
    frameCacheSizeOptimal_ = optimalFrameCacheSize;
  } else {
    gfx::BitmapPtr poster = posterImage_->CGImage();
    // The poster's size stands for each frame, and dropped frames are not counted. With 400 x 300
    // pixels at 4 bytes, a frame takes 480000 bytes: 20 frames make about 9.2 MiB and are all
    // cached, 100 make about 45.8 MiB and get a cache of five, 200 make about 91.6 MiB and get a
    // cache of one.
    const double mib = static_cast<double>(poster->bytesPerRow()) *
                       static_cast<double>(poster->height()) *
                       static_cast<double>(frameCount_ - skippedFrames) / kMiB;
    if (mib <= kAllFramesUpToMiB) {
      // Uses the full count, dropped frames included, because frameIndexesToCache takes its
      // shortcut only when the two numbers are equal.
      frameCacheSizeOptimal_ = frameCount_;
    } else if (mib <= kFiveFramesUpToMiB) {
      frameCacheSizeOptimal_ = 5;
    } else {
      frameCacheSizeOptimal_ = 1;
    }
  }
  // Also limits a size given by the caller. As there is at least one frame, the result is never 0.
  frameCacheSizeOptimal_ = std::min(frameCacheSizeOptimal_, frameCount_);

  for (std::size_t i = 0; i < frameCount_; ++i) allFramesIndexSet_.insert(i);
  return true;
}

void ZELTGIFAnimatedImage::registerForMemoryWarnings(
    const std::shared_ptr<ZELTGIFAnimatedImage>& image) {
  ImageTable& table = imageTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  // Tested and set under the lock, so one observer serves the whole process however many threads
  // create images.
  if (!table.observing) {
    table.observing = true;
    // No queue: runs on the posting thread (the main thread for the
    // application's warnings).
    table.observation = os::foundation::NotificationCenter::defaultCenter().addObserverForName(
        os::ui::kApplicationDidReceiveMemoryWarningNotification, nullptr, nullptr,
        [](const os::foundation::Notification&) {
          // Strong pointers are collected under the lock and used after it is released. A warning
          // can call the log block, and if that created an image while the lock was held,
          // registration would wait for the same mutex.
          std::vector<std::shared_ptr<ZELTGIFAnimatedImage>> live;
          {
            ImageTable& t = imageTable();
            std::lock_guard<std::mutex> l(t.mutex);
            for (const auto& weak : t.images) {
              if (auto strong = weak.lock()) live.push_back(std::move(strong));
            }
          }
          for (const auto& each : live) each->didReceiveMemoryWarning();
        });
  }
  std::erase_if(table.images, [](const auto& weak) { return weak.expired(); });
  table.images.push_back(image);
}

ZELTGIFAnimatedImage::~ZELTGIFAnimatedImage() {
  // Null when setUp failed, in which case no delayed call was ever scheduled.
  if (weakProxy_) {
    // Delayed performs live on the main run loop; an image ending elsewhere
    // cancels them from there.
    if (os::dispatch::isMainThread()) {
      os::dispatch::cancelPreviousPerformRequestsWithTarget(weakProxy_.get());
    } else {
      // The copy keeps the proxy alive until the main queue has run the block, so its address
      // cannot pass to another object whose calls would then be cancelled.
      std::shared_ptr<ZELTGIFWeakProxy> proxy = weakProxy_;
      os::dispatch::mainQueue()->async(
          [proxy] { os::dispatch::cancelPreviousPerformRequestsWithTarget(proxy.get()); });
    }
  }
}

// For both limits 0 means no limit. An optimal size of 5 with a maximum of 3 and an internal limit
// of 2 gives 2; once the internal limit is back to 0 it gives 3.
std::size_t ZELTGIFAnimatedImage::frameCacheSizeCurrent() const {
  std::size_t size = frameCacheSizeOptimal_;
  if (frameCacheSizeMax_ != 0) size = std::min(size, frameCacheSizeMax_);
  if (frameCacheSizeMaxInternal_ != 0) size = std::min(size, frameCacheSizeMaxInternal_);
  return size;
}

void ZELTGIFAnimatedImage::setFrameCacheSizeMax(std::size_t size) {
  if (size == frameCacheSizeMax_) return;
  const std::size_t before = frameCacheSizeCurrent();
  frameCacheSizeMax_ = size;
  // A size of 0, which lifts the limit, also passes this test, but the purge works out the current
  // size anew and does not treat 0 as a cache of nothing.
  if (size < before) purgeFrameCacheIfNeeded();
}

void ZELTGIFAnimatedImage::setFrameCacheSizeMaxInternal(std::size_t size) {
  if (size == frameCacheSizeMaxInternal_) return;
  // Has to be read before the new limit is stored, or the comparison below would see the new size
  // on both sides.
  const std::size_t before = frameCacheSizeCurrent();
  frameCacheSizeMaxInternal_ = size;
  if (size < before) purgeFrameCacheIfNeeded();
}

// Null means either an index out of range or a frame that is not decoded yet. In the second case
// the call has already asked for it, so the caller keeps its current picture and asks again later.
gfx::ImagePtr ZELTGIFAnimatedImage::imageLazilyCachedAtIndex(std::size_t index) {
  if (index >= frameCount_) {
    log(2, [&] {
      return os::format(
          "Skipping requested frame %lu beyond bounds (total frame count: %lu) for animated "
          "image: %@",
          static_cast<unsigned long>(index), static_cast<unsigned long>(frameCount_),
          description());
    });
    return nullptr;
  }
  // Set before the sets are worked out, because frameIndexesToCache starts its window at this
  // index.
  requestedFrameIndex_ = index;
  if (cachedFrameIndexes_.size() < frameCount_) {
    IndexSet wanted = frameIndexesToCache();
    // Removes what is cached or already on its way, so repeated calls for one frame do not queue
    // it twice.
    for (std::size_t i : cachedFrameIndexes_) wanted.erase(i);
    for (std::size_t i : requestedFrameIndexes_) wanted.erase(i);
    wanted.erase(posterImageFrameIndex_);
    if (!wanted.empty()) addFrameIndexesToCache(wanted);
  }
  gfx::ImagePtr image;
  auto found = cachedFramesForIndexes_.find(index);
  if (found != cachedFramesForIndexes_.end()) image = found->second;
  // Comes last because the window may have moved on. The result is held by its own pointer, so it
  // survives even if its cache entry goes.
  purgeFrameCacheIfNeeded();
  return image;
}

ZELTGIFAnimatedImage::IndexSet ZELTGIFAnimatedImage::frameIndexesToCache() const {
  const std::size_t current = frameCacheSizeCurrent();
  if (current == frameCount_) return allFramesIndexSet_;
  IndexSet indexes;
  // The window runs on from the requested frame and wraps to the start. With 10 frames, a size of
  // 3 and frame 8 requested, first is min(3, 2) = 2, which gives 8 and 9, and the remaining one is
  // 0. The subtraction cannot wrap below zero because indexes are checked before they are stored.
  const std::size_t first = std::min(current, frameCount_ - requestedFrameIndex_);
  for (std::size_t i = 0; i < first; ++i) indexes.insert(requestedFrameIndex_ + i);
  if (first < current) {
    for (std::size_t i = 0; i < current - first; ++i) indexes.insert(i);
  }
  // Can make the set one larger than the current size: with poster 0, size 3 and frame 4 requested
  // it is 0, 4, 5 and 6.
  indexes.insert(posterImageFrameIndex_);
  return indexes;
}

void ZELTGIFAnimatedImage::addFrameIndexesToCache(const IndexSet& indexes) {
  // Marked before the work is queued. An index whose frame fails to decode stays in this set and
  // is therefore not tried again on each request.
  requestedFrameIndexes_.insert(indexes.begin(), indexes.end());
  // Made on first need, so a GIF with a single frame, whose poster is already cached, never gets a
  // queue.
  if (!serialQueue_) {
    serialQueue_ = os::dispatch::makeSerialQueue("com.zelt.gifanimatedimage.framecache");
  }
  std::weak_ptr<ZELTGIFAnimatedImage> weakSelf =
      std::static_pointer_cast<ZELTGIFAnimatedImage>(shared_from_this());
  // These values are copied for the block because the serial queue must not read members that the
  // main thread changes. The shared source also stays valid if the image ends during a decode.
  std::shared_ptr<gfx::ImageSource> source = imageSource_;
  const bool predraw = predrawingEnabled_;
  const std::size_t requested = requestedFrameIndex_;
  serialQueue_->async([weakSelf, source, predraw, requested, indexes] {
    std::vector<std::size_t> order;
    // The frame needed first is decoded first: for indexes 0, 1, 8 and 9 with 8 requested the
    // order is 8, 9, 0, 1.
    for (auto it = indexes.lower_bound(requested); it != indexes.end(); ++it) order.push_back(*it);
    for (auto it = indexes.begin(); it != indexes.end() && *it < requested; ++it) {
      order.push_back(*it);
    }
    for (std::size_t index : order) {
      gfx::ImagePtr frame = decodeFrame(*source, index, predraw);
      // Only looks whether the image still exists: this queue never holds
      // it, so it never ends here.
      if (!frame || weakSelf.expired()) continue;
      // Each frame is delivered on its own, so the first ones can be shown while the rest are
      // still being decoded.
      os::dispatch::mainQueue()->async([weakSelf, index, frame] {
        auto self = weakSelf.lock();
        if (!self) return;
        self->cachedFramesForIndexes_[index] = frame;
        self->cachedFrameIndexes_.insert(index);
        // Clearing the request lets the frame be asked for again after a purge has removed it.
        self->requestedFrameIndexes_.erase(index);
      });
    }
  });
}

void ZELTGIFAnimatedImage::purgeFrameCacheIfNeeded() {
  // The kept set may exceed the current size by the poster, so the loop below can run and find
  // nothing to remove.
  if (cachedFrameIndexes_.size() <= frameCacheSizeCurrent()) return;
  const IndexSet keep = frameIndexesToCache();
  for (auto it = cachedFrameIndexes_.begin(); it != cachedFrameIndexes_.end();) {
    if (keep.count(*it) == 0) {
      cachedFramesForIndexes_.erase(*it);
      // erase returns the next position; stepping on from the erased one would be undefined.
      it = cachedFrameIndexes_.erase(it);
    } else {
      ++it;
    }
  }
}

void ZELTGIFAnimatedImage::didReceiveMemoryWarning() {
  ++memoryWarningCount_;
  const void* target = weakProxy_.get();
  // Calls left from an earlier warning go first, or they would widen the cache shortly after this
  // warning has shrunk it. The argument has to match the one used for scheduling.
  os::dispatch::cancelPreviousPerformRequestsWithTarget(
      target, kGrowSelector, os::Value(static_cast<std::uint64_t>(kGrowFrameCacheSize)));
  os::dispatch::cancelPreviousPerformRequestsWithTarget(target, kResetSelector, os::Value());
  log(4, [&] {
    return os::format(
        "Attempt setting frame cache size max to %lu (previous was %lu) after memory warning "
        "#%lu for animated image: %@",
        1ul, static_cast<unsigned long>(frameCacheSizeMaxInternal_),
        static_cast<unsigned long>(memoryWarningCount_), description());
  });
  // Purges at once if more was allowed before. What remains is the frame last requested and the
  // poster.
  setFrameCacheSizeMaxInternal(1);
  if (memoryWarningCount_ <= kMaxWarningsThatGrow) {
    // The block holds the proxy and not the image, so a waiting call does not prolong the image's
    // life.
    std::shared_ptr<ZELTGIFWeakProxy> proxy = weakProxy_;
    os::dispatch::performSelector(
        target, kGrowSelector, os::Value(static_cast<std::uint64_t>(kGrowFrameCacheSize)),
        kGrowDelay, [proxy] {
          proxy->send<ZELTGIFAnimatedImage>([](ZELTGIFAnimatedImage& image) {
            image.growFrameCacheSizeAfterMemoryWarning(kGrowFrameCacheSize);
          });
        });
  }
}

void ZELTGIFAnimatedImage::growFrameCacheSizeAfterMemoryWarning(std::size_t size) {
  setFrameCacheSizeMaxInternal(size);
  log(4, [&] {
    return os::format(
        "Grew frame cache size max to %lu after memory warning for animated image: %@",
        static_cast<unsigned long>(size), description());
  });
  std::shared_ptr<ZELTGIFWeakProxy> proxy = weakProxy_;
  // The reset is scheduled only from here, so a warning that cancels the growth also prevents the
  // reset that would have followed.
  os::dispatch::performSelector(proxy.get(), kResetSelector, os::Value(), kResetDelay, [proxy] {
    proxy->send<ZELTGIFAnimatedImage>(
        [](ZELTGIFAnimatedImage& image) { image.resetFrameCacheSizeMaxInternal(); });
  });
}

void ZELTGIFAnimatedImage::resetFrameCacheSizeMaxInternal() {
  // Lifts the internal limit but decodes nothing; the room is filled by the next calls of
  // imageLazilyCachedAtIndex.
  setFrameCacheSizeMaxInternal(0);
  log(4, [&] {
    return os::format(
        "Reset frame cache size max (current frame cache size: %lu) for animated image: %@",
        static_cast<unsigned long>(frameCacheSizeCurrent()), description());
  });
}

gfx::Size ZELTGIFAnimatedImage::sizeForImage(const std::shared_ptr<os::Object>& image) {
  // A null image gives a zero size without a message, while an object of another type gives the
  // same size and is logged.
  if (!image) return {};
  if (auto platform = std::dynamic_pointer_cast<gfx::Image>(image)) return platform->size();
  if (auto gif = std::dynamic_pointer_cast<ZELTGIFAnimatedImage>(image)) return gif->size();
  log(1, [&] {
    return os::format("`image` isn't of expected types `UIImage` or `GIFAnimatedImage`: %@",
                      image->description());
  });
  return {};
}

gfx::ImagePtr ZELTGIFAnimatedImage::predrawnImageFromImage(const gfx::ImagePtr& image) {
  // Each failure in this function returns the image that was passed in, so a frame that cannot be
  // redrawn can still be shown.
  if (!image || !image->CGImage()) return image;
  // In pixels of the stored bitmap: the scale and the orientation travel
  // with the new image, so the picture is neither shrunk nor turned twice.
  const gfx::BitmapPtr& source = image->CGImage();
  const std::size_t width = source->width();
  const std::size_t height = source->height();
  constexpr std::size_t kComponents = 3;  // device RGB
  constexpr std::size_t kBitsPerComponent = 8;
  // Three colour bytes and one for alpha or padding, so a row of 30 pixels takes 120 bytes.
  const std::size_t bytesPerRow = width * (kComponents + 1);

  gfx::BitmapInfo info = source->alphaInfo();
  // As in Core Graphics, an RGB context with 8 bits per component needs a fourth byte and takes
  // alpha only in premultiplied form. Layouts without alpha get a byte that is skipped, plain
  // alpha becomes premultiplied on the same side, and the others are used unchanged.
  switch (info) {
    case gfx::kImageAlphaNone:
    case gfx::kImageAlphaOnly:
      info = gfx::kImageAlphaNoneSkipFirst;
      break;
    case gfx::kImageAlphaLast:
      info = gfx::kImageAlphaPremultipliedLast;
      break;
    case gfx::kImageAlphaFirst:
      info = gfx::kImageAlphaPremultipliedFirst;
      break;
    default:
      break;
  }
  auto context = gfx::Context::createBitmap(width, height, kBitsPerComponent, bytesPerRow,
                                            gfx::ColorSpace::DeviceRGB, info);
  if (!context) {
    log(1, [&] {
      return os::format(
          "Failed to `CGBitmapContextCreate` with color space %@ and parameters (width: %zu "
          "height: %zu bitsPerComponent: %zu bytesPerRow: %zu) for image %@",
          "kCGColorSpaceDeviceRGB", width, height, kBitsPerComponent, bytesPerRow,
          image->description());
    });
    return image;
  }
  // The rectangle equals the context in pixels, so the bitmap is copied without scaling.
  context->drawImage(gfx::Rect(0, 0, static_cast<double>(width), static_cast<double>(height)),
                     source);
  gfx::BitmapPtr bitmap = context->makeImage();
  gfx::ImagePtr predrawn =
      gfx::Image::imageWithCGImage(bitmap, image->scale(), image->imageOrientation());
  if (!predrawn) {
    log(1, [&] {
      return os::format(
          "Failed to `imageWithCGImage:scale:orientation:` with image ref %@ created with color "
          "space %@ and bitmap context %@ and properties and properties (scale: %f orientation: "
          "%ld) for image %@",
          os::format("<CGImage %p>", static_cast<const void*>(bitmap.get())),
          "kCGColorSpaceDeviceRGB",
          os::format("<CGContext %p>", static_cast<const void*>(context.get())), image->scale(),
          static_cast<long>(image->imageOrientation()), image->description());
    });
    return image;
  }
  return predrawn;
}

void ZELTGIFAnimatedImage::setFrameReaderForTesting(FrameReader reader) {
  FrameReaderState& state = frameReaderState();
  std::lock_guard<std::mutex> lock(state.mutex);
  // An empty reader brings back decoding from the source itself.
  state.reader = std::move(reader);
}

void ZELTGIFAnimatedImage::setLogBlock(LogBlock block, int logLevel) {
  LogState& state = logState();
  std::lock_guard<std::mutex> lock(state.mutex);
  // Block and level change under one lock, so a message is never judged by the level of one block
  // and sent to another. An empty block turns logging off.
  state.block = std::move(block);
  state.level = logLevel;
}

void ZELTGIFAnimatedImage::logStringFromBlock(const std::function<std::string()>& stringBlock,
                                              int level) {
  if (!stringBlock) return;
  LogBlock block;
  {
    LogState& state = logState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.block || level > state.level) return;
    block = state.block;
  }
  // Called without the lock, so the block may log or replace itself. It runs on the thread that
  // logs, which can be the frame cache queue, so it has to cope with calls from several threads.
  block(stringBlock(), level);
}

std::string ZELTGIFAnimatedImage::description() const {
  // The frame count includes frames that did not decode, since it is the count of the source.
  return os::Object::description() + " size=" + sizeText(size_) +
         os::format(" frameCount=%lu", static_cast<unsigned long>(frameCount_));
}
