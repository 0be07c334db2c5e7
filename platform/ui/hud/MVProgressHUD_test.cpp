/*
 * Drives MVProgressHUD through its public calls on a virtual clock: advance() moves time forward,
 * so grace times, minimum show times, delayed hides and fades are checked just before and just
 * after they end. The fixture gives each test a fresh host view, a delegate and a completion
 * counter; whether the HUD is still on the host tells if a hide has finished. Other tests check
 * the indicator built for a mode, colours, bezel layout and the look by system version. A death
 * test at the end checks that calls off the main thread abort.
 */
#include "platform/ui/hud/MVProgressHUD.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "os/device/DeviceProfile.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/NotificationCenter.h"
#include "os/runtime/Class.h"
#include "os/ui/ActivityIndicatorView.h"
#include "os/ui/Appearance.h"
#include "os/ui/Application.h"
#include "platform/ui/hud/MVBarProgressView.h"
#include "platform/ui/hud/MVRoundProgressView.h"
#include "platform/ui/hud/sd_LGProgressHUD.h"

using os::testing::advance;
using os::ui::Rect;
using os::ui::View;

namespace {

// Counts the end-of-hide calls, so that a test can tell one call from none or two.
struct Delegate : MVProgressHUDDelegate {
  int hidden = 0;
  void hudWasHidden(MVProgressHUD&) override { ++hidden; }
};

// Gives each test its own 320 × 480 host, delegate and completion count. The HUDs made here hold a
// block that uses the fixture, so pending work has to run out in TearDown(), while the members
// still exist.
class MVProgressHUDTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs work left over from earlier tests first, so that it cannot fall into this test's
    // timing.
    os::testing::runUntilIdle();
    host = std::make_shared<View>(Rect(0, 0, 320, 480));
  }
  void TearDown() override {
    // Five seconds outlasts the delays used in these tests, the longest of which is 2 s.
    os::testing::advance(5);
    // Appearance presets are global and would otherwise colour the HUDs of later tests.
    os::ui::Appearance::resetAll();
  }
  // A HUD on the host with a completion counter and a delegate.
  std::shared_ptr<MVProgressHUD> makeHUD() {
    // The HUD is added but not shown: each test sets its times or mode first and then calls
    // showAnimated() if it needs to.
    auto hud = MVProgressHUD::initWithView(*host);
    hud->setRemoveFromSuperViewOnHide(true);
    hud->setCompletionBlock([this] { ++completions; });
    // The HUD holds the delegate weakly; the fixture's shared pointer is what keeps it alive.
    hud->delegate = delegate;
    host->addSubview(hud);
    return hud;
  }
  bool onHost(const std::shared_ptr<MVProgressHUD>& hud) const { return hud->superview() == host; }

  std::shared_ptr<View> host;
  std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
  int completions = 0;
};

TEST_F(MVProgressHUDTest, ShowAndHideThroughTheClassOperations) {
  auto hud = MVProgressHUD::showHUDAddedTo(host, true);
  EXPECT_EQ(host->subviews().back(), hud);
  EXPECT_EQ(hud->frame(), host->bounds());
  EXPECT_EQ(hud->alpha(), 1);
  EXPECT_EQ(hud->bezelView()->alpha(), 1);  // final value of the fade
  EXPECT_TRUE(std::dynamic_pointer_cast<os::ui::ActivityIndicatorView>(hud->indicator()));
  EXPECT_EQ(MVProgressHUD::HUDForView(host), hud);

  EXPECT_TRUE(MVProgressHUD::hideHUDForView(host, true));
  // A hiding HUD is no longer found, but stays until the end of its fade.
  EXPECT_EQ(MVProgressHUD::HUDForView(host), nullptr);
  // The two steps below bracket the fade: at 0.29 s the HUD is still on the host, at 0.29 + 0.02 =
  // 0.31 s it is gone.
  EXPECT_TRUE(onHost(hud));
  advance(0.29);
  EXPECT_TRUE(onHost(hud));
  advance(0.02);
  EXPECT_FALSE(onHost(hud));
  EXPECT_EQ(hud->alpha(), 0);
  EXPECT_FALSE(MVProgressHUD::hideHUDForView(host, true));
}

