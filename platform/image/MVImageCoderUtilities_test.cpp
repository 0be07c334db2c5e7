/*
 * These tests pin down the image helpers with small inputs whose right answer can be worked out by
 * hand: type detection from leading bytes, re-oriented and warped copies, 32-bit buffers, display
 * copies, encoding and the pixel ceiling. Pictures come from mvfixtures and are read back as
 * pixels, so that results in different layouts can be compared by colour. The cases are
 * independent except for the ceiling, which is shared by the whole process: the last test lowers
 * it and has to raise it again before it ends.
 */
#include "platform/image/MVImageCoderUtilities.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "os/graphics/ImageSource.h"
#include "os/graphics/PixelKernels.h"
#include "platform/image/MVImageFixtures_test.h"

using namespace os::graphics;
using mvfixtures::Pixel;

namespace {

// Builds data of exactly total bytes that starts with head and is filled up with 0x11, so a row
// controls both the signature and the length. The head must not be longer than total, because the
// copy loop does not check the end.
os::Data bytes(std::initializer_list<int> head, std::size_t total) {
  os::Data d(total, 0x11);
  std::size_t i = 0;
  for (int b : head) d[i++] = static_cast<std::uint8_t>(b);
  return d;
}

TEST(MVImageCoderUtilities, FormatFromFirstBytes) {
  struct Row {
    const char* name;
    os::Data data;
    MVImageFormat expected;
  };
  // Several rows come in pairs that differ in one point, to fix where a rule ends. The PNG
  // signature is refused at 15 bytes and accepted at 16, and a JPEG 2000 box counts with 0x0D
  // after its type but not with 0x0E. "BM" followed by 0xFF 0xD8 stays BMP, so the first two bytes
  // decide there.
  const Row rows[] = {
      {"PNG of 15 bytes", bytes({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, 15),
       MVImageFormatUndefined},
      {"PNG of 16 bytes", bytes({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, 16),
       MVImageFormatPNG},
      {"empty", os::Data(), MVImageFormatUndefined},
      {"ICO", bytes({0, 0, 1, 0}, 16), MVImageFormatICO},
      {"CUR", bytes({0, 0, 2, 0}, 16), MVImageFormatICO},
      {"TIFF II", bytes({0x49, 0x49, 0x2A, 0}, 16), MVImageFormatTIFF},
      {"TIFF MM", bytes({0x4D, 0x4D, 0, 0x2A}, 16), MVImageFormatTIFF},
      {"GIF", bytes({'G', 'I', 'F', '8', '9', 'a'}, 16), MVImageFormatGIF},
      {"WebP", bytes({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}, 16), MVImageFormatWebP},
      // RIFF without WEBP skips BMP and the others: "BM" at byte 0 cannot
      // happen, but a JPEG 2000 box at byte 4 is still found.
      {"RIFF not WebP", bytes({'R', 'I', 'F', 'F', 0x6A, 0x50, 0x20, 0x20, 0x0D}, 16),
       MVImageFormatJPEG2000},
      {"RIFF plain", bytes({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, 16),
       MVImageFormatUndefined},
      {"bad PNG second word", bytes({0x89, 0x50, 0x4E, 0x47, 0, 0, 0, 0}, 16),
       MVImageFormatUndefined},
      {"bad PNG, J2K box", bytes({0x89, 0x50, 0x4E, 0x47, 0x6A, 0x50, 0x20, 0x20, 0x0D}, 16),
       MVImageFormatJPEG2000},
      {"icns", bytes({'i', 'c', 'n', 's'}, 16), MVImageFormatICNS},
      {"BM", bytes({'B', 'M', 0xFF, 0xD8}, 16), MVImageFormatBMP},
      {"BA", bytes({'B', 'A'}, 16), MVImageFormatBMP},
      {"IC", bytes({'I', 'C'}, 16), MVImageFormatBMP},
      {"CI", bytes({'C', 'I'}, 16), MVImageFormatBMP},
      {"PI", bytes({'P', 'I'}, 16), MVImageFormatBMP},
      {"CP", bytes({'C', 'P'}, 16), MVImageFormatBMP},
      {"J2K codestream", bytes({0xFF, 0x4F, 0xFF, 0x51}, 16), MVImageFormatJPEG2000},
      {"JPEG", bytes({0xFF, 0xD8, 0xFF, 0xE0}, 16), MVImageFormatJPEG},
      {"JP2 box", bytes({0, 0, 0, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D}, 16), MVImageFormatJPEG2000},
      {"JP2 box without 0D", bytes({0, 0, 0, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0E}, 16),
       MVImageFormatUndefined},
  };
  // EXPECT with the row's name lets the remaining rows run after a mismatch and tells which one
  // failed.
  for (const Row& row : rows) {
    EXPECT_EQ(MVImageFormatFromData(row.data), row.expected) << row.name;
  }
}

TEST(MVImageCoderUtilities, TypeIdentifiersAndWebP) {
  EXPECT_STREQ(MVImageFormatToUTType(MVImageFormatJPEG), kUTTypeJPEG);
  EXPECT_STREQ(MVImageFormatToUTType(MVImageFormatPNG), kUTTypePNG);
  EXPECT_STREQ(MVImageFormatToUTType(MVImageFormatICNS), kUTTypeAppleICNS);
  EXPECT_EQ(MVImageFormatToUTType(MVImageFormatUndefined), nullptr);
  // WebP is a type that detection can return, yet it has no identifier, so callers must handle
  // nullptr even for a detected format.
  EXPECT_EQ(MVImageFormatToUTType(MVImageFormatWebP), nullptr);
  EXPECT_EQ(MVImageFormatToUTType(MVImageFormatOther), nullptr);
  // The enum has a fixed unsigned base, so 42 is a valid value without an enumerator; it must get
  // nullptr like the named formats that have no identifier.
  EXPECT_EQ(MVImageFormatToUTType(static_cast<MVImageFormat>(42)), nullptr);
  EXPECT_FALSE(MVWebPAvailable());
  EXPECT_EQ(MVDeviceRGBColorSpace(), ColorSpace::DeviceRGB);
}

// A 3 × 2 picture of six distinct colours.
std::vector<Pixel> sixColours() {
  // The pixels are stored row by row, so stored (x, y) is element y × 3 + x; (0, 1) is element 3.
  // No colour occurs twice, so a pixel that lands in the wrong place always shows.
  return {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
          {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
}

TEST(MVImageCoderUtilities, OrientationCopiesMatchTheUprightPicture) {
  BitmapPtr src = mvfixtures::bitmap(3, 2, sixColours());
  // Up (and values outside 1..7) give the same bitmap.
  EXPECT_EQ(MVCGImageCopyWithOrientation(src, ImageOrientation::Up, kMVDisplayBitmapInfoAlpha),
            src);
  EXPECT_EQ(MVCGImageCopyWithOrientation(src, static_cast<ImageOrientation>(9),
                                         kMVDisplayBitmapInfoAlpha),
            src);
  EXPECT_EQ(MVCGImageCopyWithOrientation(nullptr, ImageOrientation::Left, 0), nullptr);
  // Each orientation other than Up goes through the warp and is compared with an independent
  // remap. All source pixels are opaque, so the premultiplied layout loses nothing and the colours
  // can be compared exactly.
  for (int o = 1; o <= 7; ++o) {
    auto orientation = static_cast<ImageOrientation>(o);
    BitmapPtr got = MVCGImageCopyWithOrientation(src, orientation, kMVDisplayBitmapInfoAlpha);
    ASSERT_TRUE(got) << o;
    // The reference: os/graphics's own upright remap.
    BitmapPtr want = kernels::bitmapWithOrientation(src, orientation);
    ASSERT_EQ(got->width(), want->width()) << o;
    ASSERT_EQ(got->height(), want->height()) << o;
    EXPECT_EQ(got->bitmapInfo(), kMVDisplayBitmapInfoAlpha);
    // Three pixels take 12 bytes and two take 8, so this holds only when the rows are really
    // padded to a multiple of 32.
    EXPECT_EQ(got->bytesPerRow() % 32, 0u);
    EXPECT_EQ(mvfixtures::pixelsOf(got), mvfixtures::pixelsOf(want)) << "orientation " << o;
  }
  // Left and Right swap width and height; a hand-rotated check of Right
  // (shown rotated 90° clockwise: the upright picture's first row is the
  // stored first column, read bottom to top).
  BitmapPtr right = MVCGImageCopyWithOrientation(src, ImageOrientation::Right, kImageAlphaLast);
  ASSERT_TRUE(right);
  EXPECT_EQ(right->width(), 2u);
  EXPECT_EQ(right->height(), 3u);
  // The upright picture is 2 wide, so element y × 2 + x is pixel (x, y). Elements 0 and 1 are its
  // first row, elements 4 and 5 its last, which comes from the stored third column.
  auto p = mvfixtures::pixelsOf(right);
  auto s = sixColours();
  EXPECT_EQ(p[0], s[3]);  // stored (0, 1)
  EXPECT_EQ(p[1], s[0]);  // stored (0, 0)
  EXPECT_EQ(p[4], s[5]);  // stored (2, 1)
  EXPECT_EQ(p[5], s[2]);  // stored (2, 0)
}

TEST(MVImageCoderUtilities, AffineCopyLeavesUncoveredPixelsTransparent) {
  BitmapPtr src = mvfixtures::bitmap(2, 2, mvfixtures::solid(2, 2, {10, 20, 30, 255}));
  // Moving a 2 × 2 picture right by 2 inside a 4 × 2 destination leaves columns 0 and 1 uncovered.
  // Element 2 is the first covered pixel of the top row and element 7 the last pixel of the bottom
  // row.
  BitmapPtr out =
      MVAffineTransformedCGImageCopy(src, makeTranslation(2, 0), 4, 2, kImageAlphaFirst);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->bitmapInfo(), kImageAlphaFirst);
  auto p = mvfixtures::pixelsOf(out);
  EXPECT_EQ(p[0], (Pixel{0, 0, 0, 0}));
  EXPECT_EQ(p[2], (Pixel{10, 20, 30, 255}));
  EXPECT_EQ(p[7], (Pixel{10, 20, 30, 255}));
  // The refusals have different causes: a width of 0.4 rounds to 0, the source is null, a scale of
  // 0 cannot be inverted, and a width of 1e12 is past the ceiling.
  EXPECT_FALSE(MVAffineTransformedCGImageCopy(src, identity(), 0.4, 2, kImageAlphaFirst));
  EXPECT_FALSE(MVAffineTransformedCGImageCopy(nullptr, identity(), 2, 2, kImageAlphaFirst));
  EXPECT_FALSE(MVAffineTransformedCGImageCopy(src, makeScale(0, 0), 2, 2, kImageAlphaFirst));
  EXPECT_FALSE(MVAffineTransformedCGImageCopy(src, identity(), 1e12, 2, kImageAlphaFirst));
}

TEST(MVImageCoderUtilities, ARGBBufferLayouts) {
  BitmapPtr src = mvfixtures::bitmap(2, 1, {{200, 100, 50, 128}, {1, 2, 3, 255}});
  kernels::Buffer b;
  ASSERT_TRUE(MVCGImageToARGBBuffer(src, &b, kImageAlphaFirst));
  auto* px = static_cast<std::uint8_t*>(b.data);
  EXPECT_EQ(px[0], 128);  // A R G B, straight
  EXPECT_EQ(px[1], 200);
  EXPECT_EQ(b.width, 2u);
  // The buffer belongs to the caller, so it is freed before the same Buffer is filled again.
  std::free(b.data);
  ASSERT_TRUE(MVCGImageToARGBBuffer(src, &b, kMVDisplayBitmapInfoAlpha));
  px = static_cast<std::uint8_t*>(b.data);
  EXPECT_EQ(px[3], 128);  // B G R A in memory, premultiplied
  // Red 200 at alpha 128 premultiplies to 200 × 128 / 255 = 100.4; the tolerance of 1 leaves the
  // rounding open.
  EXPECT_NEAR(px[2], 100, 1);
  std::free(b.data);
  // Refused layouts leave the buffer empty.
  b.data = reinterpret_cast<void*>(1);
  // The pointer was set to a non-null marker just before, so finding it null proves that the
  // refusal cleared it. The marker is never read through.
  EXPECT_FALSE(MVCGImageToARGBBuffer(src, &b, kImageAlphaNone));
  EXPECT_EQ(b.data, nullptr);
  EXPECT_FALSE(MVCGImageToARGBBuffer(src, &b, kImageAlphaOnly));
  EXPECT_FALSE(MVCGImageToARGBBuffer(src, &b, kImageAlphaFirst | kBitmapByteOrder16Little));
  EXPECT_FALSE(MVCGImageToARGBBuffer(nullptr, &b, kImageAlphaFirst));
  EXPECT_FALSE(MVCGImageToARGBBuffer(src, nullptr, kImageAlphaFirst));
}

TEST(MVImageCoderUtilities, DecodedCopies) {
  auto rgbx = Bitmap::create(4, 3, PixelFormat::opaqueRGBX());  // none-skip-last
  BitmapPtr display = MVDecodedCGImageCopy(rgbx, true);
  ASSERT_TRUE(display);
  EXPECT_EQ(display->bitmapInfo(), 0x2006u);
  BitmapPtr alpha = MVDecodedCGImageCopy(mvfixtures::bitmap(1, 1, {{1, 2, 3, 4}}), true);
  EXPECT_EQ(alpha->bitmapInfo(), 0x2002u);
  BitmapPtr same = MVDecodedCGImageCopy(rgbx, false);
  ASSERT_TRUE(same);
  // The none-skip-last layout is not a display layout and none was asked for, so the result has to
  // be a separate bitmap with equal format and bytes, not the shared one.
  EXPECT_NE(same, BitmapPtr(rgbx));
  EXPECT_EQ(same->format(), rgbx->format());
  EXPECT_EQ(same->bytes(), rgbx->bytes());
  EXPECT_FALSE(MVDecodedCGImageCopy(nullptr, true));
}

TEST(MVImageCoderUtilities, EncodesOneBitmap) {
  BitmapPtr src = mvfixtures::bitmap(8, 8, mvfixtures::solid(8, 8, {90, 60, 30, 255}));
  // Equal bytes for quality 7 and quality 1 show the upper clamp; the file for -3 has to differ,
  // which shows that quality reaches the encoder at all.
  os::Data best = MVCGImageToData(src, MVImageFormatJPEG, 7);  // clamped to 1
  os::Data one = MVCGImageToData(src, MVImageFormatJPEG, 1);
  os::Data low = MVCGImageToData(src, MVImageFormatJPEG, -3);  // clamped to 0
  ASSERT_FALSE(best.empty());
  EXPECT_EQ(best, one);
  EXPECT_NE(low, one);
  EXPECT_EQ(MVImageFormatFromData(best), MVImageFormatJPEG);
  EXPECT_TRUE(MVCGImageToData(src, MVImageFormatWebP, 1).empty());
  EXPECT_TRUE(MVCGImageToData(src, MVImageFormatUndefined, 1).empty());
  EXPECT_TRUE(MVCGImageToData(nullptr, MVImageFormatPNG, 1).empty());
  os::Data png = MVCGImageToData(src, MVImageFormatPNG, 0.5);
  EXPECT_EQ(MVImageFormatFromData(png), MVImageFormatPNG);
}

TEST(MVImageCoderUtilities, PixelCeiling) {
  EXPECT_TRUE(MVImageCoderPixelsAllowed(1000, 1000));
  EXPECT_FALSE(MVImageCoderPixelsAllowed(30000, 30000));
  EXPECT_FALSE(MVImageCoderPixelsAllowed(0, 10));
  // In 64 bits this product would wrap around to 1 and look like a tiny picture.
  EXPECT_FALSE(MVImageCoderPixelsAllowed(UINT64_MAX, UINT64_MAX));
  // With 100 pixels and a side of 20, 11 × 10 fails on the product (110), 21 × 1 fails on the side
  // alone, and 10 × 10 passes because the limit itself is allowed.
  MVImageCoderSetPixelLimits(100, 20);
  EXPECT_FALSE(MVImageCoderPixelsAllowed(11, 10));
  EXPECT_FALSE(MVImageCoderPixelsAllowed(21, 1));
  EXPECT_TRUE(MVImageCoderPixelsAllowed(10, 10));
  // This also puts the default ceiling back for whatever runs later in the process. The checks
  // above are EXPECT rather than ASSERT, so this line is reached even when one of them fails.
  MVImageCoderSetPixelLimits(SIZE_MAX, SIZE_MAX);  // never above os/graphics's
  EXPECT_EQ(MVImageCoderMaxPixels(), kMaxBitmapPixels);
  EXPECT_EQ(MVImageCoderMaxSide(), kMaxBitmapSide);
}

}  // namespace
