/*
 * Puts a GIF view into a visible window and moves a simulated clock forward tick by tick, so that
 * playback can be checked without waiting in real time. GIFs are built in memory by the fixtures,
 * with the frame number readable in the red byte of a pixel; a check can thus tell which picture
 * is shown apart from which index is current. Time passes only when a test advances it, and the
 * display link then calls back once per interval. The fixture drains pending work after each test,
 * because the frame reader and the queues are shared by the whole process.
 */
#include "channel/ZELTGIFAnimatedImageView.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "channel/ZELTGIFTestFixtures.h"
#include "os/dispatch/RunLoop.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/KeyedArchiver.h"
#include "os/foundation/NotificationCenter.h"
#include "os/runtime/Class.h"
#include "os/ui/Application.h"
#include "os/ui/Layer.h"
#include "os/ui/Window.h"

namespace {

namespace gfx = os::graphics;
using zelt_gif_testing::frames;
using zelt_gif_testing::GIFFrame;
using zelt_gif_testing::makeGIF;

// One 60 Hz refresh, the unit in which display link intervals are counted. An interval of 6 means
// a callback every six of these steps, or 0.1 s.
constexpr double kTick = 1.0 / 60.0;

// Delays in the list are hundredths of a second, so {20, true} is a frame of 0.2 s. A loop count
// of 0 plays for ever.
std::shared_ptr<ZELTGIFAnimatedImage> gif(const std::vector<GIFFrame>& list, int loopCount) {
  return ZELTGIFAnimatedImage::animatedImageWithGIFData(makeGIF(4, 4, list, loopCount));
}

// A view on screen in a key window.
class GIFViewTest : public ::testing::Test {
 protected:
  // The view is put in a visible window before it has an image: it plays only on screen, so each
  // test can expect the link as soon as it sets the GIF.
  void SetUp() override {
    window_ = std::make_shared<os::ui::Window>(gfx::Rect(0, 0, 100, 100));
    window_->makeKeyAndVisible();
    view_ = std::make_shared<ZELTGIFAnimatedImageView>(gfx::Rect(0, 0, 40, 40));
    window_->addSubview(view_);
  }
  // The view leaves the window first, which pauses its playback. The frame reader is static and
  // would otherwise stay in place for the next test, and draining the queues keeps background
  // decoding from running on into it.
  void TearDown() override {
    view_->removeFromSuperview();
    window_->setHidden(true);
    ZELTGIFAnimatedImage::setFrameReaderForTesting(nullptr);
    os::testing::runUntilIdle();
  }
  // Advances one 60 Hz frame at a time for `seconds`, recording each new
  // frame index.
  std::vector<std::size_t> play(double seconds) {
    std::vector<std::size_t> shown;
    // The small margin absorbs rounding in the summed ticks. Without it a sum that lands just
    // under `seconds` would add an extra tick and perhaps an extra frame.
    for (double t = 0; t < seconds - 1e-9; t += kTick) {
      std::size_t before = view_->currentFrameIndex();
      os::testing::advance(kTick);
      if (view_->currentFrameIndex() != before) shown.push_back(view_->currentFrameIndex());
    }
    return shown;
  }