TEST_F(MVProgressHUDTest, HideForViewTakesTheTopmostFirst) {
  EXPECT_FALSE(MVProgressHUD::hideHUDForView(host, false));
  EXPECT_TRUE(host->subviews().empty());
  auto lower = MVProgressHUD::showHUDAddedTo(host, false);
  auto upper = MVProgressHUD::showHUDAddedTo(host, false);
  // Without animation the hide finishes inside the call, so no time has to pass before the host is
  // checked.
  EXPECT_TRUE(MVProgressHUD::hideHUDForView(host, false));
  EXPECT_FALSE(onHost(upper));
  EXPECT_TRUE(onHost(lower));
  EXPECT_TRUE(MVProgressHUD::hideHUDForView(host, false));
  EXPECT_FALSE(onHost(lower));
  EXPECT_FALSE(MVProgressHUD::hideHUDForView(host, false));
}

TEST_F(MVProgressHUDTest, GraceTimeHideBeforeItEndsNeverShows) {
  auto hud = makeHUD();
  hud->setGraceTime(0.5);
  hud->showAnimated(true);
  advance(0.2);
  EXPECT_EQ(hud->alpha(), 0);
  hud->hideAnimated(true);
  // Never visible: the finishing step runs at once, without a fade.
  EXPECT_FALSE(onHost(hud));
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(delegate->hidden, 1);
  // Goes past the 0.5 s grace time: its timer must neither show the finished HUD nor run the
  // completion a second time.
  advance(1);
  EXPECT_EQ(hud->alpha(), 0);
  EXPECT_EQ(completions, 1);
}

TEST_F(MVProgressHUDTest, GraceTimeShowsWhenItEnds) {
  auto hud = makeHUD();
  hud->setGraceTime(0.5);
  hud->showAnimated(false);
  // 0.49 s is just short of the 0.5 s grace time, and the next step reaches 0.51 s.
  advance(0.49);
  EXPECT_EQ(hud->alpha(), 0);
  advance(0.02);
  EXPECT_EQ(hud->alpha(), 1);
  EXPECT_EQ(hud->bezelView()->alpha(), 1);
}

// The hide comes 0.2 s into a minimum of 1 s, so it has to wait another 0.8 s. In the second case
// a new show arrives in that wait and must cancel the hide.
TEST_F(MVProgressHUDTest, MinShowTimeDelaysTheHide) {
  struct Case {
    const char* name;
    bool showAgain;
  };
  for (const Case c : {Case{"hide waits", false}, Case{"show in between cancels", true}}) {
    auto hud = makeHUD();
    completions = 0;
    hud->setMinShowTime(1);
    hud->showAnimated(false);
    advance(0.2);
    hud->hideAnimated(false);
    EXPECT_TRUE(onHost(hud)) << c.name;
    // The waiting HUD is still on the host but already counts as finished, so a lookup passes over
    // it.
    EXPECT_EQ(MVProgressHUD::HUDForView(host), nullptr) << c.name;
    if (c.showAgain) {
      advance(0.3);
      hud->showAnimated(false);
    }
    // Without the second show the clock stands at 0.2 + 0.79 = 0.99 s here and at 1.01 s after the
    // next step, on either side of the minimum. With it the times are 1.29 s and 1.31 s, well past
    // the old deadline, and the HUD must still be there.
    advance(0.79);
    EXPECT_TRUE(onHost(hud)) << c.name;
    advance(0.02);
    EXPECT_EQ(onHost(hud), c.showAgain) << c.name;
    EXPECT_EQ(completions, c.showAgain ? 0 : 1) << c.name;
    // In the second case the HUD is still shown; taking it off leaves the host empty.
    hud->removeFromSuperview();
  }
}

