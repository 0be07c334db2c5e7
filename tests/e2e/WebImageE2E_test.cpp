// A remote JPEG and PNG (both over the 20480-byte inline limit) through an
// image view's setter against the image server stand-in: placeholder, then
// the picture; bytes and scale on disk; a second view served from memory at
// once, and after a memory warning from disk, both without a request.
#include <gtest/gtest.h>

#include <random>

#include "os/dispatch/Testing.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/KeyedArchiver.h"
#include "os/graphics/ImageSource.h"
#include "os/ui/Application.h"
#include "os/ui/Screen.h"
#include "platform/image/MVImageFixtures_test.h"
#include "platform/image/MVStorageTestSupport_test.h"
#include "platform/image/MVWebImageManager.h"
#include "platform/image/UIImageView+MVWebImage.h"
#include "tests/servers/ImageServer.h"

namespace {

using mvfixtures::Pixel;

// Takes a PNG and a JPEG through the same stages: download, disk check, memory hit, and disk hit
// once memory has been emptied. The pictures are random noise because noise hardly compresses,
// which keeps the files large, and the fixed seed repeats the same pixels on every run. Each load
// reports into a Result through the block made by into. All stages share one cache and manager, so
// their order matters: each needs what the one before it stored.
std::vector<Pixel> noise(std::uint32_t w, std::uint32_t h) {
  std::mt19937 rng(11);
  std::vector<Pixel> px(w * h);
  for (auto& p : px) {
    p = Pixel{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
              static_cast<std::uint8_t>(rng()), 255};
  }
  return px;
}

// The defaults mean that nothing has been reported yet, so a load that never finishes cannot pass
// for a successful one.
struct Result {
  os::graphics::ImagePtr image;
  MVWebImageOrigin origin = MVWebImageOriginNone;
  bool done = false;
};

// The block holds a reference, so the Result must outlive the load. Calls for phases other than
// the finished one are ignored, and done is set last because the waits poll it.
MVWebImageCompletionBlock into(Result& r) {
  return [&r](const os::graphics::ImagePtr& image, const os::URLPtr&, MVWebImageOrigin origin,
              MVWebImagePhase phase, const os::ErrorPtr&) {
    if (phase != MVWebImagePhaseFinished) return;
    r.image = image;
    r.origin = origin;
    r.done = true;
  };
}

TEST(WebImageE2E, RemotePicturesThroughTheImageViewSetter) {
  ImageServer server;
  ASSERT_TRUE(server.start());
  os::Data png = mvfixtures::png(96, 96, noise(96, 96));
  os::Data jpeg =
      mvfixtures::encoded("public.jpeg", {mvfixtures::bitmap(256, 256, noise(256, 256))});
  // The PNG's colour channels alone hold 96 * 96 * 3 = 27648 random bytes, so compression cannot
  // bring it under the limit. The file name check further down depends on both sizes.
  ASSERT_GT(png.size(), 20480u);
  ASSERT_GT(jpeg.size(), 20480u);
  server.serve("/p.png", png, "image/png");
  server.serve("/j.jpg", jpeg, "image/jpeg");
  // Files left by an earlier run would let the first load come from disk instead of the server.
  std::string folder = cache_test::freshFolder("e2e");
  auto cache = MVImageCache::initWithPath(folder);
  auto manager = MVWebImageManager::initWithCache(cache, os::dispatch::OperationQueue::make());
  auto placeholder =
      os::graphics::Image::imageWithCGImage(mvfixtures::bitmap(1, 1, {Pixel{0, 0, 0, 255}}));

  for (const auto& [path, bytes] : {std::pair{"/p.png", png}, std::pair{"/j.jpg", jpeg}}) {
    SCOPED_TRACE(path);
    std::string url = server.url(path);
    auto view = std::make_shared<os::ui::ImageView>();
    Result first;
    MV_setImageWithURL(view, os::Value(url), placeholder, 0, manager, nullptr, nullptr,
                       into(first));
    // Checked before the main queue runs, so the setter itself must have put the placeholder in
    // place.
    EXPECT_EQ(view->image(), placeholder);
    ASSERT_TRUE(os::testing::runMainUntil([&] { return first.done; }));
    EXPECT_EQ(first.origin, MVWebImageOriginRemote);
    ASSERT_EQ(view->image(), first.image);
    // The picture is the file as the platform decodes it.
    auto reference = os::graphics::ImageSource::createWithData(bytes)->createImageAtIndex(0);
    // JPEG is lossy, so the pixels are compared with a direct decode of the same bytes and not
    // with the noise that went in.
    EXPECT_EQ(mvfixtures::pixelsOf(view->image()->CGImage()), mvfixtures::pixelsOf(reference));
    EXPECT_EQ(view->image()->scale(), os::ui::Screen::mainScreen().scale());

    // On disk: the downloaded bytes in a data file, the scale beside them.
    ASSERT_TRUE(os::testing::runMainUntil(
        [&] { return cache->containsImageForKey(url, MVImageCacheTypeDisk); }));
    // Equal bytes show that the cache kept the download as it came and did not encode the picture
    // again.
    EXPECT_EQ(cache->getImageDataForKey(url), bytes);
    auto rows = cache_test::manifestRows(folder);
    bool found = false;
    // On the second pass the manifest also lists the first picture, hence the skip by key. Without
    // the found flag the loop would pass even if no row matched.
    for (const auto& row : rows) {
      if (row.key != url) continue;
      found = true;
      // A row with a file name has its data in a file of its own, as expected above the inline
      // limit.
      EXPECT_FALSE(row.filename.empty());
    }
    EXPECT_TRUE(found);
    os::Data scale = MVDiskCache::getExtendedDataFromObject(cache->diskCache()->objectForKey(url));
    EXPECT_EQ(os::foundation::KeyedUnarchiver::unarchiveObjectWithData(scale).doubleValue(),
              os::ui::Screen::mainScreen().scale());
    // Taken after the download and compared at the end of the pass, so it covers the second and
    // third views together. The server's count runs on across both pictures, so only the
    // difference means anything.
    std::size_t requests = server.requestCount();

    // A second view: from memory, at once.
    ASSERT_TRUE(os::testing::runMainUntil(
        [&] { return cache->containsImageForKey(url, MVImageCacheTypeMemory); }));
    auto second = std::make_shared<os::ui::ImageView>();
    Result fromMemory;
    MV_setImageWithURL(second, os::Value(url), placeholder, 0, manager, nullptr, nullptr,
                       into(fromMemory));
    // No wait comes before this check on purpose: the completion must have run inside the setter
    // call, and one that was merely queued would fail here.
    EXPECT_TRUE(fromMemory.done);
    EXPECT_EQ(fromMemory.origin, MVWebImageOriginMemoryCacheFast);
    EXPECT_NE(second->image(), placeholder);

    // After a memory warning: from disk.
    os::ui::Application::sharedInstance().receiveMemoryWarning();
    // The memory cache may empty a little after the warning, and a load started too early could
    // still be served from it.
    ASSERT_TRUE(os::testing::runMainUntil(
        [&] { return !cache->containsImageForKey(url, MVImageCacheTypeMemory); }));
    auto third = std::make_shared<os::ui::ImageView>();
    Result fromDisk;
    MV_setImageWithURL(third, os::Value(url), placeholder, 0, manager, nullptr, nullptr,
                       into(fromDisk));
    ASSERT_TRUE(os::testing::runMainUntil([&] { return fromDisk.done; }));
    EXPECT_EQ(fromDisk.origin, MVWebImageOriginDiskCache);
    EXPECT_EQ(mvfixtures::pixelsOf(third->image()->CGImage()), mvfixtures::pixelsOf(reference));
    EXPECT_EQ(server.requestCount(), requests);
  }
}

}  // namespace
