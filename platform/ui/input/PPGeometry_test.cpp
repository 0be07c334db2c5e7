#include "platform/ui/input/PPGeometry.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "os/device/DeviceProfile.h"

namespace {

TEST(PPGeometry, InsetRectanglesNeverGetANegativeSize) {
  struct Case {
    os::ui::Rect rect;
    os::ui::EdgeInsets insets;
    os::ui::Rect expected;
  };
  const Case cases[] = {
      {{0, 0, 100, 40}, {8, 4, 8, 4}, {4, 8, 92, 24}},
      {{10, 10, 6, 6}, {0, 4, 0, 4}, {14, 10, 0, 6}},  // 6 wide less 8: 0, not −2
      {{0, 0, 10, 10}, {8, 0, 8, 0}, {0, 8, 10, 0}},
      {{0, 0, 24, 24}, {-12, -20, -12, -20}, {-20, -12, 64, 48}},  // negative insets grow it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PPRectInsetEdges(c.rect, c.insets), c.expected);
  }
}

// The width is worked out once per process: checked in a fresh process (a
// death test re-runs this binary).
TEST(PPGeometry, HairlineIsOnePixelOfTheMainScreenKeptFromTheFirstCall) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        os::device::DeviceProfile profile;
        profile.scale = 3;
        os::device::DeviceProfile::setCurrent(profile);
        double first = PPHairlineWidth();
        profile.scale = 2;
        os::device::DeviceProfile::setCurrent(profile);
        std::_Exit(first == 1.0 / 3 && PPHairlineWidth() == 1.0 / 3 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
