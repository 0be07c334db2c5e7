// ZELTGIFAnimatedImage: the data of one animated GIF, handing out its frames
// on request.
//
// OVERALL DESIGN
// - Creation (create / animatedImageWithGIFData) reads the frame count, the
//   loop count and every frame's delay from an image source made with its
//   own caching off, and keeps the first frame that decodes as the poster
//   (cached for the image's life).
// - A frame request (imageLazilyCachedAtIndex) answers the cached frame or
//   nullptr, and hands the frames to cache next (frameIndexesToCache: from
//   the requested frame on, in playback order, wrapping round) to the
//   image's own serial queue. Decoded (and, with predrawing, redrawn)
//   frames come back on the main queue into the cache; the cache is then
//   purged down to frameCacheSizeCurrent() frames plus the poster.
// - Memory warnings (the application's notification, for every live image)
//   cut the internal limit to 1, grow it to 2 after 2.0 s and lift it 3.0 s
//   later, for the first three warnings; from the fourth on it stays 1.
//   These delayed calls go through a ZELTGIFWeakProxy.
//
// Threads: creation on the caller's thread; the cache, the index sets, the
// requested index and the memory-warning state on the main thread only;
// decoding on the image's serial queue, which holds the image weakly.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "channel/ZELTGIFWeakProxy.h"
#include "os/base/Data.h"
#include "os/base/Value.h"
#include "os/dispatch/Queue.h"
#include "os/graphics/Geometry.h"
#include "os/graphics/Image.h"
#include "os/graphics/ImageSource.h"

class ZELTGIFAnimatedImage : public os::Object {
 public:
  using IndexSet = std::set<std::size_t>;
  // Log levels: 1 creation or redrawing failed, 2 frame requests out of
  // place, 3 dropped frames and delay fallbacks, 4 memory-warning steps,
  // 5 every frame shown.
  using LogBlock = std::function<void(const std::string& message, int level)>;

  static constexpr double kMinimumFrameDelay = 0.02;
  static constexpr double kDefaultFrameDelay = 0.1;

  // A new image with the cache size chosen by the GIF's size and predrawing
  // on; nullptr when the data is not a readable GIF.
  static std::shared_ptr<ZELTGIFAnimatedImage> animatedImageWithGIFData(const os::Data& data);
  // optimalFrameCacheSize 0 chooses by the GIF's decoded size.
  static std::shared_ptr<ZELTGIFAnimatedImage> create(const os::Data& data,
                                                      std::size_t optimalFrameCacheSize,
                                                      bool predrawingEnabled);
  // Made from no data: always nullptr, with a level-1 log.
  static std::shared_ptr<ZELTGIFAnimatedImage> create();

  ~ZELTGIFAnimatedImage() override;
  ZELTGIFAnimatedImage(const ZELTGIFAnimatedImage&) = delete;
  ZELTGIFAnimatedImage& operator=(const ZELTGIFAnimatedImage&) = delete;

  const os::Data& data() const { return data_; }
  const os::graphics::ImagePtr& posterImage() const { return posterImage_; }
  std::size_t posterImageFrameIndex() const { return posterImageFrameIndex_; }
  os::graphics::Size size() const { return size_; }
  // 0 loops for ever.
  std::size_t loopCount() const { return loopCount_; }
  // Seconds, for every frame that decoded at creation.
  const std::map<std::size_t, double>& delayTimesForIndexes() const {
    return delayTimesForIndexes_;
  }
  // Every image of the GIF, frames that failed to decode included.
  std::size_t frameCount() const { return frameCount_; }
  bool isPredrawingEnabled() const { return predrawingEnabled_; }

  std::size_t frameCacheSizeOptimal() const { return frameCacheSizeOptimal_; }
  // Limits: 0 means none. A lower limit purges the cache at once.
  std::size_t frameCacheSizeMax() const { return frameCacheSizeMax_; }
  void setFrameCacheSizeMax(std::size_t size);
  std::size_t frameCacheSizeMaxInternal() const { return frameCacheSizeMaxInternal_; }
  void setFrameCacheSizeMaxInternal(std::size_t size);
  // The optimal size lowered to each limit that is set.
  std::size_t frameCacheSizeCurrent() const;

