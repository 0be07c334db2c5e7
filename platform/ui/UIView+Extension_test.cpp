/*
 * Checks the geometry accessors, the layer setters and the corner mask on views built in memory.
 * The setters are tried from a table through their reference forms, the getters through their
 * shared-pointer forms, so both sets of overloads are used. The layer test keeps one view through
 * all its steps and relies on their order, while the table makes a new view for each row.
 */
#include <gtest/gtest.h>

#include "os/ui/ShapeLayer.h"
#include "platform/ui/UIView+Extension.h"

using os::ui::Rect;
using os::ui::View;

namespace {

TEST(UIViewExtensionTest, FrameSettersChangeOneComponentAndKeepTheRest) {
  struct Case {
    const char* name;
    void (*apply)(View&);
    Rect expected;
  };
  // Every case starts from the frame (10, 20, 30, 40).
  const Case cases[] = {
      {"x", [](View& v) { setX(v, 5); }, {5, 20, 30, 40}},
      {"left", [](View& v) { setLeft(v, 6); }, {6, 20, 30, 40}},
      {"y", [](View& v) { setY(v, 7); }, {10, 7, 30, 40}},
      {"top", [](View& v) { setTop(v, 8); }, {10, 8, 30, 40}},
      {"width keeps the origin", [](View& v) { setWidth(v, 100); }, {10, 20, 100, 40}},
      {"height keeps the origin", [](View& v) { setHeight(v, 1); }, {10, 20, 30, 1}},
      {"size",
       [](View& v) {
         setSize(v, {3, 4});
       },
       {10, 20, 3, 4}},
      {"origin",
       [](View& v) {
         setOrigin(v, {-1, -2});
       },
       {-1, -2, 30, 40}},
      {"right moves and keeps the width", [](View& v) { setRight(v, 100); }, {70, 20, 30, 40}},
      {"bottom moves and keeps the height", [](View& v) { setBottom(v, 100); }, {10, 60, 30, 40}},
      {"centerX", [](View& v) { setCenterX(v, 0); }, {-15, 20, 30, 40}},
      {"centerY", [](View& v) { setCenterY(v, 0); }, {10, -20, 30, 40}},
  };
  for (const auto& c : cases) {
    // A new view per row keeps one change from leaking into the next. The start centre is (25,
    // 40), so centerX 0 puts x at 0 - 15 = -15, and centerY 0 puts y at 0 - 20 = -20.
    View view(Rect(10, 20, 30, 40));
    c.apply(view);
    EXPECT_EQ(view.frame(), c.expected) << c.name;
  }
}

TEST(UIViewExtensionTest, GettersReadFrameAndCentre) {
  auto view = std::make_shared<View>(Rect(10, 20, 30, 40));
  EXPECT_EQ(x(view), 10);
  EXPECT_EQ(left(view), 10);
  EXPECT_EQ(y(view), 20);
  EXPECT_EQ(top(view), 20);
  EXPECT_EQ(width(view), 30);
  EXPECT_EQ(height(view), 40);
  // The edges are sums, 10 + 30 and 20 + 40; the centre below is the origin plus half the size, 10
  // + 15 and 20 + 20.
  EXPECT_EQ(right(view), 40);
  EXPECT_EQ(bottom(view), 60);
  EXPECT_EQ(centerX(view), 25);
  EXPECT_EQ(centerY(view), 40);
  EXPECT_EQ(size(view), (os::ui::Size{30, 40}));
  EXPECT_EQ(origin(view), (os::ui::Point{10, 20}));
  // A transformed view: the centre setters move the centre, not the origin.
  view->setTransform(os::graphics::makeScale(2, 2));
  // Scaling leaves the centre at (25, 40), so after the move only its x may differ. The frame is
  // not checked, because it now reflects the transform.
  setCenterX(view, 100);
  EXPECT_EQ(centerX(view), 100);
  EXPECT_EQ(centerY(view), 40);
}

TEST(UIViewExtensionTest, LayerSetters) {
  View view(Rect(0, 0, 50, 20));
  setLayerBorderWidth(view, 2, os::ui::Color::redColor());
  EXPECT_EQ(view.layer()->borderWidth(), 2);
  EXPECT_EQ(*view.layer()->borderColor(), os::ui::Color::redColor());

  // Turns clipping on, which gives the check after setShadow something to prove: that the shadow
  // setter turns it off again.
  setLayerCornerRadius(view, 6);
  EXPECT_EQ(view.layer()->cornerRadius(), 6);
  EXPECT_TRUE(view.clipsToBounds());

  setShadow(view);
  EXPECT_FALSE(view.clipsToBounds());
  EXPECT_EQ(*view.layer()->shadowColor(), os::ui::Color::colorWithRed(0.9, 0.9, 0.9, 1));
  EXPECT_EQ(view.layer()->shadowRadius(), 3);
  EXPECT_EQ(view.layer()->cornerRadius(), 5);
  EXPECT_EQ(view.layer()->shadowOffset(), (os::ui::Size{0, 0}));
  EXPECT_DOUBLE_EQ(view.layer()->shadowOpacity(), 0.9);

  setShadowWithRadius(view, 12);
  EXPECT_EQ(view.layer()->cornerRadius(), 12);
  EXPECT_EQ(view.layer()->shadowRadius(), 3);
  // Four different numbers, so that a swapped pair of arguments would show up in the checks.
  setShadowWithCornerRadius(view, 1, 2, {3, 4});
  EXPECT_EQ(view.layer()->cornerRadius(), 1);
  EXPECT_EQ(view.layer()->shadowRadius(), 2);
  EXPECT_EQ(view.layer()->shadowOffset(), (os::ui::Size{3, 4}));
}

TEST(UIViewExtensionTest, CornerMaskFollowsTheBoundsOfTheCall) {
  View view(Rect(5, 5, 40, 20));
  // The view sits at (5, 5) on purpose: a mask built from the frame would start there and not at
  // (0, 0).
  setCornerRadius(view, 8, os::graphics::kRectCornerTopLeft);
  auto mask = std::dynamic_pointer_cast<os::ui::ShapeLayer>(view.layer()->mask());
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->frame(), Rect(0, 0, 40, 20));
  // The points lie half a unit inside each corner. With radius 8 the arc's centre is (8, 8), and
  // (0.5, 0.5) is about 10.6 away from it, so it falls outside the rounded corner.
  ASSERT_TRUE(mask->path());
  // The top-left corner is cut, the others are square.
  EXPECT_FALSE(mask->path()->containsPoint({0.5, 0.5}));
  EXPECT_TRUE(mask->path()->containsPoint({39.5, 0.5}));
  EXPECT_TRUE(mask->path()->containsPoint({0.5, 19.5}));
  EXPECT_TRUE(mask->path()->containsPoint({39.5, 19.5}));
  // A later size change is not followed.
  setWidth(view, 100);
  // The view is now 100 wide and its mask still 40, so code that resizes a view has to call
  // setCornerRadius again.
  EXPECT_EQ(mask->frame(), Rect(0, 0, 40, 20));
}

}  // namespace
