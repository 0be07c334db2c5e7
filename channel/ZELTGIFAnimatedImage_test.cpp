/*
 * Builds GIFs in memory and checks how an animated image reads them, times their frames and keeps
 * decoded frames within a limit. Asking for a frame returns it if it is cached and queues the
 * missing ones of its window for background decoding; the tests then drain the queues and look at
 * the cache and the requested indexes. Memory warnings are posted as notifications, and simulated
 * time drives the recovery that follows. The log block and the frame reader are static state
 * shared by all images, so the fixture resets both after each test.
 */
#include "channel/ZELTGIFAnimatedImage.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "channel/ZELTGIFTestFixtures.h"
#include "channel/ZELTGIFWeakProxy.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/NotificationCenter.h"
#include "os/graphics/ImageDestination.h"
#include "os/graphics/ImageProperties.h"
#include "os/ui/Application.h"

namespace {

namespace gfx = os::graphics;
using zelt_gif_testing::frames;
using zelt_gif_testing::GIFFrame;
using zelt_gif_testing::makeGIF;
using IndexSet = ZELTGIFAnimatedImage::IndexSet;

// The fixtures give each frame its own number as the red value, so this tells which frame an image
// holds. The image must not be null.
int redOf(const gfx::ImagePtr& image) {
  std::uint8_t rgba[4];
  image->CGImage()->pixelRGBA(0, 0, rgba);
  return rgba[0];
}

// Records every log line (all levels) for the test's life.
class GIFImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Level 5 lets every message used here through. The block captures this fixture, so it must
    // not stay installed after the test.
    ZELTGIFAnimatedImage::setLogBlock(
        [this](const std::string& message, int level) { logs_.emplace_back(level, message); }, 5);
  }
  // Both hooks are static and would outlive the fixture. The log block would then write into a
  // destroyed vector, and the reader would go on failing frames in other tests.
  void TearDown() override {
    ZELTGIFAnimatedImage::setLogBlock(nullptr, 0);
    ZELTGIFAnimatedImage::setFrameReaderForTesting(nullptr);
  }
  // Matches only the start of a message, since many go on with details that vary, such as an
  // object's address. rfind with position 0 looks at the beginning alone.
  bool logged(int level, const std::string& start) const {
    for (const auto& [l, m] : logs_) {
      if (l == level && m.rfind(start, 0) == 0) return true;
    }
    return false;
  }
  // Observers run inside the post, so callers can check the reduced cache on the next line.
  static void memoryWarning() {
    os::foundation::NotificationCenter::defaultCenter().post(
        os::ui::kApplicationDidReceiveMemoryWarningNotification);
  }

  std::vector<std::pair<int, std::string>> logs_;
};

TEST_F(GIFImageTest, RefusesDataThatIsNotAnAnimatedGIF) {
  EXPECT_EQ(ZELTGIFAnimatedImage::animatedImageWithGIFData(os::Data()), nullptr);
  EXPECT_TRUE(logged(1, "No animated GIF data supplied."));

  // A well-formed PNG makes sure that the refusal is about the type and not about broken data.
  auto png = gfx::ImageDestination::createWithData(gfx::kUTTypePNG, 1);
  png->addImage(gfx::Bitmap::create(4, 4, gfx::PixelFormat::premultipliedBGRA()));
  ASSERT_TRUE(png->finalize());
  EXPECT_EQ(ZELTGIFAnimatedImage::animatedImageWithGIFData(png->data()), nullptr);
  EXPECT_TRUE(logged(1, "Supplied data is of type public.png and doesn't seem to be GIF data"));

  // The signature is right but the data stops two bytes into the screen descriptor, so there is no
  // frame to read.
  os::Data garbage{'G', 'I', 'F', '8', '9', 'a', 1, 2};
  EXPECT_EQ(ZELTGIFAnimatedImage::animatedImageWithGIFData(garbage), nullptr);

  // Cleared so that the message checked below can only come from create().
  logs_.clear();
  EXPECT_EQ(ZELTGIFAnimatedImage::create(), nullptr);
  EXPECT_TRUE(logged(1, "Use `-initWithAnimatedGIFData:`"));
}