  // Main thread. The frame when it is cached, else nullptr (decoding of the
  // frames needed next is started either way).
  os::graphics::ImagePtr imageLazilyCachedAtIndex(std::size_t index);

  std::size_t requestedFrameIndex() const { return requestedFrameIndex_; }
  const IndexSet& cachedFrameIndexes() const { return cachedFrameIndexes_; }
  const IndexSet& requestedFrameIndexes() const { return requestedFrameIndexes_; }
  std::size_t memoryWarningCount() const { return memoryWarningCount_; }
  const std::shared_ptr<ZELTGIFWeakProxy>& weakProxy() const { return weakProxy_; }
  // The frames the cache should hold now (poster included).
  IndexSet frameIndexesToCache() const;

  // Memory-warning steps (main thread).
  void didReceiveMemoryWarning();
  void growFrameCacheSizeAfterMemoryWarning(std::size_t size);
  void resetFrameCacheSizeMaxInternal();

  // The size of an image or of a GIF image; zero for nullptr and, with a
  // level-1 log, for any other object.
  static os::graphics::Size sizeForImage(const std::shared_ptr<os::Object>& image);
  // The image redrawn into a 32-bit bitmap; the image itself when that fails.
  static os::graphics::ImagePtr predrawnImageFromImage(const os::graphics::ImagePtr& image);

  // Process-wide; nothing is logged until a block is set.
  static void setLogBlock(LogBlock block, int logLevel);
  // Calls the text block, and hands its text to the log block, only when a
  // log block is set and level is at most its level.
  static void logStringFromBlock(const std::function<std::string()>& stringBlock, int level);

  // Tests only: replaces the reading of one frame's picture from the source
  // (creation and background decoding), so a frame can fail to decode;
  // an empty function restores the source's own reading.
  using FrameReader =
      std::function<os::graphics::BitmapPtr(const os::graphics::ImageSource&, std::size_t)>;
  static void setFrameReaderForTesting(FrameReader reader);

  std::string className() const override { return "ZELTGIFAnimatedImage"; }
  std::string description() const override;

  // Use create().
  ZELTGIFAnimatedImage() = default;

 private:
  bool setUp(const os::Data& data, std::size_t optimalFrameCacheSize, bool predrawingEnabled);
  os::graphics::ImagePtr imageAtIndex(std::size_t index) const;
  void addFrameIndexesToCache(const IndexSet& indexes);
  void purgeFrameCacheIfNeeded();
  static void registerForMemoryWarnings(const std::shared_ptr<ZELTGIFAnimatedImage>& image);

  os::Data data_;
  os::graphics::ImagePtr posterImage_;
  std::size_t posterImageFrameIndex_ = 0;
  os::graphics::Size size_;
  std::size_t loopCount_ = 0;
  std::map<std::size_t, double> delayTimesForIndexes_;
  std::size_t frameCount_ = 0;
  std::size_t frameCacheSizeOptimal_ = 0;
  std::size_t frameCacheSizeMax_ = 0;
  std::size_t frameCacheSizeMaxInternal_ = 0;
  bool predrawingEnabled_ = false;
  std::size_t requestedFrameIndex_ = 0;
  std::map<std::size_t, os::graphics::ImagePtr> cachedFramesForIndexes_;
  IndexSet cachedFrameIndexes_;
  IndexSet requestedFrameIndexes_;
  IndexSet allFramesIndexSet_;
  std::size_t memoryWarningCount_ = 0;
  os::dispatch::QueuePtr serialQueue_;
  std::shared_ptr<os::graphics::ImageSource> imageSource_;
  std::shared_ptr<ZELTGIFWeakProxy> weakProxy_;
};