  std::shared_ptr<os::ui::Window> window_;
  std::shared_ptr<ZELTGIFAnimatedImageView> view_;
};

TEST_F(GIFViewTest, PlaysTheLoopsThenStaysOnTheLastFrame) {
  auto image = gif(frames(3), 2);
  ASSERT_NE(image, nullptr);
  std::vector<std::size_t> remaining;
  view_->setLoopCompletionBlock([&](std::size_t left) { remaining.push_back(left); });
  view_->setAnimatedImage(image);
  EXPECT_TRUE(view_->isAnimating());
  EXPECT_EQ(view_->image(), image->posterImage());
  // The interval is the common divisor of the delays times the refresh rate: 0.1 s × 60 = 6.
  EXPECT_EQ(view_->displayLink()->frameInterval(), 6);

  std::vector<std::size_t> shown = play(1.0);
  // The first 0 is not in the list because the index starts there and only changes are recorded.
  // The 0 in the middle is the start of the second pass; after that pass the index stays at 2 and
  // does not wrap.
  EXPECT_EQ(shown, (std::vector<std::size_t>{1, 2, 0, 1, 2}));
  // The countdown starts at 2 and is lowered before the block is called, so the passes report 1
  // and then 0, and 0 ends playback.
  EXPECT_EQ(remaining, (std::vector<std::size_t>{1, 0}));
  EXPECT_FALSE(view_->isAnimating());
  EXPECT_EQ(view_->currentFrameIndex(), 2u);
  ASSERT_NE(view_->currentFrame(), nullptr);
  std::uint8_t rgba[4];
  view_->currentFrame()->CGImage()->pixelRGBA(0, 0, rgba);
  EXPECT_EQ(rgba[0], 2);

  // Hiding and showing does not start it again.
  view_->setHidden(true);
  view_->setHidden(false);
  EXPECT_FALSE(view_->isAnimating());
  EXPECT_TRUE(play(1.0).empty());
  EXPECT_EQ(view_->currentFrameIndex(), 2u);

  // A new image starts afresh at its poster.
  auto other = gif(frames(2), 1);
  view_->setAnimatedImage(other);
  EXPECT_TRUE(view_->isAnimating());
  EXPECT_EQ(view_->currentFrameIndex(), 0u);
  // The count comes from the new image and not from the countdown of 0 that the finished one left
  // behind.
  EXPECT_EQ(view_->loopCountdown(), 1u);
  EXPECT_EQ(view_->image(), other->posterImage());
}

TEST_F(GIFViewTest, LoopCountZeroPlaysForEver) {
  // Two frames of 0.05 s make a pass of 0.1 s, so one second holds about ten passes. Asking for
  // nine leaves room for the start and the end.
  auto image = gif(frames(2, 5), 0);
  std::vector<std::size_t> remaining;
  view_->setLoopCompletionBlock([&](std::size_t left) { remaining.push_back(left); });
  view_->setAnimatedImage(image);
  play(1.0);
  // For ever is a countdown from the largest size_t: the first pass leaves max - 1 and the second
  // max - 2.
  const std::size_t max = std::numeric_limits<std::size_t>::max();
  ASSERT_GE(remaining.size(), 9u);
  EXPECT_EQ(remaining[0], max - 1);
  EXPECT_EQ(remaining[1], max - 2);
  EXPECT_TRUE(view_->isAnimating());
}

TEST_F(GIFViewTest, PlaysOnlyOnScreenAndKeepsItsPlace) {
  // Frame 0 lasts two ticks of the link (0.2 s at a 0.1 s interval).
  view_->setAnimatedImage(gif({{20, true}, {10, true}}, 0));
  while (view_->accumulator() == 0) os::testing::advance(kTick);
  EXPECT_EQ(view_->currentFrameIndex(), 0u);
  // One callback adds its whole interval, 6 / 60 = 0.1 s. That is half of frame 0's 0.2 s, so the
  // index has not moved.
  EXPECT_NEAR(view_->accumulator(), 0.1, 1e-9);

  view_->setHidden(true);
  EXPECT_FALSE(view_->isAnimating());
  EXPECT_TRUE(play(1.0).empty());
  // Hiding pauses the clock but keeps the time already gathered for the frame.
  EXPECT_NEAR(view_->accumulator(), 0.1, 1e-9);

  view_->setHidden(false);
  EXPECT_TRUE(view_->isAnimating());
  // The 0.1 s kept plus one callback within these six ticks reaches 0.2 s and moves on to frame 1.
  // Had hiding cleared the time, the list would be empty.
  EXPECT_EQ(play(0.1), (std::vector<std::size_t>{1}));

  // Each road off screen pauses; back on screen plays again.
  struct Road {
    const char* name;
    std::function<void()> off, on;
  };
  // The roads share one view, so each `on` has to undo its `off` before the next runs. The
  // fixture's own pointer keeps the view alive while it has no superview.
  const Road roads[] = {
      {"alpha", [&] { view_->setAlpha(0); }, [&] { view_->setAlpha(1); }},
      {"superview", [&] { view_->removeFromSuperview(); }, [&] { window_->addSubview(view_); }},
  };
  for (const Road& road : roads) {
    road.off();
    EXPECT_FALSE(view_->isAnimating()) << road.name;
    EXPECT_FALSE(view_->shouldAnimate()) << road.name;
    road.on();
    EXPECT_TRUE(view_->isAnimating()) << road.name;
  }

  // Made off screen: nothing plays until it is shown.
  auto away = std::make_shared<ZELTGIFAnimatedImageView>();
  away->setAnimatedImage(gif(frames(2), 0));
  EXPECT_FALSE(away->isAnimating());
  // The link is made only when playback first starts, so a view that was never on screen has none.
  EXPECT_EQ(away->displayLink(), nullptr);
}

TEST_F(GIFViewTest, StillImagesAndTheSameImageAgain) {
  auto image = gif(frames(3), 0);
  view_->setAnimatedImage(image);
  play(0.15);
  const std::size_t index = view_->currentFrameIndex();
  // The index must have left 0 here, or the check below could not tell a restart from an image
  // that was left alone.
  EXPECT_NE(index, 0u);
  view_->setAnimatedImage(image);
  EXPECT_EQ(view_->currentFrameIndex(), index);

  // Highlighting is ignored while a GIF plays.
  view_->setHighlighted(true);
  EXPECT_FALSE(view_->isHighlighted());

  // At 3 points wide against the GIF's 4, the intrinsic width shows which of the two images the
  // view is reporting.
  auto still = gfx::Image::imageWithColor(gfx::Color::colorWithRed(0, 0, 1), gfx::Size(3, 3), 1);
  view_->setImage(still);
  EXPECT_EQ(view_->animatedImage(), nullptr);
  EXPECT_EQ(view_->image(), still);
  EXPECT_FALSE(view_->isAnimating());
  EXPECT_EQ(view_->intrinsicContentSize().width, 3);
  view_->setHighlighted(true);
  EXPECT_TRUE(view_->isHighlighted());
  // The still image is drawn by the image view: no GIF frame stays.
  view_->displayIfNeeded();
  EXPECT_EQ(view_->layer()->contents(), nullptr);

  // A still image set before the GIF gives way to it.
  view_->setAnimatedImage(image);
  // Taking on a GIF also clears the highlight that the still image had just accepted.
  EXPECT_FALSE(view_->isHighlighted());
  // The qualified call goes past the override to the base class's stored image, which has to be
  // empty, while the virtual call below answers with the GIF's poster.
  EXPECT_EQ(view_->ImageView::image(), nullptr);
  EXPECT_EQ(view_->image(), image->posterImage());
  EXPECT_EQ(view_->intrinsicContentSize().width, 4);
}

TEST_F(GIFViewTest, DrawsTheFrameIntoItsLayer) {
  EXPECT_TRUE(view_->accessibilityIgnoresInvertColors());
  auto image = gif(frames(2), 0);
  view_->setAnimatedImage(image);
  view_->displayIfNeeded();
  EXPECT_EQ(view_->layer()->contents(), image->posterImage()->CGImage());
  while (view_->currentFrameIndex() == 0) os::testing::advance(kTick);
  // The index moved on to 1: the layer still shows the poster until the
  // next refresh shows frame 1 and asks for display (the display step of
  // the main-loop turn draws it).
  view_->displayIfNeeded();
  EXPECT_EQ(view_->layer()->contents(), image->posterImage()->CGImage());
  os::testing::advance(0.1);
  view_->displayIfNeeded();
  ASSERT_NE(view_->layer()->contents(), nullptr);
  std::uint8_t rgba[4];
  view_->layer()->contents()->pixelRGBA(0, 0, rgba);
  EXPECT_EQ(rgba[0], 1);
  // The layer is compared with currentFrame() and not with the index, as the index runs ahead of
  // the picture drawn.
  EXPECT_EQ(view_->layer()->contents(), view_->currentFrame()->CGImage());
}

TEST_F(GIFViewTest, FrameIntervalFromTheDelays) {
  struct Case {
    std::vector<GIFFrame> frames;
    double divisor;
    long interval;
  };
  // The interval is divisor × 60 as a whole number of at least 1: 0.05 gives 3, 0.07 gives 4.2 and
  // so 4, and 0.01 gives 0.6 and so 1. For 0.5, 1.5 and 1.0 s the divisor is 0.5 and the interval
  // 30.
  const Case cases[] = {
      {{{10, true}, {5, true}}, 0.05, 3},
      {{{10, true}, {10, true}}, 0.1, 6},
      {{{7, true}, {7, true}}, 0.07, 4},
      {{{2, true}, {3, true}}, 0.01, 1},
      {{{50, true}, {150, true}, {100, true}}, 0.5, 30},
  };
  for (const Case& c : cases) {
    auto view = std::make_shared<ZELTGIFAnimatedImageView>();
    // The view goes into the window before it gets its image, since off screen no link would be
    // made to inspect.
    window_->addSubview(view);
    view->setAnimatedImage(gif(c.frames, 0));
    EXPECT_NEAR(view->frameDelayGreatestCommonDivisor(), c.divisor, 1e-9) << c.interval;
    ASSERT_NE(view->displayLink(), nullptr);
    EXPECT_EQ(view->displayLink()->frameInterval(), c.interval);
    view->removeFromSuperview();
  }
  // Without an image: 0.
  EXPECT_EQ(ZELTGIFAnimatedImageView().frameDelayGreatestCommonDivisor(), 0);
}

TEST_F(GIFViewTest, DroppedLastFramesEndThePass) {
  // Frames 2 and 3 of 4 fail to decode.
  ZELTGIFAnimatedImage::setFrameReaderForTesting(
      [](const gfx::ImageSource& source, std::size_t index) -> gfx::BitmapPtr {
        return index >= 2 ? nullptr : source.createImageAtIndex(index);
      });
  // The reader has to be in place before the image is made, because making it is what reads the
  // frames and drops the failing ones.
  auto image = gif(frames(4), 2);
  ASSERT_NE(image, nullptr);
  std::vector<std::size_t> remaining;
  view_->setLoopCompletionBlock([&](std::size_t left) { remaining.push_back(left); });
  view_->setAnimatedImage(image);
  std::vector<std::size_t> shown = play(2.0);
  // Frames 2 and 3 are both skipped, yet each pass is counted once and not once per skipped frame.
  EXPECT_EQ(remaining, (std::vector<std::size_t>{1, 0}));
  EXPECT_FALSE(view_->isAnimating());
  EXPECT_LT(view_->currentFrameIndex(), image->frameCount());
  // The last frame shown stays.
  std::uint8_t rgba[4];
  view_->currentFrame()->CGImage()->pixelRGBA(0, 0, rgba);
  EXPECT_EQ(rgba[0], 1);
  // An assertion, because front() on an empty vector is undefined.
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), 1u);
}

