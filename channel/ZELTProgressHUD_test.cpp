/*
 * Drives the HUD through its class operations and reads back what the shared instance holds:
 * views, counters, timers, haptics, log lines and posted notifications. A call only queues its
 * work, so a test makes the call, then runs the main queue or advances the test clock, and checks
 * afterwards. The fixture gives each HUD test a fresh key window, a HUD that is down with its
 * initial settings, and a record of notifications with their times. The instance itself outlives
 * each test, so whatever a test leaves on it has to be undone or allowed for. The last three tests
 * need no fixture and exercise the spinner, the ring and the gradient layer directly.
 */
#include "channel/ZELTProgressHUD.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "channel/ZELTIndefiniteAnimatedView.h"
#include "channel/ZELTProgressAnimatedView.h"
#include "channel/ZELTRadialGradientLayer.h"
#include "os/base/DisplayText.h"
#include "os/base/Log.h"
#include "os/dispatch/Clock.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/NotificationCenter.h"
#include "os/graphics/Context.h"
#include "os/graphics/Image.h"
#include "os/testing/UI.h"
#include "os/text/AttributedString.h"
#include "os/text/StringDrawing.h"
#include "os/ui/ActivityIndicatorView.h"
#include "os/ui/Application.h"
#include "os/ui/Keyboard.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"

namespace {

using os::ui::Rect;
using os::ui::Size;

// One HUD notification as recorded: its name without the common prefix, the seconds from start_ at
// the moment it was posted, the text from its user info and whether it carried an object. The time
// is fixed on posting, so a later change of start_ affects only later records.
struct Posted {
  std::string name;
  double at;
  std::string status;
  bool hasObject;
};

class ZELTProgressHUDTest : public ::testing::Test {
 protected:
  // The order matters. A fade-out time of 0 lets the dismissal finish within runUntilIdle without
  // moving the clock, and the second reset then restores the normal fade of 0.15 s. The start time
  // and the observer come last, so the notifications of this cleaning are not recorded.
  void SetUp() override {
    window_ = std::make_shared<os::ui::Window>();
    window_->makeKeyAndVisible();
    ZELTProgressHUD::resetSettings();
    ZELTProgressHUD::setFadeOutAnimationDuration(0);
    ZELTProgressHUD::dismiss();
    os::testing::runUntilIdle();
    ZELTProgressHUD::resetSettings();
    start_ = os::dispatch::now();
    token_ = os::foundation::NotificationCenter::defaultCenter().addObserverForName(
        "", nullptr, nullptr, [this](const os::foundation::Notification& n) {
          // The observer is not tied to one HUD notification, so the callback picks the HUD's own
          // by their prefix.
          if (n.name.rfind("ZELTProgressHUD", 0) != 0) return;
          std::lock_guard<std::mutex> lock(mutex_);
          // The prefix "ZELTProgressHUD" has 15 characters, so
          // ZELTProgressHUDWillAppearNotification is kept as WillAppearNotification, the form the
          // tests compare with.
          posted_.push_back({n.name.substr(15), os::dispatch::now() - start_,
                             n.userInfo[ZELTProgressHUDStatusUserInfoKey].str(),
                             !n.object.isNil()});
        });
  }
  void TearDown() override {
    // The observer goes first, since its callback writes to this fixture and the dismissal below
    // would otherwise still be recorded.
    token_.reset();
    ZELTProgressHUD::resetSettings();
    ZELTProgressHUD::setFadeOutAnimationDuration(0);
    ZELTProgressHUD::dismiss();
    os::testing::runUntilIdle();
    ZELTProgressHUD::resetSettings();
    os::testing::runUntilIdle();
    // The HUD looks for a visible key window, so this one is hidden to leave the place to the next
    // test's window.
    window_->setHidden(true);
  }

  std::vector<std::string> names() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const Posted& p : posted_) out.push_back(p.name);
    return out;
  }
  // Gives the time of the first notification of that name, or -1 when none was recorded. A test
  // that shows the HUD several times therefore gets the earliest match, not the latest.
  double timeOf(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Posted& p : posted_) {
      if (p.name == name) return p.at;
    }
    return -1;
  }
  static std::shared_ptr<ZELTProgressHUD> hud() { return ZELTProgressHUD::sharedView(); }
  // Measures a text as the panel layout is expected to: in the label's own font, within 200 x 300
  // points, rounded up to whole points. The cast to float before rounding drops tiny excesses of
  // the double: 40.0000000001 becomes 40 and stays 40, where rounding the double up would give 41.
  static Size labelSize(const std::string& text) {
    os::text::Attributes attributes;
    attributes[os::text::kFontAttributeName] = hud()->statusLabel()->font();
    Rect r = os::text::boundingRectWithSize(text, Size{200, 300}, 35, attributes);
    return {std::ceil(static_cast<float>(r.size.width)),
            std::ceil(static_cast<float>(r.size.height))};
  }
  // True when the HUD is in the window and its cover is a direct child of that window, not of some
  // view inside it.
  static bool inWindow(const std::shared_ptr<os::ui::Window>& window) {
    return hud()->window() == window && hud()->controlView()->superview() == window;
  }

  std::shared_ptr<os::ui::Window> window_;
  double start_ = 0;
  std::mutex mutex_;
  std::vector<Posted> posted_;
  os::foundation::ObservationToken token_;
};

