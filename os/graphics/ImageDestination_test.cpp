/*
 * Encodes small synthetic pictures with ImageDestination, reads the bytes back through ImageSource
 * and compares the pixels, so writer and reader are tested against each other. testPicture() makes
 * the input, encode() and decode() wrap the single-image path, and difference() reduces two
 * pictures to one number. Lossless types are held to an exact or nearly exact match, lossy ones to
 * a mean error. Further tests cover the icon directory, refused sizes and types, and files written
 * to a temporary folder.
 */
#include "os/graphics/ImageDestination.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "os/graphics/ImageSource.h"
#include "os/testing/TemporaryHome.h"

namespace os::graphics {
namespace {

// A picture with an alpha ramp and colours that change across it.
BitmapPtr testPicture(std::size_t w, std::size_t h, bool alpha) {
  auto b = Bitmap::create(w, h, alpha ? PixelFormat::straightRGBA() : PixelFormat::opaqueRGBX());
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* p = b->mutableRow(y) + x * 4;
      // The red ramp reaches 255 in the last column: with w = 37, x = 18 gives 127 and x = 36
      // gives 255. The max() keeps a picture one pixel wide from dividing by zero.
      p[0] = static_cast<std::uint8_t>(x * 255 / std::max<std::size_t>(w - 1, 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / std::max<std::size_t>(h - 1, 1));
      p[2] = static_cast<std::uint8_t>(128 + (x + y) % 64);
      // Alpha runs from 55 to 255 and is never 0, so the colour of each pixel counts in
      // difference() and survives premultiplying with a small error.
      p[3] =
          alpha ? static_cast<std::uint8_t>(55 + (x * 200) / std::max<std::size_t>(w - 1, 1)) : 255;
    }
  }
  return b;
}

// Largest (or mean) channel difference between two pictures (straight
// RGBA; the colour of fully transparent pixels does not count).
double difference(const BitmapPtr& a, const BitmapPtr& b, bool mean) {
  EXPECT_EQ(a->width(), b->width());
  EXPECT_EQ(a->height(), b->height());
  // EXPECT_EQ records the failure but lets the function run on, so this return keeps the loops
  // from reading outside the smaller picture. The value 1e9 still fits an int in maxDifference().
  if (a->width() != b->width() || a->height() != b->height()) return 1e9;
  int worst = 0;
  double sum = 0;
  for (std::size_t y = 0; y < a->height(); ++y) {
    for (std::size_t x = 0; x < a->width(); ++x) {
      std::uint8_t pa[4], pb[4];
      a->pixelRGBA(x, y, pa);
      b->pixelRGBA(x, y, pb);
      for (int c = 0; c < 4; ++c) {
        // Only colour is skipped, and only if both pixels are transparent; alpha itself is still
        // compared, so a pixel that lost its transparency is found.
        if (c < 3 && pa[3] == 0 && pb[3] == 0) continue;
        worst = std::max(worst, std::abs(pa[c] - pb[c]));
        sum += std::abs(pa[c] - pb[c]);
      }
    }
  }
  // The divisor counts alpha as a channel. An opaque picture whose three colours are each off by 4
  // therefore has a mean of 12 / 4 = 3, not 4.
  return mean ? sum / (a->width() * a->height() * 4.0) : worst;
}
int maxDifference(const BitmapPtr& a, const BitmapPtr& b) {
  return static_cast<int>(difference(a, b, false));
}
double meanDifference(const BitmapPtr& a, const BitmapPtr& b) { return difference(a, b, true); }

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. If no destination
// is made, the caller gets empty data. The properties go to the image, not to the file.
os::Data encode(const char* type, const BitmapPtr& b, const os::Value& props = {}) {
  auto d = ImageDestination::createWithData(type, 1);
  EXPECT_TRUE(d) << type;
  if (!d) return {};
  d->addImage(b, props);
  EXPECT_TRUE(d->finalize()) << type;
  return d->data();
}

BitmapPtr decode(const os::Data& data, std::size_t index = 0) {
  auto s = ImageSource::createWithData(data);
  return s ? s->createImageAtIndex(index) : nullptr;
}

TEST(ImageDestination, LosslessRoundTripsKeepEveryPixel) {
  BitmapPtr withAlpha = testPicture(37, 21, true);
  BitmapPtr opaque = testPicture(37, 21, false);
  struct Case {
    const char* type;
    BitmapPtr picture;
  };
  for (const Case& c :
       {Case{kUTTypePNG, withAlpha}, Case{kUTTypePNG, opaque}, Case{kUTTypeTIFF, withAlpha},
        Case{kUTTypeTIFF, opaque}, Case{kUTTypeBMP, withAlpha}, Case{kUTTypeBMP, opaque}}) {
    os::Data data = encode(c.type, c.picture);
    // Stops at an empty result, since createWithData() returns nullptr for it and the next lines
    // use src unchecked.
    ASSERT_FALSE(data.empty()) << c.type;
    auto src = ImageSource::createWithData(data);
    EXPECT_EQ(src->type(), c.type);
    EXPECT_EQ(src->status(), ImageSourceStatus::Complete) << c.type;
    BitmapPtr back = src->createImageAtIndex(0);
    ASSERT_TRUE(back) << c.type;
    // TIFF hands back premultiplied pixels: straight values of very
    // transparent pixels lose a little precision.
    int tolerance = std::string(c.type) == kUTTypeTIFF && c.picture == withAlpha ? 3 : 0;
    EXPECT_LE(maxDifference(c.picture, back), tolerance) << c.type;
    EXPECT_EQ(back->format().hasAlpha(), c.picture == withAlpha) << c.type;
    os::Value props = src->copyPropertiesAtIndex(0);
    EXPECT_EQ(props[kImagePropertyPixelWidth].intValue(), 37);
    EXPECT_EQ(props[kImagePropertyPixelHeight].intValue(), 21);
  }
}

TEST(ImageDestination, JPEGWithinToleranceAndQualityMatters) {
  BitmapPtr picture = testPicture(64, 48, false);
  auto props = [](double q) {
    return os::Value::dict({{kImageDestinationLossyCompressionQuality, os::Value(q)}});
  };
  os::Data high = encode(kUTTypeJPEG, picture, props(0.95));
  os::Data low = encode(kUTTypeJPEG, picture, props(0.1));
  // The same picture must take fewer bytes at the lower quality, which shows that the property
  // reaches the encoder.
  EXPECT_LT(low.size(), high.size());
  BitmapPtr back = decode(high);
  ASSERT_TRUE(back);
  EXPECT_LE(meanDifference(picture, back), 3.0);
  EXPECT_EQ(
      ImageSource::createWithData(high)
          ->copyPropertiesAtIndex(0)[kImagePropertyJFIFDictionary][kImagePropertyJFIFIsProgressive]
          .boolValue(),
      false);
}

TEST(ImageDestination, AnimatedGIFKeepsFramesDelaysAndLoopCount) {
  // Three frames of few colours (exact palettes), one with a transparent
  // corner.
  std::vector<BitmapPtr> frames;
  // Each frame has 6 x 5 = 30 pixels, so at most 30 colours, which fit a GIF palette of 256
  // without loss. Red is 0, 100 or 200 by frame, so frames given back in the wrong order show up.
  for (int i = 0; i < 3; ++i) {
    auto b = Bitmap::create(6, 5, PixelFormat::straightRGBA());
    for (std::size_t y = 0; y < 5; ++y) {
      for (std::size_t x = 0; x < 6; ++x) {
        std::uint8_t* p = b->mutableRow(y) + x * 4;
        p[0] = static_cast<std::uint8_t>(i * 100);
        p[1] = static_cast<std::uint8_t>(x * 40);
        p[2] = static_cast<std::uint8_t>(y * 50);
        // Frame 0 is opaque at this corner. A transparent GIF pixel lets the earlier picture show
        // unless it was cleared, so the exact comparison below also checks how one frame replaces
        // another.
        p[3] = (i == 1 && x == 0 && y == 0) ? 0 : 255;
      }
    }
    frames.push_back(b);
  }
  auto d = ImageDestination::createWithData(kUTTypeGIF, 3);
  d->setProperties(os::Value::dict(
      {{kImagePropertyGIFDictionary, os::Value::dict({{kImagePropertyGIFLoopCount, 7}})}}));
  // GIF stores delays in hundredths of a second; these are 10, 25 and 50 of them, so nothing is
  // lost to rounding.
  const double delays[3] = {0.1, 0.25, 0.5};
  for (int i = 0; i < 3; ++i) {
    d->addImage(
        frames[i],
        os::Value::dict({{kImagePropertyGIFDictionary,
                          os::Value::dict({{kImagePropertyGIFDelayTime, os::Value(delays[i])}})}}));
  }
  d->addImage(frames[0]);  // past the count: ignored
  ASSERT_TRUE(d->finalize());
  EXPECT_FALSE(d->finalize());  // only once
  auto src = ImageSource::createWithData(d->data());
  ASSERT_EQ(src->count(), 3u);
  EXPECT_EQ(
      src->copyProperties()[kImagePropertyGIFDictionary][kImagePropertyGIFLoopCount].intValue(), 7);
  for (std::size_t i = 0; i < 3; ++i) {
    os::Value gif = src->copyPropertiesAtIndex(i)[kImagePropertyGIFDictionary];
    EXPECT_DOUBLE_EQ(gif[kImagePropertyGIFUnclampedDelayTime].doubleValue(), delays[i]);
    BitmapPtr back = src->createImageAtIndex(i);
    ASSERT_TRUE(back);
    EXPECT_EQ(maxDifference(frames[i], back), 0) << "frame " << i;
  }
}

TEST(ImageDestination, ManyColoursAreQuantised) {
  // 40 x 40 gives 1600 different red and green pairs, far more than the 256 entries of a palette,
  // so colours have to be merged.
  BitmapPtr picture = testPicture(40, 40, false);
  os::Data data = encode(kUTTypeGIF, picture);
  BitmapPtr back = decode(data);
  ASSERT_TRUE(back);
  EXPECT_LE(meanDifference(picture, back), 8.0);
  EXPECT_LE(maxDifference(picture, back), 80);
}

TEST(ImageDestination, JPEG2000IsLosslessAtFullQualityAndCloseBelow) {
  BitmapPtr withAlpha = testPicture(37, 21, true);
  BitmapPtr opaque = testPicture(64, 48, false);
  auto quality = [](double q) {
    return os::Value::dict({{kImageDestinationLossyCompressionQuality, os::Value(q)}});
  };
  for (const BitmapPtr& picture : {withAlpha, opaque}) {
    os::Data lossless = encode(kUTTypeJPEG2000, picture, quality(1));
    auto src = ImageSource::createWithData(lossless);
    ASSERT_TRUE(src);
    EXPECT_EQ(src->type(), kUTTypeJPEG2000);
    EXPECT_EQ(src->status(), ImageSourceStatus::Complete);
    BitmapPtr back = src->createImageAtIndex(0);
    ASSERT_TRUE(back);
    EXPECT_EQ(maxDifference(picture, back), 0);
    EXPECT_EQ(back->format().hasAlpha(), picture == withAlpha);
  }
  os::Data high = encode(kUTTypeJPEG2000, opaque, quality(0.9));
  os::Data low = encode(kUTTypeJPEG2000, opaque, quality(0.1));
  EXPECT_LT(low.size(), high.size());
  BitmapPtr back = decode(high);
  ASSERT_TRUE(back);
  EXPECT_LE(meanDifference(opaque, back), 3.0);
  // A quality that is not a number is the default one.
  BitmapPtr nanBack = decode(encode(kUTTypeJPEG2000, opaque, quality(std::nan(""))));
  ASSERT_TRUE(nanBack);
  EXPECT_LE(meanDifference(opaque, nanBack), 3.0);
  BitmapPtr nanJPEG = decode(encode(kUTTypeJPEG, opaque, quality(std::nan(""))));
  ASSERT_TRUE(nanJPEG);
  EXPECT_LE(meanDifference(opaque, nanJPEG), 3.0);
  // The default quality, and pictures too small for several resolution
  // levels.
  for (std::size_t side : {1u, 2u, 5u}) {
    // Gives 2 x 1, 3 x 2 and 6 x 5 pixels. The picture with one row relies on the max() in
    // testPicture().
    BitmapPtr tiny = testPicture(side + 1, side, true);
    BitmapPtr tinyBack = decode(encode(kUTTypeJPEG2000, tiny));
    ASSERT_TRUE(tinyBack) << side;
    EXPECT_LE(meanDifference(tiny, tinyBack), 8.0) << side;
  }
}

TEST(ImageDestination, ICOKeepsEveryEntryAsPNG) {
  std::vector<BitmapPtr> pictures = {testPicture(16, 16, true), testPicture(256, 256, true),
                                     testPicture(48, 20, false)};
  auto d = ImageDestination::createWithData(kUTTypeICO, pictures.size());
  ASSERT_TRUE(d);
  for (const BitmapPtr& b : pictures) d->addImage(b);
  ASSERT_TRUE(d->finalize());
  const os::Data& data = d->data();
  // An ICO starts with a 6-byte header and 16 bytes per directory entry, so three entries need 6 +
  // 48 = 54 bytes before the checks below may index them.
  ASSERT_GE(data.size(), 6u + 16 * pictures.size());
  // The directory: a side of 256 is stored as 0; every entry is a PNG.
  EXPECT_EQ(data[0] | data[1] << 8, 0);
  // The fields are little-endian: the second 16-bit word is 1 for an icon, the third is the number
  // of entries.
  EXPECT_EQ(data[2] | data[3] << 8, 1);
  EXPECT_EQ(data[4] | data[5] << 8, 3);
  // Entry 1 starts at byte 6 + 16 = 22 with its width, then its height; entry 2 starts at byte 38.
  EXPECT_EQ(data[6 + 16], 0);
  EXPECT_EQ(data[6 + 16 + 1], 0);
  EXPECT_EQ(data[6 + 32], 48);
  EXPECT_EQ(data[6 + 32 + 1], 20);
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const std::uint8_t* e = data.data() + 6 + 16 * i;
    // The last four bytes of an entry hold the file offset of its picture. The top byte is cast
    // first, as shifting it by 24 as an int could reach the sign bit.
    std::uint32_t offset =
        e[12] | e[13] << 8 | e[14] << 16 | static_cast<std::uint32_t>(e[15]) << 24;
    ASSERT_LT(offset + 8u, data.size());
    EXPECT_EQ(std::memcmp(data.data() + offset, "\x89PNG\r\n\x1a\n", 8), 0) << i;
  }
  auto src = ImageSource::createWithData(data);
  ASSERT_TRUE(src);
  EXPECT_EQ(src->type(), kUTTypeICO);
  ASSERT_EQ(src->count(), pictures.size());
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    BitmapPtr back = src->createImageAtIndex(i);
    ASSERT_TRUE(back) << i;
    EXPECT_EQ(maxDifference(pictures[i], back), 0) << i;
  }
}

