#include "platform/image/MVImageDecoder.h"

#include <gtest/gtest.h>

#include <cstring>

#include "os/base/Log.h"
#include "os/graphics/ImageProperties.h"
#include "os/testing/ImageWriting.h"
#include "platform/image/MVImageFixtures_test.h"
#include "platform/image/UIImage+MVImageCoder.h"

using namespace mvfixtures;
using namespace os::graphics;

namespace {

Frame frame(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y, Pixel fill,
            std::uint8_t dispose = 0, std::uint8_t blend = 0) {
  Frame f;
  f.w = w;
  f.h = h;
  f.x = x;
  f.y = y;
  f.dispose = dispose;
  f.blend = blend;
  f.pixels = solid(w, h, fill);
  // A transparent corner, so "over" and "source" differ.
  if (w > 1 && h > 1) f.pixels[0] = kClear;
  return f;
}

std::shared_ptr<MVImageDecoder> decoder(const os::Data& d) {
  return MVImageDecoder::decoderWithData(d, 1);
}

TEST(MVImageDecoder, TypeIsFixedByTheFirstUpdateOverSixteenBytes) {
  os::Data file = png(4, 4, solid(4, 4, kRed));
  MVImageDecoder d(1);
  EXPECT_TRUE(d.updateData(os::Data(file.begin(), file.begin() + 10), false));
  EXPECT_EQ(d.type(), MVImageFormatUndefined);
  EXPECT_TRUE(d.updateData(os::Data(file.begin(), file.begin() + 16), false));
  EXPECT_EQ(d.type(), MVImageFormatUndefined);
  EXPECT_TRUE(d.updateData(os::Data(file.begin(), file.begin() + 17), false));
  EXPECT_EQ(d.type(), MVImageFormatPNG);
  // Shorter data is refused and the data held stays.
  EXPECT_FALSE(d.updateData(os::Data(file.begin(), file.begin() + 12), false));
  EXPECT_EQ(d.data().size(), 17u);
  // Data of another type answers NO, yet is kept.
  os::Data gif = encoded(kUTTypeGIF, {bitmap(2, 2, solid(2, 2, kRed))});
  gif.resize(std::max<std::size_t>(gif.size(), 20));
  EXPECT_FALSE(d.updateData(gif, false));
  EXPECT_EQ(d.data(), gif);
  EXPECT_EQ(d.type(), MVImageFormatPNG);
  // After the final update nothing more is taken.
  EXPECT_TRUE(d.updateData(gif, true) == false);
  MVImageDecoder e(0);
  EXPECT_EQ(e.scale(), 1);
  EXPECT_TRUE(e.updateData(file, true));
  EXPECT_TRUE(e.isFinalized());
  EXPECT_FALSE(e.updateData(file, true));
  EXPECT_FALSE(MVImageDecoder::decoderWithData({}, 1));
}

std::vector<Frame> fiveFrames() {
  return {frame(6, 4, 0, 0, kRed), frame(3, 2, 1, 1, kGreen, 1, 1), frame(2, 2, 4, 2, kBlue, 2, 0),
          frame(6, 4, 0, 0, kGreen, 0, 0), frame(1, 1, 5, 3, kBlue, 0, 1)};
}

TEST(MVImageDecoder, PNGInProgressThenFinalAPNG) {
  os::Data file = apng(6, 4, fiveFrames(), 3);
  MVImageDecoder d(2);
  ASSERT_TRUE(d.updateData(os::Data(file.begin(), file.end() - 20), false));
  EXPECT_EQ(d.frameCount(), 1u);
  auto first = d.frameAtIndex(0, true);
  ASSERT_TRUE(first);
  EXPECT_FALSE(d.frameAtIndex(1, true));
  ASSERT_TRUE(d.updateData(file, true));
  EXPECT_EQ(d.frameCount(), 5u);
  EXPECT_EQ(d.loopCount(), 3u);
  EXPECT_EQ(d.width(), 6u);
  EXPECT_EQ(d.height(), 4u);
  EXPECT_DOUBLE_EQ(d.frameDurationAtIndex(0), 0.1);
  EXPECT_EQ(d.frameDurationAtIndex(9), 0);
  EXPECT_TRUE(d.framePropertiesAtIndex(0).isNil());  // no ImageIO source now
  auto f = d.frameAtIndex(4, true);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->image->scale(), 2);
  EXPECT_EQ(f->image->CGImage()->width(), 6u);
  EXPECT_TRUE(MV_isDecodedForDisplay(*f->image));
}