TEST_F(MVProgressHUDTest, DelayedHides) {
  // Two delayed hides: only the second counts.
  auto hud = makeHUD();
  hud->showAnimated(false);
  hud->hideAnimated(false, 1);
  hud->hideAnimated(false, 2);
  // 1.5 s is past the first delay and short of the second; the next step reaches 2.1 s, past both.
  advance(1.5);
  EXPECT_TRUE(onHost(hud));
  advance(0.6);
  EXPECT_FALSE(onHost(hud));

  // Becoming visible again cancels a pending delayed hide.
  auto again = makeHUD();
  // The HUD would now stay on the host after a hide too, so alpha and hasFinished() are checked
  // instead.
  again->setRemoveFromSuperViewOnHide(false);
  again->showAnimated(false);
  again->hideAnimated(false, 1);
  advance(0.5);
  again->showAnimated(false);
  // The clock reaches 2.5 s, well past the cancelled hide that was due at 1 s.
  advance(2);
  EXPECT_EQ(again->alpha(), 1);
  EXPECT_FALSE(again->hasFinished());
}

TEST_F(MVProgressHUDTest, AnimatedHideOfANeverVisibleHUDEndsAtOnce) {
  auto hud = makeHUD();
  // Nothing was shown, so there is nothing to fade: the HUD is removed and both callbacks run
  // inside this call, although it asks for animation.
  hud->hideAnimated(true);
  EXPECT_FALSE(onHost(hud));
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(delegate->hidden, 1);
  // The completion block stays set and runs again after a later hide.
  host->addSubview(hud);
  hud->showAnimated(false);
  hud->hideAnimated(false);
  EXPECT_EQ(completions, 2);
}

// Checks the bezel's scale at both ends of each animation type. The view's own transform takes its
// final value at once, so the starting scale has to be read from the running animation.
TEST_F(MVProgressHUDTest, AnimationScales) {
  struct Case {
    MVProgressHUDAnimation type;
    double inScale;   // the bezel's scale when the show begins
    double outScale;  // its scale at the end of the hide
  };
  const Case cases[] = {
      {MVProgressHUDAnimationFade, 1, 1},
      {MVProgressHUDAnimationZoom, 0.5, 0.5},
      {MVProgressHUDAnimationShrink, 1.5, 0.5},
      {MVProgressHUDAnimationGrow, 0.5, 1.5},
  };
  for (const auto& c : cases) {
    auto hud = makeHUD();
    hud->setAnimationType(c.type);
    hud->showAnimated(true);
    // The spring animates the transform from its starting value to identity.
    double from = 1;
    for (const auto& a : hud->bezelView()->layer()->allAnimations()) {
      auto basic = std::dynamic_pointer_cast<os::ui::BasicAnimation>(a);
      if (basic && basic->keyPath == "transform") {
        from = os::ui::transformFromValue(basic->fromValue).a;
      }
    }
    EXPECT_DOUBLE_EQ(from, c.inScale) << c.type;
    EXPECT_EQ(hud->bezelView()->transform().a, 1) << c.type;
    // Leaves the show time to finish before the hide begins.
    advance(0.3);
    hud->hideAnimated(true);
    // Transform and alpha already hold their end values here, while the HUD itself stays on the
    // host until the fade is over.
    EXPECT_DOUBLE_EQ(hud->bezelView()->transform().a, c.outScale) << c.type;
    EXPECT_EQ(hud->bezelView()->alpha(), 0) << c.type;
    advance(0.31);
    EXPECT_FALSE(onHost(hud)) << c.type;
  }
}