TEST_F(GIFImageTest, ReadsFramesLoopCountAndPoster) {
  auto image = ZELTGIFAnimatedImage::animatedImageWithGIFData(
      makeGIF(4, 3, {{10, true}, {20, true}, {5, true}}, 2));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->frameCount(), 3u);
  EXPECT_EQ(image->loopCount(), 2u);
  EXPECT_EQ(image->posterImageFrameIndex(), 0u);
  EXPECT_EQ(image->size().width, 4);
  EXPECT_EQ(image->size().height, 3);
  EXPECT_TRUE(image->isPredrawingEnabled());
  EXPECT_EQ(redOf(image->posterImage()), 0);
  // Making the image leaves only the poster in the cache; the other frames wait until they are
  // asked for.
  EXPECT_EQ(image->cachedFrameIndexes(), IndexSet({0}));
  // Hundredths of a second become seconds: 10, 20 and 5 give 0.1, 0.2 and 0.05.
  const std::map<std::size_t, double> delays{{0, 0.1}, {1, 0.2}, {2, 0.05}};
  EXPECT_EQ(image->delayTimesForIndexes(), delays);
  const std::string description = image->description();
  // The description contains the object's address, so its parts are searched for instead of
  // comparing the whole text.
  EXPECT_NE(description.find("<ZELTGIFAnimatedImage: 0x"), std::string::npos) << description;
  EXPECT_NE(description.find(" size={4, 3} frameCount=3"), std::string::npos) << description;

  // No loop extension: loops for ever. A single frame is an image too.
  auto forever = ZELTGIFAnimatedImage::animatedImageWithGIFData(makeGIF(2, 2, frames(1), -1));
  ASSERT_NE(forever, nullptr);
  EXPECT_EQ(forever->loopCount(), 0u);
  EXPECT_TRUE(logged(3, "Created valid GIF but with only a single frame."));
}

TEST_F(GIFImageTest, FrameDelays) {
  // Each frame is a delay in hundredths and a flag telling whether it states a delay at all. A
  // null `log` means that the log is not checked for that case.
  struct Case {
    const char* name;
    std::vector<GIFFrame> frames;
    std::vector<double> delays;
    const char* log;
  };
  // Delays under 0.02 s are raised to 0.1 s, so 0.01 and 0 both change while 0.02, exactly on the
  // limit, stays. A missing delay is a different case from a delay of 0: it takes the previous
  // frame's value, or 0.1 s for the first frame.
  const Case cases[] = {
      {"0.01 s plays at 0.1 s", {{1, true}, {10, true}}, {0.1, 0.1}, "Rounding frame 0's"},
      {"0 plays at 0.1 s", {{10, true}, {0, true}}, {0.1, 0.1}, "Rounding frame 1's"},
      {"0.02 s is kept", {{2, true}, {3, true}}, {0.02, 0.03}, nullptr},
      {"first frame without delay",
       {{0, false}, {30, true}},
       {0.1, 0.3},
       "Falling back to default delay time for first frame"},
      {"later frame takes the one before",
       {{40, true}, {0, false}},
       {0.4, 0.4},
       "Falling back to preceding delay time for frame 1"},
  };
  for (const Case& c : cases) {
    // Without this, a line logged by an earlier case could satisfy a later one.
    logs_.clear();
    auto image = ZELTGIFAnimatedImage::animatedImageWithGIFData(makeGIF(2, 2, c.frames, 0));
    ASSERT_NE(image, nullptr) << c.name;
    // An assertion, because at() below throws for an index without a delay.
    ASSERT_EQ(image->delayTimesForIndexes().size(), c.delays.size()) << c.name;
    for (std::size_t i = 0; i < c.delays.size(); ++i) {
      EXPECT_DOUBLE_EQ(image->delayTimesForIndexes().at(i), c.delays[i]) << c.name << " " << i;
    }
    if (c.log) {
      EXPECT_TRUE(logged(3, c.log)) << c.name;
    }
  }
}