TEST(MVImageDecoder, DelayWithZeroDenominatorCountsHundredths) {
  std::vector<Frame> frames = {frame(2, 2, 0, 0, kRed), frame(2, 2, 0, 0, kGreen)};
  frames[1].delayNum = 3;
  frames[1].delayDen = 0;
  auto d = decoder(apng(2, 2, frames, 0));
  ASSERT_TRUE(d);
  EXPECT_DOUBLE_EQ(d->frameDurationAtIndex(1), 0.03);
}

// An animation past its budget (frames, or decoded pixels of all frames),
// or whose canvas is past the decoding budget, is read as its still
// picture.
TEST(MVImageDecoder, APNGPastTheBudgetIsAStillPicture) {
  struct Case {
    const char* name;
    std::uint32_t side;
    std::size_t frames;
    std::size_t expected;
  };
  const std::size_t budget = os::graphics::kMaxAnimationFrames;
  const Case cases[] = {
      {"at the frame budget", 1, budget, budget},
      {"one frame past it", 1, budget + 1, 1},
      {"2000 x 2000, 25 frames", 2000, 25, 25},
      {"2000 x 2000, 26 frames", 2000, 26, 1},
      // A canvas past the decoding budget, whose frames would be decoded
      // reduced: the still picture, reduced.
      {"4097 x 4097, 2 frames", 4097, 2, 1},
  };
  for (const Case& c : cases) {
    std::vector<Frame> frames(c.frames, frame(1, 1, 0, 0, kGreen));
    frames[0] = frame(c.side, c.side, 0, 0, kRed);  // the default image
    auto d = decoder(apng(c.side, c.side, frames, 0));
    ASSERT_TRUE(d) << c.name;
    EXPECT_EQ(d->frameCount(), c.expected) << c.name;
    auto first = d->frameAtIndex(0, false);
    ASSERT_TRUE(first) << c.name;
    EXPECT_EQ(pixelsOf(first->image->CGImage()).back(), kRed) << c.name;
  }
}

// Every dispose and blend pair, composed frames against an independent
// canvas, in order, backwards and after jumps.
TEST(MVImageDecoder, ComposedFramesMatchAnIndependentCanvas) {
  for (std::uint8_t dispose = 0; dispose < 3; ++dispose) {
    for (std::uint8_t blend = 0; blend < 2; ++blend) {
      for (bool defaultImage : {true, false}) {
        std::vector<Frame> frames = {
            frame(6, 4, 0, 0, kRed, dispose, blend), frame(3, 2, 1, 1, kGreen, dispose, blend),
            frame(6, 4, 0, 0, kBlue, dispose, blend), frame(2, 3, 4, 0, kGreen, dispose, blend),
            frame(1, 1, 0, 3, kRed, (dispose + 1) % 3, 1 - blend)};
        auto want = composeAll(6, 4, frames);
        auto d = decoder(apng(6, 4, frames, 0, defaultImage));
        ASSERT_TRUE(d);
        ASSERT_EQ(d->frameCount(), frames.size());
        const std::string what = "dispose " + std::to_string(dispose) + " blend " +
                                 std::to_string(blend) + (defaultImage ? " default" : " hidden");
        for (std::size_t order : {0, 1, 2}) {
          std::vector<std::size_t> indexes = {0, 1, 2, 3, 4};
          if (order == 1) indexes = {4, 3, 2, 1, 0};
          if (order == 2) indexes = {3, 1, 4, 0, 2, 3};
          for (std::size_t i : indexes) {
            auto f = d->frameAtIndex(i, true);
            ASSERT_TRUE(f) << what << " frame " << i;
            EXPECT_EQ(pixelsOf(f->image->CGImage()), want[i]) << what << " frame " << i;
            EXPECT_EQ(f->width, 6u);
            EXPECT_EQ(f->offsetX, 0u);
          }
        }
      }
    }
  }
}

