/*
 * Drives an MVAnimatedImageView through simulated display ticks and checks which frame index it
 * shows, what it has buffered and how often the image was asked to decode. The fixture puts a view
 * in a visible window, and play() advances time while collecting index changes. The test image
 * counts decodes and paints each frame's index into its red channel, so shownRed() can tell which
 * frame reached the layer. Tests that change the device profile do so before setting an image, and
 * the fixture restores the profile afterwards. The last tests send views through a keyed archive
 * and read both the raw values and the rebuilt view.
 */
#include "platform/image/MVAnimatedImageView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "os/device/DeviceProfile.h"
#include "os/dispatch/RunLoop.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/KeyedArchiver.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/PropertyListSerialization.h"
#include "os/graphics/Bitmap.h"
#include "os/ui/Application.h"
#include "os/ui/Layer.h"
#include "os/ui/Window.h"
#include "platform/image/MVImage.h"
#include "platform/image/MVImageFixtures_test.h"
#include "platform/image/MVSpriteSheetImage.h"

namespace {

namespace gfx = os::graphics;

// One refresh at 60 per second. A 0.1 s frame spans six ticks and a 0.05 s frame three, which is
// where the tick counts in the tests come from.
constexpr double kTick = 1.0 / 60.0;

gfx::BitmapPtr pixel(std::uint8_t red) {
  auto bitmap = gfx::Bitmap::create(1, 1, gfx::PixelFormat::straightRGBA());
  std::uint8_t* bytes = bitmap->mutableData();
  bytes[0] = red;
  bytes[3] = 255;
  return bitmap;
}

// Frames are 1 x 1 pictures whose red value is the index.
class TestAnimatedImage : public gfx::Image, public MVAnimatedImage {
 public:
  // The image itself carries the picture of frame 0, so a view can show it before any frame has
  // been fetched. bytesPerFrame is only a reported figure and need not match the real 1 x 1
  // bitmap, which lets tests steer the buffer size.
  TestAnimatedImage(std::vector<double> durations, std::size_t loopCount,
                    std::size_t bytesPerFrame = 4)
      : durations_(std::move(durations)), loopCount_(loopCount), bytesPerFrame_(bytesPerFrame) {
    initWithCGImage(pixel(0), 1, gfx::ImageOrientation::Up);
  }
  std::size_t animatedImageFrameCount() override { return durations_.size(); }
  std::size_t animatedImageLoopCount() override { return loopCount_; }
  std::size_t animatedImageBytesPerFrame() override { return bytesPerFrame_; }
  gfx::ImagePtr animatedImageFrameAtIndex(std::size_t index) override {
    // Counted before the missing-frame check, so a request that yields no picture still counts as
    // a decode.
    ++decoded;
    if (index == missingFrame) return nullptr;
    return gfx::Image::imageWithCGImage(pixel(static_cast<std::uint8_t>(index)));
  }
  double animatedImageDurationAtIndex(std::size_t index) override {
    // An index past the end answers 0 instead of reading outside the vector.
    return index < durations_.size() ? durations_[index] : 0;
  }

  // Atomic, so the count can be raised on one thread while a test reads it on another.
  std::atomic<int> decoded{0};
  // The largest size_t matches no frame index, so by default no frame is missing.
  std::size_t missingFrame = static_cast<std::size_t>(-1);