TEST_F(GIFImageTest, DroppedFramesCountButHaveNoDelay) {
  // Frame 0 fails to decode: frame 1 is the poster.
  ZELTGIFAnimatedImage::setFrameReaderForTesting(
      [](const gfx::ImageSource& source, std::size_t index) -> gfx::BitmapPtr {
        return index == 0 ? nullptr : source.createImageAtIndex(index);
      });
  auto image = ZELTGIFAnimatedImage::animatedImageWithGIFData(
      makeGIF(3, 3, {{10, true}, {20, true}, {0, false}}, 0));
  ASSERT_NE(image, nullptr);
  // Dropped frames stay in the count, so indexes keep the numbering of the GIF, and the delay map
  // is what tells which frames can be shown.
  EXPECT_EQ(image->frameCount(), 3u);
  EXPECT_EQ(image->posterImageFrameIndex(), 1u);
  EXPECT_EQ(redOf(image->posterImage()), 1);
  EXPECT_EQ(image->delayTimesForIndexes().count(0), 0u);
  // Frame 2 states no delay and takes the 0.2 s of frame 1 just before it.
  EXPECT_DOUBLE_EQ(image->delayTimesForIndexes().at(2), 0.2);
  EXPECT_TRUE(logged(3, "Dropping frame 0 because failed to `CGImageSourceCreateImageAtIndex`"));

  // Frame 1 dropped, frame 2 without delay: nothing before it to take, so
  // the default.
  ZELTGIFAnimatedImage::setFrameReaderForTesting(
      [](const gfx::ImageSource& source, std::size_t index) -> gfx::BitmapPtr {
        return index == 1 ? nullptr : source.createImageAtIndex(index);
      });
  image = ZELTGIFAnimatedImage::animatedImageWithGIFData(
      makeGIF(3, 3, {{50, true}, {20, true}, {0, false}}, 0));
  ASSERT_NE(image, nullptr);
  // Only the frame directly before is consulted. Frame 0's 0.5 s is not carried across the dropped
  // frame, hence 0.1 and not 0.5.
  EXPECT_DOUBLE_EQ(image->delayTimesForIndexes().at(2), 0.1);

  // No frame decodes: no image (there is no poster to show).
  ZELTGIFAnimatedImage::setFrameReaderForTesting(
      [](const gfx::ImageSource&, std::size_t) -> gfx::BitmapPtr { return nullptr; });
  EXPECT_EQ(ZELTGIFAnimatedImage::animatedImageWithGIFData(makeGIF(3, 3, frames(2), 0)), nullptr);
  EXPECT_TRUE(logged(3, "Failed to create any valid frames for GIF with properties"));
}