TEST(MVImageDecoder, BlendFromIndexAndJumps) {
  // Frame 3 and 7 repaint the whole canvas with blend source.
  std::vector<Frame> frames;
  for (int i = 0; i < 9; ++i) {
    bool full = i == 3 || i == 7;
    frames.push_back(
        full ? frame(4, 4, 0, 0, kBlue, 0, 0)
             : frame(2, 2, static_cast<std::uint32_t>(i % 3), 1, i % 2 ? kRed : kGreen, 0, 1));
  }
  auto want = composeAll(4, 4, frames);
  os::Data file = apng(4, 4, frames, 0);
  auto d = decoder(file);
  ASSERT_TRUE(d);
  for (std::size_t i : {7u, 3u, 8u, 4u, 5u, 0u}) {
    auto f = d->frameAtIndex(i, true);
    ASSERT_TRUE(f);
    EXPECT_EQ(pixelsOf(f->image->CGImage()), want[i]) << i;
  }
  // Without decoding for display the composed picture keeps the frame's
  // own geometry fields.
  auto raw = d->frameAtIndex(5, false);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->width, 2u);
  EXPECT_EQ(pixelsOf(raw->image->CGImage()), want[5]);
}

TEST(MVImageDecoder, StandaloneFramesWithoutComposition) {
  // Every frame full-size with blend source: no canvas needed.
  std::vector<Frame> frames = {frame(3, 3, 0, 0, kRed), frame(3, 3, 0, 0, kGreen),
                               frame(3, 3, 0, 0, kBlue)};
  auto d = decoder(apng(3, 3, frames, 0));
  ASSERT_TRUE(d);
  auto f = d->frameAtIndex(1, false);
  ASSERT_TRUE(f);
  EXPECT_EQ(pixelsOf(f->image->CGImage()), frames[1].pixels);
  EXPECT_FALSE(MV_isDecodedForDisplay(*f->image));
  auto g = d->frameAtIndex(2, true);
  EXPECT_TRUE(MV_isDecodedForDisplay(*g->image));
  EXPECT_EQ(g->image->CGImage()->bitmapInfo(), 0x2002u);
}

TEST(MVImageDecoder, SingleFrameAPNGIsAPlainPNG) {
  auto d = decoder(apng(3, 3, {frame(3, 3, 0, 0, kRed)}, 5));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->frameCount(), 1u);
  EXPECT_EQ(d->loopCount(), 0u);
  EXPECT_FALSE(d->framePropertiesAtIndex(0).isNil());  // still on ImageSource
}

TEST(MVImageDecoder, GIFDurationsLoopCountAndUnfinishedFiles) {
  auto a = bitmap(4, 3, solid(4, 3, kRed)), b = bitmap(4, 3, solid(4, 3, kGreen));
  os::Data gif = encoded(kUTTypeGIF, {a, b, a}, {0.02, 0.5, 0}, 4);
  auto d = decoder(gif);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->type(), MVImageFormatGIF);
  ASSERT_EQ(d->frameCount(), 3u);
  EXPECT_EQ(d->loopCount(), 4u);
  EXPECT_NEAR(d->frameDurationAtIndex(0), 0.02, 1e-9);
  EXPECT_NEAR(d->frameDurationAtIndex(1), 0.5, 1e-9);
  EXPECT_EQ(d->frameDurationAtIndex(2), 0);
  EXPECT_FALSE(d->imageProperties().isNil());
  auto f = d->frameAtIndex(1, true);
  ASSERT_TRUE(f);
  EXPECT_EQ(pixelsOf(f->image->CGImage())[0], kGreen);
  // While the file arrives only frame 0 is offered.
  MVImageDecoder partial(1);
  partial.updateData(os::Data(gif.begin(), gif.end() - 5), false);
  EXPECT_EQ(partial.frameCount(), 1u);
  EXPECT_FALSE(partial.frameAtIndex(1, true));
}

