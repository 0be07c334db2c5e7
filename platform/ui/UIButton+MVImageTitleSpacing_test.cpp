/*
 * Checks the inset arithmetic of layoutButtonWithEdgeInsetsStyle for each named style and two
 * unknown ones, and the per-state colour background. Expected insets are built from sizes read off
 * a button that has been laid out, so the title's font metrics are not fixed here.
 */
#include <gtest/gtest.h>

#include "platform/ui/UIButton+FillColor.h"
#include "platform/ui/UIButton+MVImageTitleSpacing.h"

using os::ui::EdgeInsets;

namespace {

TEST(UIButtonSpacingTest, InsetsByStyle) {
  auto button = std::make_shared<os::ui::Button>(os::ui::Rect(0, 0, 100, 80));
  button->setImage(os::ui::Image::imageWithColor(os::ui::Color::redColor(), {20, 10}, 1),
                   os::ui::kControlStateNormal);
  button->setTitle("我的", os::ui::kControlStateNormal);
  // The image view needs its frame before it is measured; the two assertions on 20 and 10 stop the
  // test if the layout did not provide it.
  button->layoutSubviews();
  const double iw = button->imageView()->frame().size.width;
  const double ih = button->imageView()->frame().size.height;
  const auto label = button->titleLabel()->intrinsicContentSize();
  const double lw = label.width, lh = label.height, s = 2;  // space 4
  ASSERT_EQ(iw, 20);
  ASSERT_EQ(ih, 10);
  struct Case {
    MVButtonEdgeInsetsStyle style;
    EdgeInsets title, image;
  };
  const Case cases[] = {
      {0, {0, -iw, -ih - s, 0}, {-lh - s, 0, 0, -lw}},
      {1, {0, s, 0, -s}, {0, -s, 0, s}},
      {2, {-ih - s, -iw, 0, 0}, {0, 0, -lh - s, -lw}},
      {3, {0, -iw - s, 0, iw + s}, {0, lw + s, 0, -lw - s}},
      {4, {}, {}},
      {99, {}, {}},
  };
  for (const auto& c : cases) {
    // Starting from insets of 1 shows that styles 4 and 99 really clear them. For style 0, the
    // title's bottom inset becomes -10 - 2 = -12.
    button->setTitleEdgeInsets({1, 1, 1, 1});
    button->setImageEdgeInsets({1, 1, 1, 1});
    layoutButtonWithEdgeInsetsStyle(*button, c.style, 4);
    EXPECT_EQ(button->titleEdgeInsets(), c.title) << c.style;
    EXPECT_EQ(button->imageEdgeInsets(), c.image) << c.style;
  }
}

TEST(UIButtonFillColorTest, OneColourBackgroundPerState) {
  os::ui::Button button;
  setBackgroundColor(button, os::ui::Color::redColor(), os::ui::kControlStateHighlighted);
  auto image = button.backgroundImageForState(os::ui::kControlStateHighlighted);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), (os::ui::Size{1, 1}));
  EXPECT_EQ(button.backgroundImageForState(os::ui::kControlStateNormal), nullptr);
}

}  // namespace
