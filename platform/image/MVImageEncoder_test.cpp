/*
 * Checks the encoder mostly by round trip: small solid-colour images are encoded, then read back
 * with ImageSource, MVAPNGParse or MVImageDecoder, and sizes, delays, loop counts and pixels are
 * compared. The parser shows how an APNG is laid out, while the decoder shows what a viewer would
 * see. Expected delays follow from delayFraction, so a change there affects several tests.
 */
#include "platform/image/MVImageEncoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "os/base/Log.h"
#include "os/foundation/FileManager.h"
#include "os/testing/TemporaryHome.h"
#include "platform/image/MVAPNGInfo.h"
#include "platform/image/MVImageFixtures_test.h"

using namespace mvfixtures;
using namespace os::graphics;

namespace {

// Builds a one-colour image. The orientation is only attached to it, so w and h are the stored
// size before any turning.
ImagePtr imageOf(std::uint32_t w, std::uint32_t h, Pixel p,
                 ImageOrientation o = ImageOrientation::Up) {
  return Image::imageWithCGImage(bitmap(w, h, solid(w, h, p)), 1, o);
}

TEST(MVImageEncoder, TypesAndDefaults) {
  // Captures the log from here on, so it has to exist before the refused types are tried.
  os::testing::LogCapture capture;
  EXPECT_FALSE(MVImageEncoder::initWithType(MVImageFormatUndefined));
  EXPECT_FALSE(MVImageEncoder::initWithType(MVImageFormatWebP));
  // A value above WebP, which reaches the general unsupported-type message with its number.
  EXPECT_FALSE(MVImageEncoder::initWithType(static_cast<MVImageFormat>(11)));
  EXPECT_TRUE(capture.contains("[-[MVImageEncoder initWithType:]: "));
  EXPECT_TRUE(capture.contains("] Unsupported image type:11"));
  EXPECT_TRUE(capture.contains("] Unsupported image type:0"));
  EXPECT_TRUE(capture.contains("WebP is not available, check the documentation"));
  auto jpeg = MVImageEncoder::initWithType(MVImageFormatJPEG);
  EXPECT_DOUBLE_EQ(jpeg->quality(), 0.9);
  EXPECT_FALSE(jpeg->lossless);
  auto png = MVImageEncoder::initWithType(MVImageFormatPNG);
  EXPECT_DOUBLE_EQ(png->quality(), 1.0);
  EXPECT_TRUE(png->lossless);
  // Out-of-range values are clamped to the nearest end, not refused.
  png->setQuality(7);
  EXPECT_EQ(png->quality(), 1);
  png->setQuality(-1);
  EXPECT_EQ(png->quality(), 0);
  EXPECT_TRUE(png->encode().empty());  // no images
  // Each of these is ignored on adding, so the encoder still counts as empty and encode returns no
  // data.
  png->addImage(nullptr, 1);
  png->addImageWithData({}, 1);
  png->addImageWithFile("", 1);
  EXPECT_TRUE(png->encode().empty());
}

// The rows cover both limits, a whole number, and fractions below and above one.
TEST(MVImageEncoder, DelayFractions) {
  struct Row {
    double d;
    // 300 is capped at 255/1, while 0.001 and 0 fall to the 1/255 minimum. For 0.1 the whole part
    // is 0 and the inverse is 10, which gives 1/10.
    int num, den;
  } rows[] = {{0.1, 1, 10}, {1.0 / 3, 1, 3}, {300, 255, 1}, {0.001, 1, 255},
              {2.5, 5, 2},  {0, 1, 255},     {0.04, 1, 25}, {1, 1, 1}};
  for (const Row& r : rows) {
    std::uint16_t n = 0, d = 0;
    MVImageEncoder::delayFraction(r.d, &n, &d);
    EXPECT_EQ(n, r.num) << r.d;
    EXPECT_EQ(d, r.den) << r.d;
  }
}

// A single image takes the ImageDestination route even for PNG, so no animation chunks are
// expected.
TEST(MVImageEncoder, OneImageThroughImageIO) {
  auto png = MVImageEncoder::initWithType(MVImageFormatPNG);
  png->addImage(imageOf(3, 2, kRed), 0.5);
  os::Data data = png->encode();
  auto info = MVAPNGInfoPtr(MVAPNGParse(data.data(), data.size()));
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->frames.empty());  // plain PNG
  // A JPEG encoder with three images writes only the first.
  auto jpeg = MVImageEncoder::initWithType(MVImageFormatJPEG);
  jpeg->addImage(imageOf(3, 2, kRed), 0);
  jpeg->addImage(imageOf(5, 5, kBlue), 0);
  jpeg->addImage(imageOf(5, 5, kBlue), 0);
  auto src = ImageSource::createWithData(jpeg->encode());
  ASSERT_TRUE(src);
  EXPECT_EQ(src->count(), 1u);
  // The first image is 3 wide and the others 5, so the width tells which one was written.
  EXPECT_EQ(src->createImageAtIndex(0)->width(), 3u);
  // An image with orientation right is written upright.
  auto upright = MVImageEncoder::initWithType(MVImageFormatPNG);
  upright->addImage(imageOf(4, 2, kRed, ImageOrientation::Right), 0);
  auto b = ImageSource::createWithData(upright->encode())->createImageAtIndex(0);
  // A quarter turn swaps the sides: 4x2 as stored becomes 2x4 upright.
  EXPECT_EQ(b->width(), 2u);
  EXPECT_EQ(b->height(), 4u);
}

