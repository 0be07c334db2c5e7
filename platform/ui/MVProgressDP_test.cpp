/*
 * Checks the ring's geometry, the endless dot animation, the caption's cycle and the lifetime of
 * view, layers and timer. Views are made without a window and advance moves the test clock, so
 * ticks come without real waiting. Weak pointers and expired references show who owns what after
 * dismiss.
 */
#include "platform/ui/MVProgressDP.h"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>

#include "os/dispatch/Testing.h"
#include "os/runtime/Class.h"
#include "os/ui/Animation.h"

using os::testing::advance;
using os::ui::Rect;

namespace {

TEST(MVProgressDPTest, BuildsAnInvisibleRing) {
  auto dp = std::make_shared<MVProgressDP>(Rect(0, 0, 100, 120));
  auto ring = dp->replayer();
  ASSERT_TRUE(ring);
  EXPECT_EQ(ring->superlayer(), dp->layer());
  EXPECT_EQ(ring->frame(), Rect(0, 0, 100, 120));
  EXPECT_EQ(ring->instanceCount, 9);
  EXPECT_EQ(ring->instanceDelay, static_cast<double>(0.7f / 9.0f));
  // For a turn of 40° b is the sine, about 0.643, and a the cosine, about 0.766. A turn the other
  // way would flip the sign of b.
  EXPECT_NEAR(ring->instanceTransform.b, std::sin(2 * std::numbers::pi / 9), 1e-12);
  EXPECT_NEAR(ring->instanceTransform.a, std::cos(2 * std::numbers::pi / 9), 1e-12);
  auto dot = dp->dotLayer();
  ASSERT_TRUE(dot);
  EXPECT_EQ(dot->superlayer(), ring);
  EXPECT_EQ(dot->bounds(), Rect(0, 0, 13, 13));
  EXPECT_EQ(dot->position(), (os::ui::Point{50, 10}));
  EXPECT_EQ(dot->cornerRadius(), 6.5);
  EXPECT_TRUE(dot->masksToBounds());
  EXPECT_EQ(dot->backgroundColor(), os::ui::Color::grayColor());
  EXPECT_EQ(dot->affineTransform().a, 0);
  EXPECT_EQ(dot->affineTransform().d, 0);
  EXPECT_TRUE(dot->allAnimations().empty());
}

TEST(MVProgressDPTest, ShowAnimatesTheDotForEver) {
  auto dp = std::make_shared<MVProgressDP>(Rect(0, 0, 100, 100));
  dp->show();
  auto dot = dp->dotLayer();
  EXPECT_TRUE(dot->animationKeys().empty());  // added without a key
  ASSERT_EQ(dot->allAnimations().size(), 1u);
  auto animation = std::dynamic_pointer_cast<os::ui::BasicAnimation>(dot->allAnimations()[0]);
  ASSERT_TRUE(animation);
  EXPECT_EQ(animation->keyPath, "transform.scale");
  EXPECT_EQ(animation->fromValue.doubleValue(), 1);
  EXPECT_EQ(animation->toValue.doubleValue(), 0);
  EXPECT_EQ(animation->duration, 0.7);
  EXPECT_EQ(animation->timingFunction, os::ui::kTimingFunctionEaseInEaseOut);
  EXPECT_EQ(animation->repeatCount, std::numeric_limits<float>::max());
  // An hour is more than 5000 runs of 0.7 s, so an animation with a modest repeat count would have
  // ended by now.
  advance(3600);
  EXPECT_EQ(dot->allAnimations().size(), 1u);
  dp->dismiss();
  EXPECT_TRUE(dot->allAnimations().empty());
  // The test still holds the dot, so this also shows that a dot does not keep its ring alive.
  EXPECT_FALSE(dp->replayer());  // the ring is gone with its layer tree
}

TEST(MVProgressDPTest, CaptionCyclesItsDots) {
  auto dp = std::make_shared<MVProgressDP>(Rect(0, 0, 100, 100));
  dp->showWithTitle("加载中");
  auto label = dp->label();
  ASSERT_TRUE(label);
  EXPECT_EQ(label->superview(), dp);
  EXPECT_EQ(label->text(), "加载中...");
  EXPECT_EQ(label->tag(), 0);
  EXPECT_EQ(label->textColor(), os::ui::Color::grayColor());
  EXPECT_EQ(label->font()->pointSize(), 15);
  // The ring is 100 high and the gap is 8, hence 108; the centre is half of the ring's width of
  // 100.
  EXPECT_EQ(label->frame().origin.y, 108);
  EXPECT_NEAR(label->center().x, 50, 1e-9);
  EXPECT_GT(label->frame().size.width, 0);

  // Every 0.2 s, from the tag: 0 → "..." (1), 1 → ".." (2), 2 → "." (0).
  const char* expected[] = {"加载中...", "加载中..", "加载中.", "加载中...", "加载中.."};
  for (const char* text : expected) {
    advance(0.2);
    EXPECT_EQ(label->text(), text);
  }
  // Another tag leaves the caption alone.
  label->setTag(7);
  // Time for three ticks, each of which must leave the text as it was.
  advance(0.6);
  EXPECT_EQ(label->text(), "加载中..");

  // The timer holds the view until dismiss.
  std::weak_ptr<MVProgressDP> weak = dp;
  // Kept in a local because dismiss clears the view's own pointer, and the test must see that the
  // timer itself was invalidated.
  auto timer = dp->timer();
  dp->dismiss();
  EXPECT_FALSE(label->superview());
  EXPECT_FALSE(timer->isValid());
  EXPECT_FALSE(dp->timer());
  // Drops the test's reference to the view; had the timer's block survived, the weak pointer would
  // still find it.
  dp.reset();
  EXPECT_TRUE(weak.expired());
}

TEST(MVProgressDPTest, DismissWithoutCaption) {
  auto dp = std::make_shared<MVProgressDP>(Rect(0, 0, 100, 100));
  dp->dismiss();
  EXPECT_FALSE(dp->replayer());
  EXPECT_FALSE(dp->label());
  EXPECT_FALSE(dp->timer());
  EXPECT_TRUE(dp->subviews().empty());
}

TEST(MVProgressDPTest, ASecondCaptionReplacesTheFirst) {
  auto dp = std::make_shared<MVProgressDP>(Rect(0, 0, 100, 100));
  dp->showWithTitle("a");
  auto firstTimer = dp->timer();
  dp->showWithTitle("b");
  // The first timer must be stopped, not merely replaced: it would go on stepping the new caption
  // and hold the view past dismiss.
  EXPECT_FALSE(firstTimer->isValid());
  EXPECT_EQ(dp->subviews().size(), 1u);
  EXPECT_EQ(dp->label()->text(), "b...");
  std::weak_ptr<MVProgressDP> weak = dp;
  dp->dismiss();
  dp.reset();
  EXPECT_TRUE(weak.expired());
}

TEST(MVProgressDPTest, FromAScene) {
  const auto* cls = os::runtime::Class::named("MVProgressDP");
  ASSERT_TRUE(cls);
  auto dp = std::dynamic_pointer_cast<MVProgressDP>(cls->createInstance());
  ASSERT_TRUE(dp);
  // createInstance was given no frame, so the ring built by the constructor does not have this
  // size. Only the rebuild in awakeFromNib can put the dot at x = 80 / 2 = 40.
  dp->setFrame(Rect(0, 0, 80, 80));
  ASSERT_TRUE(cls->method("awakeFromNib"));
  (*cls->method("awakeFromNib"))(*dp, {});
  ASSERT_TRUE(dp->replayer());
  EXPECT_EQ(dp->replayer()->frame(), Rect(0, 0, 80, 80));
  EXPECT_EQ(dp->dotLayer()->position(), (os::ui::Point{40, 10}));
  // One sublayer means the first ring was removed before the second was added.
  EXPECT_EQ(dp->layer()->sublayers().size(), 1u);
}

}  // namespace
