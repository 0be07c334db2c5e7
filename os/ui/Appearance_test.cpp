/*
 * Exercises the defaults through the classes that use them: navigation bars and bar button items
 * read a default when asked, while labels receive theirs through applyTo(). The rules are
 * process-wide, so the fixture clears them after each test to keep one test's colours out of the
 * next.
 */
#include "os/ui/Appearance.h"

#include <gtest/gtest.h>

#include "os/testing/UI.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationBar.h"

namespace os::ui {
namespace {

class AppearanceTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Appearance::resetAll();
    os::testing::resetUI();
  }
};

TEST_F(AppearanceTest, ClassDefaultsApplyWhereTheInstanceHasNoValue) {
  Appearance::appearance("UINavigationBar").set("barTintColor", Color::whiteColor());
  auto bar = std::make_shared<NavigationBar>();
  EXPECT_EQ(bar->barTintColor(), Color::whiteColor());
  bar->setBarTintColor(Color::redColor());
  EXPECT_EQ(bar->barTintColor(), Color::redColor()) << "the instance's own value wins";
  // The key ends in the state's number: the attributes come back for kControlStateNormal, and
  // kControlStateSelected stays empty.
  Appearance::appearance("UIBarButtonItem")
      .set("titleTextAttributes.0",
           text::Attributes{{text::kForegroundColorAttributeName, Color::blackColor()}});
  BarButtonItem item("Back", BarButtonItemStyle::Plain);
  auto attrs = item.titleTextAttributesForState(kControlStateNormal);
  ASSERT_EQ(attrs.count(text::kForegroundColorAttributeName), 1u);
  EXPECT_EQ(*attrs[text::kForegroundColorAttributeName].color(), Color::blackColor());
  EXPECT_TRUE(item.titleTextAttributesForState(kControlStateSelected).empty());
}

TEST_F(AppearanceTest, ContainedInDefaultsOnlyInsideTheContainer) {
  auto& scoped = Appearance::appearanceWhenContainedIn("UILabel", {"UINavigationBar"});
  scoped.set("textColor", Color::redColor());
  // Reading back tells whether a default is preset.
  EXPECT_EQ(
      Appearance::appearanceWhenContainedIn("UILabel", {"UINavigationBar"}).get<Color>("textColor"),
      Color::redColor());
  // Asking with another container reaches a separate, empty rule.
  EXPECT_FALSE(Appearance::appearanceWhenContainedIn("UILabel", {"UITabBar"}).has("textColor"));

  auto bar = std::make_shared<NavigationBar>();
  auto inside = std::make_shared<Label>();
  // Containment is found through superviews, so the label must be in the bar before applyTo()
  // runs.
  bar->addSubview(inside);
  auto outside = std::make_shared<Label>();
  EXPECT_EQ(Appearance::applyTo(*inside, inside.get()), std::vector<std::string>{"textColor"});
  EXPECT_EQ(inside->textColor(), Color::redColor());
  EXPECT_TRUE(Appearance::applyTo(*outside, outside.get()).empty());
  EXPECT_EQ(outside->textColor(), Color::blackColor());

  // A plain default and a scoped one: the scoped one wins inside.
  Appearance::appearance("UILabel").set("textColor", Color::greenColor());
  // Both rules match the inside label: green is written first, then the scoped red over it. The
  // outside label matches only the plain rule.
  Appearance::applyTo(*inside, inside.get());
  Appearance::applyTo(*outside, outside.get());
  EXPECT_EQ(inside->textColor(), Color::redColor());
  EXPECT_EQ(outside->textColor(), Color::greenColor());
}

}  // namespace
}  // namespace os::ui
