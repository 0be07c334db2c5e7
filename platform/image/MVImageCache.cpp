/*
 * Stores and looks up pictures by key across a memory and a disk layer. A store puts a decoded
 * picture into memory at once and queues the decoding of any other; bytes from the caller go to
 * disk directly, while a picture without bytes is first encoded on a queue. A lookup asks memory
 * first, then disk, where imageFromData turns the bytes back into a picture with the help of the
 * scale stored beside them, and the result may then enter memory. The asynchronous forms run the
 * same steps on a global queue and answer on the main queue.
 */
#include "platform/image/MVImageCache.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "os/base/NoDestructor.h"
#include "os/base/Strings.h"
#include "os/dispatch/Queue.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/KeyedArchiver.h"
#include "os/ui/Screen.h"
#include "platform/image/MVImage.h"
#include "platform/image/MVImageDecoder.h"
#include "platform/image/MVImageFrame.h"
#include "platform/image/UIImage+MVImageCoder.h"
#include "platform/image/_MVImageCacheData.h"

namespace {

// How many scales keep their archive (see scaleData).
constexpr std::size_t kArchivedScales = 8;

os::Value imageValue(const os::graphics::ImagePtr& image) {
  return os::Value(std::static_pointer_cast<os::Object>(image));
}

// A value that yields no image comes out as null, which the lookups take as a miss.
os::graphics::ImagePtr imageOf(const os::Value& value) {
  return value.objectAs<os::graphics::Image>();
}

}  // namespace

std::shared_ptr<MVImageCache> MVImageCache::sharedCache() {
  // Built on the first call and kept in a static, so a failure to make either layer is kept as
  // well: each later call then returns the same null.
  static os::NoDestructor<std::shared_ptr<MVImageCache>> shared([] {
    std::string path = os::stringByAppendingPathComponent(
        os::foundation::FileManager::cachesDirectory(), "com.tovalin.MVkit");
    return initWithPath(os::stringByAppendingPathComponent(path, "images"));
  }());
  return *shared;
}

// The count and cost limits start at the largest value, so in practice age, memory warnings and
// entering the background are what empty the memory layer. A caller that wants a smaller cache
// lowers the limits through memoryCache().
std::shared_ptr<MVImageCache> MVImageCache::initWithPath(const std::string& path) {
  auto memory = MVMemoryCache::init();
  if (!memory) return nullptr;
  memory->setShouldRemoveAllObjectsOnMemoryWarning(true);
  memory->setShouldRemoveAllObjectsWhenEnteringBackground(true);
  memory->setCountLimit(std::numeric_limits<std::uint64_t>::max());
  memory->setCostLimit(std::numeric_limits<std::uint64_t>::max());
  memory->setAgeLimit(kAgeLimit);
  auto disk = MVDiskCache::initWithPath(path);
  if (!disk) return nullptr;
  // The bytes go to disk as they are and come back as an object that can
  // carry the scale.
  disk->setCustomArchiveBlock(
      [](const os::Value& object) { return _MVImageCacheData::bytesOf(object); });
  disk->setCustomUnarchiveBlock([](const os::Data& data) {
    return os::Value(
        std::static_pointer_cast<os::Object>(std::make_shared<_MVImageCacheData>(data)));
  });
  return std::make_shared<MVImageCache>(Token{}, std::move(memory), std::move(disk));
}

MVImageCache::MVImageCache(Token, std::shared_ptr<MVMemoryCache> memory,
                           std::shared_ptr<MVDiskCache> disk)
    : memoryCache_(std::move(memory)), diskCache_(std::move(disk)) {}

// Needs the cache to be owned by a shared_ptr, which initWithPath ensures through make_shared;
// without such an owner shared_from_this has nothing to share.
std::weak_ptr<MVImageCache> MVImageCache::weakSelf() {
  return std::static_pointer_cast<MVImageCache>(shared_from_this());
}

std::string MVImageCache::name() const {
  std::lock_guard<std::mutex> guard(nameLock_);
  return name_;
}

void MVImageCache::setName(std::string name) {
  std::lock_guard<std::mutex> guard(nameLock_);
  name_ = std::move(name);
}

