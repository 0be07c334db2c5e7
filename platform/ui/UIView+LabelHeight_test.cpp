/*
 * Checks three UI helpers: text height measured for a given width, a border colour set on a layer
 * and read back, and a bar button item whose custom view is a button sized from the arguments or
 * from an image. The tests are independent; only the last one touches shared state, the named
 * image cache, and it clears that cache before and after its use.
 */
#include <gtest/gtest.h>

#include "os/foundation/TestSupport.h"
#include "os/ui/Label.h"
#include "platform/ui/CALayer+MVColor.h"
#include "platform/ui/UIBarButtonItem+Extension.h"
#include "platform/ui/UIView+LabelHeight.h"

namespace {

TEST(UIViewLabelHeightTest, WrapsAtTheWidth) {
  auto font = os::text::Font::systemFontOfSize(14);
  const std::string text = "这是一段需要换行的很长很长的说明文字，用来测量高度";
  const double narrow = UIView_LabelHeight::getLabelHeightByWidth(60, text, font);
  const double wide = UIView_LabelHeight::getLabelHeightByWidth(2000, text, font);
  // More than twice the one-line height means the text took at least three lines at 60 pt.
  EXPECT_GT(narrow, wide * 2);
  // The same measurement as a label of unlimited lines.
  os::ui::Label label(os::ui::Rect(0, 0, 60, 0));
  label.setFont(font);
  label.setNumberOfLines(0);
  label.setText(text);
  // The height limit of 1e9 is effectively none, so the width alone decides the wrapping.
  EXPECT_EQ(narrow, label.sizeThatFits({60, 1e9}).height);
  EXPECT_EQ(UIView_LabelHeight::getLabelHeightByWidth(100, "", font), 0);
}

TEST(CALayerMVColorTest, BorderColourRoundTrip) {
  os::ui::Layer layer;
  setBorderUIColor(layer, os::ui::Color::redColor());
  EXPECT_EQ(borderUIColor(layer), os::ui::Color::redColor());
  setBorderUIColor(layer, std::nullopt);
  EXPECT_FALSE(borderUIColor(layer));
}

TEST(UIBarButtonItemExtensionTest, SizeFromTheImageWhenWidthIsZero) {
  // No such images in the bundle: an empty button for width 0, the size otherwise.
  int taps = 0;
  auto item = UIBarButtonItem_Extension::itemWithTarget(
      nullptr, [&](os::ui::Control&, const os::ui::Event*) { ++taps; }, "missing", "missing_h",
      {30, 20});
  auto button = std::dynamic_pointer_cast<os::ui::Button>(item->customView());
  ASSERT_TRUE(button);
  EXPECT_EQ(button->frame().size, (os::ui::Size{30, 20}));
  button->sendActionsForControlEvents(os::ui::kControlEventTouchUpInside);
  EXPECT_EQ(taps, 1);
  auto zero = UIBarButtonItem_Extension::itemWithTarget(nullptr, nullptr, "missing", "", {0, 44});
  // Width 0 asks for the image's size; with no image found, the given height of 44 is not used
  // either.
  EXPECT_EQ(zero->customView()->frame().size, (os::ui::Size{0, 0}));

  // Width 0 takes the normal image's size (the main bundle's image).
  os::foundation::testsupport::ScopedEnvironment env;
  // Cleared first so that the lookup reads the file written below, and again at the end so that
  // the image does not stay cached for later tests.
  os::graphics::Image::clearNamedCache();
  env.write("Bundle/nav_back.png",
            os::graphics::PNGRepresentation(
                *os::graphics::Image::imageWithColor(os::ui::Color::redColor(), {12, 22}, 1)));
  auto sized =
      UIBarButtonItem_Extension::itemWithTarget(nullptr, nullptr, "nav_back", "nav_back", {0, 44});
  EXPECT_EQ(sized->customView()->frame().size, (os::ui::Size{12, 22}));
  os::graphics::Image::clearNamedCache();
}

}  // namespace