TEST_F(ZELTProgressHUDTest, DisplayTimeGrowsWithTheText) {
  // No text counts as 0 units: 0.5 s is below the minimum, so the minimum of 2.0 s applies.
  EXPECT_DOUBLE_EQ(ZELTProgressHUD::displayDurationForString(os::Value()), 2.0);
  // 25 units are the turning point: 0.5 + 25 x 0.06 = 2.0 s, exactly the minimum. One more unit
  // gives 2.06 s, and 100 give 6.5 s.
  EXPECT_DOUBLE_EQ(ZELTProgressHUD::displayDurationForString(std::string(25, 'a')), 2.0);
  EXPECT_NEAR(ZELTProgressHUD::displayDurationForString(std::string(26, 'a')), 2.06, 1e-9);
  EXPECT_NEAR(ZELTProgressHUD::displayDurationForString(std::string(100, 'a')), 6.5, 1e-9);
  // UTF-16 units, not bytes: 50 Chinese characters stand 3.5 s.
  std::string chinese;
  // Each of these characters is one UTF-16 unit but three bytes in UTF-8. Counting the 150 bytes
  // would give 9.5 s instead of 0.5 + 50 x 0.06 = 3.5 s.
  for (int i = 0; i < 50; ++i) chinese += "中";
  EXPECT_NEAR(ZELTProgressHUD::displayDurationForString(chinese), 3.5, 1e-9);
  // With the limits at 1 and 3 s, 100 units (6.5 s) are cut to 3 s, and the single unit of "a"
  // (0.56 s) is raised to 1 s.
  ZELTProgressHUD::setMaximumDismissTimeInterval(3);
  ZELTProgressHUD::setMinimumDismissTimeInterval(1);
  EXPECT_DOUBLE_EQ(ZELTProgressHUD::displayDurationForString(std::string(100, 'a')), 3.0);
  EXPECT_DOUBLE_EQ(ZELTProgressHUD::displayDurationForString("a"), 1.0);
}

TEST_F(ZELTProgressHUDTest, MessageAppearsStandsAndFadesWithNotificationsInOrder) {
  ZELTProgressHUD::showInfoWithStatus("网络请求超时，请稍后重试！");
  EXPECT_FALSE(ZELTProgressHUD::iZELTisible());  // queued for the next turn
  os::testing::runUntilIdle();
  EXPECT_TRUE(ZELTProgressHUD::iZELTisible());
  EXPECT_TRUE(inWindow(window_));
  EXPECT_EQ(hud()->statusLabel()->text(), "网络请求超时，请稍后重试！");
  EXPECT_FALSE(hud()->statusLabel()->isHidden());
  EXPECT_EQ(names(), (std::vector<std::string>{"WillAppearNotification"}));

  // The fade-in lasts 0.15 s taken in single precision.
  os::testing::advance(0.1500001);
  // 0.15f widened to double is about 0.150000006, so advancing by exactly 0.15 would stop just
  // short of the fade-in's end. The display timer checked next exists only once that end has been
  // reached.
  EXPECT_EQ(names(), (std::vector<std::string>{"WillAppearNotification", "DidAppearNotification"}));
  ASSERT_TRUE(hud()->fadeOutTimer());

  // 13 units: 2.0 s from the end of the fade-in, then 0.15 s of fade-out.
  os::testing::advance(1.9);
  // The clock stands at about 2.05 s. The text's own time, 0.5 + 13 x 0.06 = 1.28 s, is raised to
  // 2.0 s, so the fade-out starts at about 2.15 s. The next step of 0.1 s just passes that point,
  // and visibility ends there, not at the end of the fade-out.
  EXPECT_TRUE(ZELTProgressHUD::iZELTisible());
  os::testing::advance(0.1);
  EXPECT_FALSE(ZELTProgressHUD::iZELTisible());
  os::testing::advance(0.2);
  EXPECT_EQ(names(),
            (std::vector<std::string>{"WillAppearNotification", "DidAppearNotification",
                                      "WillDisappearNotification", "DidDisappearNotification"}));
  EXPECT_NEAR(timeOf("DidAppearNotification"), 0.15, 1e-6);
  EXPECT_NEAR(timeOf("WillDisappearNotification"), 2.15, 1e-6);
  EXPECT_NEAR(timeOf("DidDisappearNotification"), 2.30, 1e-6);
  EXPECT_FALSE(hud()->superview());
  EXPECT_FALSE(hud()->controlView()->superview());
  // Taken only after the last names() and timeOf() calls. Both lock the same mutex, which is not
  // recursive, so calling them from here on would deadlock.
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Posted& p : posted_) {
    EXPECT_EQ(p.status, "网络请求超时，请稍后重试！") << p.name;
    EXPECT_EQ(p.hasObject, p.name != "WillDisappearNotification") << p.name;
  }
}