TEST(ImageDestination, ICNSKeepsEverySizeItHolds) {
  // Added smallest first; the source lists the largest first.
  const std::size_t sides[] = {16, 32, 48, 128, 256, 512, 1024};
  std::vector<BitmapPtr> pictures;
  for (std::size_t side : sides) pictures.push_back(testPicture(side, side, true));
  auto d = ImageDestination::createWithData(kUTTypeAppleICNS, pictures.size());
  ASSERT_TRUE(d);
  for (const BitmapPtr& b : pictures) d->addImage(b);
  ASSERT_TRUE(d->finalize());
  auto src = ImageSource::createWithData(d->data());
  ASSERT_TRUE(src);
  EXPECT_EQ(src->type(), kUTTypeAppleICNS);
  EXPECT_EQ(src->status(), ImageSourceStatus::Complete);
  ASSERT_EQ(src->count(), pictures.size());
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    // Index 0 is the 1024 square, pictures[6], and index 6 is the 16 square, pictures[0].
    const BitmapPtr& picture = pictures[pictures.size() - 1 - i];
    BitmapPtr back = src->createImageAtIndex(i);
    ASSERT_TRUE(back) << picture->width();
    EXPECT_EQ(maxDifference(picture, back), 0) << picture->width();
  }
  // An opaque picture alone.
  BitmapPtr opaque = testPicture(32, 32, false);
  BitmapPtr back = decode(encode(kUTTypeAppleICNS, opaque));
  ASSERT_TRUE(back);
  EXPECT_EQ(maxDifference(opaque, back), 0);
}