 private:
  std::vector<double> durations_;
  std::size_t loopCount_;
  std::size_t bytesPerFrame_;
};

std::shared_ptr<TestAnimatedImage> animated(std::size_t frames, double duration,
                                            std::size_t loopCount = 0) {
  // The parentheses matter: they build `frames` copies of `duration`. Braces, as in {0.1, 0.1}
  // further down, list the durations one by one.
  return std::make_shared<TestAnimatedImage>(std::vector<double>(frames, duration), loopCount);
}

// A view on screen in a key window; the device profile is put back after.
class AnimatedImageViewTest : public ::testing::Test {
 protected:
  // The window is made visible before the view joins it, because an auto-playing view runs only
  // while it is in a window. The profile is saved first so that TearDown has it whatever a test
  // installs.
  void SetUp() override {
    savedProfile_ = os::device::DeviceProfile::current();
    window_ = std::make_shared<os::ui::Window>(gfx::Rect(0, 0, 100, 100));
    window_->makeKeyAndVisible();
    view_ = std::make_shared<MVAnimatedImageView>(gfx::Rect(0, 0, 40, 40));
    window_->addSubview(view_);
  }
  // Detaches and drops the view, then lets queued work drain before the saved profile returns, so
  // leftovers of one test do not run under the next one's settings. It uses view_ without a check,
  // so a test that resets view_ has to put another view in its place.
  void TearDown() override {
    view_->removeFromSuperview();
    view_.reset();
    window_->setHidden(true);
    os::testing::runUntilIdle();
    os::device::DeviceProfile::setCurrent(savedProfile_);
  }
  // Advances tick by tick for `seconds` (whole ticks), recording each new
  // index shown.
  std::vector<std::size_t> play(double seconds) {
    std::vector<std::size_t> shown;
    // Rounded rather than truncated: a quotient such as 5.9999 would otherwise lose a tick, and
    // several tests depend on the exact count.
    const long ticks = std::lround(seconds / kTick);
    for (long tick = 0; tick < ticks; ++tick) {
      // Comparing around a single advance records at most one index per tick. The index already on
      // show when play() starts is not recorded, so a fresh animation's list begins with 1, not 0.
      const std::size_t before = view_->currentAnimatedImageIndex();
      os::testing::advance(kTick);
      if (view_->currentAnimatedImageIndex() != before) {
        shown.push_back(view_->currentAnimatedImageIndex());
      }
    }
    return shown;
  }
  // Drains pending work first so that the layer has its latest contents. A layer without contents
  // reads as 0, the same as frame 0, so only a non-zero result proves that a particular frame was
  // drawn.
  std::uint8_t shownRed() {
    os::testing::runUntilIdle();
    std::uint8_t rgba[4] = {};
    auto contents = view_->layer()->contents();
    if (contents) contents->pixelRGBA(0, 0, rgba);
    return rgba[0];
  }

  os::device::DeviceProfile savedProfile_;
  std::shared_ptr<os::ui::Window> window_;
  std::shared_ptr<MVAnimatedImageView> view_;
};

// A display link is created only for an image with more than one frame. The second setImage checks
// that a picture without any animation interface takes the same path as a one-frame animation.
TEST_F(AnimatedImageViewTest, OneFrameOrAPlainPictureIsAStillImage) {
  view_->setImage(animated(1, 0.1));
  EXPECT_EQ(view_->displayLink(), nullptr);
  EXPECT_FALSE(view_->isAnimating());
  view_->setImage(gfx::Image::imageWithCGImage(pixel(9)));
  EXPECT_EQ(view_->displayLink(), nullptr);
  EXPECT_FALSE(view_->isAnimating());
  EXPECT_TRUE(play(0.5).empty());
}

TEST_F(AnimatedImageViewTest, PlaysFramesOnTicksAndWaitsForLateFrames) {
  auto image = animated(3, 0.1);
  std::vector<std::size_t> notified;
  // Set before the image, so that the first index change is already observed.
  view_->setCurrentAnimatedImageIndexObserver([&](std::size_t i) { notified.push_back(i); });
  view_->setImage(image);
  ASSERT_NE(view_->displayLink(), nullptr);
  EXPECT_TRUE(view_->isAnimating());
  EXPECT_TRUE(view_->currentIsPlayingAnimation());
  // Frame 0 is the image object itself, not a frame fetched through animatedImageFrameAtIndex.
  EXPECT_EQ(view_->currentFrame(), image);

  // Nothing is buffered before the first frame has run out (the seventh
  // tick, past 0.1 s): that tick misses, the clock stands still and the
  // fetch brings frame 1.
  EXPECT_TRUE(play(6 * kTick).empty());
  EXPECT_FALSE(view_->bufferMiss());
  EXPECT_TRUE(play(kTick).empty());
  EXPECT_TRUE(view_->bufferMiss());
  EXPECT_EQ(view_->currentAnimatedImageIndex(), 0u);
  EXPECT_EQ(view_->bufferedFrameIndexes(), (std::vector<std::size_t>{1}));
  os::testing::advance(kTick);
  EXPECT_FALSE(view_->bufferMiss());
  EXPECT_EQ(view_->currentAnimatedImageIndex(), 1u);
  EXPECT_EQ(shownRed(), 1);

  // 54 ticks allow at most nine changes at six ticks each; six are required, which leaves room for
  // missed ticks. Frame 1 is already on show, so the list runs 2, 0, 1, 2 and so on, hence (2 + i)
  // % 3.
  const std::vector<std::size_t> shown = play(0.9);
  ASSERT_GE(shown.size(), 6u);
  for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], (2 + i) % 3) << i;
  EXPECT_EQ(notified.front(), 1u);
  // Forever: still playing.
  EXPECT_TRUE(view_->isAnimating());
}