TEST_F(ZELTProgressHUDTest, PanelSizes) {
  // Text alone: the text's rectangle plus 12 points on every side.
  ZELTProgressHUD::showInfoWithStatus("服务器连接失败！");
  os::testing::runUntilIdle();
  Size text = labelSize("服务器连接失败！");
  // The 24 points are the 12-point margins of two opposite sides, added once to the width and once
  // to the height.
  EXPECT_EQ(hud()->hudView()->bounds().size, (Size{text.width + 24, text.height + 24}));

  // Neither text nor image: the margins alone.
  ZELTProgressHUD::showInfoWithStatus(os::Value());
  os::testing::runUntilIdle();
  EXPECT_EQ(hud()->hudView()->bounds().size, (Size{24, 24}));
  EXPECT_TRUE(hud()->statusLabel()->isHidden());

  // Spinner with text: 48 x 48 spinner whose centre is 36 points down.
  ZELTProgressHUD::showWithStatus("加载中");
  os::testing::runUntilIdle();
  text = labelSize("加载中");
  // At the initial ring thickness of 2, the radius of 18 used beside a text gives a 48-point
  // spinner, and the no-text radius of 24 gives 60.
  EXPECT_EQ(hud()->indefiniteAnimatedView()->frame().size, (Size{48, 48}));
  // The height is margin 12, spinner 48, gap 8, text, margin 12, which makes the text's height +
  // 48 + 32. The spinner's centre is then at 12 + 48 / 2 = 36. The width follows the wider of text
  // and spinner, so a short text cannot make the panel narrower than 72.
  EXPECT_EQ(hud()->hudView()->bounds().size,
            (Size{std::max(text.width, 48.0) + 24, text.height + 48 + 32}));
  EXPECT_DOUBLE_EQ(hud()->indefiniteAnimatedView()->center().y, 36);

  // Spinner without text: 60 x 60 in an 84 x 84 panel.
  ZELTProgressHUD::show();
  os::testing::runUntilIdle();
  EXPECT_EQ(hud()->indefiniteAnimatedView()->frame().size, (Size{60, 60}));
  EXPECT_EQ(hud()->hudView()->bounds().size, (Size{84, 84}));

  // An image of 28 x 28 with text.
  auto image = os::graphics::Image::imageWithColor(os::ui::Color::redColor(), Size{10, 10}, 1);
  // The picture is 10 x 10, but the layout counts the image view's set size of 28 x 28, with the
  // same margins and gap as for the spinner.
  ZELTProgressHUD::showImage(image, "成功");
  os::testing::runUntilIdle();
  text = labelSize("成功");
  EXPECT_EQ(hud()->hudView()->bounds().size,
            (Size{std::max(text.width, 28.0) + 24, text.height + 28 + 32}));
  // Centred on the screen.
  EXPECT_EQ(hud()->hudView()->center(), window_->center());
}

TEST_F(ZELTProgressHUDTest, SecondMessageRestartsTheDisplayTime) {
  ZELTProgressHUD::showSuccessWithStatus("第一条");
  os::testing::advance(1.0);
  const std::string longer(100, 'x');
  ZELTProgressHUD::showSuccessWithStatus(longer);
  os::testing::runUntilIdle();
  EXPECT_EQ(hud()->statusLabel()->text(), longer);
  os::testing::advance(6.4);
  EXPECT_TRUE(ZELTProgressHUD::iZELTisible());
  os::testing::advance(0.2);
  EXPECT_FALSE(ZELTProgressHUD::iZELTisible());
  EXPECT_NEAR(timeOf("WillDisappearNotification"), 7.5, 1e-6);
}

TEST_F(ZELTProgressHUDTest, ErrorReplacesASpinner) {
  ZELTProgressHUD::show();
  os::testing::advance(1);
  EXPECT_EQ(hud()->activityCount(), 1u);
  EXPECT_TRUE(hud()->indefiniteAnimatedView()->superview());

  ZELTProgressHUD::showErrorWithStatus("请先登录");
  os::testing::runUntilIdle();
  // The dismissal asked for first and the message after it both run within this turn. The HUD is
  // up again although its fade-out had only just begun, while the spinner is gone and the count is
  // back to 0.
  EXPECT_TRUE(ZELTProgressHUD::iZELTisible());
  EXPECT_FALSE(hud()->indefiniteAnimatedView()->superview());
  EXPECT_EQ(hud()->activityCount(), 0u);
  EXPECT_EQ(hud()->statusLabel()->text(), "请先登录");
  // The message fades in afresh, so its 2.0 s start at 0.15 s and end at 2.15 s: at 2.1 s it is
  // still up, and at 2.5 s it is gone.
  os::testing::advance(2.1);
  EXPECT_TRUE(ZELTProgressHUD::iZELTisible());
  os::testing::advance(0.4);
  EXPECT_FALSE(ZELTProgressHUD::iZELTisible());
}

// Shows what counts as an activity: show() and a progress of exactly 0 each add one, while a
// progress such as 0.5 adds none. Each popActivity takes one away, and the HUD goes only when the
// count gets to 0.
TEST_F(ZELTProgressHUDTest, ActivityCount) {
  ZELTProgressHUD::showProgress(0.5f);
  os::testing::runUntilIdle();
  EXPECT_EQ(hud()->activityCount(), 0u);
  EXPECT_DOUBLE_EQ(hud()->ringView()->strokeEnd(), 0.5);
  EXPECT_TRUE(hud()->ringView()->superview());
  // Reading the spinner makes it if need be, so the test asks whether it has a superview, not
  // whether it exists.
  EXPECT_FALSE(hud()->indefiniteAnimatedView()->superview());

  ZELTProgressHUD::showProgress(0);
  ZELTProgressHUD::show();
  os::testing::runUntilIdle();
  EXPECT_EQ(hud()->activityCount(), 2u);
  EXPECT_FALSE(hud()->ringView()->superview());

  // The count goes from 2 to 1 here and the HUD stays; the second call takes it to 0 and starts
  // the dismissal.
  ZELTProgressHUD::popActivity();
  os::testing::advance(1);
  EXPECT_TRUE(ZELTProgressHUD::iZELTisible());
  ZELTProgressHUD::popActivity();
  os::testing::advance(1);
  EXPECT_FALSE(ZELTProgressHUD::iZELTisible());

  // With a count of 0, popActivity dismisses at once.
  ZELTProgressHUD::showProgress(0.3f);
  os::testing::advance(1);
  ZELTProgressHUD::popActivity();
  os::testing::advance(1);
  EXPECT_FALSE(ZELTProgressHUD::iZELTisible());
}