// Only the bitmap that CGImage returns is weighed, so further frames of an animation add nothing.
// The floor of 1 keeps each entry visible to a cost limit. A bitmap 50 rows high with 400 bytes
// per row costs 20000.
std::uint64_t MVImageCache::imageCost(const os::graphics::ImagePtr& image) const {
  auto bitmap = image ? image->CGImage() : nullptr;
  if (!bitmap) return 1;
  double product =
      static_cast<double>(bitmap->height()) * static_cast<double>(bitmap->bytesPerRow());
  auto cost = static_cast<std::uint64_t>(product);
  return cost == 0 ? 1 : cost;
}

os::Data MVImageCache::scaleData(double scale) {
  // A scale's archive is the same every time, and a process sees a few
  // scales: each is archived once rather than for every image saved.
  struct Archives {
    std::mutex lock;
    std::vector<std::pair<std::uint64_t, os::Data>> byScale;  // the scale's bits
  };
  static os::NoDestructor<Archives> archives;
  // Comparing bits instead of doubles lets even a NaN find its own entry; compared as a number it
  // would never match and would be added again.
  const auto bits = std::bit_cast<std::uint64_t>(scale);
  // Held across the archiving too, so two threads asking for the same new scale cannot both add
  // it.
  std::lock_guard<std::mutex> guard(archives->lock);
  for (const auto& [known, data] : archives->byScale) {
    if (known == bits) return data;
  }
  auto archive = os::foundation::KeyedArchiver::archivedDataWithRootObject(os::Value(scale));
  if (!archive) return {};
  // The list stops growing at kArchivedScales: a ninth scale still gets its archive, but it is
  // made anew on each call.
  if (archives->byScale.size() < kArchivedScales) archives->byScale.emplace_back(bits, *archive);
  return std::move(*archive);
}

// Null for empty bytes as well as for bytes that cannot be decoded, so the lookups treat both as a
// miss.
os::graphics::ImagePtr MVImageCache::imageFromData(const os::Value& value) const {
  os::Data bytes = _MVImageCacheData::bytesOf(value);
  if (bytes.empty()) return nullptr;
  double scale = 0;
  os::Data extended = MVDiskCache::getExtendedDataFromObject(value);
  if (!extended.empty()) {
    scale = os::foundation::KeyedUnarchiver::unarchiveObjectWithData(extended).doubleValue();
  }
  // Written as a negation so that a NaN falls back to the screen's scale along with 0 and negative
  // values.
  if (!(scale > 0)) scale = os::ui::Screen::mainScreen().scale();
  if (allowAnimatedImage_) {
    auto image = std::make_shared<MVImage>();
    if (!image->initWithData(bytes, scale)) return nullptr;
    os::graphics::ImagePtr result = image;
    return decodeForDisplay_ ? MV_imageByDecoded(result) : result;
  }
  // Without animation only frame 0 is decoded, and the result is that frame's own image, not an
  // MVImage.
  auto decoder = MVImageDecoder::decoderWithData(bytes, scale);
  if (!decoder) return nullptr;
  auto frame = decoder->frameAtIndex(0, decodeForDisplay_);
  return frame ? frame->image : nullptr;
}

// Memory is served before disk because the disk step moves imageData away; the queued memory step
// must have captured its copy by then. When both an image and bytes are given, memory gets the
// image and disk gets the bytes.
void MVImageCache::setImage(const os::graphics::ImagePtr& image, os::Data imageData,
                            const std::string& key, MVImageCacheType type) {
  if (key.empty()) return;
  if (!image && imageData.empty()) return;
  std::weak_ptr<MVImageCache> weak = weakSelf();
  if (type & MVImageCacheTypeMemory) {
    if (image) {
      if (MV_isDecodedForDisplay(*image)) {
        memoryCache_->setObject(imageValue(image), os::Value(key), imageCost(image));
      } else {
        os::dispatch::globalQueue(os::dispatch::Priority::Low)->async([weak, image, key] {
          auto self = weak.lock();
          if (!self) return;
          self->memoryCache_->setObject(imageValue(MV_imageByDecoded(image)), os::Value(key),
                                        self->imageCost(image));
        });
      }
    } else {
      // The bytes are wrapped bare, without extended data, so the image made from them takes the
      // main screen's scale.
      os::dispatch::globalQueue(os::dispatch::Priority::Low)->async([weak, imageData, key] {
        auto self = weak.lock();
        if (!self) return;
        auto made = self->imageFromData(os::Value(imageData));
        if (made)
          self->memoryCache_->setObject(imageValue(made), os::Value(key), self->imageCost(made));
      });
    }
  }
  if (type & MVImageCacheTypeDisk) {
    if (!imageData.empty()) {
      auto object = std::make_shared<_MVImageCacheData>(std::move(imageData));
      os::Value value(std::static_pointer_cast<os::Object>(object));
      // The image lends its scale to the bytes here; for bytes alone nothing is attached, and a
      // later read falls back to the screen's scale.
      if (image) MVDiskCache::setExtendedData(scaleData(image->scale()), value);
      diskCache_->setObject(value, key);
    } else {
      // The disk layer may not hold the key yet when setImage returns, since encoding is put off;
      // bytes given by the caller are handed over within the call.
      os::dispatch::globalQueue()->async([weak, image, key] {
        auto self = weak.lock();
        if (!self) return;
        os::Data data = MV_imageDataRepresentation(image);
        if (data.empty()) return;
        os::Value value(
            std::static_pointer_cast<os::Object>(std::make_shared<_MVImageCacheData>(data)));
        MVDiskCache::setExtendedData(scaleData(image->scale()), value);
        self->diskCache_->setObject(value, key);
      });
    }
  }
}