TEST_F(GIFImageTest, CacheSizeFollowsTheDecodedSize) {
  // 200 × 200 at 800 bytes per row: 100 frames are 15.3 MiB, 10 frames 1.5 MiB.
  auto large = ZELTGIFAnimatedImage::animatedImageWithGIFData(makeGIF(200, 200, frames(100), 0));
  ASSERT_NE(large, nullptr);
  // The sizes in this test rest on this row length: 800 × 200 × 100 = 16,000,000 bytes, or 15.3
  // MiB. Padded rows would shift the totals.
  ASSERT_EQ(large->posterImage()->CGImage()->bytesPerRow(), 800u);
  // Too large to keep whole but below the limit for a single frame, so a window of five is kept.
  // The ten-frame GIF below is small enough to stay cached entirely.
  EXPECT_EQ(large->frameCacheSizeOptimal(), 5u);
  auto small = ZELTGIFAnimatedImage::animatedImageWithGIFData(makeGIF(200, 200, frames(10), 0));
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->frameCacheSizeOptimal(), 10u);
  // Above 75 MiB: one frame (600 × 600 × 4 × 60 = 82.4 MiB).
  auto huge = ZELTGIFAnimatedImage::animatedImageWithGIFData(makeGIF(600, 600, frames(60), 0));
  ASSERT_NE(huge, nullptr);
  EXPECT_EQ(huge->frameCacheSizeOptimal(), 1u);

  // A size given is taken, but never above the frame count.
  EXPECT_EQ(
      ZELTGIFAnimatedImage::create(makeGIF(4, 4, frames(8), 0), 3, false)->frameCacheSizeOptimal(),
      3u);
  EXPECT_EQ(
      ZELTGIFAnimatedImage::create(makeGIF(4, 4, frames(8), 0), 30, false)->frameCacheSizeOptimal(),
      8u);

  // From frame 98 of 100 the five frames wrap round to the start.
  large->imageLazilyCachedAtIndex(98);
  EXPECT_EQ(large->frameIndexesToCache(), IndexSet({98, 99, 0, 1, 2}));
  large->setFrameCacheSizeMax(2);
  // The limit of 2 wins because it is lower than the optimal size of 5.
  EXPECT_EQ(large->frameCacheSizeCurrent(), 2u);
  // The window is now just 98 and 99. Frame 0 is here because it is the poster, which is kept in
  // addition to the window.
  EXPECT_EQ(large->frameIndexesToCache(), IndexSet({98, 99, 0}));
  // Lets the queued decoding finish within this test.
  os::testing::runUntilIdle();
}

TEST_F(GIFImageTest, FramesAreDecodedAheadAndPurged) {
  auto image = ZELTGIFAnimatedImage::create(makeGIF(4, 4, frames(10), 0), 3, true);
  ASSERT_NE(image, nullptr);
  gfx::ImagePtr first = image->imageLazilyCachedAtIndex(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, image->posterImage());
  // Frame 0 is already cached as the poster, so only the other two of the three-frame window are
  // requested. The set is read before the queue runs, while both are still pending.
  EXPECT_EQ(image->requestedFrameIndexes(), IndexSet({1, 2}));
  os::testing::runUntilIdle();
  EXPECT_EQ(image->cachedFrameIndexes(), IndexSet({0, 1, 2}));
  EXPECT_TRUE(image->requestedFrameIndexes().empty());

  // Frame 5 is not there yet; it and the two after it are decoded.
  EXPECT_EQ(image->imageLazilyCachedAtIndex(5), nullptr);
  os::testing::runUntilIdle();
  gfx::ImagePtr fifth = image->imageLazilyCachedAtIndex(5);
  ASSERT_NE(fifth, nullptr);
  EXPECT_EQ(redOf(fifth), 5);
  // Predrawn into a 32-bit bitmap with premultiplied alpha first.
  EXPECT_EQ(fifth->CGImage()->bitsPerPixel(), 32u);
  // Down to the three frames from 5 on, plus the poster.
  EXPECT_EQ(image->cachedFrameIndexes(), IndexSet({0, 5, 6, 7}));

  // The last frames wrap round; the poster stays.
  image->imageLazilyCachedAtIndex(9);
  os::testing::runUntilIdle();
  EXPECT_EQ(redOf(image->imageLazilyCachedAtIndex(9)), 9);
  // The window from 9 is 9, 0 and 1. The poster already lies inside it, so three frames remain,
  // against four when the window started at 5.
  EXPECT_EQ(image->cachedFrameIndexes(), IndexSet({0, 1, 9}));

  // Past the end: none, logged.
  EXPECT_EQ(image->imageLazilyCachedAtIndex(10), nullptr);
  EXPECT_TRUE(logged(2, "Skipping requested frame 10 beyond bounds (total frame count: 10)"));
}