TEST_F(ZELTProgressHUDTest, GraceIntervalHidesQuickWork) {
  ZELTProgressHUD::setGraceTimeInterval(1);
  ZELTProgressHUD::show();
  os::testing::advance(0.5);
  EXPECT_FALSE(ZELTProgressHUD::iZELTisible());
  EXPECT_TRUE(hud()->graceTimer());
  // The dismissal comes at 0.5 s of a grace time of 1 s and cancels the pending show, so nothing
  // has appeared even 3 s later. The disappear notifications are posted all the same, without any
  // appear notification before them.
  ZELTProgressHUD::dismiss();
  os::testing::advance(3);
  EXPECT_FALSE(ZELTProgressHUD::iZELTisible());
  EXPECT_EQ(names(),
            (std::vector<std::string>{"WillDisappearNotification", "DidDisappearNotification"}));

  ZELTProgressHUD::show();
  os::testing::advance(0.9);
  EXPECT_FALSE(ZELTProgressHUD::iZELTisible());
  os::testing::advance(0.2);
  EXPECT_TRUE(ZELTProgressHUD::iZELTisible());
}

// The mask type given to a show is kept beside the settings: the default stays None, and the next
// show without a mask type goes back to it, both in the cover's colour and in whether it takes
// touches.
TEST_F(ZELTProgressHUDTest, MaskTypeOfOneShowOnly) {
  ZELTProgressHUD::showWithStatus("处理中", ZELTProgressHUDMaskType::Black);
  os::testing::runUntilIdle();
  EXPECT_EQ(hud()->maskType(), ZELTProgressHUDMaskType::Black);
  EXPECT_EQ(hud()->backgroundView()->backgroundColor(), os::ui::Color::colorWithWhite(0, 0.4));
  EXPECT_TRUE(hud()->controlView()->isUserInteractionEnabled());
  EXPECT_EQ(hud()->settings().defaultMaskType, ZELTProgressHUDMaskType::None);

  ZELTProgressHUD::showInfoWithStatus("下一条");
  os::testing::runUntilIdle();
  EXPECT_EQ(hud()->maskType(), ZELTProgressHUDMaskType::None);
  EXPECT_EQ(hud()->backgroundView()->backgroundColor(), os::ui::Color::clearColor());
  EXPECT_FALSE(hud()->controlView()->isUserInteractionEnabled());

  ZELTProgressHUD::showWithMaskType(ZELTProgressHUDMaskType::Gradient);
  os::testing::runUntilIdle();
  // This getter returns the stored layer without making one, so it has to be checked for null
  // before use, unlike the getters of the views.
  ASSERT_TRUE(hud()->backgroundRadialGradientLayer());
  EXPECT_EQ(hud()->backgroundRadialGradientLayer()->superlayer(), hud()->backgroundView()->layer());
}

TEST_F(ZELTProgressHUDTest, TouchesOnACoverThatTakesThem) {
  ZELTProgressHUD::showWithStatus("处理中", ZELTProgressHUDMaskType::Clear);
  // Waits out the fade-in of 0.15 s, so both appear notifications come before the two that the tap
  // adds. That makes the four expected at least, with the touch event ahead of the touch inside
  // the panel.
  os::testing::advance(0.2);
  os::testing::tap(hud()->hudView());
  os::testing::runUntilIdle();
  auto all = names();
  ASSERT_GE(all.size(), 4u);
  EXPECT_EQ(all[all.size() - 2], "DidReceiveTouchEventNotification");
  EXPECT_EQ(all.back(), "DidTouchDownInsideNotification");

  // Without a cover the touch goes past the HUD.
  ZELTProgressHUD::showWithStatus("处理中");
  os::testing::runUntilIdle();
  // Counted after the new show has taken effect, so that only the tap could change the number.
  const std::size_t before = names().size();
  os::testing::tap(hud()->hudView());
  os::testing::runUntilIdle();
  EXPECT_EQ(names().size(), before);
}

TEST_F(ZELTProgressHUDTest, HapticsOncePerMessage) {
  // The list of haptics lives on the shared instance and is not emptied between tests, so the test
  // compares with the count before and later looks only at the last three entries.
  const std::size_t before = hud()->hapticFeedbacks().size();
  ZELTProgressHUD::showErrorWithStatus("不发送");
  os::testing::runUntilIdle();
  EXPECT_EQ(hud()->hapticFeedbacks().size(), before);

  ZELTProgressHUD::setHapticsEnabled(true);
  ZELTProgressHUD::showInfoWithStatus("a");
  ZELTProgressHUD::showSuccessWithStatus("b", ZELTProgressHUDMaskType::Black);
  ZELTProgressHUD::showErrorWithStatus("c");
  // The three messages take effect in one turn, each replacing the one before, and yet each sends
  // its own haptic. An info message is sent as Warning; there is no feedback type of its own for
  // it.
  os::testing::runUntilIdle();
  const auto& sent = hud()->hapticFeedbacks();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(
      std::vector<ZELTHapticFeedback>(sent.end() - 3, sent.end()),
      (std::vector<ZELTHapticFeedback>{ZELTHapticFeedback::Warning, ZELTHapticFeedback::Success,
                                       ZELTHapticFeedback::Error}));
}

