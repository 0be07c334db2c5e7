/*
 * Checks the colour images by their size and by single pixels, and the lookup by name by which of
 * several files it finds. Pixels are read through one helper that turns an image into a bitmap
 * first. The lookup test writes its image files into a scoped environment and grows the bundle
 * step by step, so its checks depend on their order.
 */
#include <gtest/gtest.h>

#include "os/foundation/TestSupport.h"
#include "os/graphics/Bitmap.h"
#include "platform/ui/UIImage+MVColor.h"

using os::graphics::Color;
using os::graphics::Image;

namespace {

// The colour of a pixel of an image, as 8-bit RGBA (un-premultiplied).
struct Pixel {
  int r, g, b, a;
  friend bool operator==(const Pixel&, const Pixel&) = default;
};
std::ostream& operator<<(std::ostream& os, const Pixel& p) {
  return os << "(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}

// The coordinates go to the bitmap without a range check, so x and y must lie inside the image.
// Row 0 is the top one: the gradient test expects the first colour there for top to bottom.
Pixel pixelAt(const Image& image, int x, int y) {
  auto bitmap = image.uprightBitmap();
  std::uint8_t rgba[4];
  bitmap->pixelRGBA(static_cast<std::size_t>(x), static_cast<std::size_t>(y), rgba);
  return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

TEST(UIImageMVColorTest, OneColourImageIsOnePointAtScaleOne) {
  auto image = UIImage_MVColor::imageWithColor(Color::colorWithRed(1, 0, 0, 1));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), (os::graphics::Size{1, 1}));
  EXPECT_EQ(image->scale(), 1);
  EXPECT_EQ(pixelAt(*image, 0, 0), (Pixel{255, 0, 0, 255}));
}

TEST(UIImageMVColorTest, GradientDirections) {
  const std::vector<Color> colors{Color::colorWithRed(1, 0, 0, 1), Color::colorWithRed(0, 0, 1, 1)};
  struct Case {
    MVGradientType type;
    // The corners nearest the first and the last colour.
    int redX, redY, blueX, blueY;
  };
  // A row holds the type, the red pixel and the blue pixel: {1, 0, 5, 9, 5} is left to right, red
  // at (0, 5) and blue at (9, 5). Type 7 stands for a value outside the four constants and must
  // match type 0.
  const Case cases[] = {
      {0, 5, 0, 5, 9}, {1, 0, 5, 9, 5}, {2, 0, 0, 9, 9}, {3, 9, 0, 0, 9}, {7, 5, 0, 5, 9},
  };
  for (const auto& c : cases) {
    auto image = UIImage_MVColor::gradientColorImageFromColors(colors, c.type, {10, 10});
    ASSERT_TRUE(image) << c.type;
    EXPECT_EQ(image->size(), (os::graphics::Size{10, 10}));
    const Pixel red = pixelAt(*image, c.redX, c.redY);
    const Pixel blue = pixelAt(*image, c.blueX, c.blueY);
    // A pixel at the edge is not quite the pure end colour. Sampled at its centre, 0.5 of 10, a
    // linear blend is 5% along: red about 242 and blue about 13, well within these limits.
    EXPECT_GT(red.r, 200) << c.type;
    EXPECT_LT(red.b, 55) << c.type;
    EXPECT_GT(blue.b, 200) << c.type;
    EXPECT_LT(blue.r, 55) << c.type;
    EXPECT_EQ(red.a, 255);
  }
  EXPECT_FALSE(UIImage_MVColor::gradientColorImageFromColors({}, 0, {10, 10}));
  EXPECT_FALSE(UIImage_MVColor::gradientColorImageFromColors(colors, 0, {0, 10}));
}

TEST(UIImageMVColorTest, SdkImageNamedLooksInTheResourceBundleWhenThere) {
  os::foundation::testsupport::ScopedEnvironment env;
  // Named images are cached beyond a single test, so the cache is emptied here and again at the
  // end; an "icon" from elsewhere could otherwise answer for the file written below.
  Image::clearNamedCache();
  // The sizes differ so that the size alone tells which file was loaded.
  auto red = Image::imageWithColor(Color::redColor(), {2, 2}, 1);
  auto blue = Image::imageWithColor(Color::blueColor(), {3, 3}, 1);
  env.write("Bundle/icon.png", os::graphics::PNGRepresentation(*red));

  // Without ZURAR.bundle: the bare name in the main bundle.
  auto bare = UIImage_MVColor::sdkImageNamed("icon");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->size(), (os::graphics::Size{2, 2}));
  EXPECT_FALSE(UIImage_MVColor::sdkImageNamed("missing"));

  // With it: only the bundle's own image counts.
  env.write("Bundle/ZURAR.bundle/icon.png", os::graphics::PNGRepresentation(*blue));
  auto inBundle = UIImage_MVColor::sdkImageNamed("icon");
  ASSERT_TRUE(inBundle);
  EXPECT_EQ(inBundle->size(), (os::graphics::Size{3, 3}));
  // The choice is made per bundle and not per image: once ZURAR.bundle exists, a file lying only
  // in the main bundle is no longer found.
  env.write("Bundle/other.png", os::graphics::PNGRepresentation(*red));
  EXPECT_FALSE(UIImage_MVColor::sdkImageNamed("other"));
  Image::clearNamedCache();
}

}  // namespace