// Mixes a bitmap source with an encoded one, since the two reach the destination by different
// calls.
TEST(MVImageEncoder, GIFLoopCountAndDelays) {
  auto gif = MVImageEncoder::initWithType(MVImageFormatGIF);
  gif->loopCount = 2;
  gif->addImage(imageOf(2, 2, kRed), 0.3);
  gif->addImageWithData(png(2, 2, solid(2, 2, kBlue)), 0.7);
  auto d = MVImageDecoder::decoderWithData(gif->encode(), 1);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->frameCount(), 2u);
  EXPECT_EQ(d->loopCount(), 2u);
  // GIF delays are whole hundredths of a second, so 0.7 survives as 70.
  EXPECT_NEAR(d->frameDurationAtIndex(1), 0.7, 1e-9);
  // With one image the quality is written, not a delay.
  auto one = MVImageEncoder::initWithType(MVImageFormatGIF);
  one->addImage(imageOf(2, 2, kRed), 0.3);
  auto single = MVImageDecoder::decoderWithData(one->encode(), 1);
  ASSERT_TRUE(single);
  // The 0.3 given on adding was never written, so the decoder reports 0.
  EXPECT_EQ(single->frameDurationAtIndex(0), 0);
}

// Uses one source of each kind, with three different sizes, so that loading, canvas size and frame
// placement are tested together.
TEST(MVImageEncoder, APNGReadsBackThroughTheDecoder) {
  auto enc = MVImageEncoder::initWithType(MVImageFormatPNG);
  enc->loopCount = 3;
  enc->addImage(imageOf(10, 10, kRed), 0.1);
  enc->addImageWithData(png(20, 5, solid(20, 5, kBlue)), 1.0 / 3);
  const std::string dir = os::testing::TemporaryHome::makeFolder("mvenc ");  // a path with a space
  std::string file = dir + "/third frame.png";
  ASSERT_TRUE(os::foundation::FileManager::writeData(png(4, 4, solid(4, 4, kRed)), file));
  // Only the path is kept here. The file is read during each encode, so the folder has to stay
  // until the last one is done.
  enc->addImageWithFile(file, 300);
  os::Data data = enc->encode();
  ASSERT_FALSE(data.empty());
  auto info = MVAPNGInfoPtr(MVAPNGParse(data.data(), data.size()));
  ASSERT_TRUE(info);
  ASSERT_EQ(info->frames.size(), 3u);
  EXPECT_TRUE(info->firstFrameIsDefaultImage);
  // 20 comes from the second image and 10 from the first; no single image is 20x10.
  EXPECT_EQ(info->width, 20u);  // canvas: the largest width and height
  EXPECT_EQ(info->height, 10u);
  EXPECT_EQ(info->frames[0].width, info->width);
  EXPECT_EQ(info->frames[0].height, info->height);
  EXPECT_EQ(info->frames[1].width, 20u);
  EXPECT_EQ(info->frames[1].delayNum, 1);
  EXPECT_EQ(info->frames[1].delayDen, 3);
  // 300 seconds is beyond what delayFraction allows, so it is stored as 255/1 and later read back
  // as 255.
  EXPECT_EQ(info->frames[2].delayNum, 255);
  EXPECT_EQ(info->frames[0].disposeOp, 1);
  auto d = MVImageDecoder::decoderWithData(data, 1);
  ASSERT_TRUE(d);
  ASSERT_EQ(d->frameCount(), 3u);
  EXPECT_EQ(d->loopCount(), 3u);
  EXPECT_DOUBLE_EQ(d->frameDurationAtIndex(0), 0.1);
  EXPECT_DOUBLE_EQ(d->frameDurationAtIndex(1), 1.0 / 3);
  EXPECT_DOUBLE_EQ(d->frameDurationAtIndex(2), 255);
  // Frame 0: the first image at the top-left of the canvas.
  auto p = pixelsOf(d->frameAtIndex(0, true)->image->CGImage());
  EXPECT_EQ(p[0], kRed);
  // Column 15 of the top row lies right of the 10-pixel-wide image, where the canvas was left
  // transparent.
  EXPECT_EQ(p[15], (Pixel{0, 0, 0, 0}));
  auto q = pixelsOf(d->frameAtIndex(1, true)->image->CGImage());
  EXPECT_EQ(q[0], kBlue);
  // Column 19 of row 5, the first row below this frame.
  EXPECT_EQ(q[19 + 20 * 5], (Pixel{0, 0, 0, 0}));  // disposed frame 0, frame 1 is 5 rows
  // To a file, atomically.
  std::string out = dir + "/out.png";
  EXPECT_TRUE(enc->encodeToFile(out));
  // encodeToFile encodes again from the same sources, so equal bytes also show that encoding is
  // repeatable and leaves the encoder unchanged.
  EXPECT_EQ(os::foundation::FileManager::dataWithContentsOfFile(out), data);
  EXPECT_FALSE(enc->encodeToFile(""));
  os::foundation::FileManager::defaultManager().removeItemAtPath(dir);
}