TEST_F(ZELTProgressHUDTest, ForeverStaysUntilDismissed) {
  ZELTProgressHUD::setMinimumDismissTimeInterval(std::numeric_limits<double>::infinity());
  ZELTProgressHUD::showInfoWithStatus("一直显示");
  os::testing::advance(1);
  // The fade-in ended long ago, when a display timer would have been armed. An infinite display
  // time arms none, so nothing is left that could take the message away.
  EXPECT_FALSE(hud()->fadeOutTimer());
  os::testing::advance(1e6);
  EXPECT_TRUE(ZELTProgressHUD::iZELTisible());
  ZELTProgressHUD::dismissWithDelay(std::numeric_limits<double>::max());
  os::testing::advance(10);
  EXPECT_TRUE(ZELTProgressHUD::iZELTisible());
  bool completed = false;
  // Replaces the endless delay asked for above and fades out at once. The completion writes to a
  // local variable, so it has to run before the test returns.
  ZELTProgressHUD::dismissWithCompletion([&] { completed = true; });
  os::testing::advance(1);
  EXPECT_FALSE(ZELTProgressHUD::iZELTisible());
  EXPECT_TRUE(completed);
}

TEST_F(ZELTProgressHUDTest, ImagesAreTintedAsTemplates) {
  auto image = os::graphics::Image::imageWithColor(os::ui::Color::redColor(), Size{10, 10}, 1);
  ZELTProgressHUD::showImage(image, "提示");
  os::testing::runUntilIdle();
  ASSERT_TRUE(hud()->imageView()->image());
  EXPECT_EQ(hud()->imageView()->image()->renderingMode(),
            os::graphics::ImageRenderingMode::AlwaysTemplate);
  // The light style's foreground colour is the tint, and it colours the image because the HUD
  // shows it as a template.
  EXPECT_EQ(hud()->imageView()->tintColor(), os::ui::Color::blackColor());

  auto templated = image->imageWithRenderingMode(os::graphics::ImageRenderingMode::AlwaysTemplate);
  ZELTProgressHUD::showImage(templated, "提示");
  os::testing::runUntilIdle();
  // An image that is already a template is used as it is, the same object. With tinting off, the
  // original is likewise passed through unchanged.
  EXPECT_EQ(hud()->imageView()->image(), templated);

  ZELTProgressHUD::setShouldTintImages(false);
  ZELTProgressHUD::showImage(image, "提示");
  os::testing::runUntilIdle();
  EXPECT_EQ(hud()->imageView()->image(), image);
}

// The main thread is blocked in join() while the worker makes its calls, so these must return
// without waiting for the main queue; waiting would deadlock here. The style is set before the
// message is asked for, so the message must already come up dark.
TEST_F(ZELTProgressHUDTest, CallsFromAnotherThreadChangeTheHUDOnTheMainQueue) {
  std::thread worker([] {
    ZELTProgressHUD::setDefaultStyle(ZELTProgressHUDStyle::Dark);
    ZELTProgressHUD::showErrorWithStatus("来自后台");
  });
  worker.join();
  EXPECT_TRUE(os::testing::runMainUntil(
      [] { return ZELTProgressHUD::iZELTisible() && hud()->statusLabel()->text() == "来自后台"; }));
  EXPECT_EQ(hud()->statusLabel()->textColor(), os::ui::Color::whiteColor());
  EXPECT_EQ(hud()->panelBlurStyle(), 2);
}

TEST_F(ZELTProgressHUDTest, NoFrontWindowMeansNothingIsSeen) {
  window_->setHidden(true);
  ZELTProgressHUD::showInfoWithStatus("看不见");
  os::testing::advance(0.2);
  EXPECT_FALSE(hud()->window());
  EXPECT_TRUE(hud()->fadeOutTimer());
}

TEST_F(ZELTProgressHUDTest, ContainerViewHoldsTheOverlay) {
  auto container = std::make_shared<os::ui::View>(Rect(10, 20, 200, 100));
  window_->addSubview(container);
  ZELTProgressHUD::setContainerView(container);
  ZELTProgressHUD::setOffsetFromCenter({5, -5});
  ZELTProgressHUD::showInfoWithStatus("容器");
  os::testing::runUntilIdle();
  EXPECT_EQ(hud()->controlView()->superview(), container);
  // The panel is centred on the container's frame, not on its own bounds: (10 + 200 / 2, 20 + 100
  // / 2) = (110, 70), and the offset (5, -5) makes it (115, 65).
  EXPECT_EQ(hud()->hudView()->center(), (os::ui::Point{115, 65}));
}