TEST_F(GIFImageTest, AFrameThatFailsInTheBackgroundIsNotAskedForAgain) {
  // Made before the failing reader is installed, so all four frames count as valid and frame 2
  // fails only later, in the background.
  auto image = ZELTGIFAnimatedImage::create(makeGIF(4, 4, frames(4), 0), 0, false);
  ASSERT_NE(image, nullptr);
  int reads = 0;
  // The reader holds a reference to a local counter. Each request below is drained at once, so no
  // read is left to run after the counter is gone.
  ZELTGIFAnimatedImage::setFrameReaderForTesting(
      [&reads](const gfx::ImageSource& source, std::size_t index) -> gfx::BitmapPtr {
        if (index == 2) {
          ++reads;
          return nullptr;
        }
        return source.createImageAtIndex(index);
      });
  image->imageLazilyCachedAtIndex(0);
  os::testing::runUntilIdle();
  // The second request covers the same four frames and would read frame 2 again if its failure had
  // been forgotten.
  image->imageLazilyCachedAtIndex(1);
  os::testing::runUntilIdle();
  EXPECT_EQ(image->cachedFrameIndexes(), IndexSet({0, 1, 3}));
  // The failed index stays among the requested ones, and that is what keeps it from being queued a
  // second time.
  EXPECT_EQ(image->requestedFrameIndexes(), IndexSet({2}));
  EXPECT_EQ(reads, 1);
}

TEST_F(GIFImageTest, MemoryWarningsCutTheCacheThenGrowItBack) {
  // A cache size of 0 lets the image choose. Six frames of 4 × 4 are tiny, so all of them are
  // kept.
  auto image = ZELTGIFAnimatedImage::create(makeGIF(4, 4, frames(6), 0), 0, true);
  ASSERT_NE(image, nullptr);
  image->imageLazilyCachedAtIndex(3);
  os::testing::runUntilIdle();
  // Asking again changes nothing in the cache, as the window from 3 wraps round and covers all six
  // frames.
  image->imageLazilyCachedAtIndex(3);
  EXPECT_EQ(image->cachedFrameIndexes().size(), 6u);

  memoryWarning();
  EXPECT_EQ(image->memoryWarningCount(), 1u);
  EXPECT_EQ(image->frameCacheSizeMaxInternal(), 1u);
  // Down to the requested frame and the poster.
  EXPECT_EQ(image->cachedFrameIndexes(), IndexSet({0, 3}));
  EXPECT_TRUE(logged(4,
                     "Attempt setting frame cache size max to 1 (previous was 0) after "
                     "memory warning #1 for animated image: <ZELTGIFAnimatedImage"));

  // Stops just short of the 2.0 s wait to show that the limit does not grow early; the next 0.1 s
  // completes it.
  os::testing::advance(1.9);
  EXPECT_EQ(image->frameCacheSizeMaxInternal(), 1u);
  os::testing::advance(0.1);
  EXPECT_EQ(image->frameCacheSizeMaxInternal(), 2u);
  EXPECT_TRUE(logged(4, "Grew frame cache size max to 2 after memory warning"));
  os::testing::advance(2.9);
  EXPECT_EQ(image->frameCacheSizeMaxInternal(), 2u);
  os::testing::advance(0.1);
  // The second step comes 3.0 s after the first and sets 0, which stands for no limit, so the size
  // in use goes back to 6.
  EXPECT_EQ(image->frameCacheSizeMaxInternal(), 0u);
  EXPECT_TRUE(logged(4, "Reset frame cache size max (current frame cache size: 6)"));

  // Warnings 2 and 3 in a row: each restarts the 2.0 s wait.
  memoryWarning();
  os::testing::advance(1.5);
  memoryWarning();
  EXPECT_EQ(image->memoryWarningCount(), 3u);
  os::testing::advance(1.5);
  // The earlier warning is now 3.0 s old and would have raised the limit at 2.0 s, but the later
  // one is only 1.5 s old. The growth therefore comes after another 0.5 s.
  EXPECT_EQ(image->frameCacheSizeMaxInternal(), 1u);
  os::testing::advance(0.5);
  EXPECT_EQ(image->frameCacheSizeMaxInternal(), 2u);

  // The fourth, even while growing: 1 for good.
  memoryWarning();
  EXPECT_EQ(image->frameCacheSizeMaxInternal(), 1u);
  // Far longer than the 2 s and 3 s steps together, so a recovery still scheduled would show up
  // here.
  os::testing::advance(30);
  EXPECT_EQ(image->frameCacheSizeMaxInternal(), 1u);
  EXPECT_EQ(image->frameCacheSizeCurrent(), 1u);
}