TEST_F(AnimatedImageViewTest, LateTicksNeverSkipAFrame) {
  view_->setImage(animated(4, 0.05));
  ASSERT_NE(view_->displayLink(), nullptr);
  // One tick a second, far beyond every frame's duration.
  view_->displayLink()->setFrameInterval(60);
  // Twelve seconds bring about twelve link callbacks. Some are spent on buffer misses, so five
  // changes are enough; what matters is that each shown index follows the previous one, although
  // each callback covers twenty frame durations.
  std::vector<std::size_t> shown = play(12);
  ASSERT_GE(shown.size(), 5u);
  for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], (1 + i) % 4) << i;
}

TEST_F(AnimatedImageViewTest, StopsOnTheLastFrameAfterItsLoopsAndPlaysThemAgain) {
  auto image = animated(3, 0.1, 2);
  view_->setImage(image);
  std::vector<std::size_t> shown = play(2);
  // Two loops of three frames: the opening 0 is already on show and goes unrecorded, then 1, 2 end
  // the first loop and 0, 1, 2 make the second. Playback halts on frame 2 instead of wrapping to
  // 0.
  EXPECT_EQ(shown, (std::vector<std::size_t>{1, 2, 0, 1, 2}));
  EXPECT_FALSE(view_->isAnimating());
  // The link is paused, not discarded, so startAnimating can resume it.
  EXPECT_TRUE(view_->displayLink()->isPaused());
  EXPECT_EQ(view_->currentAnimatedImageIndex(), 2u);
  EXPECT_EQ(shownRed(), 2);

  view_->startAnimating();
  EXPECT_TRUE(view_->isAnimating());
  shown = play(2);
  // The wrap from the last frame counts as the first loop.
  EXPECT_EQ(shown, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_FALSE(view_->isAnimating());
  EXPECT_EQ(view_->currentAnimatedImageIndex(), 2u);
}

TEST_F(AnimatedImageViewTest, AFrameWithoutPictureKeepsThePreviousContents) {
  auto image = animated(3, 0.1);
  image->missingFrame = 1;
  view_->setImage(image);
  // Tick 7 misses while the frame is fetched and tick 8 moves on to index 1. The absent picture
  // counts as a fetched frame, so playback does not stall waiting for it and currentFrame()
  // becomes null.
  play(8 * kTick);
  EXPECT_EQ(view_->currentAnimatedImageIndex(), 1u);
  EXPECT_EQ(view_->currentFrame(), nullptr);
  play(7 * kTick);
  EXPECT_EQ(view_->currentAnimatedImageIndex(), 2u);
  EXPECT_EQ(shownRed(), 2);
}

// The budget is the smaller of 20 % of physical and 60 % of free memory, raised to at least 10 MiB
// and then limited by a non-zero maxBufferSize. Divided by the bytes per frame, it is held between
// 1 and 512 frames. With 100 MiB free and 1 MiB frames, 60 MiB gives 60; a 100-byte cap over
// 4096-byte frames gives 0, which is raised to 1.
TEST_F(AnimatedImageViewTest, BufferSizeFollowsTheDeviceMemory) {
  struct Case {
    std::int64_t physical;
    std::int64_t free;
    std::size_t bytesPerFrame;
    std::size_t maxBufferSize;
    std::size_t expected;
  };
  // The LL suffix keeps the arithmetic in 64 bits; 4 GiB is 2^32 and does not fit a 32-bit int.
  constexpr std::int64_t kGiB = 1024LL * 1024 * 1024;
  const Case cases[] = {
      {4 * kGiB, 4 * kGiB, 4096, 0, 512},                 // ample memory: the 512 cap
      {4 * kGiB, 4 * kGiB, 4096, 1024 * 1024, 256},       // a 1 MiB cap
      {4 * kGiB, 4 * kGiB, 4096, 100, 1},                 // a cap below one frame
      {4 * kGiB, 100 * 1024 * 1024, 1024 * 1024, 0, 60},  // 60 % of free memory
      {100 * 1024 * 1024, 4 * kGiB, 1024 * 1024, 0, 20},  // 20 % of physical memory
      {64 * 1024 * 1024, 0, 1024 * 1024, 0, 10},          // at least 10 MiB
      {4 * kGiB, 4 * kGiB, 0, 0, 512},                    // unknown size: 1 KiB
      {64 * 1024 * 1024, 0, 0, 0, 512},                   // 10 MiB / 1 KiB, capped
  };
  for (const Case& c : cases) {
    // Starts from the saved profile, so only the two memory figures differ between cases.
    os::device::DeviceProfile profile = savedProfile_;
    profile.physicalMemory = c.physical;
    profile.freeMemory = c.free;
    os::device::DeviceProfile::setCurrent(profile);
    // A fresh view per case, created after the profile is in place, so no count from the previous
    // case can linger. The size cap is set before the image, so it is known when the image
    // arrives.
    auto view = std::make_shared<MVAnimatedImageView>();
    view->setMaxBufferSize(c.maxBufferSize);
    view->setImage(
        std::make_shared<TestAnimatedImage>(std::vector<double>{0.1, 0.1}, 0, c.bytesPerFrame));
    EXPECT_EQ(view->maxBufferCount(), c.expected)
        << c.physical << " " << c.free << " " << c.bytesPerFrame << " " << c.maxBufferSize;
  }
}

TEST_F(AnimatedImageViewTest, AWholeAnimationInTheBufferIsDecodedOnce) {
  auto image = animated(4, 0.05);
  view_->setImage(image);
  // Each frame reports 4 bytes, so even the 10 MiB minimum leaves room for 512 frames and all four
  // fit whatever the device's memory.
  play(3);
  EXPECT_EQ(view_->bufferedFrameIndexes(), (std::vector<std::size_t>{0, 1, 2, 3}));
  // Until the fetch count reaches the frame count shown frames are evicted
  // and decoded again; from then on nothing more is decoded.
  const int decoded = image->decoded.load();
  // Frames must still change here; otherwise an unchanged decode count would prove nothing.
  EXPECT_FALSE(play(2).empty());
  EXPECT_EQ(image->decoded.load(), decoded);
}

TEST_F(AnimatedImageViewTest, SmallBufferSlidesAlongTheAnimation) {
  os::device::DeviceProfile profile = savedProfile_;
  // With 4 GiB of both kinds the memory shares are far above the 8192-byte cap, so the cap alone
  // decides: 8192 / 4096 = 2 frames.
  profile.physicalMemory = 1LL << 32;
  profile.freeMemory = 1LL << 32;
  os::device::DeviceProfile::setCurrent(profile);
  view_->setMaxBufferSize(2 * 4096);
  auto image = std::make_shared<TestAnimatedImage>(std::vector<double>(6, 0.05), 0, 4096);
  view_->setImage(image);
  EXPECT_EQ(view_->maxBufferCount(), 2u);
  const std::vector<std::size_t> shown = play(3);
  ASSERT_GE(shown.size(), 12u);
  for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], (1 + i) % 6) << i;
  EXPECT_LE(view_->bufferedFrameIndexes().size(), 2u);
  // Two slots cannot hold six frames, so each pass decodes them again. More than 12 decodes means
  // more than two full passes' worth.
  EXPECT_GT(image->decoded.load(), 12);
}

