/*
 * Checks the blur and saturation effects from the inside out. The first tests pin the numbers that
 * drive them: the box size and pass count for a radius, and the integer colour matrix for a
 * saturation. Later tests run whole images through the effects and compare the pixels with a slow
 * reference blur, with the unchanged source or with hand-computed greys. The last ones cover the
 * logged failure and the presets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "os/base/Log.h"
#include "platform/image/MVImageFixtures_test.h"
#include "platform/image/UIImage+MVWebImage.h"

namespace {

using mvfixtures::Pixel;

// The box is floor((r · 3 · √(2π)/4 + 0.5)/2), and an even result goes up by one so that the
// window has a middle pixel. Radius 2 gives floor(2.13) = 2, hence 3; radius 120 gives
// floor(113.05) = 113, odd already. Repeated box passes approximate a Gaussian.
TEST(MVImageBlurTest, BoxSizesAndPasses) {
  struct Case {
    double radiusInPixels;
    std::size_t box;
    int passes;
  } cases[] = {
      {0.4, 3, 1},    // raised to 2 for the box, one pass below 0.5
      {1.0, 3, 2},    // two passes below 1.5
      {2.0, 3, 3},    //
      {20.0, 19, 3},  // floor((20·3·√(2π)/4 + 0.5)/2) = 19, odd already
      {40.0, 37, 3},  // 38 made odd
      {120.0, 113, 3},
  };
  for (const auto& c : cases) {
    auto boxes = MVBlurBoxesForRadius(c.radiusInPixels);
    EXPECT_EQ(boxes.boxSize, c.box) << c.radiusInPixels;
    EXPECT_EQ(boxes.passes, c.passes) << c.radiusInPixels;
  }
}

TEST(MVImageBlurTest, SaturationMatrix) {
  std::int16_t m[16];
  // Entries are fixed point with 256 for 1. Saturation 1 must give the identity, and i % 5 == 0
  // picks the diagonal of the 4 × 4 matrix.
  MVSaturationMatrix(1.0, m);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], (i % 5 == 0) ? 256 : 0) << i;
  // Rows are input channels and columns output channels, in the order blue, green, red, alpha. The
  // luminance weights are scaled by 256 and rounded: 0.0722 gives 18, 0.7152 gives 183 and 0.2126
  // gives 54.
  MVSaturationMatrix(0.0, m);
  // Each output colour is the same weighted sum: blue 18, green 183, red 54.
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(m[0 * 4 + c], 18);
    EXPECT_EQ(m[1 * 4 + c], 183);
    EXPECT_EQ(m[2 * 4 + c], 54);
  }
  EXPECT_EQ(m[15], 256);
  // A negative saturation pushes the diagonal below zero, to −219 for blue and −147 for red, so
  // the entries must be signed.
  MVSaturationMatrix(-1.0, m);
  EXPECT_EQ(m[0], std::lround((0.0722 - 0.9278) * 256));
  EXPECT_EQ(m[10], std::lround((0.2126 - 0.7873) * 256));
}

// Straight RGBA pixels of an image, top row first.
std::vector<Pixel> pixels(const os::graphics::ImagePtr& image) {
  return mvfixtures::pixelsOf(image->CGImage());
}

// A plain separable box blur with edge extension, one channel at a time,
// on opaque pixels (so premultiplication does not matter).
std::vector<Pixel> referenceBoxBlur(std::vector<Pixel> px, int w, int h, int d, int passes) {
  // The window runs from −half to half and holds d samples a side only when d is odd. An even d
  // would add up (d + 1)² samples and still divide by d².
  int half = d / 2;
  for (int p = 0; p < passes; ++p) {
    // Each pass writes to its own buffer, because blurring in place would feed finished pixels
    // into their neighbours' sums.
    std::vector<Pixel> out(px.size());
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        for (int c = 0; c < 4; ++c) {
          long sum = 0;
          for (int dy = -half; dy <= half; ++dy) {
            for (int dx = -half; dx <= half; ++dx) {
              int sx = std::clamp(x + dx, 0, w - 1), sy = std::clamp(y + dy, 0, h - 1);
              sum += px[sy * w + sx][c];
            }
          }
          // Adding half the divisor rounds to nearest: for d = 5 that is (sum + 12) / 25.
          out[y * w + x][c] = static_cast<std::uint8_t>((sum + d * d / 2) / (d * d));
        }
      }
    }
    px = out;
  }
  return px;
}

std::vector<Pixel> stripes(int w, int h) {
  std::vector<Pixel> px;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Cells are 3 wide and 5 high, so a blur that confused rows with columns would not match the
      // reference.
      bool on = ((x / 3) + (y / 5)) % 2 == 0;
      px.push_back(on ? Pixel{250, 40, 10, 255} : Pixel{10, 90, 220, 255});
    }
  }
  return px;
}

TEST(MVImageBlurTest, BlurMatchesAReferenceBoxBlur) {
  const int w = 24, h = 18;
  auto source = stripes(w, h);
  auto image = os::graphics::Image::imageWithCGImage(mvfixtures::bitmap(w, h, source), 2.0);
  // 2 points on a 2× image: r = 4, d = floor((4·3·√(2π)/4 + 0.5)/2) = 4 → 5.
  auto boxes = MVBlurBoxesForRadius(4.0);
  ASSERT_EQ(boxes.boxSize, 5u);
  auto blurred =
      MV_imageByBlurRadius(image, 2.0, std::nullopt, os::graphics::BlendMode::Normal, 1.0, nullptr);
  ASSERT_NE(blurred, nullptr);
  // The source has scale 2, but the result comes back at scale 1 with the same number of pixels.
  EXPECT_EQ(blurred->scale(), 1.0);
  auto got = pixels(blurred);
  auto want = referenceBoxBlur(source, w, h, 5, 3);
  ASSERT_EQ(got.size(), want.size());
  // Collects the largest difference of any channel, so a failure prints one number instead of one
  // line per pixel.
  int worst = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(got[i][c] - want[i][c]));
  }
  EXPECT_LE(worst, 2);  // rounding of each of the three passes
}

TEST(MVImageBlurTest, NothingToDoGivesThePictureAtScaleOne) {
  auto source = stripes(6, 4);
  auto image = os::graphics::Image::imageWithCGImage(mvfixtures::bitmap(6, 4, source), 2.0);
  auto same =
      MV_imageByBlurRadius(image, 0, std::nullopt, os::graphics::BlendMode::Normal, 1.0, nullptr);
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->scale(), 1.0);
  // Exact equality is right here: with no blur and no tint, nothing may round a value.
  EXPECT_EQ(pixels(same), source);
  // A tint with alpha 0 counts as no tint.
  auto clear = MV_imageByBlurRadius(image, 0, os::graphics::Color::colorWithWhite(1, 0),
                                    os::graphics::BlendMode::Normal, 1.0, nullptr);
  EXPECT_EQ(clear->scale(), 1.0);
  EXPECT_EQ(pixels(clear), source);
}

TEST(MVImageBlurTest, GrayscaleRunsOnlyTheMatrix) {
  auto image = os::graphics::Image::imageWithCGImage(
      mvfixtures::bitmap(2, 1, {Pixel{255, 0, 0, 255}, Pixel{0, 0, 255, 255}}));
  auto gray = MV_imageByGrayscale(image);
  ASSERT_NE(gray, nullptr);
  auto px = pixels(gray);
  // 255 · 54 / 256 is 53.8 and 255 · 18 / 256 is 17.9, so the results are rounded, not cut off.
  // The two pixels touch, and even a small blur would mix them.
  EXPECT_EQ(px[0], (Pixel{54, 54, 54, 255}));  // red · 54 / 256
  EXPECT_EQ(px[1], (Pixel{18, 18, 18, 255}));  // blue · 18 / 256
}

TEST(MVImageBlurTest, FailuresLogOneLine) {
  os::testing::LogCapture log;
  // The limit applies to points: one pixel at scale 2 is half a point. The capture is created
  // before the call so that it sees the line.
  auto tiny = os::graphics::Image::imageWithCGImage(mvfixtures::bitmap(1, 1, {Pixel{1, 2, 3, 255}}),
                                                    2.0);  // 0.5 × 0.5 points
  EXPECT_EQ(
      MV_imageByBlurRadius(tiny, 5, std::nullopt, os::graphics::BlendMode::Normal, 1.0, nullptr),
      nullptr);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with(
      "UIImage+MVAdd error: invalid size: (0.50 x 0.50). Both dimensions must be >= 1: "));
}

TEST(MVImageBlurTest, PresetsAndTint) {
  auto image = os::graphics::Image::imageWithCGImage(mvfixtures::bitmap(8, 8, stripes(8, 8)));
  for (auto preset :
       {MV_imageByBlurSoft, MV_imageByBlurLight, MV_imageByBlurExtraLight, MV_imageByBlurDark}) {
    auto out = preset(image);
    ASSERT_NE(out, nullptr);
    // Blurring must not grow the picture, however far the radius reaches past its edges.
    EXPECT_EQ(out->CGImage()->width(), 8u);
  }
  // A dark tint darkens; a light one lightens.
  auto dark = pixels(MV_imageByBlurDark(image));
  auto light = pixels(MV_imageByBlurLight(image));
  // Compares the sum of red, green and blue in the top left pixel as a simple measure of
  // brightness.
  EXPECT_LT(dark[0][0] + dark[0][1] + dark[0][2], light[0][0] + light[0][1] + light[0][2]);
  // Red at 0.6 over the blurred picture: red dominates.
  auto tinted =
      pixels(MV_imageByBlurWithTint(image, os::graphics::Color::colorWithRed(1, 0, 0, 1)));
  EXPECT_GT(tinted[0][0], tinted[0][1]);
  EXPECT_GT(tinted[0][0], tinted[0][2]);
  EXPECT_EQ(tinted[0][3], 255);
}

}  // namespace
