// MVImageCache: images by key in two layers: a memory layer (MVMemoryCache)
// of images ready to draw, weighed by their bitmap size, and a disk layer
// (MVDiskCache) of the encoded bytes, stored as they are, with the image's
// scale as extended data (the keyed archive of one double).
//
// Threads: every operation may be called from any thread; the layers lock
// themselves. Decoding for the memory layer runs on the low-priority global
// queue, encoding for the disk layer and the asynchronous lookup on the
// default-priority global queue; result blocks run on the main queue. The
// queued steps hold the cache weakly and do nothing once it is gone.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "os/base/Data.h"
#include "os/base/Value.h"
#include "os/graphics/Image.h"
#include "platform/image/MVDiskCache.h"
#include "platform/image/MVMemoryCache.h"

// Which layers an operation touches; also where an asynchronous lookup found
// the image (0: nowhere).
using MVImageCacheType = unsigned;
inline constexpr MVImageCacheType MVImageCacheTypeNone = 0;
inline constexpr MVImageCacheType MVImageCacheTypeMemory = 1;
inline constexpr MVImageCacheType MVImageCacheTypeDisk = 2;
inline constexpr MVImageCacheType MVImageCacheTypeAll = 3;

class MVImageCache : public os::Object {
 public:
  using GetImageBlock =
      std::function<void(const os::graphics::ImagePtr& image, MVImageCacheType type)>;
  using GetDataBlock = std::function<void(const os::Data& data)>;

  static constexpr double kAgeLimit = 43200;  // 12 hours

  // Under caches/"com.tovalin.MVkit"/"images"; made once, lives as long as
  // the process.
  static std::shared_ptr<MVImageCache> sharedCache();
  // nullptr when either layer cannot be made (an empty path...). There is no
  // default constructor: a cache needs a folder.
  static std::shared_ptr<MVImageCache> initWithPath(const std::string& path);

  void setImage(const os::graphics::ImagePtr& image, const std::string& key) {
    setImage(image, os::Data(), key, MVImageCacheTypeAll);
  }
  // imageData by value: a caller that gives its bytes away (std::move) has
  // them stored without a copy.
  void setImage(const os::graphics::ImagePtr& image, os::Data imageData, const std::string& key,
                MVImageCacheType type);
  void removeImageForKey(const std::string& key, MVImageCacheType type = MVImageCacheTypeAll);
  bool containsImageForKey(const std::string& key, MVImageCacheType type = MVImageCacheTypeAll);
  // Synchronous; a disk read decodes on the calling thread.
  os::graphics::ImagePtr getImageForKey(const std::string& key,
                                        MVImageCacheType type = MVImageCacheTypeAll);
  void getImageForKey(const std::string& key, MVImageCacheType type, GetImageBlock block);
  os::Data getImageDataForKey(const std::string& key);
  void getImageDataForKey(const std::string& key, GetDataBlock block);

  // Bitmap height × bytes per row; 1 for no bitmap or a product of 0.
  std::uint64_t imageCost(const os::graphics::ImagePtr& image) const;
  // The image of disk bytes, at the scale they carry (else the main
  // screen's), animated or first frame, decoded for display as configured.
  os::graphics::ImagePtr imageFromData(const os::Value& data) const;

  std::string name() const;
  void setName(std::string name);
  const std::shared_ptr<MVMemoryCache>& memoryCache() const { return memoryCache_; }
  const std::shared_ptr<MVDiskCache>& diskCache() const { return diskCache_; }
  bool allowAnimatedImage() const { return allowAnimatedImage_; }
  void setAllowAnimatedImage(bool allow) { allowAnimatedImage_ = allow; }
  bool decodeForDisplay() const { return decodeForDisplay_; }
  void setDecodeForDisplay(bool decode) { decodeForDisplay_ = decode; }

  std::string className() const override { return "MVImageCache"; }

  struct Token {};
  MVImageCache(Token, std::shared_ptr<MVMemoryCache> memory, std::shared_ptr<MVDiskCache> disk);

 private:
  std::weak_ptr<MVImageCache> weakSelf();
  // The scale as extended data: the keyed archive of one double.
  static os::Data scaleData(double scale);

  std::atomic<bool> allowAnimatedImage_{true};
  std::atomic<bool> decodeForDisplay_{true};
  mutable std::mutex nameLock_;
  std::string name_;
  const std::shared_ptr<MVMemoryCache> memoryCache_;
  const std::shared_ptr<MVDiskCache> diskCache_;
};
