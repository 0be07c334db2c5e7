/*
 * Exercises the colour, screen, window, JSON and image helpers with small fixed inputs and exact
 * expected answers. The orientation and window tests change state of the one shared application,
 * which the PaySDKTest fixture puts back when it is destroyed, so a test can start from a portrait
 * screen of 375 by 812 with no windows of an earlier test.
 */
#include "paysdk/MMPTools.h"

#include <gtest/gtest.h>

#include "os/graphics/Bitmap.h"
#include "os/ui/Application.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"
#include "paysdk/PaySDKTestSupport_test.h"

namespace {

using os::Value;
using paysdk::testsupport::PaySDKTest;

class MMPToolsTest : public PaySDKTest {};

TEST_F(MMPToolsTest, ColoursFromHexText) {
  auto orange = MMPTools::colorWithHexStr("#FF8000");
  ASSERT_TRUE(orange);
  double r, g, b, a;
  ASSERT_TRUE(orange->getRed(&r, &g, &b, &a));
  EXPECT_DOUBLE_EQ(r, 1);
  // The middle pair 80 is 128 in decimal, so green comes back as 128/255, not as one half.
  EXPECT_DOUBLE_EQ(g, 128.0 / 255);
  EXPECT_DOUBLE_EQ(b, 0);
  EXPECT_DOUBLE_EQ(a, 1);
  // Six characters and eight characters both miss the required length of 7, whatever digits they
  // hold.
  EXPECT_FALSE(MMPTools::colorWithHexStr("FF8000"));
  EXPECT_FALSE(MMPTools::colorWithHexStr("#FF80001"));
  EXPECT_FALSE(MMPTools::colorWithHexStr(""));
  // The first character is not examined.
  EXPECT_TRUE(MMPTools::colorWithHexStr("x00ff00"));

  // Reading stops at the first character that is no hex digit, so "1g" gives 1/255. A leading
  // blank and "0x" are passed over, and ten f digits stay at the 32-bit maximum 4294967295 instead
  // of wrapping.
  struct Case {
    std::string text;
    double value;
  } cases[] = {{"ff", 1},
               {"80", 128.0 / 255},
               {"", 0},
               {"zz", 0},
               {" 0x0a", 10.0 / 255},
               {"1g", 1.0 / 255},
               {"ffffffffff", 4294967295.0 / 255}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(MMPTools::floatWithHexStr(c.text), c.value) << c.text;
}

TEST_F(MMPToolsTest, ScreenRectIsPortrait) {
  auto& app = os::ui::Application::sharedInstance();
  EXPECT_EQ(MMPTools::screenRect().size.width, 375);
  EXPECT_EQ(MMPTools::screenRect().size.height, 812);
  app.setStatusBarOrientation(os::ui::kInterfaceOrientationLandscapeRight);
  // Proves that the bounds really turned; without it the checks below could pass with nothing
  // exchanged.
  ASSERT_EQ(os::ui::Screen::mainScreen().bounds().size.width, 812);
  os::ui::Rect rect = MMPTools::screenRect();
  EXPECT_EQ(rect.size.width, 375);
  EXPECT_EQ(rect.size.height, 812);
}

TEST_F(MMPToolsTest, KeyWindowSkipsASmallerOverlay) {
  auto main = std::make_shared<os::ui::Window>(os::ui::Screen::mainScreen().bounds());
  main->makeKeyAndVisible();
  EXPECT_EQ(MMPTools::keyWindow(), main);
  // At 100 by 100 it fails the size comparison, so being the first window is not enough and the
  // key window is the answer.
  auto overlay = std::make_shared<os::ui::Window>(os::ui::Rect(0, 0, 100, 100));
  overlay->setWindowLevel(-1);  // behind: the application's first window
  overlay->setHidden(false);
  ASSERT_EQ(os::ui::Application::sharedInstance().windows().front(), overlay);
  EXPECT_EQ(MMPTools::keyWindow(), main);
  // A first window as large as the screen is taken even when not key.
  auto full = std::make_shared<os::ui::Window>(os::ui::Screen::mainScreen().bounds());
  // Level -2 sorts below the overlay's -1, which puts this window at the front of the list.
  full->setWindowLevel(-2);
  full->setHidden(false);
  EXPECT_EQ(MMPTools::keyWindow(), full);
}

TEST_F(MMPToolsTest, JSONHelpers) {
  EXPECT_EQ(MMPTools::dictFromData(Value(os::Data{'[', '1', ',', '2', ']'})), Value::array({1, 2}));
  EXPECT_TRUE(MMPTools::dictFromData(Value("[1]")).isNil()) << "text is not data";
  EXPECT_TRUE(MMPTools::dictFromData(Value(os::Data{'{'})).isNil());
  EXPECT_EQ(MMPTools::dictFromStr("{\"a\":\"b\"}"), Value::dict({{"a", "b"}}));
  EXPECT_TRUE(MMPTools::dictFromStr("").isNil());
  auto data = MMPTools::dataFromDict(Value::dict({{"a", 1}}));
  ASSERT_TRUE(data);
  EXPECT_EQ(std::string(data->begin(), data->end()), "{\"a\":1}");
  // Writing is stricter than reading: an array parses above but is refused here.
  EXPECT_FALSE(MMPTools::dataFromDict(Value::array({1})));
  EXPECT_EQ(MMPTools::urlEncode("a b/~"), "a%20b%2F~");
}

TEST_F(MMPToolsTest, SolidImage) {
  auto image = MMPTools::imageWithColor(os::graphics::Color::redColor(), os::ui::Size{3, 2});
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size().width, 3);
  EXPECT_EQ(image->size().height, 2);
  // At scale 1 a point is a pixel, so the 3 by 2 size must give a bitmap of 3 by 2.
  EXPECT_EQ(image->scale(), 1);
  auto bitmap = image->CGImage();
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->width(), 3u);
  EXPECT_EQ(bitmap->height(), 2u);
}

}  // namespace