TEST_F(MVProgressHUDTest, ModeSwitchesBuildTheIndicator) {
  auto hud = makeHUD();
  auto spinner = hud->indicator();
  // Setting the mode the HUD already has must keep the same spinner object.
  hud->setMode(MVProgressHUDModeSpinner);
  EXPECT_EQ(hud->indicator(), spinner);

  hud->setMode(MVProgressHUDModeAnnularProgress);
  auto round = std::dynamic_pointer_cast<MVRoundProgressView>(hud->indicator());
  ASSERT_TRUE(round);
  EXPECT_TRUE(round->isAnnular());
  // The indicator that was replaced must also leave the bezel, or both would be drawn.
  EXPECT_EQ(spinner->superview(), nullptr);
  // Round after annular reuses the view and draws the outlined style.
  hud->setMode(MVProgressHUDModeRoundProgress);
  EXPECT_EQ(hud->indicator(), round);
  EXPECT_FALSE(round->isAnnular());

  hud->setMode(MVProgressHUDModeBarProgress);
  auto bar = hud->indicator();
  EXPECT_TRUE(std::dynamic_pointer_cast<MVBarProgressView>(bar));
  hud->setMode(MVProgressHUDModeSpinner);
  // Going through the spinner makes this a real mode change, so a bar is built again.
  hud->setMode(MVProgressHUDModeBarProgress);
  EXPECT_NE(hud->indicator(), bar);  // always a new bar

  auto custom = std::make_shared<View>(Rect(0, 0, 30, 30));
  hud->setCustomView(custom);
  hud->setMode(MVProgressHUDModeCustom);
  EXPECT_EQ(hud->indicator(), custom);
  EXPECT_EQ(custom->superview(), hud->bezelView());
  EXPECT_EQ(custom->tintColor(), *hud->contentColor());

  hud->setMode(MVProgressHUDModeTextOnly);
  EXPECT_EQ(hud->indicator(), nullptr);
  // Text-only mode has no indicator, and the caller's view is detached from the bezel.
  EXPECT_EQ(custom->superview(), nullptr);
  EXPECT_EQ(hud->bezelView()->subviews().size(), 5u + 1u);  // texts, button, spacers, blur
}

TEST_F(MVProgressHUDTest, ProgressPassesOnlyChanges) {
  auto hud = makeHUD();
  hud->setMode(MVProgressHUDModeRoundProgress);
  auto round = std::dynamic_pointer_cast<MVRoundProgressView>(hud->indicator());
  hud->setProgress(0.5f);
  EXPECT_EQ(round->progress(), 0.5f);
  // Clears the redraw mark left by the first change, so that the check below tells about the
  // repeated value alone.
  round->layer()->displayIfNeeded();
  hud->setProgress(0.5f);
  EXPECT_FALSE(round->layer()->needsDisplay());
  // A new indicator takes the HUD's progress.
  hud->setMode(MVProgressHUDModeBarProgress);
  EXPECT_EQ(std::dynamic_pointer_cast<MVBarProgressView>(hud->indicator())->progress(), 0.5f);
}

TEST_F(MVProgressHUDTest, ProgressObjectIsPolledWhileVisible) {
  auto hud = makeHUD();
  hud->setMode(MVProgressHUDModeBarProgress);
  auto progress = std::make_shared<os::foundation::Progress>(10);
  hud->setProgressObject(progress);
  hud->showAnimated(false);
  EXPECT_TRUE(hud->isPollingProgress());
  // 3 of 10 units is 0.3. Nothing tells the HUD directly; it picks the value up by polling within
  // the 0.05 s that follow.
  progress->setCompletedUnitCount(3);
  advance(0.05);
  EXPECT_FLOAT_EQ(hud->progress(), 0.3f);
  hud->hideAnimated(false);
  // The hide without animation must stop the polling by the time it returns.
  EXPECT_FALSE(hud->isPollingProgress());
}