TEST(ImageDestination, IconSizesTheFormatCannotHoldFailTheFinalisation) {
  struct Case {
    const char* type;
    std::vector<std::pair<std::size_t, std::size_t>> sizes;
  };
  // Each list describes one file. Creation knows only the type and the count, so it succeeds, and
  // the sizes are judged by finalize().
  for (const Case& c : {
           Case{kUTTypeICO, {{257, 16}}}, Case{kUTTypeICO, {{16, 257}}},
           Case{kUTTypeICO, {{32, 32}, {300, 300}}},  // one bad entry spoils the file
           Case{kUTTypeAppleICNS, {{20, 20}}}, Case{kUTTypeAppleICNS, {{32, 16}}},
           Case{kUTTypeAppleICNS, {{2048, 2048}}}, Case{kUTTypeAppleICNS, {{16, 16}, {64, 64}}},
           Case{kUTTypeAppleICNS, {{32, 32}, {32, 32}}},  // one entry per size
       }) {
    auto d = ImageDestination::createWithData(c.type, c.sizes.size());
    ASSERT_TRUE(d);
    for (auto [w, h] : c.sizes) d->addImage(testPicture(w, h, true));
    EXPECT_FALSE(d->finalize()) << c.type << " " << c.sizes.back().first;
    // A failed finalize() must not leave a partly built file behind in data().
    EXPECT_TRUE(d->data().empty());
  }
  // Nothing is written to a file either.
  const std::string dir = os::testing::TemporaryHome::makeFolder("gh_graphics_");
  std::string path = std::string(dir) + "/big.ico";
  auto d = ImageDestination::createWithFile(path, kUTTypeICO, 1);
  d->addImage(testPicture(512, 512, false));
  EXPECT_FALSE(d->finalize());
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  rmdir(dir.c_str());
}