TEST_F(AnimatedImageViewTest, MemoryWarningKeepsOnlyTheNextFrameAndThrottles) {
  auto image = animated(5, 0.05);
  view_->setImage(image);
  play(2);
  // The whole animation has to be buffered first, or the trimming below would not show.
  ASSERT_EQ(view_->bufferedFrameIndexes().size(), 5u);
  os::foundation::NotificationCenter::defaultCenter().post(
      os::ui::kApplicationDidReceiveMemoryWarningNotification);
  // The warning's effect is checked only after queued work has run, unlike the background case in
  // the next test.
  os::testing::runUntilIdle();
  // The wrap matters when the last frame is showing: index 4 gives (4 + 1) % 5 = 0.
  const std::size_t next = (view_->currentAnimatedImageIndex() + 1) % 5;
  EXPECT_EQ(view_->bufferedFrameIndexes(), (std::vector<std::size_t>{next}));
  // The increment becomes negative by a varying amount, so the test accepts the range -179 to -60
  // rather than one value.
  EXPECT_LE(view_->incrBufferCount(), -60);
  EXPECT_GE(view_->incrBufferCount(), -179);
  // Playback goes on, one frame fetched at a time.
  const std::vector<std::size_t> shown = play(1);
  ASSERT_GE(shown.size(), 10u);
  for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], (next + i) % 5) << i;
  // A second later the increment has still not climbed above zero, so the throttling outlasts this
  // playback.
  EXPECT_LE(view_->incrBufferCount(), 0);
}

