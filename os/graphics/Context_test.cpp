#include "os/graphics/Context.h"

#include <gtest/gtest.h>

#include <cmath>

#include "os/graphics/GraphicsTestSupport_test.h"
#include "os/graphics/Image.h"
#include "os/graphics/ImageContext.h"

namespace os::graphics {
namespace {

using testsupport::kPi;

using testsupport::px;

std::shared_ptr<Context> rgbaContext(std::size_t w, std::size_t h) {
  return Context::createBitmap(w, h, 8, 0, ColorSpace::DeviceRGB,
                               kImageAlphaPremultipliedFirst | kBitmapByteOrder32Little);
}

TEST(Context, RefusesLayoutsBitmapContextsCannotHold) {
  EXPECT_FALSE(Context::createBitmap(4, 4, 8, 0, ColorSpace::DeviceRGB, kImageAlphaLast));
  EXPECT_FALSE(Context::createBitmap(4, 4, 8, 0, ColorSpace::DeviceRGB, kImageAlphaFirst));
  EXPECT_FALSE(
      Context::createBitmap(0, 4, 8, 0, ColorSpace::DeviceRGB, kImageAlphaPremultipliedLast));
  EXPECT_FALSE(
      Context::createBitmap(4, 4, 16, 0, ColorSpace::DeviceRGB, kImageAlphaPremultipliedLast));
  auto c = Context::createBitmap(5, 4, 8, 0, ColorSpace::DeviceRGB, kImageAlphaPremultipliedLast);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->bytesPerRow(), 20u);
  EXPECT_EQ(c->bitmapInfo(), kImageAlphaPremultipliedLast);
  EXPECT_FALSE(Context::createImageContext({0, 10}, false, 1));
}

TEST(Context, FilledRectInBothCoordinateConventions) {
  // Bitmap context: y grows upwards, so a rect at y 0 is at the bottom.
  auto c = rgbaContext(10, 10);
  c->setFillColor(1, 0, 0, 1);
  c->fillRect(Rect(0, 0, 10, 3));
  BitmapPtr img = c->makeImage();
  EXPECT_EQ(px(img, 5, 9), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(px(img, 5, 0), (std::array<int, 4>{0, 0, 0, 0}));
  // Image context: y grows downwards, in points at scale 2.
  auto ui = Context::createImageContext({5, 5}, false, 2);
  ASSERT_TRUE(ui);
  EXPECT_EQ(ui->width(), 10u);
  ui->setFillColor(Color::blueColor());
  ui->fillRect(Rect(0, 0, 5, 1.5));
  img = ui->makeImage();
  EXPECT_EQ(px(img, 5, 0), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_EQ(px(img, 5, 2), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_EQ(px(img, 5, 3), (std::array<int, 4>{0, 0, 0, 0}));
  // getCTM answers the y-up pixel transform for both.
  AffineTransform ctm = ui->getCTM();
  EXPECT_DOUBLE_EQ(ctm.a, 2);
  EXPECT_DOUBLE_EQ(ctm.d, -2);
  EXPECT_DOUBLE_EQ(ctm.ty, 10);
  EXPECT_TRUE(isIdentity(c->getCTM()));
}

TEST(Context, CircleCentreAndCorner) {
  auto c = rgbaContext(21, 21);
  c->setFillColor(Color::greenColor());
  c->fillEllipseInRect(Rect(0, 0, 21, 21));
  BitmapPtr img = c->makeImage();
  EXPECT_EQ(px(img, 10, 10), (std::array<int, 4>{0, 255, 0, 255}));
  EXPECT_EQ(px(img, 0, 0)[3], 0);
  EXPECT_EQ(px(img, 20, 20)[3], 0);
  // An arc path: a full circle with addArc, stroked.
  auto s = rgbaContext(21, 21);
  s->setStrokeColor(Color::blackColor());
  s->setLineWidth(2);
  s->addArc(10.5, 10.5, 8, 0, 2 * kPi, 0);
  s->strokePath();
  img = s->makeImage();
  EXPECT_EQ(px(img, 10, 10)[3], 0);    // centre untouched
  EXPECT_GT(px(img, 18, 10)[3], 200);  // on the ring
  EXPECT_TRUE(s->isPathEmpty());       // painting consumes the path
}

TEST(Context, ArcDirectionFlag) {
  // Half circles from angle 0 to π: clockwise 0 sweeps through π/2 (up in a
  // y-up context), clockwise 1 through -π/2.
  for (int clockwise : {0, 1}) {
    auto c = rgbaContext(20, 20);
    c->setFillColor(Color::blackColor());
    c->moveToPoint(10, 10);
    c->addArc(10, 10, 8, 0, kPi, clockwise);
    c->closePath();
    c->fillPath();
    BitmapPtr img = c->makeImage();
    int top = px(img, 10, 4)[3], bottom = px(img, 10, 15)[3];
    if (clockwise == 0) {
      EXPECT_GT(top, 200);
      EXPECT_EQ(bottom, 0);
    } else {
      EXPECT_EQ(top, 0);
      EXPECT_GT(bottom, 200);
    }
  }
}

TEST(Context, LinearGradientEndsAndExtension) {
  auto c = rgbaContext(100, 1);
  Gradient g({Color::redColor(), Color::blueColor()});
  c->drawLinearGradient(g, {10, 0}, {90, 0}, 0);
  BitmapPtr img = c->makeImage();
  EXPECT_EQ(px(img, 5, 0)[3], 0);  // before the start: not drawn
  EXPECT_GT(px(img, 10, 0)[0], 245);
  EXPECT_GT(px(img, 89, 0)[2], 245);
  EXPECT_EQ(px(img, 95, 0)[3], 0);
  auto e = rgbaContext(100, 1);
  e->drawLinearGradient(g, {10, 0}, {90, 0}, kGradientDrawsAfterEndLocation);
  img = e->makeImage();
  EXPECT_EQ(px(img, 5, 0)[3], 0);
  EXPECT_EQ(px(img, 95, 0), (std::array<int, 4>{0, 0, 255, 255}));
  auto both = rgbaContext(100, 1);
  both->drawLinearGradient(g, {10, 0}, {90, 0},
                           kGradientDrawsBeforeStartLocation | kGradientDrawsAfterEndLocation);
  img = both->makeImage();
  EXPECT_EQ(px(img, 2, 0), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_NEAR(px(img, 50, 0)[0], 128, 8);
  // Radial: centre colour at the centre, outer colour outside with extension.
  auto r = rgbaContext(41, 41);
  r->drawRadialGradient(g, {20.5, 20.5}, 0, {20.5, 20.5}, 10, kGradientDrawsAfterEndLocation);
  img = r->makeImage();
  EXPECT_GT(px(img, 20, 20)[0], 240);
  EXPECT_EQ(px(img, 0, 0), (std::array<int, 4>{0, 0, 255, 255}));
}

TEST(Context, CopyBlendReplacesIncludingAlpha) {
  auto c = rgbaContext(4, 4);
  c->setFillColor(Color::redColor());
  c->fillRect(Rect(0, 0, 4, 4));
  c->setBlendMode(BlendMode::Copy);
  c->setFillColor(Color::colorWithRed(0, 0, 1, 0.5));
  c->fillRect(Rect(0, 0, 2, 4));
  BitmapPtr img = c->makeImage();
  auto left = px(img, 0, 0), right = px(img, 3, 0);
  EXPECT_EQ(left[3], 128);
  EXPECT_EQ(left[0], 0);
  EXPECT_EQ(left[2], 255);
  EXPECT_EQ(right, (std::array<int, 4>{255, 0, 0, 255}));  // outside the shape: kept
  // Normal blend of the same colour mixes instead.
  c->setBlendMode(BlendMode::Normal);
  c->fillRect(Rect(2, 0, 2, 4));
  img = c->makeImage();
  EXPECT_EQ(px(img, 3, 0)[3], 255);
  EXPECT_NEAR(px(img, 3, 0)[0], 127, 2);
  // Destination-in keeps the destination where the source is, and only
  // inside the shape.
  auto d = rgbaContext(4, 1);
  d->setFillColor(Color::redColor());
  d->fillRect(Rect(0, 0, 4, 1));
  d->setBlendMode(BlendMode::DestinationIn);
  d->setFillColor(Color::colorWithWhite(0, 0.5));
  d->fillRect(Rect(0, 0, 2, 1));
  img = d->makeImage();
  EXPECT_EQ(px(img, 0, 0)[3], 128);
  EXPECT_EQ(px(img, 3, 0)[3], 255);
}

TEST(Context, ClippingAndStateStack) {
  auto c = rgbaContext(10, 10);
  c->saveGState();
  c->clipToRect(Rect(0, 0, 5, 10));
  c->setFillColor(Color::redColor());
  c->fillRect(Rect(0, 0, 10, 10));
  c->restoreGState();
  BitmapPtr img = c->makeImage();
  EXPECT_EQ(px(img, 2, 2)[0], 255);
  EXPECT_EQ(px(img, 7, 2)[3], 0);
  // The fill colour came back too.
  c->fillRect(Rect(5, 0, 5, 10));
  img = c->makeImage();
  EXPECT_EQ(px(img, 7, 2), (std::array<int, 4>{0, 0, 0, 255}));
  EXPECT_EQ(c->getClipBoundingBox(), Rect(0, 0, 10, 10));
}

TEST(Context, DrawImageFollowsTheLowerLevelConvention) {
  // A 1 × 2 bitmap: red on top, blue below.
  auto b = Bitmap::create(1, 2, PixelFormat::straightRGBA());
  std::uint8_t bytes[8] = {255, 0, 0, 255, 0, 0, 255, 255};
  std::copy(bytes, bytes + 8, b->mutableData());
  auto up = rgbaContext(1, 2);
  up->drawImage(Rect(0, 0, 1, 2), b);
  EXPECT_EQ(px(up->makeImage(), 0, 0)[0], 255);  // upright in a y-up context
  auto ui = Context::createImageContext({1, 2}, false, 1);
  ui->drawImage(Rect(0, 0, 1, 2), b);
  EXPECT_EQ(px(ui->makeImage(), 0, 0)[2], 255);  // upside down in a y-down one
  auto ui2 = Context::createImageContext({1, 2}, false, 1);
  Image::imageWithCGImage(b)->drawInRect(*ui2, Rect(0, 0, 1, 2));
  EXPECT_EQ(px(ui2->makeImage(), 0, 0)[0], 255);  // UIImage drawing is upright
}

TEST(Context, DataInTheDeclaredLayout) {
  // Premultiplied alpha first in the default byte order: A R G B.
  auto c = Context::createBitmap(1, 1, 8, 0, ColorSpace::DeviceRGB, kImageAlphaPremultipliedFirst);
  ASSERT_TRUE(c);
  c->setFillColor(1, 0, 0, 1);
  c->fillRect(Rect(0, 0, 1, 1));
  std::uint8_t* d = c->data();
  EXPECT_EQ(d[0], 255);
  EXPECT_EQ(d[1], 255);
  EXPECT_EQ(d[2], 0);
  // Writes through data() are seen by later drawing and images.
  d[0] = 0;
  d[1] = 0;
  EXPECT_EQ(px(c->makeImage(), 0, 0)[3], 0);
  // A grey context holds luminance.
  auto g = Context::createBitmap(2, 1, 8, 0, ColorSpace::DeviceGray, kImageAlphaNone);
  ASSERT_TRUE(g);
  g->setFillColor(Color::whiteColor());
  g->fillRect(Rect(0, 0, 1, 1));
  EXPECT_EQ(g->data()[0], 255);
  EXPECT_EQ(g->data()[1], 0);
}

TEST(Context, ClipToMask) {
  auto mask = Bitmap::create(2, 1, PixelFormat::gray8());
  mask->mutableData()[0] = 255;  // shows
  mask->mutableData()[1] = 0;    // hides
  auto c = rgbaContext(2, 1);
  c->clipToMask(Rect(0, 0, 2, 1), mask);
  c->setFillColor(Color::redColor());
  c->fillRect(Rect(0, 0, 2, 1));
  BitmapPtr img = c->makeImage();
  EXPECT_EQ(px(img, 0, 0)[3], 255);
  EXPECT_EQ(px(img, 1, 0)[3], 0);
}

TEST(Context, ImageContextStack) {
  EXPECT_FALSE(getCurrentContext());
  beginImageContextWithOptions({4, 4}, true, 1);
  auto ctx = getCurrentContext();
  ASSERT_TRUE(ctx);
  ctx->setFillColor(Color::whiteColor());
  ctx->fillRect(Rect(1, 1, 2, 2));
  ImagePtr img = getImageFromCurrentImageContext();
  endImageContext();
  EXPECT_FALSE(getCurrentContext());
  ASSERT_TRUE(img);
  EXPECT_EQ(img->size(), (Size{4, 4}));
  EXPECT_EQ(img->CGImage()->bitmapInfo(), 0x2006u);  // opaque
  EXPECT_EQ(px(img->CGImage(), 0, 0), (std::array<int, 4>{0, 0, 0, 255}));
  EXPECT_EQ(px(img->CGImage(), 1, 1), (std::array<int, 4>{255, 255, 255, 255}));
}

}  // namespace
}  // namespace os::graphics