TEST_F(MVProgressHUDTest, ColoursLeaveScopedPresetsAlone) {
  // The preset names both the view class and its container, and is in place before the HUD and its
  // indicator are made.
  os::ui::Appearance::appearanceWhenContainedIn("MVRoundProgressView", {"MVProgressHUD"})
      .set("progressTintColor", os::ui::Color::redColor());
  auto hud = makeHUD();
  hud->setMode(MVProgressHUDModeRoundProgress);
  auto round = std::dynamic_pointer_cast<MVRoundProgressView>(hud->indicator());
  hud->setContentColor(os::ui::Color::blueColor());
  EXPECT_EQ(hud->label()->textColor(), os::ui::Color::blueColor());
  EXPECT_EQ(hud->button()->titleColorForState(os::ui::kControlStateNormal),
            os::ui::Color::blueColor());
  EXPECT_EQ(*hud->button()->layer()->borderColor(), os::ui::Color::blueColor());
  // White is neither the preset's red nor the content's blue: the preset makes the HUD leave this
  // property alone. The background tint has no preset, so it does follow the content colour, at
  // alpha 0.1.
  EXPECT_EQ(round->progressTintColor(), os::ui::Color::whiteColor());  // preset: left alone
  EXPECT_EQ(round->backgroundTintColor(), os::ui::Color::blueColor().colorWithAlphaComponent(0.1));
  // A preset of another container does not count.
  os::ui::Appearance::appearanceWhenContainedIn("UIActivityIndicatorView", {"sd_LGProgressHUD"})
      .set("color", os::ui::Color::greenColor());
  // The preset is for spinners inside sd_LGProgressHUD; this one sits in an MVProgressHUD and so
  // takes the content's blue.
  hud->setMode(MVProgressHUDModeSpinner);
  EXPECT_EQ(std::dynamic_pointer_cast<os::ui::ActivityIndicatorView>(hud->indicator())->color(),
            os::ui::Color::blueColor());
}

// The host is 320 × 480 with its centre at (160, 240), so a centred bezel starts half its size
// before that point: 40 × 40 starts at (140, 220).
TEST_F(MVProgressHUDTest, LayoutNumbers) {
  auto hud = makeHUD();
  hud->setMode(MVProgressHUDModeTextOnly);
  hud->layoutIfNeeded();
  hud->layoutSubviews();
  // Nothing visible: the bezel is the two margins square.
  EXPECT_EQ(hud->bezelView()->frame(), Rect(140, 220, 40, 40));
  for (double gap : hud->paddingConstants()) EXPECT_EQ(gap, 0);

  struct Case {
    const char* name;
    void (*apply)(MVProgressHUD&);
    Rect bezel;
  };
  // The square takes the longer side, 100, and starts at y = 240 − 50 = 190. A margin of 30 makes
  // 60 × 60. The far offset stops at 320 − 20 − 40 = 260 and 480 − 20 − 40 = 420. The oversized
  // minimum is cut to a width of 320 − 2 · 20 = 280.
  const Case cases[] = {
      {"minSize",
       [](MVProgressHUD& h) {
         h.setMinSize({100, 60});
       },
       {110, 210, 100, 60}},
      {"square",
       [](MVProgressHUD& h) {
         h.setMinSize({100, 60});
         h.setSquare(true);
       },
       {110, 190, 100, 100}},
      {"margin", [](MVProgressHUD& h) { h.setMargin(30); }, {130, 210, 60, 60}},
      {"offset",
       [](MVProgressHUD& h) {
         h.setOffset({50, -40});
       },
       {190, 180, 40, 40}},
      // Edges beat centring: pushed back inside the margins.
      {"offset past the edge",
       [](MVProgressHUD& h) {
         h.setOffset({1000, 1000});
       },
       {260, 420, 40, 40}},
      {"minSize larger than the HUD",
       [](MVProgressHUD& h) {
         h.setMinSize({1000, 100});
       },
       {20, 190, 280, 100}},
  };
  for (const auto& c : cases) {
    // A new HUD for each case, so that settings of one case do not carry over to the next.
    auto h = makeHUD();
    h->setMode(MVProgressHUDModeTextOnly);
    c.apply(*h);
    h->layoutSubviews();
    EXPECT_EQ(h->bezelView()->frame(), c.bezel) << c.name;
  }
}