TEST_F(AnimatedImageViewTest, EnteringTheBackgroundKeepsOnlyTheNextFrame) {
  view_->setImage(animated(5, 0.05));
  play(2);
  // Remembered to show that, unlike a memory warning, entering the background leaves the fetch
  // increment alone.
  const long incr = view_->incrBufferCount();
  os::foundation::NotificationCenter::defaultCenter().post(
      os::ui::kApplicationDidEnterBackgroundNotification);
  // Nothing is drained between the post and this check: the buffer has to be trimmed by the time
  // post returns.
  const std::size_t next = (view_->currentAnimatedImageIndex() + 1) % 5;
  EXPECT_EQ(view_->bufferedFrameIndexes(), (std::vector<std::size_t>{next}));
  EXPECT_EQ(view_->incrBufferCount(), incr);
  EXPECT_FALSE(play(0.5).empty());
}

TEST_F(AnimatedImageViewTest, JumpsWithinTheFramesOnly) {
  auto image = animated(4, 0.1);
  view_->setImage(image);
  play(0.5);
  const std::size_t before = view_->currentAnimatedImageIndex();
  // Index 4 is the first one past the four frames and 100 is far beyond. Both are ignored, not
  // clamped or wrapped.
  view_->setCurrentAnimatedImageIndex(4);
  view_->setCurrentAnimatedImageIndex(100);
  EXPECT_EQ(view_->currentAnimatedImageIndex(), before);

  // Two ahead is neither the current frame nor the one playback would reach next, so arriving
  // there must be due to the jump. From 3 it gives (3 + 2) % 4 = 1.
  const std::size_t target = (before + 2) % 4;
  view_->setCurrentAnimatedImageIndex(target);
  EXPECT_EQ(view_->currentAnimatedImageIndex(), target);
  // Frames buffered for the old position are dropped, and the target's picture is shown without
  // waiting for a tick.
  EXPECT_TRUE(view_->bufferedFrameIndexes().empty());
  EXPECT_EQ(shownRed(), target);
  // The jumped-to frame gets its full duration.
  play(5 * kTick);
  EXPECT_EQ(view_->currentAnimatedImageIndex(), target);

  // Without an animated image nothing happens.
  auto still = std::make_shared<MVAnimatedImageView>();
  still->setCurrentAnimatedImageIndex(1);
  EXPECT_EQ(still->currentAnimatedImageIndex(), 0u);
}

