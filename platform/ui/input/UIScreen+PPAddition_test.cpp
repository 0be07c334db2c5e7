/*
 * Swaps in device profiles of different sizes and checks the class of the main screen. The cached
 * answer of pp_isIPhoneX cannot be reset within a process, so its cases run in child processes
 * that report through their exit code.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "os/device/DeviceProfile.h"
#include "os/testing/UI.h"
#include "os/ui/Application.h"
#include "platform/ui/input/UIScreen+PPAddition.h"

namespace {

void useScreen(double width, double height, double scale = 2) {
  os::device::DeviceProfile profile;
  profile.screenWidth = width;
  profile.screenHeight = height;
  profile.scale = scale;
  os::device::DeviceProfile::setCurrent(profile);
}

class UIScreenPPAdditionTest : public ::testing::Test {
 protected:
  // The profile is process-wide, so it is put back for the tests that follow.
  void TearDown() override {
    os::testing::resetUI();
    os::device::DeviceProfile::reset();
  }
};

TEST_F(UIScreenPPAdditionTest, ScreensAreClassifiedByTheirSizeInPoints) {
  struct Case {
    double width, height;
    long value;
  };
  const Case cases[] = {
      {320, 480, 0},  {320, 568, 1},  {375, 667, 2},   {414, 736, 3},  {375, 812, 4},
      {390, 844, -1}, {414, 896, -1}, {768, 1024, -1}, {320, 481, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    useScreen(c.width, c.height);
    EXPECT_EQ(UIScreen_PPAddition::zui_physicalSize(os::ui::Screen::mainScreen()), c.value);
  }
  // Landscape: the shorter side still comes first.
  useScreen(375, 667);
  // Turning the interface swaps the sides of the bounds; the width of 667 proves that the lookup
  // really gets the longer side first.
  os::ui::Application::sharedInstance().setStatusBarOrientation(
      os::ui::kInterfaceOrientationLandscapeLeft);
  EXPECT_EQ(os::ui::Screen::mainScreen().bounds().size.width, 667);
  EXPECT_EQ(UIScreen_PPAddition::zui_physicalSize(os::ui::Screen::mainScreen()), 2);
}

// pp_isIPhoneX is worked out once per process: each case runs in a fresh
// process of its own (a death test re-runs this binary).
TEST_F(UIScreenPPAdditionTest, IPhoneXIsDecidedOnTheFirstCallAndKept) {
  // The "threadsafe" style starts the binary anew for each death test, so the static has not been
  // set by an earlier call.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        useScreen(390, 844, 3);
        bool first = UIScreen_PPAddition::pp_isIPhoneX();
        useScreen(375, 812, 3);
        std::_Exit(!first && !UIScreen_PPAddition::pp_isIPhoneX() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // The opposite order of the case above: here the first call already sees 375 × 812, so the
  // answer must be true.
  EXPECT_EXIT(
      {
        useScreen(375, 812, 3);
        std::_Exit(UIScreen_PPAddition::pp_isIPhoneX() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
