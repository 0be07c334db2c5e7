#include "os/graphics/ImageDestination.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "os/graphics/ImageSource.h"

namespace os::graphics {
namespace {

// A picture with an alpha ramp and colours that change across it.
BitmapPtr testPicture(std::size_t w, std::size_t h, bool alpha) {
  auto b = Bitmap::create(w, h, alpha ? PixelFormat::straightRGBA() : PixelFormat::opaqueRGBX());
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* p = b->mutableRow(y) + x * 4;
      p[0] = static_cast<std::uint8_t>(x * 255 / (w - 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / (h - 1));
      p[2] = static_cast<std::uint8_t>(128 + (x + y) % 64);
      p[3] = alpha ? static_cast<std::uint8_t>(55 + (x * 200) / (w - 1)) : 255;
    }
  }
  return b;
}

// Largest (or mean) channel difference between two pictures (straight
// RGBA; the colour of fully transparent pixels does not count).
double difference(const BitmapPtr& a, const BitmapPtr& b, bool mean) {
  EXPECT_EQ(a->width(), b->width());
  EXPECT_EQ(a->height(), b->height());
  if (a->width() != b->width() || a->height() != b->height()) return 1e9;
  int worst = 0;
  double sum = 0;
  for (std::size_t y = 0; y < a->height(); ++y) {
    for (std::size_t x = 0; x < a->width(); ++x) {
      std::uint8_t pa[4], pb[4];
      a->pixelRGBA(x, y, pa);
      b->pixelRGBA(x, y, pb);
      for (int c = 0; c < 4; ++c) {
        if (c < 3 && pa[3] == 0 && pb[3] == 0) continue;
        worst = std::max(worst, std::abs(pa[c] - pb[c]));
        sum += std::abs(pa[c] - pb[c]);
      }
    }
  }
  return mean ? sum / (a->width() * a->height() * 4.0) : worst;
}
int maxDifference(const BitmapPtr& a, const BitmapPtr& b) {
  return static_cast<int>(difference(a, b, false));
}
double meanDifference(const BitmapPtr& a, const BitmapPtr& b) { return difference(a, b, true); }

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
  for (int i = 0; i < 3; ++i) {
    auto b = Bitmap::create(6, 5, PixelFormat::straightRGBA());
    for (std::size_t y = 0; y < 5; ++y) {
      for (std::size_t x = 0; x < 6; ++x) {
        std::uint8_t* p = b->mutableRow(y) + x * 4;
        p[0] = static_cast<std::uint8_t>(i * 100);
        p[1] = static_cast<std::uint8_t>(x * 40);
        p[2] = static_cast<std::uint8_t>(y * 50);
        p[3] = (i == 1 && x == 0 && y == 0) ? 0 : 255;
      }
    }
    frames.push_back(b);
  }
  auto d = ImageDestination::createWithData(kUTTypeGIF, 3);
  d->setProperties(os::Value::dict(
      {{kImagePropertyGIFDictionary, os::Value::dict({{kImagePropertyGIFLoopCount, 7}})}}));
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
  BitmapPtr picture = testPicture(40, 40, false);
  os::Data data = encode(kUTTypeGIF, picture);
  BitmapPtr back = decode(data);
  ASSERT_TRUE(back);
  EXPECT_LE(meanDifference(picture, back), 8.0);
  EXPECT_LE(maxDifference(picture, back), 80);
}

TEST(ImageDestination, RefusesWhatItCannotWrite) {
  EXPECT_FALSE(ImageDestination::createWithData(kUTTypeWebP, 1));
  EXPECT_FALSE(ImageDestination::createWithData(kUTTypeJPEG2000, 1));
  EXPECT_FALSE(ImageDestination::createWithData("public.text", 1));
  EXPECT_FALSE(ImageDestination::createWithData(kUTTypePNG, 0));
  auto d = ImageDestination::createWithData(kUTTypePNG, 1);
  EXPECT_FALSE(d->finalize());  // no image
  EXPECT_FALSE(
      ImageDestination::createWithURL(*os::URL::parse("https://example.com/a.png"), kUTTypePNG, 1));
}

TEST(ImageDestination, WritesFilesAndCopiesFromSources) {
  char dir[] = "/tmp/gh_graphics_XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  std::string path = std::string(dir) + "/out.png";
  BitmapPtr picture = testPicture(8, 8, true);
  auto src = ImageSource::createWithData(encode(kUTTypePNG, picture));
  auto d = ImageDestination::createWithURL(*os::URL::fileURL(path), kUTTypeTIFF, 1);
  ASSERT_TRUE(d);
  d->addImageFromSource(*src, 0, os::Value::dict({{kImagePropertyOrientation, 3}}));
  ASSERT_TRUE(d->finalize());
  auto back = ImageSource::createWithURL(*os::URL::fileURL(path));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->type(), kUTTypeTIFF);
  EXPECT_EQ(back->copyPropertiesAtIndex(0)[kImagePropertyOrientation].intValue(), 3);
  EXPECT_LE(maxDifference(picture, back->createImageAtIndex(0)), 3);
  auto bad = ImageDestination::createWithFile(std::string(dir) + "/missing/x.png", kUTTypePNG, 1);
  bad->addImage(picture);
  EXPECT_FALSE(bad->finalize());
  std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace os::graphics