TEST_F(GIFImageTest, AnImageEndingWithWarningStepsPendingIsLetGo) {
  std::weak_ptr<ZELTGIFAnimatedImage> weak;
  // Held outside the scope so that the proxy outlives the image and can be asked about it
  // afterwards.
  std::shared_ptr<ZELTGIFWeakProxy> proxy;
  {
    auto image = ZELTGIFAnimatedImage::animatedImageWithGIFData(makeGIF(4, 4, frames(3), 0));
    ASSERT_NE(image, nullptr);
    weak = image;
    proxy = image->weakProxy();
    image->imageLazilyCachedAtIndex(1);  // decoding in flight
    // Sent while decoding is still queued, so that both background work and a delayed growth step
    // are pending when the last strong reference goes.
    memoryWarning();
  }
  os::testing::runUntilIdle();
  // Ten seconds take in both recovery steps, so a step that held the image or touched it after its
  // end would have run by now.
  os::testing::advance(10);
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(proxy->target(), nullptr);
  // A call through a proxy whose target has ended answers zero.
  EXPECT_EQ(proxy->send<ZELTGIFAnimatedImage>(
                [](ZELTGIFAnimatedImage& image) { return image.frameCount(); }),
            0u);
  memoryWarning();  // the table holds no ended image
}

TEST_F(GIFImageTest, LowerLimitsPurgeAtOnce) {
  auto image = ZELTGIFAnimatedImage::create(makeGIF(4, 4, frames(5), 0), 0, false);
  ASSERT_NE(image, nullptr);
  image->imageLazilyCachedAtIndex(2);
  os::testing::runUntilIdle();
  ASSERT_EQ(image->cachedFrameIndexes().size(), 5u);
  image->setFrameCacheSizeMax(2);
  // The window shrinks to 2 and 3, with the poster on top. The purge happens inside the setter,
  // without a new request or a turn of the queue.
  EXPECT_EQ(image->cachedFrameIndexes(), IndexSet({0, 2, 3}));
  image->setFrameCacheSizeMaxInternal(1);
  EXPECT_EQ(image->cachedFrameIndexes(), IndexSet({0, 2}));
  image->setFrameCacheSizeMaxInternal(0);
  // Lifting the internal limit leaves the public one of 2 in force; the current size is the lowest
  // of the limits that are set.
  EXPECT_EQ(image->frameCacheSizeCurrent(), 2u);
}

TEST_F(GIFImageTest, LoggingMakesTheTextOnlyWhenItIsWanted) {
  // Replaces the fixture's block to lower the level to 3, so that the message at level 4 falls
  // outside it.
  ZELTGIFAnimatedImage::setLogBlock(
      [this](const std::string& message, int level) { logs_.emplace_back(level, message); }, 3);
  int made = 0;
  ZELTGIFAnimatedImage::logStringFromBlock(
      [&] {
        ++made;
        return std::string("three");
      },
      3);
  ZELTGIFAnimatedImage::logStringFromBlock(
      [&] {
        ++made;
        return std::string("four");
      },
      4);
  // An empty block is accepted even at a level that is wanted, and nothing is logged for it.
  ZELTGIFAnimatedImage::logStringFromBlock(nullptr, 1);
  // Only the level 3 text was built. The counter shows that an unwanted message costs no work,
  // which its absence from the log alone would not prove.
  EXPECT_EQ(made, 1);
  ASSERT_EQ(logs_.size(), 1u);
  EXPECT_EQ(logs_[0], std::make_pair(3, std::string("three")));

  // Level 5 would admit the message, but with no block to receive it the text is not made either.
  ZELTGIFAnimatedImage::setLogBlock(nullptr, 5);
  ZELTGIFAnimatedImage::logStringFromBlock(
      [&] {
        ++made;
        return std::string("none");
      },
      1);
  EXPECT_EQ(made, 1);
}