TEST(MVImageDecoder, JPEGOrientationFromEXIF) {
  auto b = bitmap(4, 2, solid(4, 2, kRed));
  os::Data jpeg = encoded(kUTTypeJPEG, {b}, {}, -1,
                          os::Value::dict({{kImagePropertyOrientation, os::Value(6)}}));
  auto d = decoder(jpeg);
  ASSERT_TRUE(d);
  auto f = d->frameAtIndex(0, true);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->image->imageOrientation(), ImageOrientation::Right);
  EXPECT_EQ(f->image->CGImage()->bitmapInfo(), 0x2006u);  // opaque display layout
}

// Decoded for display, a frame is the file's decoded picture converted to
// the display layout (Bitmap::convertedTo) byte for byte: every colour at
// every alpha premultiplied, opaque pixels as B G R X, and an animated PNG's
// first frame (the default image) the same as that picture decoded alone.
TEST(MVImageDecoder, DisplayPicturesAreTheDecodedPixelsConverted) {
  std::vector<Pixel> ramp;  // x: colour 0..255, y: alpha 0..255
  for (std::uint32_t y = 0; y < 256; ++y) {
    for (std::uint32_t x = 0; x < 256; ++x) {
      ramp.push_back({static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(255 - x),
                      static_cast<std::uint8_t>(x ^ 0x5A), static_cast<std::uint8_t>(y)});
    }
  }
  std::vector<Pixel> opaque = ramp;
  for (Pixel& p : opaque) p[3] = 255;
  const os::Data still = png(256, 256, ramp);
  const os::Data jpeg = encoded(kUTTypeJPEG, {bitmap(256, 256, opaque)});
  const PixelFormat premultiplied = PixelFormat::premultipliedBGRA();
  struct Case {
    const char* name;
    os::Data file;
    os::Data alone;  // the picture the frame shows, as a still file
    PixelFormat display;
  };
  const Case cases[] = {
      {"RGBA PNG", still, still, premultiplied},
      {"JPEG", jpeg, jpeg, PixelFormat::opaqueBGRX()},
      {"APNG",
       apng(256, 256, {Frame{256, 256, 0, 0, 1, 10, 0, 0, ramp}, frame(256, 256, 0, 0, kRed)}, 0),
       still, premultiplied},
  };
  for (const Case& c : cases) {
    auto want = ImageSource::createWithData(c.alone)->createImageAtIndex(0)->convertedTo(c.display);
    ASSERT_TRUE(want) << c.name;
    auto d = decoder(c.file);
    ASSERT_TRUE(d) << c.name;
    auto f = d->frameAtIndex(0, true);
    ASSERT_TRUE(f) << c.name;
    const Bitmap& got = *f->image->CGImage();
    EXPECT_TRUE(MV_isDecodedForDisplay(*f->image)) << c.name;
    ASSERT_EQ(got.format(), c.display) << c.name;
    ASSERT_EQ(got.width(), 256u) << c.name;
    ASSERT_EQ(got.height(), 256u) << c.name;
    for (std::size_t y = 0; y < 256; ++y) {
      ASSERT_EQ(std::memcmp(got.row(y), want->row(y), 256 * 4), 0) << c.name << " row " << y;
    }
    // Asked again, the same picture.
    EXPECT_EQ(pixelsOf(d->frameAtIndex(0, true)->image->CGImage()), pixelsOf(want)) << c.name;
  }
}

