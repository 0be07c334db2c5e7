/*
 * Checks the hit area of a 24 × 24 button, first with no insets, then with negative ones, by
 * direct calls and by one simulated tap that must fire the action once.
 */
#include "platform/ui/input/PPButton.h"

#include <gtest/gtest.h>

#include "os/testing/UI.h"
#include "os/ui/Window.h"

namespace {

TEST(PPButton, TouchInsetsWidenTheHitArea) {
  auto window = std::make_shared<os::ui::Window>(os::ui::Rect(0, 0, 320, 480));
  window->makeKeyAndVisible();
  auto button = std::make_shared<PPButton>(os::ui::Rect(100, 100, 24, 24));
  window->addSubview(button);
  int taps = 0;
  button->addTarget(
      nullptr, [&](os::ui::Control&, const os::ui::Event*) { ++taps; },
      os::ui::kControlEventTouchUpInside);

  // Without insets: the bounds only.
  EXPECT_TRUE(button->pointInside({0, 0}, nullptr));
  // One point left of the edge at half height, so only x decides.
  EXPECT_FALSE(button->pointInside({-1, 12}, nullptr));

  button->setTouchInsets({-12, -20, -12, -20});
  // A 64 × 48 area around the centre: x −20 ..< 44, y −12 ..< 36.
  struct Case {
    os::ui::Point p;
    bool inside;
  };
  const Case cases[] = {
      {{-20, -12}, true},   {{43.9, 35.9}, true}, {{-20.1, 12}, false}, {{44, 12}, false},
      {{12, -12.1}, false}, {{12, 36}, false},    {{12, 12}, true},
  };
  // The points are in the button's own coordinates, so its frame origin (100, 100) plays no part.
  for (const Case& c : cases) {
    EXPECT_EQ(button->pointInside(c.p, nullptr), c.inside) << c.p.x << "," << c.p.y;
  }
  // A real tap 18 pt left of the button reaches it.
  EXPECT_TRUE(os::testing::tapAt(button, {-18, 12}));
  EXPECT_EQ(taps, 1);
  os::testing::resetUI();
}

}  // namespace