TEST_F(GIFImageTest, SizesAndRedrawing) {
  // Width and height differ, so swapping them would show both here and in the redrawing checks
  // below.
  auto gif = ZELTGIFAnimatedImage::animatedImageWithGIFData(makeGIF(5, 7, frames(2), 0));
  ASSERT_NE(gif, nullptr);
  EXPECT_EQ(ZELTGIFAnimatedImage::sizeForImage(gif).width, 5);
  EXPECT_EQ(ZELTGIFAnimatedImage::sizeForImage(gif->posterImage()).height, 7);
  EXPECT_EQ(ZELTGIFAnimatedImage::sizeForImage(nullptr).width, 0);
  // An object of neither image type gives a zero size and an error in the log.
  auto other = std::make_shared<os::Object>();
  EXPECT_EQ(ZELTGIFAnimatedImage::sizeForImage(other).width, 0);
  EXPECT_TRUE(logged(1, "`image` isn't of expected types `UIImage` or `GIFAnimatedImage`"));

  // Alpha info: none and alpha-only skip the first byte, last and first
  // become premultiplied; the picture stays.
  struct Case {
    gfx::BitmapInfo in, out;
  };
  const Case cases[] = {{gfx::kImageAlphaNone, gfx::kImageAlphaNoneSkipFirst},
                        {gfx::kImageAlphaLast, gfx::kImageAlphaPremultipliedLast},
                        {gfx::kImageAlphaFirst, gfx::kImageAlphaPremultipliedFirst},
                        {gfx::kImageAlphaPremultipliedFirst, gfx::kImageAlphaPremultipliedFirst}};
  for (const Case& c : cases) {
    // The same four channels of 8 bits serve every case but the one without alpha, which is stored
    // as three channels in 24 bits.
    gfx::PixelFormat format{8, 32, gfx::ColorSpace::DeviceRGB, c.in};
    if (c.in == gfx::kImageAlphaNone) format = {8, 24, gfx::ColorSpace::DeviceRGB, c.in};
    auto source = gif->posterImage()->CGImage()->convertedTo(format);
    ASSERT_NE(source, nullptr);
    // Scale and orientation are set away from their defaults, so a redraw that lost either would
    // be noticed.
    auto image = gfx::Image::imageWithCGImage(source, 2.0, gfx::ImageOrientation::Left);
    auto drawn = ZELTGIFAnimatedImage::predrawnImageFromImage(image);
    ASSERT_NE(drawn, nullptr);
    // A different object shows that a new bitmap was drawn and the input was not simply handed
    // back.
    EXPECT_NE(drawn, image);
    EXPECT_EQ(drawn->CGImage()->alphaInfo(), c.out) << c.in;
    // The 24-bit source also comes out at 32 bits, with the extra byte skipped.
    EXPECT_EQ(drawn->CGImage()->bitsPerPixel(), 32u);
    EXPECT_EQ(drawn->scale(), 2.0);
    // Every pixel kept, not turned.
    EXPECT_EQ(drawn->CGImage()->width(), 5u);
    EXPECT_EQ(drawn->CGImage()->height(), 7u);
    EXPECT_EQ(drawn->imageOrientation(), gfx::ImageOrientation::Left);
  }
}

}  // namespace
