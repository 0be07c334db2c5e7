/*
 * Checks view, layer and transaction animations against a clock that the tests move by hand. A
 * typical test starts an animation, looks at the values and at the animations recorded on the
 * layer, then advances the clock to just short of the expected end and finally onto it. View
 * completions go into a shared list of finished flags, so its length shows how often they ran and
 * its values how they ended. Where a completion is due without time passing, runUntilIdle is used
 * in place of a clock step.
 */
#include <gtest/gtest.h>

#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "os/ui/Animation.h"
#include "os/ui/ShapeLayer.h"
#include "os/ui/Transaction.h"
#include "os/ui/View.h"

namespace os::ui {
namespace {

class ViewAnimationTest : public ::testing::Test {
 protected:
  void TearDown() override { os::testing::resetUI(); }
  std::shared_ptr<View> view = std::make_shared<View>(Rect(0, 0, 100, 100));
  std::vector<bool> done;
  // The block writes to done through this, so it may run only while the fixture is alive.
  View::CompletionBlock record() {
    return [this](bool finished) { done.push_back(finished); };
  }
};

TEST_F(ViewAnimationTest, FinalValuesAtOnceCompletionWhenTheClockReachesTheEnd) {
  View::animateWithDuration(
      0.3,
      [&] {
        view->setAlpha(0);
        view->setFrame(Rect(50, 50, 10, 10));
      },
      record());
  EXPECT_EQ(view->alpha(), 0);
  EXPECT_EQ(view->frame(), Rect(50, 50, 10, 10));
  // The cast gives null both when the key is missing and when the animation has another type, so
  // the ASSERT must come before the fields are read.
  auto opacity =
      std::dynamic_pointer_cast<BasicAnimation>(view->layer()->animationForKey("opacity"));
  ASSERT_TRUE(opacity);
  EXPECT_EQ(opacity->fromValue, Value(1.0));
  EXPECT_EQ(opacity->toValue, Value(0.0));
  EXPECT_DOUBLE_EQ(opacity->duration, 0.3);
  // The one setFrame call shows up as two animations: the centre goes from (50, 50) to (55, 55)
  // and the size from 100x100 to 10x10.
  EXPECT_TRUE(view->layer()->animationForKey("position"));
  EXPECT_TRUE(view->layer()->animationForKey("bounds"));
  // 0.29 is just short of the 0.3 duration; the further 0.01 lands on the end.
  os::testing::advance(0.29);
  EXPECT_TRUE(done.empty());
  os::testing::advance(0.01);
  EXPECT_EQ(done, std::vector<bool>{true});
  EXPECT_TRUE(view->layer()->animationKeys().empty()) << "removed on completion";
}

TEST_F(ViewAnimationTest, DelayAddsToTheTimeAndSpringsLastTheirDuration) {
  View::animateWithDuration(
      0.5, 1.0, kAnimationOptionCurveLinear, [&] { view->setAlpha(0.5); }, record());
  EXPECT_EQ(view->alpha(), 0.5);
  auto a = std::dynamic_pointer_cast<BasicAnimation>(view->layer()->animationForKey("opacity"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->timingFunction, kTimingFunctionLinear);
  // The end is at 1.0 delay + 0.5 duration = 1.5, so 1.4 is still too early.
  os::testing::advance(1.4);
  EXPECT_TRUE(done.empty());
  os::testing::advance(0.1);
  EXPECT_EQ(done.size(), 1u);

  // This overload, with two more numbers after the delay, records a SpringAnimation. It still
  // completes at its 0.7 duration.
  View::animateWithDuration(
      0.7, 0, 0.6, 0.2, 0,
      [&] {
        view->setCenter({1, 1});
      },
      record());
  EXPECT_TRUE(
      std::dynamic_pointer_cast<SpringAnimation>(view->layer()->animationForKey("position")));
  os::testing::advance(0.69);
  EXPECT_EQ(done.size(), 1u);
  os::testing::advance(0.01);
  EXPECT_EQ(done, (std::vector<bool>{true, true}));
}

TEST_F(ViewAnimationTest, RemovingAnimationsFinishesThemUnfinished) {
  View::animateWithDuration(
      1.0, [&] { view->setAlpha(0); }, record());
  view->layer()->removeAllAnimations();
  EXPECT_TRUE(done.empty()) << "not inside the removal call";
  os::testing::runUntilIdle();
  EXPECT_EQ(done, std::vector<bool>{false});
  // Goes past the original end at 1.0, to show that the removed animation does not report a second
  // time.
  os::testing::advance(2);
  EXPECT_EQ(done.size(), 1u) << "only once";
}

TEST_F(ViewAnimationTest, ANewAnimationOfTheSamePropertyReplacesTheRunningOne) {
  View::animateWithDuration(
      1.0, [&] { view->setAlpha(0); }, record());
  os::testing::advance(0.5);
  // Both animations use the layer key "opacity", so the second evicts the first halfway. The first
  // reports false without further clock time, and the second runs its own full second from here.
  View::animateWithDuration(
      1.0, 0, kAnimationOptionBeginFromCurrentState, [&] { view->setAlpha(1); }, record());
  os::testing::runUntilIdle();
  EXPECT_EQ(done, std::vector<bool>{false});
  os::testing::advance(1.0);
  EXPECT_EQ(done, (std::vector<bool>{false, true}));
}

TEST_F(ViewAnimationTest, NothingAnimatedOrNoDurationCompletesOnTheNextTurn) {
  View::animateWithDuration(
      0, [&] { view->setAlpha(0.2); }, record());
  EXPECT_EQ(view->alpha(), 0.2);
  EXPECT_TRUE(view->layer()->animationKeys().empty());
  EXPECT_TRUE(done.empty());
  os::testing::runUntilIdle();
  EXPECT_EQ(done, std::vector<bool>{true});
  // An empty block has nothing to wait for, so the 2.0 duration does not delay the completion.
  View::animateWithDuration(
      2.0, [] {}, record());
  os::testing::runUntilIdle();
  EXPECT_EQ(done.size(), 2u);
}

TEST_F(ViewAnimationTest, PerformWithoutAnimationAndDisabledAnimationsRecordNothing) {
  View::animateWithDuration(
      1.0,
      [&] {
        // Suppression covers just the nested block: alpha is set without an animation, while the
        // centre change after it is still recorded.
        View::performWithoutAnimation([&] { view->setAlpha(0.3); });
        view->setCenter({5, 5});
      },
      record());
  EXPECT_FALSE(view->layer()->animationForKey("opacity"));
  EXPECT_TRUE(view->layer()->animationForKey("position"));
  View::setAnimationsEnabled(false);
  View::animateWithDuration(
      1.0, [&] { view->setAlpha(0.9); }, record());
  EXPECT_EQ(view->alpha(), 0.9);
  os::testing::runUntilIdle();
  // The first animation still has its full second to run, so the single true comes from the
  // disabled call.
  EXPECT_EQ(done, std::vector<bool>{true}) << "disabled: completes at once";
  // The switch is static rather than per view, so it is put back before the test ends.
  View::setAnimationsEnabled(true);
}

TEST_F(ViewAnimationTest, BeginCommitTakesItsSettingsAtCommit) {
  std::vector<std::string> stopped;
  // The centre changes before duration and delay are set, yet both apply to it. The end is at 0.5
  // + 2.0 = 2.5, so the handler is silent at 2.4 and runs after 0.1 more.
  View::beginAnimations("slide");
  view->setCenter({0, 0});
  View::setAnimationDuration(2.0);
  View::setAnimationDelay(0.5);
  View::setAnimationDidStopHandler([&](const std::string& id, bool finished) {
    stopped.push_back(id + (finished ? ":yes" : ":no"));
  });
  View::commitAnimations();
  EXPECT_EQ(view->center(), (Point{0, 0}));
  os::testing::advance(2.4);
  EXPECT_TRUE(stopped.empty());
  os::testing::advance(0.1);
  EXPECT_EQ(stopped, std::vector<std::string>{"slide:yes"});
}

TEST_F(ViewAnimationTest, LayerAnimationsAreRecordedAndEndOnTheClock) {
  struct Delegate : AnimationDelegate {
    std::vector<std::string> events;
    void animationDidStart(Animation&) override { events.push_back("start"); }
    void animationDidStop(Animation&, bool finished) override {
      events.push_back(finished ? "stop:yes" : "stop:no");
    }
  };
  auto delegate = std::make_shared<Delegate>();
  auto layer = ShapeLayer::layer();
  auto rotate = BasicAnimation::animationWithKeyPath("transform.rotation");
  rotate->toValue = 6.283185307179586;
  rotate->duration = 1;
  // Endless and not removed on completion, this animation stays beside the finite one and has to
  // be removed by key.
  rotate->repeatCount = kRepeatForever;
  rotate->removedOnCompletion = false;
  layer->addAnimation(rotate, "rotate");
  auto stroke = BasicAnimation::animationWithKeyPath("strokeEnd");
  stroke->fromValue = 0.0;
  stroke->toValue = 1.0;
  stroke->duration = 0.5;
  // Three runs of 0.5 end at 1.5, hence the steps of 1.49 and 0.01. The delegate hears one start
  // and one stop for the whole animation, not one pair per repeat.
  stroke->repeatCount = 3;
  stroke->delegate = delegate;
  layer->addAnimation(stroke, "progress");
  EXPECT_EQ(layer->animationKeys(), (std::vector<std::string>{"rotate", "progress"}));
  auto recorded = std::dynamic_pointer_cast<BasicAnimation>(layer->animationForKey("progress"));
  ASSERT_TRUE(recorded);
  EXPECT_NE(recorded, stroke) << "the layer keeps a copy";
  EXPECT_EQ(recorded->keyPath, "strokeEnd");
  EXPECT_EQ(recorded->toValue, Value(1.0));
  os::testing::advance(1.49);
  EXPECT_EQ(delegate->events, std::vector<std::string>{"start"});
  os::testing::advance(0.01);
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "stop:yes"}));
  EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{"rotate"});
  os::testing::advance(100);
  EXPECT_TRUE(layer->animationForKey("rotate")) << "endless animations stay";
  layer->removeAnimationForKey("rotate");
  EXPECT_TRUE(layer->animationKeys().empty());
}

TEST_F(ViewAnimationTest, TransactionCompletionWaitsForItsAnimations) {
  int completed = 0;
  auto layer = Layer::layer();
  Transaction::begin();
  // Disabling actions does not stop an explicitly added animation: the completion still waits for
  // its 0.4 seconds.
  Transaction::setDisableActions(true);
  EXPECT_TRUE(Transaction::disableActions());
  Transaction::setCompletionBlock([&] { ++completed; });
  auto a = BasicAnimation::animationWithKeyPath("opacity");
  a->duration = 0.4;
  layer->addAnimation(a, "fade");
  Transaction::commit();
  // The setting belonged to the transaction and ends with its commit.
  EXPECT_FALSE(Transaction::disableActions());
  os::testing::advance(0.39);
  EXPECT_EQ(completed, 0);
  os::testing::advance(0.01);
  EXPECT_EQ(completed, 1);
  // Without animations: on the next turn.
  Transaction::begin();
  Transaction::setCompletionBlock([&] { ++completed; });
  Transaction::commit();
  os::testing::runUntilIdle();
  EXPECT_EQ(completed, 2);
}

}  // namespace
}  // namespace os::ui