TEST_F(GIFViewTest, KeepsPlayingThroughMemoryWarnings) {
  auto image = ZELTGIFAnimatedImage::create(makeGIF(4, 4, frames(6), 0), 0, true);
  view_->setAnimatedImage(image);
  play(0.35);
  os::foundation::NotificationCenter::defaultCenter().post(
      os::ui::kApplicationDidReceiveMemoryWarningNotification);
  EXPECT_EQ(image->frameCacheSizeCurrent(), 1u);
  // Frames are decoded one by one as they are needed.
  std::vector<std::size_t> shown = play(1.2);
  // At full speed 1.2 s could show twelve changes. Half is enough here, since a frame that is not
  // decoded yet can hold the view where it is.
  EXPECT_GE(shown.size(), 6u);
  os::testing::advance(6);
  // Six seconds cover both steps of the recovery, 2 s and then 3 s, after which 0 means no limit.
  EXPECT_EQ(image->frameCacheSizeMaxInternal(), 0u);
  EXPECT_TRUE(view_->isAnimating());
}

TEST_F(GIFViewTest, RunLoopModes) {
  // The default depends on the number of processors, so it is asked for and not written out.
  const std::string fallback = ZELTGIFAnimatedImageView::defaultRunLoopMode();
  EXPECT_EQ(view_->runLoopMode(), fallback);
  struct Case {
    std::string given, kept;
  };
  const Case cases[] = {{os::dispatch::kDefaultRunLoopMode, os::dispatch::kDefaultRunLoopMode},
                        {os::dispatch::kRunLoopCommonModes, os::dispatch::kRunLoopCommonModes},
                        {"UITrackingRunLoopMode", fallback},
                        {"", fallback}};
  for (const Case& c : cases) {
    // Starting each case from the default mode shows that a refused mode stores the class default;
    // where that is the common modes, keeping the old value would fail.
    view_->setRunLoopMode(os::dispatch::kDefaultRunLoopMode);
    view_->setRunLoopMode(c.given);
    EXPECT_EQ(view_->runLoopMode(), c.kept) << c.given;
  }
}