// Frames with and without alpha, in either order, read back as drawn.
TEST(MVImageEncoder, APNGMixesOpaqueAndAlphaFrames) {
  // The half-transparent red shows whether alpha survives; it would come back changed if its frame
  // were stored without an alpha channel.
  const Pixel kHalfRed{255, 0, 0, 128}, kGreen{0, 255, 0, 255};
  // Converts to a pixel format without alpha, so that the source bitmaps really differ in layout
  // and not just in their alpha values.
  auto opaque = [](Pixel p) {
    return Image::imageWithCGImage(
        bitmap(4, 4, solid(4, 4, p))->convertedTo(PixelFormat::opaqueRGBX()));
  };
  auto withAlpha = [](Pixel p) { return imageOf(4, 4, p); };
  struct Case {
    const char* name;
    std::vector<ImagePtr> frames;
    std::vector<Pixel> expected;
  };
  // The order matters because all frames are read under the first one's header: an opaque first
  // frame must not cost later ones their alpha, nor an alpha first frame garble opaque ones.
  const Case cases[] = {
      {"opaque after alpha", {withAlpha(kHalfRed), opaque(kGreen)}, {kHalfRed, kGreen}},
      {"alpha after opaque", {opaque(kGreen), withAlpha(kHalfRed)}, {kGreen, kHalfRed}},
      {"alpha between opaque",
       {opaque(kBlue), withAlpha(kHalfRed), opaque(kGreen)},
       {kBlue, kHalfRed, kGreen}},
  };
  for (const Case& c : cases) {
    auto enc = MVImageEncoder::initWithType(MVImageFormatPNG);
    for (const ImagePtr& frame : c.frames) enc->addImage(frame, 0.1);
    os::Data data = enc->encode();
    // Asserts stop the test here, before the missing data or decoder would be used; the case name
    // tells which row failed.
    ASSERT_FALSE(data.empty()) << c.name;
    auto d = MVImageDecoder::decoderWithData(data, 1);
    ASSERT_TRUE(d) << c.name;
    ASSERT_EQ(d->frameCount(), c.frames.size()) << c.name;
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      auto frame = d->frameAtIndex(i, true);
      ASSERT_TRUE(frame) << c.name << " " << i;
      // Compares all 16 pixels exactly, so a shifted channel or a leftover from the previous frame
      // would show.
      EXPECT_EQ(pixelsOf(frame->image->CGImage()), solid(4, 4, c.expected[i]))
          << c.name << " frame " << i;
    }
  }
}

// Covers the static shortcuts, including the refused type and the null decoder, both of which give
// empty data instead of failing.
TEST(MVImageEncoder, ClassMethods) {
  os::Data jpeg = MVImageEncoder::encodeImage(imageOf(4, 4, kRed), MVImageFormatJPEG, 0.5);
  EXPECT_EQ(MVImageFormatFromData(jpeg), MVImageFormatJPEG);
  EXPECT_TRUE(MVImageEncoder::encodeImage(imageOf(4, 4, kRed), MVImageFormatWebP, 1).empty());
  auto a = bitmap(3, 3, solid(3, 3, kRed)), b = bitmap(3, 3, solid(3, 3, kBlue));
  auto d = MVImageDecoder::decoderWithData(encoded(kUTTypeGIF, {a, b}, {0.2, 0.4}, 0), 1);
  // Turns a two-frame GIF into an APNG: each frame is decoded, passed on as PNG data and encoded
  // again with its duration.
  os::Data apngData = MVImageEncoder::encodeImageWithDecoder(d, MVImageFormatPNG, 1);
  auto back = MVImageDecoder::decoderWithData(apngData, 1);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->frameCount(), 2u);
  // 0.4 goes through delayFraction as 0/1, then 1/2, then 2/5, which reads back as 0.4.
  EXPECT_NEAR(back->frameDurationAtIndex(1), 0.4, 1e-9);
  EXPECT_TRUE(MVImageEncoder::encodeImageWithDecoder(nullptr, MVImageFormatPNG, 1).empty());
}

}  // namespace
