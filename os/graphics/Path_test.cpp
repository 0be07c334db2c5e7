#include "os/graphics/Path.h"

#include <gtest/gtest.h>

#include <cmath>

#include "os/graphics/Context.h"
#include "os/graphics/Image.h"

namespace os::graphics {
namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(Path, RoundedRectsLeaveTheirCornersOut) {
  Path p = Path::bezierPathWithRoundedRect(Rect(0, 0, 100, 50), 20);
  EXPECT_TRUE(p.containsPoint({50, 25}));
  EXPECT_TRUE(p.containsPoint({20, 2}));
  EXPECT_FALSE(p.containsPoint({1, 1}));
  EXPECT_FALSE(p.containsPoint({99, 49}));
  Rect box = p.boundingBox();
  EXPECT_NEAR(box.size.width, 100, 1e-9);
  EXPECT_NEAR(box.size.height, 50, 1e-9);
  // Only the chosen corners are rounded; radii past half the side are cut.
  Path top = Path::bezierPathWithRoundedRect(Rect(0, 0, 100, 50),
                                             kRectCornerTopLeft | kRectCornerTopRight, {500, 500});
  EXPECT_FALSE(top.containsPoint({1, 1}));
  EXPECT_TRUE(top.containsPoint({1, 49}));
  EXPECT_TRUE(Path::bezierPathWithOvalInRect(Rect(0, 0, 10, 10)).containsPoint({5, 5}));
  EXPECT_FALSE(Path::bezierPathWithOvalInRect(Rect(0, 0, 10, 10)).containsPoint({0.5, 0.5}));
}

TEST(Path, ArcsInBothConventions) {
  // UIKit's clockwise YES sweeps towards increasing angles: from 0 to π
  // through π/2, which is downwards (positive y) in y-down drawing.
  Path ui = Path::bezierPathWithArcCenter({0, 0}, 10, 0, kPi, true);
  ui.closeSubpath();
  EXPECT_TRUE(ui.containsPoint({0, 5}));
  EXPECT_FALSE(ui.containsPoint({0, -5}));
  // The lower-level flag is the opposite one.
  Path cg;
  cg.addArc({0, 0}, 10, 0, kPi, true);
  cg.closeSubpath();
  EXPECT_TRUE(cg.containsPoint({0, -5}));
  // A full turn whatever the angles say past 2π.
  Path full;
  full.addArc({0, 0}, 10, 0, 10 * kPi, false);
  EXPECT_TRUE(full.containsPoint({0, -9}));
  EXPECT_TRUE(full.containsPoint({0, 9}));
}

TEST(Path, ArcToPointRoundsACorner) {
  Path p;
  p.moveTo({0, 0});
  p.addArcToPoint({10, 0}, {10, 10}, 4);
  // A line to the first tangent point (6, 0), then the arc ends at (10, 4).
  ASSERT_GE(p.elements().size(), 3u);
  EXPECT_EQ(p.elements()[1].type, PathElement::Type::LineTo);
  EXPECT_NEAR(p.elements()[1].points[0].x, 6, 1e-9);
  EXPECT_NEAR(p.currentPoint().x, 10, 1e-9);
  EXPECT_NEAR(p.currentPoint().y, 4, 1e-9);
  // Collinear points give a plain line.
  Path q;
  q.moveTo({0, 0});
  q.addArcToPoint({5, 0}, {10, 0}, 3);
  EXPECT_EQ(q.elements().back().type, PathElement::Type::LineTo);
  EXPECT_EQ(q.currentPoint(), (Point{5, 0}));
}

TEST(Path, FilledThroughAContext) {
  auto c = Context::createImageContext({20, 20}, false, 1);
  c->addPath(Path::bezierPathWithRoundedRect(Rect(0, 0, 20, 20), 10));
  c->setFillColor(Color::blackColor());
  c->fillPath();
  BitmapPtr b = c->makeImage();
  std::uint8_t p[4];
  b->pixelRGBA(10, 10, p);
  EXPECT_EQ(p[3], 255);
  b->pixelRGBA(0, 0, p);
  EXPECT_EQ(p[3], 0);
}

TEST(Color, ComponentsAndPatterns) {
  Color w = Color::colorWithWhite(0.5, 0.25);
  EXPECT_EQ(w.components(), (std::vector<double>{0.5, 0.25}));
  double white = 0, alpha = 0;
  EXPECT_TRUE(w.getWhite(&white, &alpha));
  EXPECT_EQ(Color::redColor().components().size(), 4u);
  EXPECT_FALSE(Color::redColor().getWhite(&white, &alpha));
  EXPECT_EQ(Color::redColor().colorWithAlphaComponent(0.5).alpha(), 0.5);
  EXPECT_EQ(Color::colorWithHue(0, 1, 1), Color::colorWithRed(1, 0, 0));
  EXPECT_EQ(Color::clearColor().alpha(), 0);
  // A pattern colour tiles its image.
  auto tile = Bitmap::create(2, 1, PixelFormat::straightRGBA());
  std::uint8_t bytes[8] = {255, 0, 0, 255, 0, 0, 255, 255};
  std::copy(bytes, bytes + 8, tile->mutableData());
  Color pattern = Color::colorWithPatternImage(Image::imageWithCGImage(tile));
  EXPECT_EQ(pattern.model(), Color::Model::Pattern);
  EXPECT_TRUE(pattern.components().empty());
  auto c = Context::createImageContext({6, 1}, false, 1);
  c->setFillColor(pattern);
  c->fillRect(Rect(0, 0, 6, 1));
  BitmapPtr img = c->makeImage();
  std::uint8_t p[4];
  img->pixelRGBA(4, 0, p);
  EXPECT_EQ(p[0], 255);
  img->pixelRGBA(5, 0, p);
  EXPECT_EQ(p[2], 255);
}

}  // namespace
}  // namespace os::graphics