TEST_F(GIFViewTest, AViewThatEndsStopsItsLink) {
  std::weak_ptr<ZELTGIFAnimatedImageView> weak;
  os::dispatch::DisplayLinkPtr link;
  {
    auto view = std::make_shared<ZELTGIFAnimatedImageView>();
    window_->addSubview(view);
    view->setAnimatedImage(gif(frames(2), 0));
    // Holding the link outside the scope keeps it alive after the view, so that its validity can
    // still be asked.
    link = view->displayLink();
    weak = view;
    // The window owns its subviews, so the view must leave it before the end of the scope can
    // release the last reference.
    view->removeFromSuperview();
  }
  // Expiry proves that the link does not own the view; a strong target would keep both alive.
  EXPECT_TRUE(weak.expired());
  EXPECT_FALSE(link->isValid());
  os::testing::advance(1);
}

// Interface files and archives make the view by its name.
TEST(GIFViewByNameTest, MadeByNameAndFromAnArchive) {
  const os::runtime::Class* cls = os::runtime::Class::named("ZELTGIFAnimatedImageView");
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->superclassName(), "UIImageView");
  EXPECT_NE(std::dynamic_pointer_cast<ZELTGIFAnimatedImageView>(cls->createInstance()), nullptr);

  auto view = std::make_shared<ZELTGIFAnimatedImageView>(gfx::Rect(5, 6, 40, 30));
  // Switched off before archiving and expected on afterwards, which shows that the view's set-up
  // runs after the archived values are read and overrides this one.
  view->setAccessibilityIgnoresInvertColors(false);
  auto data = os::foundation::KeyedArchiver::archivedDataWithRootObject(os::Value(view));
  ASSERT_TRUE(data);
  auto back = os::foundation::KeyedUnarchiver::unarchiveObjectWithData(*data)
                  .objectAs<ZELTGIFAnimatedImageView>();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->frame(), gfx::Rect(5, 6, 40, 30));
  EXPECT_EQ(back->runLoopMode(), ZELTGIFAnimatedImageView::defaultRunLoopMode());
  EXPECT_TRUE(back->accessibilityIgnoresInvertColors());
}

}  // namespace