TEST_F(ZELTProgressHUDTest, PlacementFollowsTheScreenNotTheKeyboard) {
  // A spinner has no display time, so the panel stays up through the waits of this test.
  ZELTProgressHUD::showWithStatus("处理中");
  os::testing::advance(0.2);
  const os::ui::Rect portrait = os::ui::Screen::mainScreen().bounds();
  EXPECT_EQ(hud()->hudView()->center(),
            (os::ui::Point{portrait.size.width / 2, portrait.size.height / 2}));
  ASSERT_EQ(hud()->hudView()->motionEffects().size(), 1u);

  // A keyboard notification re-runs the placement: still the screen's centre.
  os::foundation::NotificationCenter::defaultCenter().post(
      os::ui::kKeyboardWillShowNotification, os::Value(),
      os::Value::dict({{os::ui::kKeyboardAnimationDurationUserInfoKey, 0.25}}));
  os::testing::advance(0.3);
  EXPECT_EQ(hud()->hudView()->center(),
            (os::ui::Point{portrait.size.width / 2, portrait.size.height / 2}));

  // Turning the status bar moves the panel to the new centre.
  os::ui::Application::sharedInstance().setStatusBarOrientation(
      os::ui::kInterfaceOrientationLandscapeRight);
  os::testing::runUntilIdle();
  // The screen's bounds are read again because they follow the status bar's orientation; the
  // portrait values from above would give the wrong centre.
  const os::ui::Rect landscape = os::ui::Screen::mainScreen().bounds();
  EXPECT_EQ(hud()->hudView()->center(),
            (os::ui::Point{landscape.size.width / 2, landscape.size.height / 2}));
  // The application object is shared, so the orientation is put back for the tests that follow.
  os::ui::Application::sharedInstance().setStatusBarOrientation(
      os::ui::kInterfaceOrientationPortrait);
  os::testing::runUntilIdle();
}

TEST_F(ZELTProgressHUDTest, DelayedDismissalTimings) {
  ZELTProgressHUD::showWithStatus("处理中");
  os::testing::advance(0.2);
  ASSERT_TRUE(ZELTProgressHUD::iZELTisible());
  bool completed = false;
  // Times are recorded against start_, so it is moved before the dismissal and the times below
  // count from the request. The delay ends at 1.0 s and the fade-out at 1.15 s; the completion
  // runs at the latter, which is why it is still pending at 1.1 s.
  start_ = os::dispatch::now();
  ZELTProgressHUD::dismissWithDelay(1.0, [&] { completed = true; });
  // The will-disappear notice comes at once; the fade-out waits for the delay.
  os::testing::runUntilIdle();
  EXPECT_EQ(names().back(), "WillDisappearNotification");
  EXPECT_EQ(hud()->activityCount(), 0u);
  os::testing::advance(0.9);
  EXPECT_TRUE(ZELTProgressHUD::iZELTisible());
  os::testing::advance(0.2);
  EXPECT_FALSE(ZELTProgressHUD::iZELTisible());
  EXPECT_FALSE(completed);
  os::testing::advance(0.2);
  EXPECT_TRUE(completed);
  EXPECT_NEAR(timeOf("WillDisappearNotification"), 0, 1e-6);
  EXPECT_NEAR(timeOf("DidDisappearNotification"), 1.15, 1e-6);
  EXPECT_FALSE(hud()->indefiniteAnimatedView()->superview());

  // A show that comes during the fade-out puts the views back; the fade-out's
  // completion then finds the HUD up and does nothing.
  completed = false;
  ZELTProgressHUD::showWithStatus("再次");
  os::testing::advance(0.2);
  ZELTProgressHUD::dismissWithDelay(0.5, [&] { completed = true; });
  // The fade-out began at 0.5 s and would end at 0.65 s, so the next show, at 0.55 s, falls in the
  // middle of it.
  os::testing::advance(0.55);
  ZELTProgressHUD::showWithStatus("又一次");
  os::testing::advance(1);
  EXPECT_TRUE(ZELTProgressHUD::iZELTisible());
  EXPECT_FALSE(completed);
  EXPECT_EQ(hud()->statusLabel()->text(), "又一次");
}

TEST_F(ZELTProgressHUDTest, MessageWithAGraceIntervalCountsItsTimeFromTheFadeIn) {
  ZELTProgressHUD::setGraceTimeInterval(1);
  ZELTProgressHUD::showInfoWithStatus("稍后出现");
  os::testing::advance(0.99);
  EXPECT_FALSE(ZELTProgressHUD::iZELTisible());
  EXPECT_TRUE(names().empty());
  os::testing::advance(0.02);
  EXPECT_TRUE(ZELTProgressHUD::iZELTisible());
  os::testing::advance(3);
  EXPECT_FALSE(ZELTProgressHUD::iZELTisible());
  EXPECT_EQ(names(),
            (std::vector<std::string>{"WillAppearNotification", "DidAppearNotification",
                                      "WillDisappearNotification", "DidDisappearNotification"}));
  EXPECT_NEAR(timeOf("WillAppearNotification"), 1.0, 1e-6);
  EXPECT_NEAR(timeOf("DidAppearNotification"), 1.15, 1e-6);
  EXPECT_NEAR(timeOf("WillDisappearNotification"), 3.15, 1e-6);
}

