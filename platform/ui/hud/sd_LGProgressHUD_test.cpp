/*
 * Exercises the older HUD on a plain host view, both by itself and next to an MVProgressHUD on the
 * same host. The fixture gives each test a new 320 × 480 host, and the tests either show a HUD on
 * it through the class methods or build one with initWithView and drive it directly. Fades and
 * delays are stepped with advance, so checks placed just before and after a step pin down when a
 * hide ends. The block test instead runs the main queue until its completion has been counted.
 */
#include "platform/ui/hud/sd_LGProgressHUD.h"

#include <gtest/gtest.h>

#include <atomic>

#include "os/dispatch/Testing.h"
#include "os/ui/ActivityIndicatorView.h"
#include "platform/ui/hud/MVProgressHUD.h"

using os::testing::advance;
using os::ui::Color;
using os::ui::Rect;
using os::ui::View;

namespace {

class SdLGProgressHUDTest : public ::testing::Test {
 protected:
  void SetUp() override { host = std::make_shared<View>(Rect(0, 0, 320, 480)); }
  // Five seconds outlast the longest delay used here (2 s), so a timer or fade left by one test
  // runs out before the next begins.
  void TearDown() override { advance(5); }
  // A HUD that has finished hiding has left its superview, so this reads false once the hide is
  // over.
  bool onHost(const std::shared_ptr<View>& hud) const { return hud->superview() == host; }
  std::shared_ptr<View> host;
};

TEST_F(SdLGProgressHUDTest, LookupsDoNotCrossGenerations) {
  auto older = sd_LGProgressHUD::showHUDAddedTo(host, false);
  auto newer = MVProgressHUD::showHUDAddedTo(host, false);
  EXPECT_EQ(sd_LGProgressHUD::HUDForView(host), older);
  EXPECT_EQ(MVProgressHUD::HUDForView(host), newer);
  // Two HUDs are on the host, yet the count is 1: the newer one must not be listed.
  EXPECT_EQ(sd_LGProgressHUD::allHUDsForView(host).size(), 1u);
  EXPECT_TRUE(sd_LGProgressHUD::hideHUDForView(host, false));
  EXPECT_TRUE(onHost(newer));
  EXPECT_FALSE(onHost(older));
}

TEST_F(SdLGProgressHUDTest, HideAll) {
  EXPECT_EQ(sd_LGProgressHUD::hideAllHUDsForView(host, true), 0u);
  auto first = sd_LGProgressHUD::showHUDAddedTo(host, true);
  auto second = sd_LGProgressHUD::showHUDAddedTo(host, true);
  second->hideAnimated(true);  // already hiding
  // A HUD in the middle of its fade is still a subview, so it is still counted, here and in the 2
  // returned by the next call.
  EXPECT_EQ(sd_LGProgressHUD::allHUDsForView(host).size(), 2u);
  EXPECT_EQ(sd_LGProgressHUD::hideAllHUDsForView(host, true), 2u);
  // The one already hiding has no showStarted left: it finishes at once.
  EXPECT_FALSE(onHost(second));
  // The first HUD got its animated hide only now, so it stays on the host until 0.31 s have
  // passed.
  EXPECT_TRUE(onHost(first));
  advance(0.31);
  EXPECT_FALSE(onHost(first));
}

TEST_F(SdLGProgressHUDTest, CompatibilityAccessors) {
  auto hud = sd_LGProgressHUD::initWithView(*host);
  hud->setXOffset(10);
  hud->setYOffset(50);
  // Each setter changes one axis and must keep the other: x = 10 has to survive the later y = 50.
  EXPECT_EQ(hud->offset(), (os::ui::Point{10, 50}));
  hud->setLabelText("Loading");
  EXPECT_EQ(hud->label()->text(), "Loading");
  hud->setCornerRadius(9);
  EXPECT_EQ(hud->bezelView()->layer()->cornerRadius(), 9);
  hud->setColor(Color::redColor());
  EXPECT_EQ(hud->bezelView()->backgroundColor(), Color::redColor());

  EXPECT_FALSE(hud->disd_MBackground());
  hud->setDisd_MBackground(true);
  EXPECT_TRUE(hud->disd_MBackground());
  // The flag follows the background's colour: after a caller picks its own colour it reads false,
  // although it was set to true before.
  hud->backgroundView()->setColor(Color::colorWithWhite(0, 0.3));
  EXPECT_FALSE(hud->disd_MBackground());
  hud->setDisd_MBackground(false);
  EXPECT_EQ(hud->backgroundView()->color(), Color::clearColor());
}

TEST_F(SdLGProgressHUDTest, OlderDefaults) {
  auto hud = sd_LGProgressHUD::initWithView(*host);
  // The expected values are floats widened to double: 0.7f becomes about 0.69999999, so a plain
  // 0.7 would not compare equal.
  EXPECT_EQ(*hud->contentColor(), Color::colorWithWhite(0, static_cast<double>(0.7f)));
  auto spinner = std::dynamic_pointer_cast<os::ui::ActivityIndicatorView>(hud->indicator());
  ASSERT_TRUE(spinner);
  EXPECT_EQ(spinner->activityIndicatorViewStyle(), os::ui::ActivityIndicatorViewStyle::WhiteLarge);
  EXPECT_EQ(hud->bezelView()->blurEffectStyle(), 1);
  EXPECT_EQ(hud->bezelView()->color(),
            Color::colorWithWhite(static_cast<double>(0.8f), static_cast<double>(0.6f)));
  // A rebuild puts the blur on top of the subviews of the moment.
  auto background = sd_LGBackgroundView::make(Rect(0, 0, 50, 50));
  // The content goes in before the style changes, so that the blur view made on the way back from
  // solid has something to land on top of.
  auto content = std::make_shared<View>();
  background->addSubview(content);
  background->setStyle(MVProgressHUDBackgroundStyleSolid);
  background->setStyle(MVProgressHUDBackgroundStyleBlur);
  EXPECT_EQ(background->subviews().back(), background->effectView());
  EXPECT_EQ(background->effectView()->frame(), Rect(0, 0, 50, 50));
  // Motion effects from the start; off removes every one, a caller's too.
  EXPECT_EQ(hud->bezelView()->motionEffects().size(), 1u);
  hud->bezelView()->addMotionEffect(std::make_shared<os::ui::MotionEffect>());
  hud->setDefaultMotionEffectsEnabled(false);
  EXPECT_TRUE(hud->bezelView()->motionEffects().empty());

  hud->setActivityIndicatorColor(Color::redColor());
  EXPECT_EQ(spinner->color(), Color::redColor());
  // A spinner colour set explicitly wins over a later content colour, which still reaches the
  // label.
  hud->setContentColor(Color::blueColor());
  EXPECT_EQ(spinner->color(), Color::redColor());
  EXPECT_EQ(hud->label()->textColor(), Color::blueColor());
}

TEST_F(SdLGProgressHUDTest, OpacityAndDelayedHides) {
  struct Case {
    const char* name;
    bool animated;
  };
  for (const Case c : {Case{"not animated", false}, Case{"animated", true}}) {
    auto hud = sd_LGProgressHUD::initWithView(*host);
    host->addSubview(hud);
    hud->setOpacity(0.5);
    hud->show(c.animated);
    // Checked without advancing time: the bezel's alpha holds its final value at once, animated or
    // not.
    EXPECT_EQ(hud->bezelView()->alpha(), 0.5) << c.name;
    int completions = 0;
    hud->setCompletionBlock([&] { ++completions; });
    // Delays 1 s and 2 s: the first fires; the finishing step cancels the second.
    hud->hide(false, 1);
    hud->hide(false, 2);
    advance(1.01);
    EXPECT_TRUE(hud->hasFinished()) << c.name;
    EXPECT_EQ(completions, 1);
    // This brings the clock to 2.51 s, past the second delay, so a timer that was not cancelled
    // would have had its chance to raise the count.
    advance(1.5);
    EXPECT_EQ(completions, 1) << c.name;
    hud->removeFromSuperview();
  }
  // A later show before the second delay: that timer requests its own hide.
  auto hud = sd_LGProgressHUD::initWithView(*host);
  host->addSubview(hud);
  hud->show(false);
  int completions = 0;
  hud->setCompletionBlock([&] { ++completions; });
  hud->hide(true, 1);
  hud->hide(true, 2);
  advance(1.01);  // first fires: fade starts
  advance(0.5);   // fade over: finishing step cancels the second
  EXPECT_EQ(completions, 1);
  // The clock goes from 1.51 s to 2.51 s, again past the 2 s delay.
  advance(1);
  EXPECT_EQ(completions, 1);
}

TEST_F(SdLGProgressHUDTest, BlockTaskRunsOnTheQueueAndCleansUpOnMain) {
  auto hud = sd_LGProgressHUD::initWithView(*host);
  host->addSubview(hud);
  std::atomic<bool> ran{false};
  // Starts as true, so the later check fails if the block never ran. Both flags are atomic because
  // the block writes them away from the main queue.
  std::atomic<bool> onMain{true};
  int completions = 0;
  hud->showAnimated(
      false,
      [&] {
        onMain = os::dispatch::currentQueue() == os::dispatch::mainQueue();
        ran = true;
      },
      [&] { ++completions; });
  // Holds even if the block has already returned, because the cleanup waits for the main queue,
  // which has not run yet.
  EXPECT_TRUE(hud->taskInProgress());
  EXPECT_EQ(hud->alpha(), 1);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return completions == 1; }));
  EXPECT_TRUE(ran);
  EXPECT_FALSE(onMain);
  EXPECT_FALSE(hud->taskInProgress());
  EXPECT_TRUE(hud->hasFinished());
}

}  // namespace