// Six stacked views have five gaps; gap i lies between view i and view i + 1. The gaps next to the
// two spacers stay 0, and a gap opens to 4 once the view after it has something to show.
TEST_F(MVProgressHUDTest, GapsOnlyBetweenVisibleViews) {
  auto hud = makeHUD();  // spinner
  hud->layoutSubviews();
  // Stack: topSpacer, spinner, label, details, button, bottomSpacer.
  EXPECT_EQ(hud->paddingConstants(), (std::vector<double>{0, 0, 0, 0, 0}));
  hud->label()->setText("Loading");
  hud->layoutSubviews();
  // Gap 1, between spinner and label, opens now that the label has text.
  EXPECT_EQ(hud->paddingConstants(), (std::vector<double>{0, 4, 0, 0, 0}));
  hud->detailsLabel()->setText("Please wait");
  hud->layoutSubviews();
  EXPECT_EQ(hud->paddingConstants(), (std::vector<double>{0, 4, 4, 0, 0}));
  const Rect spinner = hud->indicator()->frame();
  const Rect label = hud->label()->frame();
  // Both frames are in the bezel's coordinates, so the label starts exactly one gap below the
  // spinner.
  EXPECT_EQ(label.origin.y, spinner.origin.y + spinner.size.height + 4);
  EXPECT_EQ(spinner.origin.y, 20);  // the top margin

  // The button takes space only with a title and an action.
  hud->button()->setTitle("Cancel", os::ui::kControlStateNormal);
  hud->layoutSubviews();
  // A title without an action still gives no height, and so no gap above the button.
  EXPECT_EQ(hud->button()->frame().size.height, 0);
  EXPECT_EQ(hud->paddingConstants()[3], 0);
  // The action does nothing; its presence is what makes the button take space.
  hud->button()->addTarget(
      this, [](os::ui::Control&, const os::ui::Event*) {}, os::ui::kControlEventTouchUpInside);
  hud->layoutSubviews();
  EXPECT_GT(hud->button()->frame().size.height, 0);
  EXPECT_EQ(hud->paddingConstants()[3], 4);
  // The qualified call bypasses the HUD button's override and gives the plain button's width, to
  // which the override adds 20.
  EXPECT_EQ(hud->button()->frame().size.width,
            hud->button()->os::ui::Button::intrinsicContentSize().width + 20);
  // The bezel holds the stack with the margin below it.
  const Rect bezel = hud->bezelView()->frame();
  const Rect button = hud->button()->frame();
  EXPECT_DOUBLE_EQ(button.origin.y + button.size.height + 20, bezel.size.height);
}

TEST_F(MVProgressHUDTest, FrameFollowsTheSuperviewOnOrientationChanges) {
  auto hud = makeHUD();
  host->setFrame(Rect(0, 0, 480, 320));
  // A deliberately wrong frame: the notification below has to be what sets it to the host's new
  // bounds.
  hud->setFrame(Rect(0, 0, 10, 10));
  os::foundation::NotificationCenter::defaultCenter().post(
      os::ui::kApplicationDidChangeStatusBarOrientationNotification);
  EXPECT_EQ(hud->frame(), Rect(0, 0, 480, 320));
  // Without a superview nothing changes.
  hud->removeFromSuperview();
  hud->setFrame(Rect(0, 0, 10, 10));
  os::foundation::NotificationCenter::defaultCenter().post(
      os::ui::kApplicationDidChangeStatusBarOrientationNotification);
  EXPECT_EQ(hud->frame(), Rect(0, 0, 10, 10));
}

// The bezel's default style is chosen while the HUD is being built, so the profile has to be set
// before makeHUD().
TEST_F(MVProgressHUDTest, LookBySystemVersion) {
  struct Case {
    const char* version;
    os::ui::ActivityIndicatorViewStyle spinner;
    std::int64_t blur;
    bool bezelColour;
  };
  const Case cases[] = {
      {"14.0", os::ui::ActivityIndicatorViewStyle::Large, 9, false},
      {"12.4", os::ui::ActivityIndicatorViewStyle::WhiteLarge, 1, true},
  };
  for (const auto& c : cases) {
    auto profile = os::device::DeviceProfile::current();
    profile.systemVersion = c.version;
    os::device::DeviceProfile::setCurrent(profile);
    auto hud = makeHUD();
    auto spinner = std::dynamic_pointer_cast<os::ui::ActivityIndicatorView>(hud->indicator());
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->activityIndicatorViewStyle(), c.spinner) << c.version;
    EXPECT_EQ(hud->bezelView()->blurEffectStyle(), c.blur) << c.version;
    EXPECT_EQ(hud->bezelView()->color().has_value(), c.bezelColour) << c.version;
    // Compared exactly, so the expected value must be the float 0.7 widened to double, not the
    // double 0.7.
    EXPECT_EQ(hud->contentColor()->alpha(), static_cast<double>(0.7f));
    EXPECT_EQ(hud->backgroundView()->style(), MVProgressHUDBackgroundStyleSolid);
    EXPECT_FALSE(hud->layer()->allowsGroupOpacity());
  }
  // The profile is global; without the reset later tests would run as version 12.4.
  os::device::DeviceProfile::reset();
}