TEST(ImageDestination, RefusesWhatItCannotWrite) {
  // WebP has an identifier of its own but is not writable, so it is refused like an unknown type.
  EXPECT_FALSE(ImageDestination::createWithData(kUTTypeWebP, 1));
  EXPECT_FALSE(ImageDestination::createWithData("public.text", 1));
  EXPECT_FALSE(ImageDestination::createWithData(kUTTypePNG, 0));
  auto d = ImageDestination::createWithData(kUTTypePNG, 1);
  EXPECT_FALSE(d->finalize());  // no image
  EXPECT_FALSE(
      ImageDestination::createWithURL(*os::URL::parse("https://example.com/a.png"), kUTTypePNG, 1));
}

TEST(ImageDestination, WritesFilesAndCopiesFromSources) {
  const std::string dir = os::testing::TemporaryHome::makeFolder("gh_graphics_");
  std::string path = std::string(dir) + "/out.png";
  BitmapPtr picture = testPicture(8, 8, true);
  auto src = ImageSource::createWithData(encode(kUTTypePNG, picture));
  // The name ends in .png but the type asked for is TIFF. The type argument decides what is
  // written, and the reader goes by the bytes, so the check below expects TIFF.
  auto d = ImageDestination::createWithURL(*os::URL::fileURL(path), kUTTypeTIFF, 1);
  ASSERT_TRUE(d);
  // The given properties lie over those of the source's frame, so orientation 3 must be in the
  // file whatever the PNG said.
  d->addImageFromSource(*src, 0, os::Value::dict({{kImagePropertyOrientation, 3}}));
  ASSERT_TRUE(d->finalize());
  auto back = ImageSource::createWithURL(*os::URL::fileURL(path));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->type(), kUTTypeTIFF);
  EXPECT_EQ(back->copyPropertiesAtIndex(0)[kImagePropertyOrientation].intValue(), 3);
  EXPECT_LE(maxDifference(picture, back->createImageAtIndex(0)), 3);
  // The folder does not exist, yet the destination is created; the failure appears only when
  // finalize() tries to write.
  auto bad = ImageDestination::createWithFile(std::string(dir) + "/missing/x.png", kUTTypePNG, 1);
  bad->addImage(picture);
  EXPECT_FALSE(bad->finalize());
  // The file goes first, because rmdir() removes only empty folders.
  std::remove(path.c_str());
  rmdir(dir.c_str());
}

}  // namespace
}  // namespace os::graphics