// A finished JPEG or opaque PNG is decoded straight into the display
// layout: its frame for display is that picture itself, every time, with
// no copy made per request.
TEST(MVImageDecoder, OpaqueFilesAreDecodedOnceIntoTheDisplayLayout) {
  std::vector<Pixel> opaque;
  for (std::uint32_t i = 0; i < 64 * 48; ++i) {
    opaque.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 4),
                      static_cast<std::uint8_t>(i * 3), 255});
  }
  const std::pair<const char*, os::Data> files[] = {
      {"JPEG", encoded(kUTTypeJPEG, {bitmap(64, 48, opaque)})},
      {"PNG",
       encoded(kUTTypePNG, {bitmap(64, 48, opaque)->convertedTo(PixelFormat::opaqueRGBX())})},
  };
  for (const auto& [name, file] : files) {
    auto d = decoder(file);
    ASSERT_TRUE(d) << name;
    auto first = d->frameAtIndex(0, true);
    auto again = d->frameAtIndex(0, true);
    auto plain = d->frameAtIndex(0, false);
    ASSERT_TRUE(first && again && plain) << name;
    EXPECT_EQ(first->image->CGImage()->bitmapInfo(), 0x2006u) << name;
    EXPECT_TRUE(MV_isDecodedForDisplay(*first->image)) << name;
    EXPECT_EQ(again->image->CGImage(), first->image->CGImage()) << name;
    EXPECT_EQ(plain->image->CGImage(), first->image->CGImage()) << name;
    EXPECT_NE(again->image, first->image) << name;  // a new frame and image each call
  }
}

// An icon file of PNG entries, written here.
os::Data icon(const std::vector<std::pair<std::uint32_t, os::Data>>& entries) {
  os::Data out = {0, 0, 1, 0, static_cast<std::uint8_t>(entries.size()), 0};
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(entries.size());
  for (const auto& [side, data] : entries) {
    os::Data e = {
        static_cast<std::uint8_t>(side), static_cast<std::uint8_t>(side), 0, 0, 1, 0, 32, 0};
    for (std::uint32_t v : {static_cast<std::uint32_t>(data.size()), offset}) {
      for (int k = 0; k < 4; ++k) e.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    }
    out.insert(out.end(), e.begin(), e.end());
    offset += static_cast<std::uint32_t>(data.size());
  }
  for (const auto& entry : entries) out.insert(out.end(), entry.second.begin(), entry.second.end());
  return out;
}

TEST(MVImageDecoder, IconFramesAreNeverExtended) {
  os::Data ico = icon({{8, png(8, 8, solid(8, 8, kRed))}, {4, png(4, 4, solid(4, 4, kBlue))}});
  auto d = decoder(ico);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->type(), MVImageFormatICO);
  ASSERT_EQ(d->frameCount(), 2u);
  auto f = d->frameAtIndex(1, true);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->image->CGImage()->width(), 4u);
  EXPECT_TRUE(MV_isDecodedForDisplay(*f->image));
}

TEST(MVImageDecoder, SmallerFramesAreExtendedToTheCanvasTopLeft) {
  auto a = bitmap(4, 4, solid(4, 4, kRed));
  auto b = bitmap(2, 2, solid(2, 2, kBlue));
  os::Data tiff = encoded(kUTTypeTIFF, {a, b});
  auto d = decoder(tiff);
  ASSERT_TRUE(d);
  ASSERT_EQ(d->frameCount(), 2u);
  auto f = d->frameAtIndex(1, true);
  ASSERT_TRUE(f);
  auto p = pixelsOf(f->image->CGImage());
  ASSERT_EQ(p.size(), 16u);
  EXPECT_EQ(p[0], kBlue);
  EXPECT_EQ(p[15], kClear);
  auto g = d->frameAtIndex(1, false);
  EXPECT_EQ(g->image->CGImage()->width(), 2u);
}

TEST(MVImageDecoder, WebPIsRecognisedAndLoggedOnce) {
  os::Data webp = {'R', 'I', 'F', 'F', 30, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' ', 0, 0};
  os::testing::LogCapture capture;
  MVImageDecoder a(1), b(1);
  EXPECT_TRUE(a.updateData(webp, true));
  EXPECT_TRUE(b.updateData(webp, true));
  EXPECT_EQ(a.type(), MVImageFormatWebP);
  EXPECT_EQ(a.frameCount(), 0u);
  EXPECT_FALSE(MVImageDecoder::decoderWithData(webp, 1));
  std::size_t lines = 0;
  for (const std::string& l : capture.lines()) {
    if (l.find("WebP is not available") != std::string::npos) {
      ++lines;
      EXPECT_EQ(l.rfind("[-[MVImageDecoder _updateSourceWebP]: ", 0), 0u) << l;
    }
  }
  EXPECT_LE(lines, 1u);  // once per process (another test may have logged it)
}

