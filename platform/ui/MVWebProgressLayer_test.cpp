/*
 * Follows the line through its phases by moving test time forward with advance, so tick counts can
 * be worked out from the 0.03 s interval. The fixture supplies a line attached to a page layer;
 * tests that need a layer's end or release make their own.
 */
#include "platform/ui/MVWebProgressLayer.h"

#include <gtest/gtest.h>

#include "os/dispatch/Testing.h"
#include "os/ui/Screen.h"

using os::testing::advance;

namespace {

class MVWebProgressLayerTest : public ::testing::Test {
 protected:
  void SetUp() override { page->addSublayer(line); }
  void TearDown() override {
    // Stops the repeating timer before time moves on; the extra second outlasts the 0.25 s removal
    // delay.
    line->closeTimer();
    advance(1);
  }
  os::ui::LayerPtr page = std::make_shared<os::ui::Layer>();
  std::shared_ptr<MVWebProgressLayer> line =
      MVWebProgressLayer::layerWithFrame(os::ui::Rect(0, 64, 375, 2));
};

TEST_F(MVWebProgressLayerTest, StartsSetUpAndPaused) {
  EXPECT_EQ(line->frame(), os::ui::Rect(0, 64, 375, 2));
  EXPECT_EQ(line->anchorPoint(), (os::ui::Point{0, 0.5}));
  EXPECT_EQ(line->lineWidth(), 2);
  EXPECT_EQ(line->strokeColor(), os::ui::Color::colorWithRed(1, 127 / 255.0, 0, 1));
  ASSERT_TRUE(line->path());
  EXPECT_EQ(line->path()->boundingBox(),
            os::ui::Rect(0, 2, os::ui::Screen::mainScreen().bounds().size.width, 0));
  EXPECT_EQ(line->strokeEnd(), 0);
  EXPECT_EQ(line->plusWidth(), 0.01);
  ASSERT_TRUE(line->timer());
  EXPECT_TRUE(line->timer()->isValid());
  advance(5);
  EXPECT_EQ(line->strokeEnd(), 0);  // paused until startLoad
}

TEST_F(MVWebProgressLayerTest, CreepsSlowsAndWaits) {
  line->startLoad();
  // One millisecond short of the first tick, then exactly on it.
  advance(0.029);
  EXPECT_EQ(line->strokeEnd(), 0);
  advance(0.001);
  EXPECT_DOUBLE_EQ(line->strokeEnd(), 0.01);
  // 1 % a tick up to 80 %.
  advance(0.03 * 39);
  // 1 + 39 = 40 ticks of 0.01. The tolerance allows for rounding in the repeated additions.
  EXPECT_NEAR(line->strokeEnd(), 0.40, 1e-9);
  EXPECT_EQ(line->plusWidth(), 0.01);
  // 81 ticks in total, enough to pass 0.8 even if rounding leaves the 80th just below it.
  advance(0.03 * 41);
  EXPECT_GT(line->strokeEnd(), 0.8);
  EXPECT_LT(line->strokeEnd(), 0.812);
  EXPECT_EQ(line->plusWidth(), 0.001);
  // Then 0.1 % a tick, waiting at 97 %.
  advance(30);
  const double waiting = line->strokeEnd();
  EXPECT_GE(waiting, 0.97);
  EXPECT_LT(waiting, 0.9711);
  EXPECT_TRUE(line->timer()->isValid());
  // startLoad while waiting ticks once more, which pauses again.
  line->startLoad();
  advance(1);
  // Exact equality holds because a tick at 0.97 or more returns before changing the stroke end.
  EXPECT_EQ(line->strokeEnd(), waiting);
  EXPECT_TRUE(line->allAnimations().empty());  // no implicit animations
}

TEST_F(MVWebProgressLayerTest, FinishFillsThenLeaves) {
  // Finishing must work the same for a line that never started, whose stroke end is still 0.
  for (bool started : {true, false}) {
    auto l = MVWebProgressLayer::make();
    page->addSublayer(l);
    if (started) {
      l->startLoad();
      advance(0.3);
    }
    l->finishedLoad();
    EXPECT_EQ(l->strokeEnd(), 1.0) << started;
    EXPECT_FALSE(l->timer());
    // Stops just before the 0.25 s delay ends; the next 0.01 s completes it.
    advance(0.24);
    EXPECT_EQ(l->superlayer(), page);
    EXPECT_FALSE(l->isHidden());
    advance(0.01);
    EXPECT_FALSE(l->superlayer()) << started;
    EXPECT_TRUE(l->isHidden());
    // startLoad after the end does nothing.
    l->startLoad();
    advance(1);
    EXPECT_EQ(l->strokeEnd(), 1.0);
  }
}

TEST_F(MVWebProgressLayerTest, TheTimerEndsWithTheLayer) {
  auto l = MVWebProgressLayer::make();
  l->startLoad();
  advance(0.1);
  // A separate reference, so the timer can still be queried after the layer is destroyed.
  auto timer = l->timer();
  std::weak_ptr<MVWebProgressLayer> weak = l;
  l.reset();
  EXPECT_TRUE(weak.expired());  // the timer did not hold it
  EXPECT_FALSE(timer->isValid());
  advance(1);
}

}  // namespace