TEST_F(AnimatedImageViewTest, SpriteSheetMovesTheContentsRectangle) {
  auto sheetBitmap = gfx::Bitmap::create(4, 1, gfx::PixelFormat::straightRGBA());
  auto sheet = MVSpriteSheetImage::initWithSpriteSheetImage(
      gfx::Image::imageWithCGImage(sheetBitmap),
      {gfx::Rect(0, 0, 1, 1), gfx::Rect(1, 0, 1, 1), gfx::Rect(2, 0, 2, 1)}, {0.1, 0.1, 0.1}, 0);
  ASSERT_NE(sheet, nullptr);
  view_->setImage(sheet);
  // The rectangle is in fractions of the sheet, which is 4 wide: a 1-wide sprite at x = 1 becomes
  // (0.25, 0, 0.25, 1) and the 2-wide one at x = 2 becomes (0.5, 0, 0.5, 1).
  EXPECT_EQ(view_->layer()->contentsRect(), gfx::Rect(0, 0, 0.25, 1));
  play(8 * kTick);
  EXPECT_EQ(view_->currentAnimatedImageIndex(), 1u);
  EXPECT_EQ(view_->layer()->contentsRect(), gfx::Rect(0.25, 0, 0.25, 1));
  play(7 * kTick);
  EXPECT_EQ(view_->currentAnimatedImageIndex(), 2u);
  EXPECT_EQ(view_->layer()->contentsRect(), gfx::Rect(0.5, 0, 0.5, 1));

  view_->setImage(nullptr);
  // Clearing the image has to bring back the full rectangle, or the next ordinary picture would be
  // cropped to the last sprite.
  EXPECT_EQ(view_->layer()->contentsRect(), gfx::Rect(0, 0, 1, 1));
  EXPECT_FALSE(view_->isAnimating());
}

TEST_F(AnimatedImageViewTest, PlaysOnlyInAWindowWhenAutoPlaying) {
  view_->setImage(animated(3, 0.1));
  EXPECT_TRUE(view_->isAnimating());
  view_->removeFromSuperview();
  EXPECT_FALSE(view_->isAnimating());
  // Ticks still pass while the view is out of the window, but the index stays put.
  EXPECT_TRUE(play(0.5).empty());
  window_->addSubview(view_);
  EXPECT_TRUE(view_->isAnimating());
  EXPECT_FALSE(play(0.5).empty());

  // Hiding does not stop the display link; stopAnimating does.
  view_->setHidden(true);
  EXPECT_TRUE(view_->isAnimating());
  view_->stopAnimating();
  EXPECT_TRUE(play(0.5).empty());
  view_->startAnimating();
  EXPECT_FALSE(play(0.5).empty());

  // Without auto play, moving in and out leaves it alone.
  view_->setAutoPlayAnimatedImage(false);
  // The view was started just above and keeps animating outside a window, since auto play no
  // longer pauses it.
  view_->removeFromSuperview();
  EXPECT_TRUE(view_->isAnimating());
  view_->stopAnimating();
  // The opposite direction: a stopped view stays stopped when it joins a window.
  window_->addSubview(view_);
  EXPECT_FALSE(view_->isAnimating());
}

