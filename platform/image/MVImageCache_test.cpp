/*
 * Checks the image cache against real memory and disk layers, each test in a folder from
 * freshFolder except the one for the shared cache. The pictures are tiny and of one colour:
 * encoded bytes are red and bitmaps made directly are blue, so a pixel tells which source a result
 * came from. Work that the cache queues is waited for with runMainUntil, or drained with
 * runUntilIdle where nothing is expected to appear.
 */
#include "platform/image/MVImageCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <type_traits>

#include "os/dispatch/Testing.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/KeyedArchiver.h"
#include "os/graphics/Image.h"
#include "os/ui/Screen.h"
#include "platform/image/MVImage.h"
#include "platform/image/MVImageFixtures_test.h"
#include "platform/image/MVStorageTestSupport_test.h"
#include "platform/image/UIImage+MVImageCoder.h"

namespace {

using cache_test::freshFolder;
using mvfixtures::Pixel;

os::Data redPNG(std::uint32_t w = 4, std::uint32_t h = 3) {
  return mvfixtures::png(w, h, mvfixtures::solid(w, h, Pixel{255, 0, 0, 255}));
}

os::graphics::ImagePtr plainImage(double scale, std::uint32_t w = 4, std::uint32_t h = 3) {
  return os::graphics::Image::imageWithCGImage(
      mvfixtures::bitmap(w, h, mvfixtures::solid(w, h, Pixel{0, 0, 255, 255})), scale);
}

// The type starts at 99, a value the cache does not report, so it cannot be mistaken for an answer
// such as MVImageCacheTypeNone.
struct Lookup {
  std::atomic<bool> done{false};
  os::graphics::ImagePtr image;
  MVImageCacheType type = 99;
};

// Turns the asynchronous lookup into a blocking one by running the main queue until the block has
// answered. The block writes to out by reference, so out must live until then, and done is set
// last so that the other fields are filled when the wait ends.
void lookup(MVImageCache& cache, const std::string& key, MVImageCacheType scope, Lookup& out) {
  cache.getImageForKey(key, scope, [&out](const os::graphics::ImagePtr& image, MVImageCacheType t) {
    out.image = image;
    out.type = t;
    out.done = true;
  });
  ASSERT_TRUE(os::testing::runMainUntil([&] { return out.done.load(); }));
}

TEST(MVImageCacheTest, MadeOnlyWithAFolder) {
  static_assert(!std::is_default_constructible_v<MVImageCache>);
  EXPECT_EQ(MVImageCache::initWithPath(""), nullptr);
  auto cache = MVImageCache::initWithPath(freshFolder("images"));
  ASSERT_NE(cache, nullptr);
  EXPECT_TRUE(cache->allowAnimatedImage());
  EXPECT_TRUE(cache->decodeForDisplay());
  EXPECT_EQ(cache->name(), "");
  auto memory = cache->memoryCache();
  // These are the defaults initWithPath sets, not those of a bare memory cache; 43200 is
  // kAgeLimit.
  EXPECT_EQ(memory->ageLimit(), 43200);
  EXPECT_EQ(memory->countLimit(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(memory->costLimit(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_TRUE(memory->shouldRemoveAllObjectsOnMemoryWarning());
  EXPECT_TRUE(memory->shouldRemoveAllObjectsWhenEnteringBackground());
}

TEST(MVImageCacheTest, SharedCacheLivesUnderTheKitFolder) {
  auto shared = MVImageCache::sharedCache();
  ASSERT_NE(shared, nullptr);
  // The same pointer twice shows that the cache is made once and not per call.
  EXPECT_EQ(shared, MVImageCache::sharedCache());
  EXPECT_EQ(shared->diskCache()->path(),
            os::foundation::FileManager::cachesDirectory() + "/com.tovalin.MVkit/images");
}

TEST(MVImageCacheTest, BytesAndScaleGoToDiskAsGiven) {
  auto cache = MVImageCache::initWithPath(freshFolder("images"));
  os::Data bytes = redPNG();
  auto image = plainImage(3);
  // The image is blue and the bytes are red on purpose: the two go to different layers, and the
  // pixel check at the end can pass only if the bytes were read.
  cache->setImage(image, bytes, "k", MVImageCacheTypeAll);
  // Stored byte for byte, with the scale's archive as extended data.
  EXPECT_EQ(cache->getImageDataForKey("k"), bytes);
  os::Value stored = cache->diskCache()->objectForKey("k");
  os::Data extended = MVDiskCache::getExtendedDataFromObject(stored);
  EXPECT_EQ(os::foundation::KeyedUnarchiver::unarchiveObjectWithData(extended).doubleValue(), 3.0);
  // Rebuilt from disk at that scale.
  auto fromDisk = cache->getImageForKey("k", MVImageCacheTypeDisk);
  ASSERT_NE(fromDisk, nullptr);
  EXPECT_EQ(fromDisk->scale(), 3.0);
  EXPECT_EQ(fromDisk->CGImage()->width(), 4u);
  EXPECT_TRUE(MV_isDecodedForDisplay(*fromDisk));
  EXPECT_EQ(mvfixtures::pixelsOf(fromDisk->CGImage())[0], (Pixel{255, 0, 0, 255}));
}

TEST(MVImageCacheTest, DataWithoutImageUsesTheScreenScale) {
  auto cache = MVImageCache::initWithPath(freshFolder("images"));
  // With no image there is no scale to attach, so the extended data must be empty and the read
  // must fall back to the screen.
  cache->setImage(nullptr, redPNG(), "k", MVImageCacheTypeDisk);
  EXPECT_TRUE(
      MVDiskCache::getExtendedDataFromObject(cache->diskCache()->objectForKey("k")).empty());
  auto image = cache->getImageForKey("k", MVImageCacheTypeDisk);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->scale(), os::ui::Screen::mainScreen().scale());
  // Disk only: the memory layer is left alone.
  EXPECT_FALSE(cache->memoryCache()->containsObjectForKey(os::Value("k")));
  // Both layers: a disk hit enters memory with its cost.
  image = cache->getImageForKey("k", MVImageCacheTypeAll);
  EXPECT_TRUE(cache->memoryCache()->containsObjectForKey(os::Value("k")));
  // The key is the only entry in memory, so the layer's total must equal this one image's cost.
  EXPECT_EQ(cache->memoryCache()->totalCost(), cache->imageCost(image));
}

TEST(MVImageCacheTest, UndecodedImageEntersMemoryLaterDecoded) {
  auto cache = MVImageCache::initWithPath(freshFolder("images"));
  auto image = plainImage(2);
  // Guards the premise: a decoded image would enter memory at once and the queued path would go
  // untested.
  ASSERT_FALSE(MV_isDecodedForDisplay(*image));
  cache->setImage(image, os::Data(), "k", MVImageCacheTypeMemory);
  ASSERT_TRUE(os::testing::runMainUntil(
      [&] { return cache->memoryCache()->containsObjectForKey(os::Value("k")); }));
  auto stored = cache->getImageForKey("k", MVImageCacheTypeMemory);
  ASSERT_NE(stored, nullptr);
  EXPECT_TRUE(MV_isDecodedForDisplay(*stored));
  // The queued step weighs the image as it was passed in, so the expected total is computed from
  // that one and not from the stored copy.
  EXPECT_EQ(cache->memoryCache()->totalCost(), cache->imageCost(image));
  // Memory only: nothing went to disk.
  EXPECT_FALSE(cache->containsImageForKey("k", MVImageCacheTypeDisk));
}

TEST(MVImageCacheTest, DecodedImageEntersMemoryAtOnceAndIsEncodedForDisk) {
  auto cache = MVImageCache::initWithPath(freshFolder("images"));
  auto image = MV_imageByDecoded(plainImage(2));
  // The short form passes no bytes and asks for both layers, so memory is filled within the call
  // while the disk entry appears only after the queued encoding.
  cache->setImage(image, "k");
  EXPECT_TRUE(cache->containsImageForKey("k", MVImageCacheTypeMemory));
  ASSERT_TRUE(os::testing::runMainUntil(
      [&] { return cache->containsImageForKey("k", MVImageCacheTypeDisk); }));
  auto fromDisk = cache->getImageForKey("k", MVImageCacheTypeDisk);
  ASSERT_NE(fromDisk, nullptr);
  EXPECT_EQ(fromDisk->scale(), 2.0);
  // Blue here, unlike the test with given bytes, because the disk data was encoded from the image
  // itself.
  EXPECT_EQ(mvfixtures::pixelsOf(fromDisk->CGImage())[0], (Pixel{0, 0, 255, 255}));
}

TEST(MVImageCacheTest, AsynchronousLookupReportsWhereItFound) {
  auto cache = MVImageCache::initWithPath(freshFolder("images"));
  auto decoded = MV_imageByDecoded(plainImage(2));
  cache->setImage(decoded, os::Data(), "mem", MVImageCacheTypeMemory);
  cache->setImage(nullptr, redPNG(), "disk", MVImageCacheTypeDisk);
  Lookup memory, disk, miss;
  lookup(*cache, "mem", MVImageCacheTypeAll, memory);
  EXPECT_EQ(memory.type, MVImageCacheTypeMemory);
  // Compares pointers: a memory hit hands back the stored object, not a copy.
  EXPECT_EQ(memory.image, decoded);
  // A disk hit enters memory even for the disk scope alone, with its cost.
  lookup(*cache, "disk", MVImageCacheTypeDisk, disk);
  EXPECT_EQ(disk.type, MVImageCacheTypeDisk);
  ASSERT_NE(disk.image, nullptr);
  EXPECT_TRUE(cache->memoryCache()->containsObjectForKey(os::Value("disk")));
  // Both entries are now in memory, the second one brought there by the disk lookup, so their
  // costs add up.
  EXPECT_EQ(cache->memoryCache()->totalCost(),
            cache->imageCost(decoded) + cache->imageCost(disk.image));
  lookup(*cache, "nothing", MVImageCacheTypeAll, miss);
  EXPECT_EQ(miss.type, MVImageCacheTypeNone);
  EXPECT_EQ(miss.image, nullptr);
  // Memory scope does not look on disk.
  Lookup memoryOnly;
  // The earlier disk hit left the image in memory; without clearing it the memory scope would find
  // it and prove nothing.
  cache->memoryCache()->removeAllObjects();
  lookup(*cache, "disk", MVImageCacheTypeMemory, memoryOnly);
  EXPECT_EQ(memoryOnly.type, MVImageCacheTypeNone);
}

TEST(MVImageCacheTest, CostOfImagesWithoutPixels) {
  auto cache = MVImageCache::initWithPath(freshFolder("images"));
  EXPECT_EQ(cache->imageCost(nullptr), 1u);
  // An MVImage that was never initialised has no bitmap and must be weighed like a null image.
  EXPECT_EQ(cache->imageCost(std::make_shared<MVImage>()), 1u);
  auto image = plainImage(1, 4, 3);
  // The expected value uses the bitmap's own row size, because rows may be wider than 4 pixels
  // need.
  EXPECT_EQ(cache->imageCost(image), 3u * image->CGImage()->bytesPerRow());
}

TEST(MVImageCacheTest, NothingToStoreOrNoKeyDoesNothing) {
  auto cache = MVImageCache::initWithPath(freshFolder("images"));
  cache->setImage(nullptr, os::Data(), "k", MVImageCacheTypeAll);
  cache->setImage(plainImage(1), redPNG(), "", MVImageCacheTypeAll);
  // Lets any wrongly queued store finish first, so that the checks below cannot pass merely by
  // being early.
  os::testing::runUntilIdle();
  EXPECT_FALSE(cache->containsImageForKey("k"));
  EXPECT_EQ(cache->diskCache()->totalCount(), 0);
  EXPECT_EQ(cache->getImageForKey(""), nullptr);
  EXPECT_TRUE(cache->getImageDataForKey("").empty());
  // Removal per layer.
  cache->setImage(MV_imageByDecoded(plainImage(1)), redPNG(), "k", MVImageCacheTypeAll);
  cache->removeImageForKey("k", MVImageCacheTypeMemory);
  EXPECT_FALSE(cache->containsImageForKey("k", MVImageCacheTypeMemory));
  // The default scope covers both layers, so the disk copy still answers after the memory one is
  // removed.
  EXPECT_TRUE(cache->containsImageForKey("k"));
  cache->removeImageForKey("k");
  EXPECT_FALSE(cache->containsImageForKey("k"));
}

TEST(MVImageCacheTest, StillFirstFrameWhenAnimationIsNotAllowed) {
  auto cache = MVImageCache::initWithPath(freshFolder("images"));
  os::Data bytes = redPNG();
  // Bare bytes are passed without a cache entry around them, which imageFromData accepts as well.
  // Even this still picture comes back as an MVImage while animation is allowed.
  auto animated = cache->imageFromData(os::Value(bytes));
  EXPECT_NE(std::dynamic_pointer_cast<MVImage>(animated), nullptr);
  cache->setAllowAnimatedImage(false);
  cache->setDecodeForDisplay(false);
  auto still = cache->imageFromData(os::Value(bytes));
  ASSERT_NE(still, nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<MVImage>(still), nullptr);
  // Three bytes that form no picture must give null and not an empty image.
  EXPECT_EQ(cache->imageFromData(os::Value(os::Data{1, 2, 3})), nullptr);
}

// Leaving the inner scope drops the test's only reference while work may still be queued. There is
// no result to compare; the test passes if draining the queues does not crash.
TEST(MVImageCacheTest, QueuedStepsOutlivingTheCacheDoNothing) {
  std::string folder = freshFolder("images");
  {
    auto cache = MVImageCache::initWithPath(folder);
    cache->setImage(plainImage(1), os::Data(), "k", MVImageCacheTypeAll);
    cache->getImageDataForKey("k", [](const os::Data&) {});
  }
  os::testing::runUntilIdle();
  SUCCEED();
}

}  // namespace