TEST_F(MVProgressHUDTest, MotionEffectsOnlyWhenEnabled) {
  auto hud = makeHUD();
  hud->showAnimated(false);
  EXPECT_TRUE(hud->bezelView()->motionEffects().empty());
  hud->setDefaultMotionEffectsEnabled(true);
  EXPECT_EQ(hud->bezelView()->motionEffects().size(), 1u);
  // A second show must not add the effect again.
  hud->showAnimated(false);
  EXPECT_EQ(hud->bezelView()->motionEffects().size(), 1u);
  // Switching the setting takes effect at once on a HUD that is already shown.
  hud->setDefaultMotionEffectsEnabled(false);
  EXPECT_TRUE(hud->bezelView()->motionEffects().empty());
}

TEST_F(MVProgressHUDTest, RegisteredForScenes) {
  auto made = os::runtime::Class::named("MVProgressHUD");
  ASSERT_TRUE(made);
  // The cast shows that the factory registered under this name builds the real class.
  EXPECT_TRUE(std::dynamic_pointer_cast<MVProgressHUD>(made->createInstance()));
}

}  // namespace

#if OS_DCHECK_IS_ON()
namespace {

// Both HUDs are main-thread only: showing, hiding and changing what they
// show abort from another thread in Debug and sanitizer builds.
TEST(ProgressHUDDeathTest, ShowsAndHidesRefuseOtherThreads) {
  // The process has worker threads: a plain fork could copy an allocator
  // lock one of them holds, and the child would wait on it for ever.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto host = std::make_shared<os::ui::View>(os::ui::Rect(0, 0, 320, 480));
  // Made on the main thread, so that the calls on an existing HUD have one to work with.
  auto hud = MVProgressHUD::showHUDAddedTo(host, false);
  struct Case {
    const char* name;
    std::function<void()> call;
  };
  // The calls capture by reference but run in the death test's child process, so the host and HUD
  // of this process are not changed by them.
  const Case cases[] = {
      {"MVProgressHUD::showHUDAddedTo", [&] { MVProgressHUD::showHUDAddedTo(host, false); }},
      {"MVProgressHUD::hideHUDForView", [&] { MVProgressHUD::hideHUDForView(host, false); }},
      {"sd_LGProgressHUD::showHUDAddedTo", [&] { sd_LGProgressHUD::showHUDAddedTo(host, false); }},
      {"sd_LGProgressHUD::hideAllHUDsForView",
       [&] { sd_LGProgressHUD::hideAllHUDsForView(host, false); }},
      {"hideAnimated", [&] { hud->hideAnimated(false); }},
      {"hideAnimated after a delay", [&] { hud->hideAnimated(false, 1.0); }},
      {"setMode", [&] { hud->setMode(MVProgressHUDModeTextOnly); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The abort happens on the new thread and ends the whole child while join() waits. The text is
    // matched against the child's error output, so dying for another reason does not pass.
    EXPECT_DEATH(std::thread(c.call).join(), "thread check failed: called off the main queue");
  }
  hud->hideAnimated(false);
  // This test has no fixture to run pending work out, so what the HUD still has queued is dropped
  // here.
  os::testing::discardPendingWork();
}

}  // namespace
#endif
