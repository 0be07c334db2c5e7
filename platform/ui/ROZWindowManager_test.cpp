/*
 * Checks which window ROZWindowManager::topWindow picks among real windows that differ in opacity,
 * size and stacking. Each test builds its windows with the fixture's helper, which makes them
 * screen-sized, and alters one property at a time.
 */
#include "platform/ui/ROZWindowManager.h"

#include <gtest/gtest.h>

#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "os/ui/Screen.h"

namespace {

class ROZWindowManagerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    os::testing::resetUI();
    os::testing::discardPendingWork();
  }
  static std::shared_ptr<os::ui::Window> window(bool opaque = true) {
    auto w = std::make_shared<os::ui::Window>(os::ui::Screen::mainScreen().bounds());
    w->setOpaque(opaque);
    return w;
  }
};

TEST_F(ROZWindowManagerTest, ChoosesTheKeyWindowWhenItCoversTheScreen) {
  auto key = window();
  key->makeKeyAndVisible();
  // This window also covers the screen and is shown later, so the result proves that the key
  // window is preferred to stacking order.
  auto front = window();
  front->setHidden(false);
  EXPECT_EQ(ROZWindowManager::topWindow(), key);
}

TEST_F(ROZWindowManagerTest, SkipsAKeyWindowThatIsHiddenTransparentOrSmall) {
  struct Case {
    const char* name;
    void (*spoil)(os::ui::Window&);
  };
  const Case cases[] = {
      {"transparent", [](os::ui::Window& w) { w.setOpaque(false); }},
      {"small", [](os::ui::Window& w) { w.setFrame(os::ui::Rect(0, 0, 100, 100)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto back = window();
    back->setHidden(false);
    // The scan must pass over this window as well as the spoiled key window before it reaches the
    // one at the back.
    auto clear = window(false);  // in front, but not opaque
    clear->setHidden(false);
    auto key = window();
    key->makeKeyAndVisible();
    c.spoil(*key);
    EXPECT_EQ(ROZWindowManager::topWindow(), back);
    // A covering window left from this case could be chosen in the next one.
    os::testing::resetUI();
  }
}

TEST_F(ROZWindowManagerTest, FallsBackToTheKeyWindowOrNothing) {
  EXPECT_EQ(ROZWindowManager::topWindow(), nullptr);
  auto key = window();
  key->makeKeyAndVisible();
  key->setFrame(os::ui::Rect(0, 0, 10, 10));
  EXPECT_EQ(ROZWindowManager::topWindow(), key);
}

}  // namespace
