/*
 * Checks the image effects by reading single pixels back out of their results. Many tests start
 * from ramp, whose pixels store their own coordinates as colour, so the colour that at reads from
 * a result tells which source pixel landed there. Sizes and rectangles handed to the effects are
 * in points while at counts bitmap pixels, so the two agree only at scale 1. Images drawn at the
 * main screen's scale are therefore read at positions multiplied by that scale. Expected nullptr
 * results cover requests that leave nothing to draw.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

#include "os/graphics/Bitmap.h"
#include "os/graphics/ImageContext.h"
#include "platform/image/MVImageFixtures_test.h"
#include "platform/image/UIImage+MVWebImageEffects.h"

namespace {

namespace gfx = os::graphics;
using os::ui::ContentMode;
using Rgba = std::array<int, 4>;

// A picture whose pixel (x, y) is red x, green y, blue 7, opaque.
gfx::ImagePtr ramp(std::size_t width, std::size_t height, double scale = 1) {
  // Coordinates are stored in one byte, so they stay distinct only up to 256 pixels a side; the
  // largest ramp here is 100. Rows are addressed through bytesPerRow because a bitmap may pad
  // them. Full alpha keeps the values exact when an effect premultiplies them.
  auto bitmap = gfx::Bitmap::create(width, height, gfx::PixelFormat::straightRGBA());
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      std::uint8_t* p = bitmap->mutableData() + y * bitmap->bytesPerRow() + x * 4;
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = 7;
      p[3] = 255;
    }
  }
  return gfx::Image::imageWithCGImage(bitmap, scale);
}

// Takes bitmap pixels, not points, and dereferences the image unchecked, so a result that could be
// nullptr needs an ASSERT_NE first. Widening the bytes to int makes a failed comparison print
// numbers instead of characters.
Rgba at(const gfx::ImagePtr& image, std::size_t x, std::size_t y) {
  std::uint8_t rgba[4] = {};
  image->CGImage()->pixelRGBA(x, y, rgba);
  return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

const gfx::Color kRed = gfx::Color::colorWithRed(1, 0, 0, 1);
const Rgba kRedPixel = {255, 0, 0, 255};
const Rgba kClear = {0, 0, 0, 0};

TEST(ImageEffectsTest, SolidColoursAndDrawBlocks) {
  EXPECT_EQ(MV_imageWithColor(std::nullopt), nullptr);
  EXPECT_EQ(MV_imageWithColor(kRed, gfx::Size(0, 3)), nullptr);
  EXPECT_EQ(MV_imageWithColor(kRed, gfx::Size(2, -1)), nullptr);
  auto one = MV_imageWithColor(kRed);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->size(), gfx::Size(1, 1));
  auto image = MV_imageWithColor(kRed, gfx::Size(2, 3));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->size(), gfx::Size(2, 3));
  EXPECT_EQ(at(image, 0, 0), kRedPixel);
  // The fill colour is opaque, yet the answer is true: it depends on the bitmap having an alpha
  // channel, not on the alpha values in it.
  EXPECT_TRUE(MV_hasAlphaChannel(image));

  // The nullptr here becomes an empty std::function, which must be noticed before it is called.
  EXPECT_EQ(MV_imageWithSize(gfx::Size(2, 2), nullptr), nullptr);
  EXPECT_EQ(MV_imageWithSize(gfx::Size(0, 2), [](gfx::Context&) {}), nullptr);
  auto drawn = MV_imageWithSize(gfx::Size(4, 4), [](gfx::Context& context) {
    context.setFillColor(kRed);
    context.fillRect(gfx::Rect(0, 0, 2, 4));
  });
  ASSERT_NE(drawn, nullptr);
  // The screen's scale is not fixed, so the probe is computed from it. Points 0 to 2 are filled;
  // point 3 starts at pixel 3 · scale, for example pixel 6 of 8 at scale 2, well inside the empty
  // half.
  const auto scale = static_cast<std::size_t>(drawn->scale());
  EXPECT_EQ(at(drawn, 0, 0), kRedPixel);
  EXPECT_EQ(at(drawn, 3 * scale, 0), kClear);
}

// The 20 × 10 image has the same 2:1 shape as the rectangle, so an aspect fit fills it exactly.
// The placing modes keep the image's size: centred x is 10 + (100 − 20)/2 = 50 and y is 20 + (50 −
// 10)/2 = 40, while the right edge gives 10 + 100 − 20 = 90 and the bottom 20 + 50 − 10 = 60.
TEST(ImageEffectsTest, ContentModeRectangles) {
  const gfx::Rect rect(10, 20, 100, 50);
  const gfx::Size s(20, 10);
  struct Case {
    ContentMode mode;
    gfx::Rect expected;
  };
  const Case cases[] = {
      {ContentMode::ScaleToFill, rect},
      {ContentMode::Redraw, rect},
      {ContentMode::ScaleAspectFit, gfx::Rect(10, 20, 100, 50)},
      {ContentMode::Center, gfx::Rect(50, 40, 20, 10)},
      {ContentMode::Top, gfx::Rect(50, 20, 20, 10)},
      {ContentMode::Bottom, gfx::Rect(50, 60, 20, 10)},
      {ContentMode::Left, gfx::Rect(10, 40, 20, 10)},
      {ContentMode::Right, gfx::Rect(90, 40, 20, 10)},
      {ContentMode::TopLeft, gfx::Rect(10, 20, 20, 10)},
      {ContentMode::TopRight, gfx::Rect(90, 20, 20, 10)},
      {ContentMode::BottomLeft, gfx::Rect(10, 60, 20, 10)},
      {ContentMode::BottomRight, gfx::Rect(90, 60, 20, 10)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MVRectForContentMode(rect, s, c.mode), c.expected) << static_cast<int>(c.mode);
  }
  // A tall image: fit scales by the height, fill by the width.
  const gfx::Size tall(10, 20);
  // Fit takes the smaller of 100/10 and 50/20, which is 2.5: 25 × 50, centred at x = 10 + 75/2 =
  // 47.5.
  EXPECT_EQ(MVRectForContentMode(rect, tall, ContentMode::ScaleAspectFit),
            gfx::Rect(47.5, 20, 25, 50));
  // Fill takes the larger factor, 10: 100 × 200, centred at y = 20 + (50 − 200)/2 = −55, so it
  // overhangs the rectangle above and below.
  EXPECT_EQ(MVRectForContentMode(rect, tall, ContentMode::ScaleAspectFill),
            gfx::Rect(10, -55, 100, 200));
  // Standardised; degenerate sizes draw nothing at the centre.
  EXPECT_EQ(MVRectForContentMode(gfx::Rect(110, 70, -100, -50), s, ContentMode::TopLeft),
            gfx::Rect(10, 20, 20, 10));
  // A zero width would make the scale a division by zero, so the answer is an empty rectangle at
  // the centre, (10 + 50, 20 + 25).
  EXPECT_EQ(MVRectForContentMode(rect, gfx::Size(0, 10), ContentMode::ScaleAspectFit),
            gfx::Rect(60, 45, 0, 0));
}

TEST(ImageEffectsTest, ResizeAndDrawWithAContentMode) {
  auto image = MV_imageWithColor(kRed, gfx::Size(2, 2));
  EXPECT_EQ(MV_imageByResizeToSize(image, gfx::Size(0, 4)), nullptr);
  auto resized = MV_imageByResizeToSize(image, gfx::Size(8, 4));
  ASSERT_NE(resized, nullptr);
  EXPECT_EQ(resized->size(), gfx::Size(8, 4));
  // The new size is in points and the source's scale is kept, so the bitmap grows with the point
  // size alone.
  EXPECT_EQ(resized->scale(), image->scale());

  auto source = ramp(10, 10);
  // The 10 × 10 picture already has the full height, so it keeps its size and sits at x 5 to 15.
  // That leaves clear bars 5 points wide on both sides, and x = 1 is in the left one.
  auto fitted = MV_imageByResizeToSize(source, gfx::Size(20, 10), ContentMode::ScaleAspectFit);
  ASSERT_NE(fitted, nullptr);
  EXPECT_EQ(at(fitted, 1, 5), kClear);
  EXPECT_EQ(at(fitted, 10, 5)[3], 255);

  // Clipping keeps the drawing inside the rectangle.
  auto clipped = MV_imageWithSize(gfx::Size(10, 10), [&](gfx::Context&) {
    // Centring 10 × 10 in a 4 × 4 rectangle starts at (4 − 10)/2 = −3 and reaches to 7. Point 5
    // would therefore be painted without the clip, while point 3 lies inside both. The block
    // ignores its context argument because MV_drawInRect draws into the current one.
    MV_drawInRect(source, gfx::Rect(0, 0, 4, 4), ContentMode::Center, true);
  });
  ASSERT_NE(clipped, nullptr);
  const auto scale = static_cast<std::size_t>(clipped->scale());
  EXPECT_EQ(at(clipped, 3 * scale, 3 * scale)[3], 255);
  EXPECT_EQ(at(clipped, 5 * scale, 5 * scale), kClear);
}

TEST(ImageEffectsTest, CropTakesTheScaledPixelRectangle) {
  auto image = ramp(100, 100, 2);
  // At scale 2 the rectangle of 20 points from 10 becomes 40 pixels from 20, so the first pixel
  // comes from (20, 20) and the last from (59, 59).
  auto cropped = MV_imageByCropToRect(image, gfx::Rect(10, 10, 20, 20));
  ASSERT_NE(cropped, nullptr);
  EXPECT_EQ(cropped->CGImage()->width(), 40u);
  EXPECT_EQ(cropped->CGImage()->height(), 40u);
  EXPECT_EQ(cropped->scale(), 2);
  EXPECT_EQ(at(cropped, 0, 0), (Rgba{20, 20, 7, 255}));
  EXPECT_EQ(at(cropped, 39, 39), (Rgba{59, 59, 7, 255}));
  EXPECT_EQ(MV_imageByCropToRect(image, gfx::Rect(10, 10, 0, 5)), nullptr);
  // A negative width is refused, not standardised as MVRectForContentMode does with its rectangle.
  EXPECT_EQ(MV_imageByCropToRect(image, gfx::Rect(10, 10, -5, 5)), nullptr);
}

TEST(ImageEffectsTest, NegativeInsetsGrowWithAFrameOfTheColour) {
  auto image = ramp(100, 100);
  // Each side gains 5, so 100 becomes 110 and the source moves by (5, 5): result pixel (55, 65) is
  // source pixel (50, 60). The picture ends at 105, which puts x = 107 in the right-hand band.
  auto grown = MV_imageByInsetEdge(image, gfx::EdgeInsets{-5, -5, -5, -5}, kRed);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(grown->size(), gfx::Size(110, 110));
  EXPECT_EQ(at(grown, 2, 2), kRedPixel);
  EXPECT_EQ(at(grown, 107, 60), kRedPixel);
  EXPECT_EQ(at(grown, 5, 5), (Rgba{0, 0, 7, 255}));
  EXPECT_EQ(at(grown, 55, 65), (Rgba{50, 60, 7, 255}));
  // Without a colour the frame stays transparent; positive insets crop.
  auto clear = MV_imageByInsetEdge(image, gfx::EdgeInsets{-5, -5, -5, -5}, std::nullopt);
  EXPECT_EQ(at(clear, 2, 2), kClear);
  // The order is top, left, bottom, right. Top 10 and left 20 leave 80 × 90, starting at source
  // pixel (20, 10); unequal values would expose a swap of the two.
  auto inner = MV_imageByInsetEdge(image, gfx::EdgeInsets{10, 20, 0, 0}, kRed);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->size(), gfx::Size(80, 90));
  EXPECT_EQ(at(inner, 0, 0), (Rgba{20, 10, 7, 255}));
  // Top and bottom together take the whole height of 100, so no picture is left.
  EXPECT_EQ(MV_imageByInsetEdge(image, gfx::EdgeInsets{50, 0, 50, 0}, kRed), nullptr);
}

TEST(ImageEffectsTest, RoundedCornersAndBorders) {
  auto image = ramp(100, 100);
  auto round = MV_imageByRoundCornerRadius(image, 60);
  ASSERT_NE(round, nullptr);
  EXPECT_EQ(round->size(), gfx::Size(100, 100));
  EXPECT_EQ(at(round, 1, 1), kClear);
  EXPECT_EQ(at(round, 98, 98), kClear);
  // The radius of 60 acts as 50, half the side. Pixel 16 is about 47 from the centre of a circle
  // of radius 50, hence inside; with a true 60 it would be about 61.5 from the corner's centre and
  // clear. Pixel 10 is about 56 away and outside.
  EXPECT_EQ(at(round, 10, 10)[3], 0);
  EXPECT_EQ(at(round, 16, 16)[3], 255);
  // Upright, not mirrored.
  EXPECT_EQ(at(round, 50, 20), (Rgba{50, 20, 7, 255}));

  auto topOnly = MV_imageByRoundCornerRadius(image, 20, gfx::kRectCornerTopLeft, 0, std::nullopt,
                                             gfx::LineJoin::Miter);
  ASSERT_NE(topOnly, nullptr);
  EXPECT_EQ(at(topOnly, 1, 1), kClear);
  // The bottom left and top right corners must stay, which catches a corner mask that is flipped
  // in either direction.
  EXPECT_EQ(at(topOnly, 1, 98)[3], 255);
  EXPECT_EQ(at(topOnly, 98, 1)[3], 255);

  auto bordered = MV_imageByRoundCornerRadius(image, 10, 4, kRed);
  ASSERT_NE(bordered, nullptr);
  // The stroke runs along 4.5 points in, 4 wide: pixels 3 to 5 are inside.
  EXPECT_EQ(at(bordered, 50, 4), kRedPixel);
  // Clear, not the ramp's colour: the picture is cut off along with the border and does not show
  // outside it.
  EXPECT_EQ(at(bordered, 50, 1), kClear);
  EXPECT_EQ(at(bordered, 50, 50), (Rgba{50, 50, 7, 255}));

  // A border of 50 is half the side, so no room remains for the picture. The result is an empty
  // image, not nullptr.
  auto tooWide = MV_imageByRoundCornerRadius(image, 10, 50, kRed);
  ASSERT_NE(tooWide, nullptr);
  for (std::size_t p : {0u, 25u, 50u, 99u}) EXPECT_EQ(at(tooWide, p, p), kClear);
}

TEST(ImageEffectsTest, RotationAndMirroring) {
  // Two pixels: (0, 0) and (1, 0).
  auto image = ramp(2, 1, 2);
  auto left = MV_imageByRotateLeft90(image);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->CGImage()->width(), 1u);
  EXPECT_EQ(left->CGImage()->height(), 2u);
  EXPECT_EQ(left->scale(), 2);
  // Counter-clockwise: the right pixel goes to the top.
  EXPECT_EQ(at(left, 0, 0)[0], 1);
  EXPECT_EQ(at(left, 0, 1)[0], 0);
  auto right = MV_imageByRotateRight90(image);
  EXPECT_EQ(at(right, 0, 0)[0], 0);
  EXPECT_EQ(at(right, 0, 1)[0], 1);
  // Without fitSize the canvas stays 2 pixels wide, though the turned picture is 1 × 2.
  auto unfit = MV_imageByRotate(image, M_PI / 2, false);
  EXPECT_EQ(unfit->CGImage()->width(), 2u);
  auto diagonal = MV_imageByRotate(ramp(10, 10), M_PI / 4, true);
  // Fitting needs 10 · cos 45° + 10 · sin 45° = 14.14 pixels, which becomes 14.
  EXPECT_EQ(diagonal->CGImage()->width(), 14u);

  // The sides differ, 3 × 2, so a mix-up of x and y would show in the pixels read.
  auto square = ramp(3, 2);
  auto horizontal = MV_imageByFlipHorizontal(square);
  EXPECT_EQ(at(horizontal, 0, 0), (Rgba{2, 0, 7, 255}));
  EXPECT_EQ(at(horizontal, 2, 1), (Rgba{0, 1, 7, 255}));
  auto vertical = MV_imageByFlipVertical(square);
  EXPECT_EQ(at(vertical, 0, 0), (Rgba{0, 1, 7, 255}));
  auto both = MV_imageByRotate180(square);
  EXPECT_EQ(at(both, 0, 0), (Rgba{2, 1, 7, 255}));
  EXPECT_EQ(at(both, 2, 1), (Rgba{0, 0, 7, 255}));
  EXPECT_EQ(at(square, 0, 0), (Rgba{0, 0, 7, 255}));  // the receiver is unchanged
}

TEST(ImageEffectsTest, SmallGIFRepeatsFramesByTheirDelays) {
  using mvfixtures::bitmap;
  const auto first = bitmap(1, 1, {{10, 0, 0, 255}});
  const auto second = bitmap(1, 1, {{200, 0, 0, 255}});
  struct Case {
    std::vector<double> delays;
    // These are frame indexes, not red values: 0 expects the first frame's 10 and 1 the second's
    // 200.
    std::vector<int> reds;  // red of each entry, by frame
    double duration;
  };
  const Case cases[] = {
      {{0.08, 0.12}, {0, 0, 1, 1, 1}, 0.2},      // units 4 and 6, divisor 2
      {{0, 0.04}, {0, 0, 0, 0, 0, 1, 1}, 0.14},  // no delay counts 0.1 s
      {{0.1, 0.1}, {0, 1}, 0.2},                 // divisor 5
  };
  for (const Case& c : cases) {
    const os::Data data = mvfixtures::encoded("com.compuserve.gif", {first, second}, c.delays, 0);
    auto image = MV_imageWithSmallGIFData(data, 2);
    ASSERT_NE(image, nullptr);
    // Stops the test on a mismatch, since the loop below indexes images() up to the expected
    // count.
    ASSERT_EQ(image->images().size(), c.reds.size()) << c.delays[0];
    EXPECT_NEAR(image->duration(), c.duration, 1e-9);
    for (std::size_t i = 0; i < c.reds.size(); ++i) {
      // The frames' reds are 190 apart, so a tolerance of 2 cannot take one frame for the other.
      EXPECT_NEAR(at(image->images()[i], 0, 0)[0], c.reds[i] == 0 ? 10 : 200, 2) << i;
      EXPECT_EQ(image->images()[i]->scale(), 2);
    }
  }
  // One frame: a plain image; no picture: nullptr.
  auto still = MV_imageWithSmallGIFData(mvfixtures::encoded("com.compuserve.gif", {first}), 2);
  ASSERT_NE(still, nullptr);
  EXPECT_TRUE(still->images().empty());
  EXPECT_EQ(MV_imageWithSmallGIFData(os::dataFromString("not a picture"), 1), nullptr);
}

TEST(ImageEffectsTest, TintKeepsTheAlpha) {
  auto bitmap = gfx::Bitmap::create(4, 4, gfx::PixelFormat::straightRGBA());
  for (std::size_t i = 0; i < 16; ++i) {
    const std::size_t x = i % 4;
    const std::size_t y = i / 4;
    // The four corner pixels get alpha 0 but keep green 200, so a tint that ignored alpha would
    // colour them.
    const bool corner = (x == 0 || x == 3) && (y == 0 || y == 3);
    std::uint8_t* p = bitmap->mutableData() + i * 4;
    p[0] = static_cast<std::uint8_t>(40 * x);
    p[1] = 200;
    p[3] = corner ? 0 : 255;
  }
  auto tinted = MV_imageByTintColor(gfx::Image::imageWithCGImage(bitmap), kRed);
  ASSERT_NE(tinted, nullptr);
  EXPECT_EQ(at(tinted, 0, 0), kClear);
  EXPECT_EQ(at(tinted, 3, 3), kClear);
  // The source pixel here has red 40 and green 200; pure red shows that none of the picture's own
  // colour remains.
  EXPECT_EQ(at(tinted, 1, 0), kRedPixel);
  EXPECT_EQ(at(tinted, 2, 2), kRedPixel);
  EXPECT_FALSE(MV_hasAlphaChannel(nullptr));
}

}  // namespace