TEST_F(ZELTProgressHUDTest, AShowDuringTheFadeInKeepsItsOwnDisplayTime) {
  // An endless show right after a message is not taken away with the message.
  ZELTProgressHUD::showInfoWithStatus("短");
  os::testing::runUntilIdle();
  ZELTProgressHUD::showWithStatus("加载中");
  // Had the short message's display timer still been armed at the end of its fade-in, it would
  // have taken the spinner away at about 2.15 s.
  os::testing::advance(5);
  EXPECT_TRUE(ZELTProgressHUD::iZELTisible());
  EXPECT_FALSE(hud()->fadeOutTimer());
  EXPECT_EQ(hud()->activityCount(), 1u);
  EXPECT_TRUE(hud()->indefiniteAnimatedView()->superview());

  // A longer message during a fade-in stands for its own display time.
  ZELTProgressHUD::dismiss();
  os::testing::advance(1);
  start_ = os::dispatch::now();
  ZELTProgressHUD::showInfoWithStatus("短");
  os::testing::advance(0.05);
  ZELTProgressHUD::showInfoWithStatus(std::string(100, 'x'));  // 6.5 s
  // Stops at 6.45 s, far beyond the 2.15 s at which the short message would have gone. The longer
  // one, counted from its show at 0.05 s, ends at 6.55 s, between this check and the next.
  os::testing::advance(6.4);
  EXPECT_TRUE(ZELTProgressHUD::iZELTisible());
  os::testing::advance(0.2);
  EXPECT_FALSE(ZELTProgressHUD::iZELTisible());
}

TEST_F(ZELTProgressHUDTest, SetStatusChangesTheTextAndTheLayout) {
  ZELTProgressHUD::showWithStatus("加载中");
  os::testing::advance(0.2);
  const std::string longer = "正在连接服务器，请稍候";
  ZELTProgressHUD::setStatus(longer);
  os::testing::runUntilIdle();
  EXPECT_EQ(hud()->statusLabel()->text(), longer);
  const Size text = labelSize(longer);
  EXPECT_EQ(hud()->hudView()->bounds().size,
            (Size{std::max(text.width, 48.0) + 24, text.height + 48 + 32}));

  // No text: the label hides and the spinner, now at its no-text radius,
  // fills the panel alone.
  ZELTProgressHUD::setStatus(os::Value());
  os::testing::runUntilIdle();
  EXPECT_TRUE(hud()->statusLabel()->isHidden());
  EXPECT_EQ(hud()->hudView()->bounds().size, (Size{84, 84}));
}

// A status carrying a server's message of any length is cut as every label
// of a server text is, whichever call shows it.
TEST_F(ZELTProgressHUDTest, AStatusOfAnyLengthIsCut) {
  const std::string huge(3 * 1024 * 1024, 'y');
  ZELTProgressHUD::showErrorWithStatus(huge);
  os::testing::runUntilIdle();
  EXPECT_EQ(hud()->statusLabel()->text(), os::cutForDisplay(huge));
  // The added letter lies beyond the cut, so the label must show the same text as before.
  ZELTProgressHUD::setStatus(huge + "z");
  os::testing::runUntilIdle();
  EXPECT_EQ(hud()->statusLabel()->text(), os::cutForDisplay(huge));
}

TEST_F(ZELTProgressHUDTest, EveryShownTextIsLoggedOnce) {
  struct Case {
    const char* name;
    std::function<void()> show;
    std::vector<std::string> logged;
  };
  const Case cases[] = {
      {"error",
       [] { ZELTProgressHUD::showErrorWithStatus("服务器异常！"); },
       {"ZELTProgressHUD: 服务器异常！"}},
      {"success",
       [] { ZELTProgressHUD::showSuccessWithStatus("购买成功"); },
       {"ZELTProgressHUD: 购买成功"}},
      {"info", [] { ZELTProgressHUD::showInfoWithStatus("info"); }, {"ZELTProgressHUD: info"}},
      {"spinner", [] { ZELTProgressHUD::showWithStatus("加载中"); }, {"ZELTProgressHUD: 加载中"}},
      {"progress",
       [] { ZELTProgressHUD::showProgress(0.5f, "下载 50%"); },
       {"ZELTProgressHUD: 下载 50%"}},
      {"new status", [] { ZELTProgressHUD::setStatus("正在连接"); }, {"ZELTProgressHUD: 正在连接"}},
      // Shows without a text leave no line.
      {"no text", [] { ZELTProgressHUD::show(); }, {}},
      {"progress without text", [] { ZELTProgressHUD::showProgress(0.2f); }, {}},
      {"status removed", [] { ZELTProgressHUD::setStatus(os::Value()); }, {}},
      {"empty message", [] { ZELTProgressHUD::showErrorWithStatus(""); }, {}},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case holds only that case's lines. The queued work has to run while
    // the capture lives, and comparing the whole list also catches a line logged twice. The HUD
    // stays up between cases, so the status cases change something that is shown.
    os::testing::LogCapture capture;
    c.show();
    os::testing::runUntilIdle();
    EXPECT_EQ(capture.lines(), c.logged) << c.name;
  }
}

