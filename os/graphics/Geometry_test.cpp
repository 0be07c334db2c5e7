/*
 * Pins down the geometry functions with small hand-checked rectangles and transforms. Results are
 * compared exactly where the arithmetic is on small whole numbers or halves, and within 1e-12
 * where sines or an inverse bring in rounding.
 */
#include "os/graphics/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "os/graphics/GraphicsTestSupport_test.h"

namespace os::graphics {
namespace {

using testsupport::kPi;

// The origin is the far corner here: x runs from 10 + (-4) = 6 to 10, and y from 20 - 6 = 14 to
// 20.
TEST(Geometry, RectEdgesStandardiseNegativeSizes) {
  Rect r(10, 20, -4, -6);
  EXPECT_EQ(minX(r), 6);
  EXPECT_EQ(maxX(r), 10);
  EXPECT_EQ(minY(r), 14);
  EXPECT_EQ(maxY(r), 20);
  EXPECT_EQ(width(r), 4);
  EXPECT_EQ(standardize(r), Rect(6, 14, 4, 6));
}

TEST(Geometry, InsetUnionIntersection) {
  Rect a(0, 0, 10, 10), b(5, 5, 10, 10);
  // Both sides move, so the width loses twice dx: 10 - 2·2 = 6, and the height 10 - 2·3 = 4.
  EXPECT_EQ(inset(a, 2, 3), Rect(2, 3, 6, 4));
  EXPECT_TRUE(isNull(inset(a, 6, 0)));  // would have a negative width
  EXPECT_EQ(inset(a, -1, -1), Rect(-1, -1, 12, 12));
  EXPECT_EQ(unionRect(a, b), Rect(0, 0, 15, 15));
  EXPECT_EQ(unionRect(rectNull(), b), b);
  EXPECT_EQ(intersection(a, b), Rect(5, 5, 5, 5));
  EXPECT_TRUE(isNull(intersection(a, Rect(20, 20, 1, 1))));
  EXPECT_TRUE(isEmpty(rectNull()));
  EXPECT_FALSE(intersects(a, Rect(10, 0, 5, 5)));  // touching edges only
}

TEST(Geometry, ContainsIncludesMinEdgesOnly) {
  Rect r(0, 0, 10, 10);
  EXPECT_TRUE(contains(r, Point{0, 0}));
  EXPECT_FALSE(contains(r, Point{10, 5}));
  // Unlike a point, an inner rectangle may reach the max edge: 2 + 8 = 10 still fits, 2 + 9 = 11
  // does not.
  EXPECT_TRUE(contains(r, Rect(2, 2, 8, 8)));
  EXPECT_FALSE(contains(r, Rect(2, 2, 9, 8)));
  // Edges are rounded outwards, not the size: x spans 0.5 to 1.7, which becomes 0 to 2.
  EXPECT_EQ(integral(Rect(0.5, 0.5, 1.2, 1.0)), Rect(0, 0, 2, 2));
}

TEST(Geometry, DivideAndInsets) {
  Rect slice, rem;
  divide(Rect(0, 0, 100, 50), &slice, &rem, 30, RectEdge::MaxX);
  EXPECT_EQ(slice, Rect(70, 0, 30, 50));
  EXPECT_EQ(rem, Rect(0, 0, 70, 50));
  // Width is 100 - 2 - 4 and height 50 - 1 - 3.
  EXPECT_EQ(insetRect(Rect(0, 0, 100, 50), EdgeInsets{1, 2, 3, 4}), Rect(2, 1, 94, 46));
}

TEST(Geometry, TransformsFollowThePlatformOrder) {
  // translate(t, ...) applies the translation first, then t.
  AffineTransform t = translate(makeScale(2, 3), 10, 0);
  // (1 + 10)·2 = 22; scaling first would give 12.
  Point p = apply(t, Point{1, 1});
  EXPECT_DOUBLE_EQ(p.x, 22);
  EXPECT_DOUBLE_EQ(p.y, 3);
  // concat(a, b): a first.
  AffineTransform c = concat(makeTranslation(10, 0), makeScale(2, 2));
  p = apply(c, Point{1, 1});
  EXPECT_DOUBLE_EQ(p.x, 22);
  EXPECT_DOUBLE_EQ(p.y, 2);
  AffineTransform r = makeRotation(kPi / 2);
  p = apply(r, Point{1, 0});
  EXPECT_NEAR(p.x, 0, 1e-12);
  EXPECT_NEAR(p.y, 1, 1e-12);
  AffineTransform inv = invert(c);
  Point back = apply(inv, apply(c, Point{3, 4}));
  EXPECT_NEAR(back.x, 3, 1e-12);
  EXPECT_NEAR(back.y, 4, 1e-12);
  AffineTransform singular = makeScale(0, 1);
  EXPECT_EQ(invert(singular), singular);
  EXPECT_TRUE(isIdentity(concat(c, inv)) || std::fabs(concat(c, inv).a - 1) < 1e-12);
  // A quarter turn maps (x, y) to (-y, x), so the box spans x -1 to 0 and y 0 to 2.
  Rect box = apply(r, Rect(0, 0, 2, 1));
  EXPECT_NEAR(box.origin.x, -1, 1e-12);
  EXPECT_NEAR(box.size.width, 1, 1e-12);
  EXPECT_NEAR(box.size.height, 2, 1e-12);
}

TEST(Geometry, Descriptions) { EXPECT_EQ(toString(Rect(0, 0, 10, 20.5)), "{{0, 0}, {10, 20.5}}"); }

}  // namespace
}  // namespace os::graphics