TEST_F(AnimatedImageViewTest, HighlightPlaysTheHighlightedImage) {
  auto image = animated(3, 0.1);
  // Two frames against three, so an index of 2 during highlighted playback would reveal the normal
  // image still being used.
  auto highlighted = animated(2, 0.1);
  view_->setImage(image);
  view_->setHighlightedImage(highlighted);
  EXPECT_EQ(view_->currentFrame(), image);
  view_->setHighlighted(true);
  EXPECT_EQ(view_->currentFrame(), highlighted);
  // Switching images restarts at frame 0 rather than carrying the old index over.
  EXPECT_EQ(view_->currentAnimatedImageIndex(), 0u);
  EXPECT_TRUE(view_->isAnimating());
  const std::vector<std::size_t> shown = play(0.5);
  for (std::size_t index : shown) EXPECT_LT(index, 2u);
  view_->setHighlighted(false);
  EXPECT_EQ(view_->currentFrame(), image);
}

TEST_F(AnimatedImageViewTest, ReleasingTheViewEndsItsWork) {
  auto image = animated(40, 0.02);
  view_->setImage(image);
  // 18 ticks can show at most 18 of the 40 frames, so the view is released in the middle of
  // playback.
  play(0.3);
  view_->removeFromSuperview();
  view_.reset();
  // TearDown uses view_, so a new view without an image takes the released one's place. The local
  // `image` keeps the counter readable after the old view is gone.
  view_ = std::make_shared<MVAnimatedImageView>();
  os::testing::runUntilIdle();
  // The link and the fetches are gone with the view: nothing more decodes.
  const int decoded = image->decoded.load();
  os::testing::advance(1);
  EXPECT_EQ(image->decoded.load(), decoded);
}

TEST_F(AnimatedImageViewTest, StartsAtItsImageSizeAndAnimationImagesPlayAsInTheImageView) {
  auto image = std::make_shared<TestAnimatedImage>(std::vector<double>{0.1, 0.1}, 0);
  auto sized = std::make_shared<MVAnimatedImageView>(image);
  EXPECT_EQ(sized->frame(), gfx::Rect(0, 0, 1, 1));
  EXPECT_EQ(sized->image(), image);

  view_->setAnimationImages(
      {gfx::Image::imageWithCGImage(pixel(1)), gfx::Image::imageWithCGImage(pixel(2))});
  // Plain animation images run without a display link, yet isAnimating() and stopAnimating() still
  // answer for them.
  EXPECT_EQ(view_->displayLink(), nullptr);
  EXPECT_TRUE(view_->isAnimating());
  view_->stopAnimating();
  EXPECT_FALSE(view_->isAnimating());
}

// --- archiving -------------------------------------------------------------------

std::shared_ptr<MVImage> animatedGIF(std::size_t frames) {
  std::vector<gfx::BitmapPtr> bitmaps;
  for (std::size_t i = 0; i < frames; ++i) {
    bitmaps.push_back(mvfixtures::bitmap(
        2, 2,
        mvfixtures::solid(2, 2, mvfixtures::Pixel{static_cast<std::uint8_t>(40 * i), 0, 0, 255})));
  }
  return MVImage::imageWithData(
      mvfixtures::encoded("com.compuserve.gif", bitmaps, std::vector<double>(frames, 0.1), 0));
}

// A failed archive comes back as empty data, so a caller can detect it with empty().
os::Data archive(const std::shared_ptr<MVAnimatedImageView>& view) {
  auto data = os::foundation::KeyedArchiver::archivedDataWithRootObject(os::Value(view));
  return data ? *data : os::Data();
}

// The values an archive holds for its root object.
os::Value archivedValues(const os::Data& data) {
  return os::foundation::PropertyListSerialization::propertyListWithData(
      data)["$top"]["root"]["$values"];
}

std::shared_ptr<MVAnimatedImageView> unarchive(const os::Data& data) {
  return os::foundation::KeyedUnarchiver::unarchiveObjectWithData(data)
      .objectAs<MVAnimatedImageView>();
}

