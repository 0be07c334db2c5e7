/*
 * Exercises bitmaps through their public interface with pictures small enough to work out by hand.
 * The tests cover which layouts and sizes the factories accept, the byte values conversions
 * produce, reading CMYK, clipping in crops, and bitmaps created without zeroing. Most fill pixels
 * through mutableData or mutableRow and then compare single bytes, so they pin down memory order
 * as well as colour.
 */
#include "os/graphics/Bitmap.h"

#include <gtest/gtest.h>

namespace os::graphics {
namespace {

TEST(Bitmap, LayoutsDescribeThemselves) {
  auto b = Bitmap::create(3, 2, PixelFormat::premultipliedBGRA());
  ASSERT_TRUE(b);
  EXPECT_EQ(b->bytesPerRow(), 12u);
  EXPECT_EQ(b->bitmapInfo(), 0x2002u);
  EXPECT_EQ(b->alphaInfo(), kImageAlphaPremultipliedFirst);
  EXPECT_EQ(b->bitsPerPixel(), 32u);
  // The tight row is 9 bytes, so 12 leaves 3 bytes of padding.
  auto padded = Bitmap::create(3, 2, PixelFormat::rgb24(), 12);
  ASSERT_TRUE(padded);
  EXPECT_EQ(padded->bytesPerRow(), 12u);
  EXPECT_FALSE(Bitmap::create(3, 2, PixelFormat::rgb24(), 8));  // row too short
  EXPECT_FALSE(Bitmap::create(0, 2, PixelFormat::rgb24()));
  // 80000 pixels are well within the pixel limit; the side above 32767 is what fails. The next
  // case is the opposite, with both sides allowed but too many pixels.
  EXPECT_FALSE(Bitmap::create(40000, 2, PixelFormat::rgb24()));
  EXPECT_FALSE(Bitmap::create(20000, 20000, PixelFormat::rgb24()));  // 400 megapixels
  // Straight alpha with 24 bits per pixel is not a layout.
  EXPECT_FALSE((PixelFormat{8, 24, ColorSpace::DeviceRGB, kImageAlphaLast}.isValid()));
  // A 16-bit byte order has no meaning for four 8-bit components, so it is refused.
  EXPECT_FALSE(
      (PixelFormat{8, 32, ColorSpace::DeviceRGB, kImageAlphaLast | kBitmapByteOrder16Little}
           .isValid()));
}

TEST(Bitmap, ConvertsBetweenEveryLayoutAndBack) {
  // One half-transparent orange pixel and one opaque blue, straight RGBA.
  auto src = Bitmap::create(2, 1, PixelFormat::straightRGBA());
  std::uint8_t px[8] = {255, 128, 0, 128, 0, 0, 255, 255};
  std::copy(px, px + 8, src->mutableData());
  std::vector<PixelFormat> withAlpha = {
      PixelFormat::premultipliedBGRA(),
      PixelFormat::premultipliedRGBA(),
      {8, 32, ColorSpace::DeviceRGB, kImageAlphaFirst},
      {8, 32, ColorSpace::DeviceRGB, kImageAlphaPremultipliedFirst},
      {8, 32, ColorSpace::DeviceRGB, kImageAlphaLast | kBitmapByteOrder32Little},
      {16, 64, ColorSpace::DeviceRGB, kImageAlphaLast},
      {16, 64, ColorSpace::DeviceRGB, kImageAlphaPremultipliedLast | kBitmapByteOrder16Little},
  };
  // The 8-bit layouts go through the four-channel path and the 16-bit ones through the generic
  // rows, so both are checked against the same pixels.
  for (const PixelFormat& f : withAlpha) {
    auto there = src->convertedTo(f);
    ASSERT_TRUE(there) << f.bitmapInfo;
    auto back = there->convertedTo(PixelFormat::straightRGBA());
    ASSERT_TRUE(back);
    for (int i = 0; i < 8; ++i) {
      // Premultiplying rounds, so one step of difference is allowed. Green 128 at alpha 128 is
      // stored as 64 and comes back as (64 * 255 + 64) / 128 = 128.
      EXPECT_NEAR(back->data()[i], px[i], 1) << "layout " << f.bitmapInfo << " byte " << i;
    }
  }
  // Byte positions of the drawing layout: B G R A, premultiplied.
  auto bgra = src->convertedTo(PixelFormat::premultipliedBGRA());
  // Orange at alpha 128: blue 0, green (128 * 128 + 127) / 255 = 64, red 128, then alpha itself.
  EXPECT_EQ(bgra->data()[0], 0);
  EXPECT_EQ(bgra->data()[1], 64);
  EXPECT_EQ(bgra->data()[2], 128);
  EXPECT_EQ(bgra->data()[3], 128);
  // No alpha: over black. Grey: luminance.
  auto rgb = src->convertedTo(PixelFormat::rgb24());
  // Red 255 at alpha 128 over black is 128. Byte 5 is the blue of the second pixel, which is
  // opaque and stays 255.
  EXPECT_EQ(rgb->data()[0], 128);
  EXPECT_EQ(rgb->data()[5], 255);
  auto gray = src->convertedTo(PixelFormat::gray8());
  EXPECT_NEAR(gray->data()[1], 29, 1);  // blue is dark
  auto ga = src->convertedTo(PixelFormat::grayAlpha8());
  // Byte 1 is the alpha of the first pixel, as alpha follows grey.
  EXPECT_EQ(ga->data()[1], 128);
  auto alphaOnly = src->convertedTo({8, 8, ColorSpace::None, kImageAlphaOnly});
  EXPECT_EQ(alphaOnly->data()[0], 128);
}

TEST(Bitmap, ReadsCMYK) {
  auto cmyk = Bitmap::create(1, 1, {8, 32, ColorSpace::DeviceCMYK, kImageAlphaNone});
  // No cyan and no black let red through whole, while full magenta and yellow block green and
  // blue.
  std::uint8_t ink[4] = {0, 255, 255, 0};  // red
  std::copy(ink, ink + 4, cmyk->mutableData());
  std::uint8_t rgba[4];
  cmyk->pixelRGBA(0, 0, rgba);
  EXPECT_EQ(rgba[0], 255);
  EXPECT_EQ(rgba[1], 0);
  EXPECT_EQ(rgba[2], 0);
  // CMYK has no alpha, so the pixel reads as opaque.
  EXPECT_EQ(rgba[3], 255);
}

TEST(Bitmap, CropsClippedToTheBitmap) {
  auto b = Bitmap::create(4, 4, PixelFormat::gray8());
  for (std::size_t y = 0; y < 4; ++y) {
    // Each pixel holds its own index, y * 4 + x, so a value shows where it came from.
    for (std::size_t x = 0; x < 4; ++x) b->mutableRow(y)[x] = static_cast<std::uint8_t>(y * 4 + x);
  }
  // Clipped to columns 2 and 3 of rows 1 and 2: the first pixel is 1 * 4 + 2 = 6 and the last 2 *
  // 4 + 3 = 11.
  auto c = b->cropped(2, 1, 10, 2);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->width(), 2u);
  EXPECT_EQ(c->height(), 2u);
  EXPECT_EQ(c->row(0)[0], 6);
  EXPECT_EQ(c->row(1)[1], 11);
  // Starts past the far corner, so clipping leaves nothing.
  EXPECT_FALSE(b->cropped(5, 5, 2, 2));
}

// A bitmap made for overwriting: tight rows in the layout asked for, under
// the same limits as create; its pixels are what is written, in copies and
// conversions too.
TEST(Bitmap, MadeForOverwriteHoldsWhatIsWritten) {
  auto b = Bitmap::createForOverwrite(3, 2, PixelFormat::rgb24());
  ASSERT_TRUE(b);
  EXPECT_EQ(b->bytesPerRow(), 9u);
  EXPECT_EQ(b->format(), PixelFormat::rgb24());
  // All 18 bytes, two rows of 9, are written before any is read. The largest value, 170, fits in a
  // byte.
  for (std::size_t i = 0; i < 18; ++i) b->mutableData()[i] = static_cast<std::uint8_t>(i * 10);
  std::vector<std::uint8_t> want(18);
  for (std::size_t i = 0; i < 18; ++i) want[i] = static_cast<std::uint8_t>(i * 10);
  EXPECT_EQ(b->bytes(), want);
  EXPECT_EQ(b->row(1)[0], 90);
  // The copy is made through wrap and so holds its bytes in the vector, unlike the original.
  EXPECT_EQ(b->copy()->bytes(), want);
  auto bgrx = b->convertedTo(PixelFormat::opaqueBGRX());
  ASSERT_TRUE(bgrx);
  // The second pixel is 30, 40, 50 as R G B, and the drawing order turns it round.
  EXPECT_EQ(bgrx->data()[4], 50);  // B of the second pixel
  EXPECT_EQ(bgrx->data()[6], 30);  // its R
  // The source has no fourth component; the converter fills the skipped byte with 255.
  EXPECT_EQ(bgrx->data()[7], 255);
  EXPECT_FALSE(Bitmap::createForOverwrite(0, 2, PixelFormat::rgb24()));
  EXPECT_FALSE(Bitmap::createForOverwrite(40000, 2, PixelFormat::rgb24()));
  EXPECT_FALSE(Bitmap::createForOverwrite(20000, 20000, PixelFormat::rgb24()));
  EXPECT_FALSE((Bitmap::createForOverwrite(2, 2, {8, 24, ColorSpace::DeviceRGB, kImageAlphaLast})));
}

}  // namespace
}  // namespace os::graphics