TEST_F(ZELTProgressHUDTest, OtherAnimationTypesUseTheSystemIndicator) {
  ZELTProgressHUD::setDefaultAnimationType(ZELTProgressHUDAnimationType::Native);
  ZELTProgressHUD::setDefaultStyle(ZELTProgressHUDStyle::Dark);
  ZELTProgressHUD::showWithStatus("加载中");
  os::testing::advance(0.2);
  // Read while the type is still Native, since reading the spinner after a change of type would
  // replace it. The pointer kept here lets the test examine the indicator after it has been taken
  // out.
  auto native =
      std::dynamic_pointer_cast<os::ui::ActivityIndicatorView>(hud()->indefiniteAnimatedView());
  ASSERT_TRUE(native);
  EXPECT_TRUE(native->superview());
  EXPECT_TRUE(native->isAnimating());
  EXPECT_EQ(native->color(), os::ui::Color::whiteColor());
  EXPECT_EQ(native->activityIndicatorViewStyle(), os::ui::ActivityIndicatorViewStyle::WhiteLarge);
  // The panel is sized around the indicator.
  const Size text = labelSize("加载中");
  // The indicator sets its own size, so the expected panel is built from the size read here; the
  // check that it is above 0 keeps the formula from passing with an empty indicator.
  const Size spinner = native->frame().size;
  EXPECT_GT(spinner.width, 0);
  EXPECT_EQ(hud()->hudView()->bounds().size,
            (Size{std::max(text.width, spinner.width) + 24, text.height + spinner.height + 32}));

  ZELTProgressHUD::dismiss();
  os::testing::advance(0.5);
  EXPECT_FALSE(native->isAnimating());
  EXPECT_FALSE(native->superview());

  // Back to the arc spinner: the indicator is replaced.
  ZELTProgressHUD::setDefaultAnimationType(ZELTProgressHUDAnimationType::Flat);
  ZELTProgressHUD::show();
  os::testing::advance(0.2);
  auto arc = std::dynamic_pointer_cast<ZELTIndefiniteAnimatedView>(hud()->indefiniteAnimatedView());
  ASSERT_TRUE(arc);
  EXPECT_TRUE(arc->superview());
  EXPECT_EQ(arc->strokeColor(), os::ui::Color::whiteColor());
}

TEST(ZELTIndicatorTest, SpinnerGeometryAndLayer) {
  auto spinner = std::make_shared<ZELTIndefiniteAnimatedView>(Rect());
  spinner->setStrokeThickness(2);
  spinner->setRadius(24);
  EXPECT_EQ(spinner->sizeThatFits({}), (Size{60, 60}));
  // The arc's layer exists only while the spinner has a superview: none before it is added, none
  // after it is removed.
  EXPECT_FALSE(spinner->currentAnimatedLayer());

  auto parent = std::make_shared<os::ui::View>(Rect(0, 0, 100, 100));
  spinner->setFrame(Rect(0, 0, 60, 60));
  parent->addSubview(spinner);
  auto layer = spinner->currentAnimatedLayer();
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->frame(), Rect(0, 0, 60, 60));
  EXPECT_EQ(layer->lineCap(), "round");
  EXPECT_TRUE(layer->animationForKey("progress"));
  ASSERT_TRUE(layer->mask());
  EXPECT_TRUE(layer->mask()->animationForKey("rotate"));

  spinner->setRadius(24);  // same radius: same layer
  EXPECT_EQ(spinner->currentAnimatedLayer(), layer);
  spinner->setRadius(18);  // new radius: a new layer at once
  EXPECT_NE(spinner->currentAnimatedLayer(), layer);
  // The view's frame is still 60 x 60, so the new layer's size comes from the radius, not from the
  // frame.
  EXPECT_EQ(spinner->currentAnimatedLayer()->frame().size, (Size{48, 48}));

  spinner->removeFromSuperview();
  EXPECT_FALSE(spinner->currentAnimatedLayer());
}

TEST(ZELTIndicatorTest, RingStrokeEnd) {
  auto ring = std::make_shared<ZELTProgressAnimatedView>(Rect());
  ring->setRadius(18);
  ring->setStrokeThickness(2);
  // Set before there is a layer: the view has to keep the value and hand it to the layer made when
  // it is added to the parent. Later changes go straight to the living layer.
  ring->setStrokeEnd(0.25);
  auto parent = std::make_shared<os::ui::View>(Rect(0, 0, 100, 100));
  parent->addSubview(ring);
  ASSERT_TRUE(ring->currentAnimatedLayer());
  EXPECT_DOUBLE_EQ(ring->currentAnimatedLayer()->strokeEnd(), 0.25);
  ring->setStrokeEnd(1);
  EXPECT_DOUBLE_EQ(ring->currentAnimatedLayer()->strokeEnd(), 1);
  EXPECT_EQ(ring->sizeThatFits({}), (Size{48, 48}));
}

TEST(ZELTIndicatorTest, GradientDarkensBeyondItsRadius) {
  ZELTRadialGradientLayer layer;
  layer.setFrame(Rect(0, 0, 320, 568));
  layer.setGradientCenter({160, 284});
  auto context = os::graphics::Context::createImageContext(Size{320, 568}, false, 1);
  ASSERT_TRUE(context);
  // Drawn straight into a bitmap, so no view or window is needed; at scale 1 a pixel stands for a
  // point.
  layer.drawInContext(*context);
  auto bitmap = context->makeImage();
  ASSERT_TRUE(bitmap);
  std::uint8_t centre[4], corner[4];
  bitmap->pixelRGBA(160, 284, centre);
  bitmap->pixelRGBA(0, 0, corner);
  // The fourth byte is the alpha. The centre is almost clear, while the corner, about 326 points
  // away (the root of 160² + 284²), has 191 of 255, an opacity of 75 %.
  EXPECT_LE(centre[3], 2);
  EXPECT_NEAR(corner[3], 191, 2);
}

}  // namespace