TEST_F(AnimatedImageViewTest, ArchivingKeepsTheAnimatedImagesAndSettings) {
  auto image = animatedGIF(3);
  auto highlighted = animatedGIF(2);
  ASSERT_TRUE(image && highlighted);
  auto view = std::make_shared<MVAnimatedImageView>(gfx::Rect(1, 2, 30, 40));
  view->setImage(image);
  view->setHighlightedImage(highlighted);
  // "custom" and false both differ from the defaults, so a value lost in the archive would show up
  // after unarchiving.
  view->setRunloopMode("custom");
  view->setAutoPlayAnimatedImage(false);
  os::Data data = archive(view);
  ASSERT_FALSE(data.empty());
  os::Value values = archivedValues(data);
  EXPECT_EQ(values["runloopMode"].str(), "custom");
  EXPECT_EQ(values["autoPlayAnimatedImage"], os::Value(false));
  EXPECT_TRUE(values["MVAnimatedImage"].isDict());
  EXPECT_TRUE(values["MVHighlightedAnimatedImage"].isDict());

  auto back = unarchive(data);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->className(), "MVAnimatedImageView");
  EXPECT_EQ(back->frame(), gfx::Rect(1, 2, 30, 40));
  EXPECT_EQ(back->runloopMode(), "custom");
  EXPECT_FALSE(back->autoPlayAnimatedImage());
  auto backImage = std::dynamic_pointer_cast<MVImage>(back->image());
  ASSERT_TRUE(backImage);
  EXPECT_EQ(backImage->animatedImageFrameCount(), 3u);
  auto backHighlighted = std::dynamic_pointer_cast<MVImage>(back->highlightedImage());
  ASSERT_TRUE(backHighlighted);
  EXPECT_EQ(backHighlighted->animatedImageFrameCount(), 2u);
  // It plays like the view it came from, on the display link.
  ASSERT_TRUE(back->displayLink());
  window_->addSubview(back);
  // Auto play was archived as false, so joining the window does not start playback and it has to
  // be started by hand.
  back->startAnimating();
  EXPECT_TRUE(back->isAnimating());
  // Stops at the first index change, with a bound of 30 ticks (0.5 s) so that a view that does not
  // play fails the check below instead of looping on.
  for (int i = 0; i < 30 && back->currentAnimatedImageIndex() == 0; ++i)
    os::testing::advance(kTick);
  EXPECT_EQ(back->currentAnimatedImageIndex(), 1u);
  back->removeFromSuperview();
}

TEST_F(AnimatedImageViewTest, ArchivingLeavesStillImagesToTheImageView) {
  auto view = std::make_shared<MVAnimatedImageView>(gfx::Rect(0, 0, 4, 4));
  view->setImage(gfx::Image::imageWithCGImage(pixel(9)));
  os::Data data = archive(view);
  os::Value values = archivedValues(data);
  // A still picture goes under the image view's own key and both animated keys stay empty, so it
  // is not stored twice.
  EXPECT_TRUE(values["UIImage"].isDict());
  EXPECT_TRUE(values["MVAnimatedImage"].isNil());
  EXPECT_TRUE(values["MVHighlightedAnimatedImage"].isNil());
  EXPECT_EQ(values["autoPlayAnimatedImage"], os::Value(true));
  auto back = unarchive(data);
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->image());
  EXPECT_EQ(back->displayLink(), nullptr);

  // Missing or empty values read back as the defaults.
  auto bare = os::foundation::PropertyListSerialization::dataWithPropertyList(
      os::Value::dict(
          {{"$archiver", os::Value("OSKeyedArchive")},
           {"$version", os::Value(1)},
           {"$top",
            os::Value::dict(
                {{"root", os::Value::dict({{"$class", os::Value("MVAnimatedImageView")},
                                           {"$values", os::Value::dict({{"runloopMode",
                                                                         os::Value("")}})}})}})}}),
      os::foundation::PropertyListFormat::Binary);
  // This archive holds an empty run loop mode and lacks the auto play and image keys, so the
  // defaults are tried for an empty value as well as for missing ones.
  ASSERT_TRUE(bare);
  auto defaults = unarchive(*bare);
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->runloopMode(), os::dispatch::kRunLoopCommonModes);
  EXPECT_TRUE(defaults->autoPlayAnimatedImage());
  EXPECT_EQ(defaults->image(), nullptr);
}

}  // namespace