// A picture past the decoding budget: its canvas and frame are the reduced
// picture the source decodes, never a canvas of the file's full size.
TEST(MVImageDecoder, PicturesPastTheDecodingBudgetAreShownReduced) {
  const std::size_t w = 4097, h = 4096;
  std::vector<std::uint8_t> grey(w * h, 0);
  for (std::size_t y = 0; y < h; ++y) std::memset(grey.data() + y * w + w / 2, 255, w - w / 2);
  auto d = decoder(os::testing::writePNG(w, h, grey, false, false, true));
  ASSERT_TRUE(d);
  const DecodedSize reduced = decodedSize(w, h);
  ASSERT_LT(reduced.width, w);
  EXPECT_EQ(d->width(), reduced.width);
  EXPECT_EQ(d->height(), reduced.height);
  EXPECT_EQ(d->framePropertiesAtIndex(0)[kImagePropertyPixelWidth].integerValue(),
            static_cast<std::int64_t>(w));
  for (bool display : {false, true}) {
    auto f = d->frameAtIndex(0, display);
    ASSERT_TRUE(f) << display;
    EXPECT_EQ(f->width, reduced.width) << display;
    EXPECT_EQ(f->height, reduced.height) << display;
    const Bitmap& got = *f->image->CGImage();
    ASSERT_EQ(got.width(), reduced.width) << display;
    ASSERT_EQ(got.height(), reduced.height) << display;
    EXPECT_EQ(got.row(7)[4 * 3 + 1], 0) << display;                      // left: black
    EXPECT_EQ(got.row(7)[4 * (reduced.width - 3) + 1], 255) << display;  // right: white
  }
}

TEST(MVImageDecoder, HostileFiles) {
  os::Data good = apng(6, 4, fiveFrames(), 0);
  // Truncated at every length: nil or a still picture, never a crash.
  for (std::size_t n = 0; n < good.size(); n += 7) {
    auto d = MVImageDecoder::decoderWithData(os::Data(good.begin(), good.begin() + n), 1);
    if (d) {
      EXPECT_LE(d->frameCount(), 1u);
      d->frameAtIndex(0, true);
    }
  }
  // A PNG declaring 30000 × 30000.
  os::Data huge = signature();
  for (const os::Data& c : {chunk("IHDR", ihdrBody(30000, 30000)),
                            chunk("IDAT", idatBody(1, 1, {kRed})), chunk("IEND", {})}) {
    huge.insert(huge.end(), c.begin(), c.end());
  }
  auto d = MVImageDecoder::decoderWithData(huge, 1);
  if (d) {
    EXPECT_FALSE(d->frameAtIndex(0, true));
  }
  // An APNG frame outside the canvas: a still image.
  std::vector<Frame> outside = {frame(4, 4, 0, 0, kRed), frame(4, 4, 3, 3, kBlue)};
  d = decoder(apng(4, 4, outside, 0));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->frameCount(), 1u);
  EXPECT_EQ(pixelsOf(d->frameAtIndex(0, true)->image->CGImage())[5], kRed);
  // A chunk length of 0xFFFFFFF0 in the middle.
  os::Data broken = good;
  broken[33] = 0xFF;
  broken[34] = 0xFF;
  broken[35] = 0xFF;
  broken[36] = 0xF0;
  d = MVImageDecoder::decoderWithData(broken, 1);
  if (d) {
    EXPECT_LE(d->frameCount(), 1u);
  }
  // A low pixel ceiling: the canvas is past it, so no frame.
  MVImageCoderSetPixelLimits(10, 10);
  EXPECT_FALSE(MVImageDecoder::decoderWithData(good, 1));
  MVImageCoderSetPixelLimits(kMaxBitmapPixels, kMaxBitmapSide);
}

}  // namespace