void MVImageCache::removeImageForKey(const std::string& key, MVImageCacheType type) {
  if (type & MVImageCacheTypeMemory) memoryCache_->removeObjectForKey(os::Value(key));
  if (type & MVImageCacheTypeDisk) diskCache_->removeObjectForKey(key);
}

bool MVImageCache::containsImageForKey(const std::string& key, MVImageCacheType type) {
  if ((type & MVImageCacheTypeMemory) && memoryCache_->containsObjectForKey(os::Value(key))) {
    return true;
  }
  return (type & MVImageCacheTypeDisk) && diskCache_->containsObjectForKey(key);
}

os::graphics::ImagePtr MVImageCache::getImageForKey(const std::string& key, MVImageCacheType type) {
  if (key.empty()) return nullptr;
  if (type & MVImageCacheTypeMemory) {
    if (auto image = imageOf(memoryCache_->objectForKey(os::Value(key)))) return image;
  }
  if (!(type & MVImageCacheTypeDisk)) return nullptr;
  auto image = imageFromData(diskCache_->objectForKey(key));
  // Only a lookup whose scope includes memory keeps the disk hit there; the asynchronous form
  // below keeps it for the disk scope too.
  if (image && (type & MVImageCacheTypeMemory)) {
    memoryCache_->setObject(imageValue(image), os::Value(key), imageCost(image));
  }
  return image;
}

// A block that is set gets an answer in each case: an empty key, a miss or a cache already gone
// gives a null image and MVImageCacheTypeNone.
void MVImageCache::getImageForKey(const std::string& key, MVImageCacheType type,
                                  GetImageBlock block) {
  if (!block) return;
  std::weak_ptr<MVImageCache> weak = weakSelf();
  os::dispatch::globalQueue()->async([weak, key, type, block = std::move(block)] {
    auto self = weak.lock();
    os::graphics::ImagePtr image;
    MVImageCacheType found = MVImageCacheTypeNone;
    if (self && !key.empty()) {
      if (type & MVImageCacheTypeMemory) {
        image = imageOf(self->memoryCache_->objectForKey(os::Value(key)));
        if (image) found = MVImageCacheTypeMemory;
      }
      if (!image && (type & MVImageCacheTypeDisk)) {
        image = self->imageFromData(self->diskCache_->objectForKey(key));
        if (image) {
          // Enters the memory layer with its cost, so a cost limit counts it.
          self->memoryCache_->setObject(imageValue(image), os::Value(key), self->imageCost(image));
          found = MVImageCacheTypeDisk;
        }
      }
    }
    os::dispatch::mainQueue()->async([block, image, found] { block(image, found); });
  });
}

// Asks the disk layer alone, so an image held only in memory gives empty data.
os::Data MVImageCache::getImageDataForKey(const std::string& key) {
  if (key.empty()) return {};
  return _MVImageCacheData::bytesOf(diskCache_->objectForKey(key));
}

void MVImageCache::getImageDataForKey(const std::string& key, GetDataBlock block) {
  if (!block) return;
  std::weak_ptr<MVImageCache> weak = weakSelf();
  os::dispatch::globalQueue()->async([weak, key, block = std::move(block)] {
    auto self = weak.lock();
    os::Data data = self ? self->getImageDataForKey(key) : os::Data();
    os::dispatch::mainQueue()->async([block, data] { block(data); });
  });
}
