#include "os/graphics/ImageSource.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <openjpeg.h>
#include <png.h>
extern "C" {
#include <icns.h>
}

// clang-format off
#include <cstddef>  // jpeglib.h needs size_t and FILE declared first
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <random>

#include "os/graphics/Decoders.h"
#include "os/graphics/GraphicsTestSupport_test.h"
#include "os/graphics/Image.h"
#include "os/graphics/ImageDestination.h"
#include "os/testing/GIFWriting.h"
#include "os/testing/HostileImages.h"
#include "os/testing/ImageWriting.h"

namespace os::graphics {
namespace {

using testsupport::Pixel;
using testsupport::px;

// ---- fixtures written with the libraries directly ----

// An animated GIF, 4 × 4, loop count 3:
//  frame 0: all red, disposal background, 0.10 s
//  frame 1: green 2 × 2 at (0, 0), disposal previous, 0.20 s
//  frame 2: blue 2 × 2 at (2, 2) whose pixel (3, 3) is transparent,
//           disposal none, delay 0
os::Data animatedGIF() {
  os::Data out;
  int err = 0;
  GifFileType* gif = os::testing::openGIFWriter(&out, &err);
  EGifSetGifVersion(gif, true);
  GifColorType colors[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}};
  ColorMapObject* map = GifMakeMapObject(4, colors);
  EGifPutScreenDesc(gif, 4, 4, 8, 0, map);
  os::testing::putGIFLoopCount(gif, 3);
  struct F {
    int left, top, size, color, disposal, delay, transparent;
  };
  const F frames[3] = {{0, 0, 4, 0, DISPOSE_BACKGROUND, 10, NO_TRANSPARENT_COLOR},
                       {0, 0, 2, 1, DISPOSE_PREVIOUS, 20, NO_TRANSPARENT_COLOR},
                       {2, 2, 2, 2, DISPOSE_DO_NOT, 0, 3}};
  for (const F& f : frames) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = f.disposal;
    gcb.DelayTime = f.delay;
    gcb.TransparentColor = f.transparent;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    EGifPutImageDesc(gif, f.left, f.top, f.size, f.size, false, nullptr);
    for (int y = 0; y < f.size; ++y) {
      GifByteType row[4];
      for (int x = 0; x < f.size; ++x) {
        row[x] = static_cast<GifByteType>(
            (f.transparent != NO_TRANSPARENT_COLOR && x == 1 && y == 1) ? f.transparent : f.color);
      }
      EGifPutLine(gif, row, f.size);
    }
  }
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

// A larger animation, 64 × 48, loop count 2, ten frames of noise on a
// 64-colour global map: full-canvas and smaller frames, every disposal, a
// frame with its own 16-colour map, an interlaced frame, transparency and a
// comment between frames. frameEnds receives the file size after each
// frame's image data (where that frame is complete).
os::Data multiFrameGIF(std::vector<std::size_t>* frameEnds) {
  os::Data out;
  int err = 0;
  GifFileType* gif = os::testing::openGIFWriter(&out, &err);
  EGifSetGifVersion(gif, true);
  std::mt19937 rng(7);
  std::vector<GifColorType> colors(64);
  for (GifColorType& c : colors) {
    c.Red = static_cast<GifByteType>(rng());
    c.Green = static_cast<GifByteType>(rng());
    c.Blue = static_cast<GifByteType>(rng());
  }
  ColorMapObject* map = GifMakeMapObject(64, colors.data());
  ColorMapObject* local = GifMakeMapObject(16, colors.data() + 20);
  EGifPutScreenDesc(gif, 64, 48, 8, 0, map);
  os::testing::putGIFLoopCount(gif, 2);
  struct F {
    int left, top, width, height, disposal, delay, transparent;
    bool localMap, interlace;
  };
  const F frames[10] = {{0, 0, 64, 48, DISPOSE_DO_NOT, 5, NO_TRANSPARENT_COLOR, false, false},
                        {8, 6, 30, 20, DISPOSE_BACKGROUND, 7, NO_TRANSPARENT_COLOR, false, false},
                        {20, 10, 40, 30, DISPOSE_PREVIOUS, 0, NO_TRANSPARENT_COLOR, true, false},
                        {0, 0, 64, 48, DISPOSE_DO_NOT, 12, 3, false, true},
                        {4, 4, 50, 40, DISPOSE_BACKGROUND, 3, 5, false, false},
                        {0, 0, 64, 48, DISPOSE_PREVIOUS, 100, 1, true, false},
                        {10, 0, 54, 48, DISPOSE_DO_NOT, 9, NO_TRANSPARENT_COLOR, false, true},
                        {0, 20, 64, 28, DISPOSE_BACKGROUND, 4, 0, false, false},
                        {30, 30, 34, 18, DISPOSE_DO_NOT, 2, NO_TRANSPARENT_COLOR, false, false},
                        {0, 0, 64, 48, DISPOSE_DO_NOT, 6, 2, false, false}};
  for (std::size_t i = 0; i < 10; ++i) {
    const F& f = frames[i];
    if (i == 4) EGifPutComment(gif, "halfway");
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = f.disposal;
    gcb.DelayTime = f.delay;
    gcb.TransparentColor = f.transparent;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    if (!f.localMap && gif->Image.ColorMap) {
      // giflib drops the copy of the previous frame's map without freeing it.
      GifFreeMapObject(gif->Image.ColorMap);
      gif->Image.ColorMap = nullptr;
    }
    EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace,
                     f.localMap ? local : nullptr);
    int colorsUsed = f.localMap ? 16 : 64;
    std::vector<GifByteType> row(static_cast<std::size_t>(f.width));
    for (int y = 0; y < f.height; ++y) {
      for (GifByteType& p : row) p = static_cast<GifByteType>(rng() % colorsUsed);
      EGifPutLine(gif, row.data(), f.width);
    }
    frameEnds->push_back(out.size());
  }
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  GifFreeMapObject(local);
  return out;
}

// Noise so that the compressed file is large enough to arrive in pieces.
std::vector<std::uint8_t> noiseRGB(std::size_t w, std::size_t h, bool smooth) {
  std::mt19937 rng(42);
  std::vector<std::uint8_t> rgb(w * h * 3);
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        rgb[(y * w + x) * 3 + c] =
            smooth ? static_cast<std::uint8_t>((x + y + c * 20 + rng() % 4) & 0xFF)
                   : static_cast<std::uint8_t>(rng());
      }
    }
  }
  return rgb;
}

using os::testing::writeJPEG;
using os::testing::writePNG;

std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

void putBE32(os::Data& d, std::size_t at, std::uint32_t v) {
  d[at] = v >> 24;
  d[at + 1] = (v >> 16) & 0xFF;
  d[at + 2] = (v >> 8) & 0xFF;
  d[at + 3] = v & 0xFF;
}

// ---- tests ----

TEST(ImageSource, RecognisesTypesByTheirFirstBytes) {
  struct Case {
    os::Data bytes;
    std::string type;
  };
  auto d = [](std::initializer_list<int> b) {
    os::Data out;
    for (int v : b) out.push_back(static_cast<std::uint8_t>(v));
    out.resize(32, 0);
    return out;
  };
  std::vector<Case> cases = {
      {d({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), kUTTypePNG},
      {d({0xFF, 0xD8, 0xFF, 0xE0}), kUTTypeJPEG},
      {d({'G', 'I', 'F', '8', '9', 'a'}), kUTTypeGIF},
      {d({'I', 'I', 42, 0}), kUTTypeTIFF},
      {d({'M', 'M', 0, 42}), kUTTypeTIFF},
      {d({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}), kUTTypeWebP},
      {d({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}), ""},
      {d({0, 0, 1, 0}), kUTTypeICO},
      {d({'i', 'c', 'n', 's'}), kUTTypeAppleICNS},
      {d({0xFF, 0x4F, 0xFF, 0x51}), kUTTypeJPEG2000},
      {d({0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A}), kUTTypeJPEG2000},
      {d({'B', 'M'}), kUTTypeBMP},
      {d({'h', 'e', 'l', 'l', 'o'}), ""},
  };
  for (const Case& c : cases) {
    auto s = ImageSource::createWithData(c.bytes);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->type(), c.type) << c.type;
  }
  // WebP is recognised and refused.
  auto webp = ImageSource::createWithData(cases[5].bytes);
  EXPECT_EQ(webp->count(), 0u);
  EXPECT_EQ(webp->status(), ImageSourceStatus::UnknownType);
  EXPECT_FALSE(webp->createImageAtIndex(0));
  EXPECT_FALSE(ImageSource::createWithData({}));
}

TEST(ImageSource, AnimatedGIFFramesAreCompositedWithDisposal) {
  os::Data gif = animatedGIF();
  auto s = ImageSource::createWithData(gif);
  ASSERT_EQ(s->type(), kUTTypeGIF);
  ASSERT_EQ(s->count(), 3u);
  EXPECT_EQ(s->status(), ImageSourceStatus::Complete);
  EXPECT_EQ(s->copyProperties()[kImagePropertyGIFDictionary][kImagePropertyGIFLoopCount].intValue(),
            3);
  const double unclamped[3] = {0.1, 0.2, 0.0};
  const double clamped[3] = {0.1, 0.2, 0.1};
  for (std::size_t i = 0; i < 3; ++i) {
    os::Value p = s->copyPropertiesAtIndex(i);
    EXPECT_EQ(p[kImagePropertyPixelWidth].intValue(), 4);
    EXPECT_DOUBLE_EQ(
        p[kImagePropertyGIFDictionary][kImagePropertyGIFUnclampedDelayTime].doubleValue(),
        unclamped[i]);
    EXPECT_DOUBLE_EQ(p[kImagePropertyGIFDictionary][kImagePropertyGIFDelayTime].doubleValue(),
                     clamped[i]);
  }
  const Pixel red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, clear{0, 0, 0, 0};
  BitmapPtr f0 = s->createImageAtIndex(0);
  ASSERT_TRUE(f0);
  EXPECT_EQ(f0->width(), 4u);
  EXPECT_EQ(px(f0, 3, 3), red);
  BitmapPtr f1 = s->createImageAtIndex(1);
  // Frame 0 was disposed to the background: transparent around the green.
  EXPECT_EQ(px(f1, 0, 0), green);
  EXPECT_EQ(px(f1, 3, 3), clear);
  BitmapPtr f2 = s->createImageAtIndex(2);
  // Frame 1 was disposed to the previous canvas (empty); frame 2's
  // transparent pixel shows what is below (nothing).
  EXPECT_EQ(px(f2, 0, 0), clear);
  EXPECT_EQ(px(f2, 2, 2), blue);
  EXPECT_EQ(px(f2, 3, 3), clear);
  EXPECT_EQ(px(f2, 2, 3), blue);
  // Asking out of order gives the same pictures.
  auto fresh = ImageSource::createWithData(gif);
  BitmapPtr again = fresh->createImageAtIndex(2);
  EXPECT_EQ(again->bytes(), f2->bytes());
  EXPECT_EQ(fresh->createImageAtIndex(0)->bytes(), f0->bytes());
  EXPECT_FALSE(fresh->createImageAtIndex(3));
}

TEST(ImageSource, InterlacedPNGDecodesIncrementally) {
  const std::size_t w = 256, h = 192;
  std::vector<std::uint8_t> rgb = noiseRGB(w, h, false);
  os::Data file = writePNG(w, h, rgb, true);
  auto s = ImageSource::createIncremental();
  EXPECT_EQ(s->status(), ImageSourceStatus::ReadingHeader);
  bool sawPartialBottomClear = false, sawBlockyBeforeEnd = false;
  os::Data sofar;
  for (std::size_t at = 0; at < file.size();) {
    std::size_t n = std::min<std::size_t>(1001, file.size() - at);
    sofar.insert(sofar.end(), file.begin() + at, file.begin() + at + n);
    at += n;
    bool final = at == file.size();
    s->updateData(sofar, final);
    if (final) break;
    if (s->count() == 0) continue;
    EXPECT_EQ(s->type(), kUTTypePNG);
    EXPECT_EQ(s->status(), ImageSourceStatus::Incomplete);
    EXPECT_EQ(
        s->copyPropertiesAtIndex(0)[kImagePropertyPNGDictionary][kImagePropertyPNGInterlaceType]
            .intValue(),
        1);
    BitmapPtr partial = s->createImageAtIndex(0);
    if (!partial) continue;
    EXPECT_EQ(partial->width(), w);
    if (px(partial, w - 1, h - 1)[3] == 0) {
      sawPartialBottomClear = true;
    } else {
      sawBlockyBeforeEnd = true;  // a whole pass arrived: every pixel has a value
    }
  }
  EXPECT_TRUE(sawPartialBottomClear);
  EXPECT_TRUE(sawBlockyBeforeEnd);
  EXPECT_EQ(s->status(), ImageSourceStatus::Complete);
  BitmapPtr done = s->createImageAtIndex(0);
  ASSERT_TRUE(done);
  EXPECT_FALSE(done->format().hasAlpha());
  for (std::size_t y = 0; y < h; y += 7) {
    for (std::size_t x = 0; x < w; x += 5) {
      Pixel p = px(done, x, y);
      const std::uint8_t* o = rgb.data() + (y * w + x) * 3;
      EXPECT_EQ(p, (Pixel{o[0], o[1], o[2], 255}));
    }
  }
  // Updates after the final one are ignored.
  s->updateData(os::Data(sofar.size() + 10, 0), true);
  EXPECT_EQ(s->status(), ImageSourceStatus::Complete);
}

TEST(ImageSource, ProgressiveJPEGShowsEachCompleteScan) {
  const std::size_t w = 96, h = 64;
  std::vector<std::uint8_t> rgb = noiseRGB(w, h, true);
  os::Data file = writeJPEG(w, h, rgb, true);
  auto s = ImageSource::createIncremental();
  std::vector<std::vector<std::uint8_t>> partials;
  os::Data sofar;
  for (std::size_t at = 0; at < file.size();) {
    std::size_t n = std::min<std::size_t>(257, file.size() - at);
    sofar.insert(sofar.end(), file.begin() + at, file.begin() + at + n);
    at += n;
    bool final = at == file.size();
    s->updateData(sofar, final);
    if (final || s->count() == 0) continue;
    EXPECT_TRUE(
        s->copyPropertiesAtIndex(0)[kImagePropertyJFIFDictionary][kImagePropertyJFIFIsProgressive]
            .boolValue());
    BitmapPtr partial = s->createImageAtIndex(0);
    if (!partial) continue;
    // A shown scan covers the whole picture.
    EXPECT_EQ(px(partial, w - 1, h - 1)[3], 255);
    if (partials.empty() || partials.back() != partial->bytes())
      partials.push_back(partial->bytes());
  }
  EXPECT_GE(partials.size(), 2u);  // the picture improved while loading
  EXPECT_EQ(s->status(), ImageSourceStatus::Complete);
  BitmapPtr done = s->createImageAtIndex(0);
  ASSERT_TRUE(done);
  double sum = 0;
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      Pixel p = px(done, x, y);
      for (int c = 0; c < 3; ++c) sum += std::abs(p[c] - rgb[(y * w + x) * 3 + c]);
    }
  }
  EXPECT_LT(sum / (w * h * 3), 4.0);
}

TEST(ImageSource, BaselineJPEGShowsTheRowsReceived) {
  const std::size_t w = 64, h = 128;
  std::vector<std::uint8_t> rgb = noiseRGB(w, h, false);
  os::Data file = writeJPEG(w, h, rgb, false);
  auto s = ImageSource::createIncremental();
  s->updateData(os::Data(file.begin(), file.begin() + static_cast<long>(file.size() / 2)), false);
  ASSERT_EQ(s->count(), 1u);
  EXPECT_FALSE(
      s->copyPropertiesAtIndex(0)[kImagePropertyJFIFDictionary][kImagePropertyJFIFIsProgressive]
          .boolValue());
  BitmapPtr partial = s->createImageAtIndex(0);
  ASSERT_TRUE(partial);
  EXPECT_EQ(px(partial, 0, 0)[3], 255);
  EXPECT_EQ(px(partial, w - 1, h - 1)[3], 0);
  s->updateData(file, true);
  EXPECT_EQ(px(s->createImageAtIndex(0), w - 1, h - 1)[3], 255);
}

TEST(ImageSource, EXIFOrientationIsRead) {
  auto b = Bitmap::create(30, 20, PixelFormat::opaqueRGBX());
  auto d = ImageDestination::createWithData(kUTTypeJPEG, 1);
  d->addImage(b, os::Value::dict({{kImagePropertyOrientation, 6}}));
  ASSERT_TRUE(d->finalize());
  auto s = ImageSource::createWithData(d->data());
  os::Value p = s->copyPropertiesAtIndex(0);
  EXPECT_EQ(p[kImagePropertyOrientation].intValue(), 6);
  EXPECT_EQ(p[kImagePropertyTIFFDictionary][kImagePropertyTIFFOrientation].intValue(), 6);
  EXPECT_EQ(p[kImagePropertyPixelWidth].intValue(), 30);
  ImagePtr img = Image::imageWithData(d->data(), 2);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->imageOrientation(), ImageOrientation::Right);
  EXPECT_EQ(img->size(), (Size{10, 15}));  // turned: 20 × 30 pixels at 2x
  EXPECT_EQ(img->uprightBitmap()->width(), 20u);
  // A little-endian EXIF block, put right after the start marker.
  os::Data plain = writeJPEG(4, 4, noiseRGB(4, 4, true), false);
  const std::uint8_t app1[] = {0xFF, 0xE1, 0, 42, 'E',  'x',  'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0,
                               0,    0,    2, 0,  0x00, 0x01, 3,   0,   1, 0, 0,   0,   4,  0, 0, 0,
                               0x12, 0x01, 3, 0,  1,    0,    0,   0,   8, 0, 0,   0};
  static_assert(sizeof(app1) == 2 + 34 + 8);
  os::Data withExif(plain.begin(), plain.begin() + 2);
  withExif.insert(withExif.end(), app1, app1 + sizeof(app1));
  withExif.insert(withExif.end(), plain.begin() + 2, plain.end());
  auto le = ImageSource::createWithData(withExif);
  EXPECT_EQ(le->copyPropertiesAtIndex(0)[kImagePropertyOrientation].intValue(), 8);
  EXPECT_TRUE(le->createImageAtIndex(0));
  // No EXIF: no orientation key.
  d = ImageDestination::createWithData(kUTTypeJPEG, 1);
  d->addImage(b);
  ASSERT_TRUE(d->finalize());
  EXPECT_TRUE(ImageSource::createWithData(d->data())
                  ->copyPropertiesAtIndex(0)[kImagePropertyOrientation]
                  .isNil());
}

// Files that declare far more than their bytes hold: a header alone sets
// aside no picture, and an animation past its budget (frames, or decoded
// pixels of all frames) keeps its first frame only.
TEST(ImageSource, DeclaredSizesAreBoundedByTheBytesPresent) {
  using os::testing::gifOfTinyFrames;
  // One 1 × 1 frame whose descriptor claims 10000 × 10000 pixels.
  os::Data hugeFrame = gifOfTinyFrames(1, 1, 1);
  const std::size_t frameWidthAt = 13 + 6 + 8 + 5;
  hugeFrame[frameWidthAt] = hugeFrame[frameWidthAt + 2] = 0x10;
  hugeFrame[frameWidthAt + 1] = hugeFrame[frameWidthAt + 3] = 0x27;
  struct Case {
    const char* name;
    os::Data data;
    std::size_t frames;
    ImageSourceStatus status;
    bool firstImage;
  };
  const auto budget = kMaxAnimationFrames;
  const Case cases[] = {
      {"BMP header of 10000 x 9999", os::testing::bmpHeaderOnly(10000, 9999), 0,
       ImageSourceStatus::InvalidData, false},
      {"PNG header of 10000 x 9999", os::testing::pngHeaderOnly(10000, 9999), 0,
       ImageSourceStatus::InvalidData, false},
      {"GIF frame of 10000 x 10000 in 5 bytes", hugeFrame, 0, ImageSourceStatus::InvalidData,
       false},
      {"GIF 10000 x 10000, 5000 frames", gifOfTinyFrames(10000, 10000, 5000), 1,
       ImageSourceStatus::Complete, false},  // a screen its frames don't cover
      {"GIF of 100000 frames", gifOfTinyFrames(100, 100, 100000), 1, ImageSourceStatus::Complete,
       true},
      {"GIF at the frame budget", gifOfTinyFrames(8, 8, budget), budget,
       ImageSourceStatus::Complete, true},
      {"GIF one frame past it", gifOfTinyFrames(8, 8, budget + 1), 1, ImageSourceStatus::Complete,
       true},
      {"GIF 2000 x 2000, 25 frames", gifOfTinyFrames(2000, 2000, 25), 25,
       ImageSourceStatus::Complete, true},
      {"GIF 2000 x 2000, 26 frames", gifOfTinyFrames(2000, 2000, 26), 1,
       ImageSourceStatus::Complete, true},
  };
  for (const Case& c : cases) {
    auto source = ImageSource::createWithData(c.data);
    ASSERT_TRUE(source) << c.name;
    EXPECT_EQ(source->count(), c.frames) << c.name;
    EXPECT_EQ(source->status(), c.status) << c.name;
    if (c.frames == 0) continue;
    BitmapPtr first = source->createImageAtIndex(0);
    ASSERT_EQ(first != nullptr, c.firstImage) << c.name;
    if (first) {
      EXPECT_EQ(px(first, 0, 0), (Pixel{255, 0, 0, 255})) << c.name;
    }
  }
}

// Every prefix of a file, and every file with bytes changed, decodes to
// nothing or to a picture of the declared size, without crashing (the
// sanitizers watch the rest).
TEST(ImageSource, TruncatedAndCorruptFilesNeverCrash) {
  std::vector<std::uint8_t> rgb = noiseRGB(24, 16, true);
  auto rgba = Bitmap::create(24, 16, PixelFormat::straightRGBA());
  for (std::size_t i = 0; i < 24 * 16; ++i) {
    std::memcpy(rgba->mutableData() + i * 4, rgb.data() + i * 3, 3);
    rgba->mutableData()[i * 4 + 3] = static_cast<std::uint8_t>(i);
  }
  std::vector<os::Data> files = {writePNG(24, 16, rgb, true), writeJPEG(24, 16, rgb, true),
                                 writeJPEG(24, 16, rgb, false), animatedGIF()};
  for (const char* type : {kUTTypePNG, kUTTypeTIFF, kUTTypeBMP, kUTTypeGIF}) {
    auto d = ImageDestination::createWithData(type, 1);
    d->addImage(rgba);
    ASSERT_TRUE(d->finalize());
    files.push_back(d->data());
  }
  std::mt19937 rng(1);
  for (const os::Data& file : files) {
    std::string type = ImageSource::typeForData(file);
    std::size_t step = std::max<std::size_t>(1, file.size() / 60);
    for (std::size_t cut = 1; cut < file.size(); cut += step) {
      os::Data part(file.begin(), file.begin() + static_cast<long>(cut));
      auto s = ImageSource::createWithData(part);
      ASSERT_TRUE(s);
      EXPECT_NE(s->status(), ImageSourceStatus::Complete) << type << " cut at " << cut;
      for (std::size_t i = 0; i < s->count(); ++i) {
        BitmapPtr b = s->createImageAtIndex(i);
        if (b) {
          EXPECT_LE(b->width(), 24u);
        }
      }
    }
    for (int round = 0; round < 40; ++round) {
      os::Data bad = file;
      for (int k = 0; k < 4; ++k) {
        std::size_t at = 8 + rng() % (bad.size() - 8);
        bad[at] = static_cast<std::uint8_t>(rng());
      }
      auto s = ImageSource::createWithData(bad);
      for (std::size_t i = 0; i < s->count() && i < 4; ++i) {
        s->copyPropertiesAtIndex(i);
        BitmapPtr b = s->createImageAtIndex(i);
        if (b) {
          EXPECT_LE(b->width() * b->height(), kMaxBitmapPixels);
        }
      }
    }
  }
}

TEST(ImageSource, AbsurdDeclaredSizesAreRefusedWithoutAllocating) {
  // PNG: IHDR says 100000 × 100000 (CRC fixed up so only the size is wrong).
  std::vector<std::uint8_t> rgb = noiseRGB(8, 8, true);
  os::Data png = writePNG(8, 8, rgb, false);
  putBE32(png, 16, 100000);
  putBE32(png, 20, 100000);
  putBE32(png, 29, crc32(png.data() + 12, 17));
  auto s = ImageSource::createWithData(png);
  EXPECT_EQ(s->count(), 0u);
  EXPECT_FALSE(s->createImageAtIndex(0));
  EXPECT_EQ(s->status(), ImageSourceStatus::InvalidData);
  // JPEG: the frame header says 65000 × 65000.
  os::Data jpeg = writeJPEG(8, 8, rgb, false);
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = jpeg[i + 7] = 0xFD;
      jpeg[i + 6] = jpeg[i + 8] = 0xE8;
      break;
    }
  }
  s = ImageSource::createWithData(jpeg);
  EXPECT_FALSE(s->createImageAtIndex(0));
  // GIF: a 65535 × 65535 screen.
  os::Data gif = animatedGIF();
  gif[6] = gif[7] = gif[8] = gif[9] = 0xFF;
  s = ImageSource::createWithData(gif);
  EXPECT_FALSE(s->createImageAtIndex(0));
  // BMP: 2 000 000 000 pixels wide.
  auto d = ImageDestination::createWithData(kUTTypeBMP, 1);
  d->addImage(Bitmap::create(2, 2, PixelFormat::opaqueRGBX()));
  ASSERT_TRUE(d->finalize());
  os::Data bmp = d->data();
  bmp[18] = 0x00;
  bmp[19] = 0x94;
  bmp[20] = 0x35;
  bmp[21] = 0x77;
  s = ImageSource::createWithData(bmp);
  EXPECT_FALSE(s->createImageAtIndex(0));
}

// The frame header of a JPEG made to declare width × height.
os::Data withJPEGSize(os::Data jpeg, std::uint16_t width, std::uint16_t height) {
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<std::uint8_t>(height);
      jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<std::uint8_t>(width);
      break;
    }
  }
  return jpeg;
}

// An Apple icon file holding one element.
os::Data icnsWith(const char* type, const os::Data& body) {
  os::Data d = {'i', 'c', 'n', 's'};
  auto be32 = [&](std::uint32_t v) {
    for (int i = 3; i >= 0; --i) d.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  be32(static_cast<std::uint32_t>(16 + body.size()));
  d.insert(d.end(), type, type + 4);
  be32(static_cast<std::uint32_t>(8 + body.size()));
  d.insert(d.end(), body.begin(), body.end());
  return d;
}

// Headers declaring pictures their bytes cannot hold: each decoder refuses
// them from its header and its byte count, with no frame offered, before a
// picture is set aside (the PNG, BMP and GIF ones are above).
TEST(ImageSource, HostileHeadersAreRefusedBeforeAPictureIsSetAside) {
  std::vector<std::uint8_t> rgb = noiseRGB(16, 16, true);
  std::vector<std::uint8_t> grey(16 * 16, 100);
  // An icon of 128 × 128 pixels whose run-length data is 8 bytes long.
  os::Data shortRuns = {0, 0, 0, 0, 0xFF, 7, 0xFF, 7, 0xFF, 7, 0, 0};
  struct Case {
    const char* name;
    os::Data data;
  };
  const Case cases[] = {
      {"TIFF header of 10000 x 10000 in 130 bytes", os::testing::tiffHeaderOnly(10000, 10000)},
      {"TIFF of 10000 x 10000 in strips of a row, 8 bytes of them",
       os::testing::tiffGrey(10000, 10000, 1, os::Data(8, 0))},
      {"baseline JPEG declaring 10000 x 10000",
       withJPEGSize(writeJPEG(16, 16, rgb, false), 10000, 10000)},
      {"progressive JPEG declaring 10000 x 10000",
       withJPEGSize(writeJPEG(16, 16, rgb, true), 10000, 10000)},
      {"grey JPEG declaring 30000 x 3000",
       withJPEGSize(writeJPEG(16, 16, grey, false, 1, JCS_GRAYSCALE), 30000, 3000)},
      {"JPEG 2000 of 10000 x 10000 in 62500 tiles, none present",
       os::testing::jpeg2000Blank(10000, 10000, 40, 40, 1, false)},
      {"JPEG 2000 of 30000 x 30000",
       os::testing::jpeg2000Blank(30000, 30000, 30000, 30000, 5, true)},
      {"Apple icon of 128 x 128 in 8 bytes", icnsWith("it32", shortRuns)},
      {"Apple icon holding a PNG header of 10000 x 10000",
       icnsWith("ic10", os::testing::pngHeaderOnly(10000, 10000))},
  };
  for (const Case& c : cases) {
    auto source = ImageSource::createWithData(c.data);
    ASSERT_TRUE(source) << c.name;
    EXPECT_EQ(source->count(), 0u) << c.name;
    EXPECT_EQ(source->status(), ImageSourceStatus::InvalidData) << c.name;
    EXPECT_FALSE(source->createImageAtIndex(0)) << c.name;
    // Fed as a download, the header alone sets nothing aside either.
    auto incremental = ImageSource::createIncremental();
    incremental->updateData(c.data, false);
    EXPECT_FALSE(incremental->createImageAtIndex(0)) << c.name;
    incremental->updateData(c.data, true);
    EXPECT_EQ(incremental->count(), 0u) << c.name;
  }
}

// Honest pictures past the decoding budget, small on disk: each decodes to
// a picture of decodedSize (its sides halved until within the budget),
// never at full size, and shows what the file holds; its properties keep
// the file's size.
TEST(ImageSource, PicturesPastTheDecodingBudgetAreDecodedReduced) {
  // 4097 x 4096 is just past the budget: halved once, 2049 x 2048. The
  // left half is black, the right half white.
  const std::size_t w = 4097, h = 4096;
  ASSERT_GT(w * h, kMaxDecodedPixels);
  std::vector<std::uint8_t> halves(w * h, 0);
  for (std::size_t y = 0; y < h; ++y) std::memset(halves.data() + y * w + w / 2, 255, w - w / 2);
  // A GIF of 8192 x 2049 of the same halves, red and blue.
  os::Data gif;
  {
    int err = 0;
    GifFileType* g = os::testing::openGIFWriter(&gif, &err);
    GifColorType colors[2] = {{255, 0, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(2, colors);
    EGifPutScreenDesc(g, 8192, 2049, 1, 0, map);
    EGifPutImageDesc(g, 0, 0, 8192, 2049, false, nullptr);
    std::vector<GifByteType> row(8192, 0);
    std::fill(row.begin() + 4096, row.end(), 1);
    for (int y = 0; y < 2049; ++y) EGifPutLine(g, row.data(), 8192);
    EGifCloseFile(g, &err);
    GifFreeMapObject(map);
  }
  // A 1-bit BMP of the same halves, stored bottom-up.
  os::Data bmp = os::testing::bmpHeaderOnly(w, h);
  {
    const std::size_t stride = (w + 31) / 32 * 4;
    bmp[10] = 54 + 8;  // pixels after a palette of black and white
    bmp[28] = 1;
    bmp.insert(bmp.end(), {0, 0, 0, 0, 255, 255, 255, 0});
    os::Data row(stride, 0);
    for (std::size_t x = w / 2; x < w; ++x) row[x / 8] |= 0x80 >> (x % 8);
    for (std::size_t y = 0; y < h; ++y) bmp.insert(bmp.end(), row.begin(), row.end());
  }
  struct Case {
    const char* name;
    os::Data data;
    std::size_t fileWidth, fileHeight, width, height;
    Pixel left, right;  // at the reduced picture's left and right edges
    int tolerance;
  };
  // Blank JPEG 2000 samples are 0 around the middle of their range.
  const Pixel black{0, 0, 0, 255}, white{255, 255, 255, 255}, grey128{128, 128, 128, 255};
  const Case cases[] = {
      {"grey PNG", writePNG(w, h, halves, false, false, true), w, h, 2049, 2048, black, white, 0},
      {"interlaced grey PNG", writePNG(w, h, halves, true, false, true), w, h, 2049, 2048, black,
       white, 0},
      {"grey JPEG", writeJPEG(w, h, halves, false, 1, JCS_GRAYSCALE), w, h, 2049, 2048, black,
       white, 8},
      {"progressive grey JPEG", writeJPEG(w, h, halves, true, 1, JCS_GRAYSCALE), w, h, 2049, 2048,
       black, white, 8},
      {"grey TIFF in strips",
       os::testing::tiffGrey(w, h, 16, os::Data(halves.begin(), halves.end())), w, h, 2049, 2048,
       black, white, 0},
      {"blank JPEG 2000 of 10000 x 10000 in 60 bytes",
       os::testing::jpeg2000Blank(10000, 10000, 10000, 10000, 5, true), 10000, 10000, 2500, 2500,
       grey128, grey128, 0},
      {"1-bit BMP, bottom-up", bmp, w, h, 2049, 2048, black, white, 0},
      {"GIF of 8192 x 2049", gif, 8192, 2049, 4096, 1025, Pixel{255, 0, 0, 255},
       Pixel{0, 0, 255, 255}, 0},
  };
  for (const Case& c : cases) {
    auto source = ImageSource::createWithData(c.data);
    ASSERT_TRUE(source) << c.name;
    ASSERT_EQ(source->count(), 1u) << c.name;
    EXPECT_EQ(source->status(), ImageSourceStatus::Complete) << c.name;
    os::Value props = source->copyPropertiesAtIndex(0);
    EXPECT_EQ(props[kImagePropertyPixelWidth].integerValue(),
              static_cast<std::int64_t>(c.fileWidth))
        << c.name;
    EXPECT_EQ(props[kImagePropertyPixelHeight].integerValue(),
              static_cast<std::int64_t>(c.fileHeight))
        << c.name;
    DecodedSize expected = decodedSize(c.fileWidth, c.fileHeight);
    EXPECT_EQ(expected.width, c.width) << c.name;
    EXPECT_EQ(expected.height, c.height) << c.name;
    BitmapPtr b = source->createImageAtIndex(0);
    ASSERT_TRUE(b) << c.name;
    EXPECT_EQ(b->width(), c.width) << c.name;
    EXPECT_EQ(b->height(), c.height) << c.name;
    for (std::size_t y : {std::size_t{0}, c.height / 2, c.height - 1}) {
      for (auto [x, want] :
           {std::pair{std::size_t{0}, c.left}, std::pair{c.width / 2 - 8, c.left},
            std::pair{c.width / 2 + 8, c.right}, std::pair{c.width - 1, c.right}}) {
        Pixel got = px(b, x, y);
        for (int k = 0; k < 4; ++k) {
          EXPECT_NEAR(got[k], want[k], c.tolerance) << c.name << " at " << x << ", " << y;
        }
      }
    }
  }
}

TEST(ImageSource, ReadsIconFiles) {
  // An ICO with two entries: a 2 × 2 32-bit bitmap and a PNG.
  os::Data ico = {0, 0, 1, 0, 2, 0};
  os::Data dib;
  auto put32 = [](os::Data& d, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) d.push_back((v >> (8 * i)) & 0xFF);
  };
  put32(dib, 40);
  put32(dib, 2);
  put32(dib, 4);  // twice the height: the AND mask counts
  dib.push_back(1);
  dib.push_back(0);
  dib.push_back(32);
  dib.push_back(0);
  for (int i = 0; i < 6; ++i) put32(dib, 0);
  // Bottom-up BGRA: bottom row blue opaque, top row red half transparent.
  const std::uint8_t rows[16] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 128, 0, 0, 255, 128};
  dib.insert(dib.end(), rows, rows + 16);
  for (int i = 0; i < 2; ++i) put32(dib, 0);  // AND mask
  std::vector<std::uint8_t> rgb = noiseRGB(5, 3, true);
  os::Data png = writePNG(5, 3, rgb, false);
  std::uint32_t off1 = 6 + 32, off2 = off1 + static_cast<std::uint32_t>(dib.size());
  for (auto [w, h, size, off] :
       {std::tuple<int, int, std::size_t, std::uint32_t>{2, 2, dib.size(), off1},
        {5, 3, png.size(), off2}}) {
    ico.push_back(static_cast<std::uint8_t>(w));
    ico.push_back(static_cast<std::uint8_t>(h));
    ico.push_back(0);
    ico.push_back(0);
    ico.push_back(1);
    ico.push_back(0);
    ico.push_back(32);
    ico.push_back(0);
    put32(ico, static_cast<std::uint32_t>(size));
    put32(ico, off);
  }
  ico.insert(ico.end(), dib.begin(), dib.end());
  ico.insert(ico.end(), png.begin(), png.end());
  auto s = ImageSource::createWithData(ico);
  EXPECT_EQ(s->type(), kUTTypeICO);
  ASSERT_EQ(s->count(), 2u);
  BitmapPtr a = s->createImageAtIndex(0);
  ASSERT_TRUE(a);
  EXPECT_EQ(px(a, 0, 0), (Pixel{255, 0, 0, 128}));
  EXPECT_EQ(px(a, 1, 1), (Pixel{0, 0, 255, 255}));
  BitmapPtr b = s->createImageAtIndex(1);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->width(), 5u);
  EXPECT_EQ(s->copyPropertiesAtIndex(1)[kImagePropertyPixelHeight].intValue(), 3);
}

// A 4 x 2 BMP with the header size, bit count and compression given: an
// info header (40 bytes; larger sizes are padded with zeros, as an OS/2 2.x
// header of 64 bytes is), then three bit-field masks when the compression
// is 3 (or four for 6), a palette of grey levels for 8 bits or fewer, and
// pixel bytes of the value 0x5A, enough for any of the bit counts.
os::Data bmpWith(std::uint32_t headerSize, std::uint16_t bitCount, std::uint32_t compression) {
  os::Data d;
  auto put16 = [&](std::uint16_t v) {
    d.push_back(static_cast<std::uint8_t>(v));
    d.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) d.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  const std::vector<std::uint32_t> masks =
      compression == 3   ? std::vector<std::uint32_t>{0xF800, 0x07E0, 0x001F}
      : compression == 6 ? std::vector<std::uint32_t>{0x0F00, 0x00F0, 0x000F, 0xF000}
                         : std::vector<std::uint32_t>{};
  const std::uint32_t paletteEntries = bitCount >= 1 && bitCount <= 8 ? 1u << bitCount : 0;
  const std::uint32_t pixelOffset =
      14 + headerSize + static_cast<std::uint32_t>(masks.size()) * 4 + paletteEntries * 4;
  const std::uint32_t pixelBytes = 2 * 16;  // two rows of 4 pixels of up to 32 bits
  d.insert(d.end(), {'B', 'M'});
  put32(pixelOffset + pixelBytes);
  put32(0);
  put32(pixelOffset);
  put32(headerSize);
  put32(4);  // width
  put32(2);  // height
  put16(1);  // planes
  put16(bitCount);
  put32(compression);
  put32(pixelBytes);
  for (int i = 0; i < 4; ++i) put32(0);  // resolution, colours used and important
  d.resize(14 + headerSize, 0);
  for (std::uint32_t mask : masks) put32(mask);
  for (std::uint32_t i = 0; i < paletteEntries; ++i) {
    const auto level = static_cast<std::uint8_t>(i * 255 / (paletteEntries - 1));
    d.insert(d.end(), {level, level, level, 0});
  }
  d.resize(pixelOffset + pixelBytes, 0x5A);
  return d;
}

// A compression is decoded only with the bit counts it is defined for;
// anything else (other formats' numbers for the same field) is refused, not
// read as plain rows.
TEST(ImageSource, BMPCompressionsAreDecodedOnlyForTheirBitCounts) {
  struct Case {
    const char* name;
    os::Data data;
    bool decoded;
  };
  const Case cases[] = {
      {"uncompressed, 1 bit", bmpWith(40, 1, 0), true},
      {"uncompressed, 24 bits", bmpWith(40, 24, 0), true},
      {"bit fields, 16 bits", bmpWith(40, 16, 3), true},
      {"bit fields, 32 bits", bmpWith(40, 32, 3), true},
      {"alpha bit fields, 16 bits", bmpWith(40, 16, 6), true},
      {"RLE8, 8 bits", bmpWith(40, 8, 1), true},
      {"OS/2 Huffman: 1 bit, compression 3, 64-byte header", bmpWith(64, 1, 3), false},
      {"1 bit, compression 3, info header", bmpWith(40, 1, 3), false},
      {"bit fields, 4 bits", bmpWith(40, 4, 3), false},
      {"bit fields, 8 bits", bmpWith(40, 8, 3), false},
      {"OS/2 RLE24: 24 bits, compression 4", bmpWith(64, 24, 4), false},
      {"bit fields, 24 bits", bmpWith(40, 24, 3), false},
      {"alpha bit fields, 1 bit", bmpWith(40, 1, 6), false},
      {"JPEG inside", bmpWith(40, 0, 4), false},
      {"PNG inside", bmpWith(40, 0, 5), false},
      {"RLE8, 4 bits", bmpWith(40, 4, 1), false},
      {"RLE4, 8 bits", bmpWith(40, 8, 2), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = ImageSource::createWithData(c.data);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), kUTTypeBMP);
    EXPECT_EQ(source->count(), c.decoded ? 1u : 0u);
    EXPECT_EQ(source->status(),
              c.decoded ? ImageSourceStatus::Complete : ImageSourceStatus::InvalidData);
    if (c.decoded) {
      BitmapPtr image = source->createImageAtIndex(0);
      ASSERT_TRUE(image);
      EXPECT_EQ(image->width(), 4u);
      EXPECT_EQ(image->height(), 2u);
    }
  }
}

// A lossless JPEG 2000 file (JP2 boxes or a raw codestream) of an RGB
// picture, written with openjpeg.
os::Data writeJPEG2000(std::size_t w, std::size_t h, const std::vector<std::uint8_t>& rgb,
                       bool codestream) {
  opj_image_cmptparm_t params[3];
  std::memset(params, 0, sizeof(params));
  for (auto& p : params) {
    p.dx = p.dy = 1;
    p.w = static_cast<OPJ_UINT32>(w);
    p.h = static_cast<OPJ_UINT32>(h);
    p.prec = 8;
    p.sgnd = 0;
  }
  opj_image_t* image = opj_image_create(3, params, OPJ_CLRSPC_SRGB);
  image->x1 = static_cast<OPJ_UINT32>(w);
  image->y1 = static_cast<OPJ_UINT32>(h);
  for (std::size_t i = 0; i < w * h; ++i) {
    for (int c = 0; c < 3; ++c) image->comps[c].data[i] = rgb[i * 3 + c];
  }
  opj_cparameters_t cp;
  opj_set_default_encoder_parameters(&cp);
  cp.tcp_numlayers = 1;
  cp.tcp_rates[0] = 0;  // lossless
  cp.cp_disto_alloc = 1;
  cp.numresolution = 2;  // small pictures need few levels
  opj_codec_t* codec = opj_create_compress(codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
  opj_setup_encoder(codec, &cp, image);
  struct Out {
    os::Data data;
    std::size_t pos = 0;
  } out;
  opj_stream_t* stream = opj_stream_create(1 << 16, OPJ_FALSE);
  opj_stream_set_user_data(stream, &out, nullptr);
  opj_stream_set_write_function(stream, [](void* buf, OPJ_SIZE_T n, void* user) -> OPJ_SIZE_T {
    auto* o = static_cast<Out*>(user);
    if (o->pos + n > o->data.size()) o->data.resize(o->pos + n);
    std::memcpy(o->data.data() + o->pos, buf, n);
    o->pos += n;
    return n;
  });
  opj_stream_set_skip_function(stream, [](OPJ_OFF_T n, void* user) -> OPJ_OFF_T {
    auto* o = static_cast<Out*>(user);
    o->pos += static_cast<std::size_t>(n);
    if (o->pos > o->data.size()) o->data.resize(o->pos);
    return n;
  });
  opj_stream_set_seek_function(stream, [](OPJ_OFF_T n, void* user) -> OPJ_BOOL {
    auto* o = static_cast<Out*>(user);
    o->pos = static_cast<std::size_t>(n);
    if (o->pos > o->data.size()) o->data.resize(o->pos);
    return OPJ_TRUE;
  });
  bool ok = opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
            opj_end_compress(codec, stream);
  EXPECT_TRUE(ok);
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  return out.data;
}

TEST(ImageSource, ReadsJPEG2000) {
  std::vector<std::uint8_t> rgb = noiseRGB(19, 11, true);
  for (bool codestream : {false, true}) {
    os::Data file = writeJPEG2000(19, 11, rgb, codestream);
    auto s = ImageSource::createWithData(file);
    EXPECT_EQ(s->type(), kUTTypeJPEG2000);
    ASSERT_EQ(s->count(), 1u) << codestream;
    BitmapPtr b = s->createImageAtIndex(0);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->width(), 19u);
    for (std::size_t i = 0; i < 19 * 11; i += 13) {
      Pixel p = px(b, i % 19, i / 19);
      EXPECT_EQ(p, (Pixel{rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], 255}));
    }
    // A truncated file gives nothing rather than garbage.
    os::Data cut(file.begin(), file.begin() + static_cast<long>(file.size() / 3));
    auto t = ImageSource::createWithData(cut);
    EXPECT_NE(t->status(), ImageSourceStatus::Complete);
  }
}

TEST(ImageSource, ReadsAppleIcons) {
  icns_family_t* family = nullptr;
  ASSERT_EQ(icns_create_family(&family), 0);
  for (auto [type, maskType, size] :
       {std::tuple{ICNS_32x32_32BIT_DATA, ICNS_32x32_8BIT_MASK, 32u},
        std::tuple{ICNS_16x16_32BIT_DATA, ICNS_16x16_8BIT_MASK, 16u}}) {
    icns_image_t image;
    std::memset(&image, 0, sizeof(image));
    ASSERT_EQ(icns_init_image_for_type(type, &image), 0);
    for (std::size_t i = 0; i < size * size; ++i) {
      image.imageData[i * 4] = 255;  // red
      image.imageData[i * 4 + 1] = 0;
      image.imageData[i * 4 + 2] = 0;
      image.imageData[i * 4 + 3] = (i % size) < size / 2 ? 255 : 0;  // right half clear
    }
    icns_element_t* element = nullptr;
    ASSERT_EQ(icns_new_element_from_image(&image, type, &element), 0);
    icns_set_element_in_family(&family, element);
    std::free(element);
    icns_image_t mask;
    std::memset(&mask, 0, sizeof(mask));
    icns_init_image_for_type(maskType, &mask);
    for (std::size_t i = 0; i < size * size; ++i) mask.imageData[i] = image.imageData[i * 4 + 3];
    ASSERT_EQ(icns_new_element_from_mask(&mask, maskType, &element), 0);
    icns_set_element_in_family(&family, element);
    std::free(element);
    icns_free_image(&mask);
    icns_free_image(&image);
  }
  icns_size_t dataSize = 0;
  icns_byte_t* bytes = nullptr;
  ASSERT_EQ(icns_export_family_data(family, &dataSize, &bytes), 0);
  os::Data file(bytes, bytes + dataSize);
  std::free(bytes);
  std::free(family);
  auto s = ImageSource::createWithData(file);
  EXPECT_EQ(s->type(), kUTTypeAppleICNS);
  ASSERT_EQ(s->count(), 2u);
  BitmapPtr big = s->createImageAtIndex(0);  // largest first
  ASSERT_TRUE(big);
  EXPECT_EQ(big->width(), 32u);
  EXPECT_EQ(px(big, 2, 5), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(px(big, 30, 5)[3], 0);
  EXPECT_EQ(s->createImageAtIndex(1)->width(), 16u);
}

TEST(ImageSource, TIFFPagesAreFrames) {
  auto d = ImageDestination::createWithData(kUTTypeTIFF, 2);
  auto a = Bitmap::create(3, 2, PixelFormat::opaqueRGBX());
  auto b = Bitmap::create(5, 4, PixelFormat::opaqueRGBX());
  std::memset(b->mutableData(), 200, b->bytes().size());
  d->addImage(a);
  d->addImage(b);
  ASSERT_TRUE(d->finalize());
  auto s = ImageSource::createWithData(d->data());
  ASSERT_EQ(s->count(), 2u);
  EXPECT_EQ(s->createImageAtIndex(0)->width(), 3u);
  EXPECT_EQ(s->createImageAtIndex(1)->height(), 4u);
  EXPECT_EQ(px(s->createImageAtIndex(1), 4, 3), (Pixel{200, 200, 200, 255}));
  // A TIFF is only read once complete.
  auto inc = ImageSource::createIncremental();
  inc->updateData(os::Data(d->data().begin(), d->data().end() - 10), false);
  EXPECT_EQ(inc->count(), 0u);
  EXPECT_EQ(inc->status(), ImageSourceStatus::Incomplete);
  inc->updateData(d->data(), true);
  EXPECT_EQ(inc->count(), 2u);
}

TEST(ImageSource, GIFWhileLoadingOffersTheFirstFrame) {
  os::Data gif = animatedGIF();
  auto s = ImageSource::createIncremental();
  // Up to the second frame's control block: the first frame only.
  std::vector<std::size_t> controls;
  for (std::size_t i = 0; i + 2 < gif.size(); ++i) {
    if (gif[i] == 0x21 && gif[i + 1] == 0xF9 && gif[i + 2] == 0x04) controls.push_back(i);
  }
  ASSERT_EQ(controls.size(), 3u);
  s->updateData(os::Data(gif.begin(), gif.begin() + static_cast<long>(controls[1]) + 2), false);
  EXPECT_EQ(s->type(), kUTTypeGIF);
  EXPECT_EQ(s->count(), 1u);
  EXPECT_EQ(s->status(), ImageSourceStatus::Incomplete);
  BitmapPtr first = s->createImageAtIndex(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(px(first, 0, 0), (Pixel{255, 0, 0, 255}));
  s->updateData(gif, true);
  EXPECT_EQ(s->count(), 3u);
  EXPECT_EQ(s->status(), ImageSourceStatus::Complete);
}

TEST(ImageSource, GreyCMYKAndSixteenBitFiles) {
  // Grey JPEG.
  {
    auto s = ImageSource::createWithData(
        writeJPEG(8, 8, std::vector<std::uint8_t>(8 * 8, 90), false, 1, JCS_GRAYSCALE, 100));
    EXPECT_EQ(s->copyPropertiesAtIndex(0)[kImagePropertyColorModel].str(), "Gray");
    Pixel p = px(s->createImageAtIndex(0), 3, 3);
    EXPECT_NEAR(p[0], 90, 2);
    EXPECT_EQ(p[0], p[2]);
  }
  // CMYK JPEG (Adobe, inverted inks): pure cyan ink.
  {
    std::vector<std::uint8_t> cyan(8 * 8 * 4, 255);
    // Stored inverted, as Adobe files do: 0 means full ink.
    for (std::size_t i = 0; i < cyan.size(); i += 4) cyan[i] = 0;
    auto s = ImageSource::createWithData(writeJPEG(8, 8, cyan, false, 4, JCS_CMYK, 100));
    EXPECT_EQ(s->copyPropertiesAtIndex(0)[kImagePropertyColorModel].str(), "CMYK");
    Pixel p = px(s->createImageAtIndex(0), 3, 3);
    EXPECT_LE(p[0], 4);
    EXPECT_GE(p[1], 250);
    EXPECT_GE(p[2], 250);
  }
  // 16-bit RGBA PNG keeps 16 bits per component.
  {
    os::Data out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep b, png_size_t n) {
          auto* o = static_cast<os::Data*>(png_get_io_ptr(p));
          o->insert(o->end(), b, b + n);
        },
        nullptr);
    png_set_IHDR(png, info, 2, 1, 16, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Big-endian samples: (0x1234, 0, 0xFFFF, 0x8000), (0, 0xFFFF, 0, 0xFFFF).
    std::uint8_t row[16] = {0x12, 0x34, 0,    0,    0xFF, 0xFF, 0x80, 0,
                            0,    0,    0xFF, 0xFF, 0,    0,    0xFF, 0xFF};
    png_write_row(png, row);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    auto s = ImageSource::createWithData(out);
    EXPECT_EQ(s->copyPropertiesAtIndex(0)[kImagePropertyDepth].intValue(), 16);
    BitmapPtr b = s->createImageAtIndex(0);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->bitsPerComponent(), 16u);
    EXPECT_EQ(b->bitsPerPixel(), 64u);
    EXPECT_EQ(b->row(0)[0] | (b->row(0)[1] << 8), 0x1234);
    EXPECT_EQ(px(b, 0, 0), (Pixel{18, 0, 255, 128}));
    EXPECT_EQ(px(b, 1, 0), (Pixel{0, 255, 0, 255}));
  }
}

// ---- files fed in pieces ----

// Feeds file to a new incremental source, `piece` bytes at a time, the
// update with the last byte marked final (final: false leaves the source
// open); step(source, bytes so far, final) runs after every update.
template <typename Step>
std::shared_ptr<ImageSource> feedInPieces(const os::Data& file, std::size_t piece, Step&& step,
                                          bool final = true) {
  auto s = ImageSource::createIncremental();
  os::Data sofar;
  sofar.reserve(file.size());
  for (std::size_t at = 0; at < file.size();) {
    std::size_t n = std::min(piece, file.size() - at);
    sofar.insert(sofar.end(), file.begin() + static_cast<long>(at),
                 file.begin() + static_cast<long>(at + n));
    at += n;
    bool last = final && at == file.size();
    s->updateData(sofar, last);
    step(*s, sofar.size(), last);
  }
  return s;
}

// The middle of the longest run of entropy-coded data in a JPEG: between
// two markers other than restart markers, after the first scan header.
std::size_t middleOfLongestScan(const os::Data& jpeg) {
  std::size_t best = 0, bestLength = 0, from = 0;
  for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] != 0xFF) continue;
    std::uint8_t m = jpeg[i + 1];
    if (m == 0x00 || m == 0xFF || (m >= 0xD0 && m <= 0xD7)) continue;
    if (from != 0 && i - from > bestLength) {
      bestLength = i - from;
      best = from + bestLength / 2;
    }
    from = m == 0xDA ? i + 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]) : 0;  // after the scan header
  }
  return best;
}

double meanDifference(const BitmapPtr& b, const std::vector<std::uint8_t>& rgb) {
  double sum = 0;
  for (std::size_t y = 0; y < b->height(); ++y) {
    for (std::size_t x = 0; x < b->width(); ++x) {
      Pixel p = px(b, x, y);
      for (int c = 0; c < 3; ++c) sum += std::abs(p[c] - rgb[(y * b->width() + x) * 3 + c]);
    }
  }
  return sum / static_cast<double>(b->width() * b->height() * 3);
}

// Every coding of JPEG fed in pieces ends as the picture the whole file
// gives. The arithmetic decoder cannot wait for data in the middle of a
// scan: running out is not a fault of the file, so the source is never
// reported invalid for it and a complete file always decodes.
TEST(ImageSource, JPEGFedInPiecesDecodesLikeTheWholeFile) {
  struct Case {
    const char* name;
    bool progressive, arithmetic;
    std::size_t w, h, piece;
    bool partialExpected;  // a partial picture shows while loading
  };
  const Case cases[] = {
      {"baseline", false, false, 256, 192, 1024, true},
      {"progressive", true, false, 256, 192, 1024, true},
      {"arithmetic", false, true, 256, 192, 1024, true},
      {"arithmetic progressive", true, true, 256, 192, 1024, false},
      {"baseline by bytes", false, false, 128, 96, 1, true},
      {"progressive by bytes", true, false, 128, 96, 1, true},
      {"arithmetic by bytes", false, true, 128, 96, 1, true},
      {"arithmetic progressive by bytes", true, true, 128, 96, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> rgb = noiseRGB(c.w, c.h, true);
    os::Data file = writeJPEG(c.w, c.h, rgb, c.progressive, 3, JCS_RGB, 90, c.arithmetic);
    ASSERT_GT(file.size(), c.piece * 4);
    BitmapPtr whole = ImageSource::createWithData(file)->createImageAtIndex(0);
    ASSERT_TRUE(whole);
    bool sawPartial = false;
    auto s = feedInPieces(file, c.piece, [&](const ImageSource& src, std::size_t, bool final) {
      if (final) return;
      ImageSourceStatus st = src.status();
      ASSERT_TRUE(st == ImageSourceStatus::ReadingHeader || st == ImageSourceStatus::Incomplete)
          << static_cast<int>(st);
      if (src.count() == 0) return;
      EXPECT_EQ(src.copyPropertiesAtIndex(0)[kImagePropertyPixelWidth].intValue(),
                static_cast<std::int64_t>(c.w));
      BitmapPtr partial = src.createImageAtIndex(0);
      if (!partial) return;
      sawPartial = true;
      if (c.progressive) return;  // an early scan: the whole picture, coarser
      // Rows in are the final rows; the others are still transparent.
      for (std::size_t y = 0; y < c.h; y += 3) {
        if (px(partial, 0, y)[3] == 0) continue;
        ASSERT_EQ(px(partial, c.w / 2, y), px(whole, c.w / 2, y)) << "row " << y;
      }
    });
    EXPECT_EQ(sawPartial, c.partialExpected);
    EXPECT_EQ(s->status(), ImageSourceStatus::Complete);
    ASSERT_EQ(s->count(), 1u);
    BitmapPtr done = s->createImageAtIndex(0);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->width(), c.w);
    EXPECT_EQ(done->height(), c.h);
    EXPECT_EQ(done->bytes(), whole->bytes());
    EXPECT_LT(meanDifference(done, rgb), 4.0);
    // A file that stops early in its pixel data, declared finished, is what
    // the whole cut file gives.
    os::Data cut(file.begin(), file.begin() + static_cast<long>(middleOfLongestScan(file)));
    auto cutWhole = ImageSource::createWithData(cut);
    auto cutFed = feedInPieces(cut, c.piece, [](const ImageSource&, std::size_t, bool) {});
    EXPECT_EQ(cutFed->status(), ImageSourceStatus::UnexpectedEOF);
    EXPECT_EQ(cutWhole->status(), ImageSourceStatus::UnexpectedEOF);
    ASSERT_TRUE(cutFed->createImageAtIndex(0));
    EXPECT_EQ(cutFed->createImageAtIndex(0)->bytes(), cutWhole->createImageAtIndex(0)->bytes());
  }
}

// Starting over is for running out of data, not for bad data: a file with
// a fault stays invalid when it is fed in pieces.
TEST(ImageSource, BadJPEGFedInPiecesStaysInvalid) {
  for (bool arithmetic : {false, true}) {
    os::Data file = writeJPEG(64, 48, noiseRGB(64, 48, true), false, 3, JCS_RGB, 90, arithmetic);
    // 12 bits per sample, which this decoder does not read.
    for (std::size_t i = 2; i + 4 < file.size(); ++i) {
      if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC9)) {
        file[i + 4] = 12;
        break;
      }
    }
    for (std::size_t piece : {std::size_t{1}, std::size_t{256}}) {
      auto s = feedInPieces(file, piece, [](const ImageSource&, std::size_t, bool) {});
      EXPECT_EQ(s->status(), ImageSourceStatus::InvalidData) << arithmetic << " " << piece;
      EXPECT_FALSE(s->createImageAtIndex(0));
    }
  }
}

// The animation is checked after every update: complete frames are exactly
// those whose bytes have all come, with the properties and pictures of the
// whole file; the first frame shows its rows as they arrive; the finished
// source equals the whole-file source. giflib reads each byte about once,
// however small the pieces.
TEST(ImageSource, GIFFedInPiecesMatchesTheWholeFileAtEveryStep) {
  std::vector<std::size_t> frameEnds;
  os::Data file = multiFrameGIF(&frameEnds);
  ASSERT_EQ(frameEnds.size(), 10u);
  for (std::size_t end : frameEnds) {
    ASSERT_LT(end, file.size());
    ASSERT_TRUE(file[end] == 0x21 || file[end] == 0x2C || file[end] == 0x3B) << end;
  }
  auto whole = ImageSource::createWithData(file);
  ASSERT_EQ(whole->count(), 10u);
  ASSERT_EQ(whole->status(), ImageSourceStatus::Complete);
  std::vector<os::Value> props;
  std::vector<std::vector<std::uint8_t>> pictures;
  for (std::size_t i = 0; i < 10; ++i) {
    props.push_back(whole->copyPropertiesAtIndex(i));
    pictures.push_back(whole->createImageAtIndex(i)->bytes());
  }
  os::Value gifDict = whole->copyProperties()[kImagePropertyGIFDictionary];
  EXPECT_EQ(gifDict[kImagePropertyGIFLoopCount].intValue(), 2);

  auto expectSameAsWhole = [&](const ImageSource& s) {
    ASSERT_EQ(s.count(), 10u);
    EXPECT_EQ(s.status(), ImageSourceStatus::Complete);
    EXPECT_EQ(s.copyProperties(), whole->copyProperties());
    for (std::size_t i = 0; i < 10; ++i) {
      EXPECT_EQ(s.copyPropertiesAtIndex(i), props[i]) << i;
      EXPECT_EQ(s.createImageAtIndex(i)->bytes(), pictures[i]) << i;
    }
  };

  for (std::size_t piece : {std::size_t{1024}, std::size_t{1}}) {
    SCOPED_TRACE(piece);
    std::size_t shownComplete = 0;
    std::size_t readBefore = detail::gifBytesRead();
    auto s = feedInPieces(file, piece, [&](const ImageSource& src, std::size_t n, bool final) {
      if (final) return;
      std::size_t complete = static_cast<std::size_t>(
          std::upper_bound(frameEnds.begin(), frameEnds.end(), n) - frameEnds.begin());
      ImageSourceStatus st = src.status();
      ASSERT_TRUE(st == ImageSourceStatus::ReadingHeader || st == ImageSourceStatus::Incomplete)
          << static_cast<int>(st) << " at " << n;
      if (complete == 0) {
        // The first frame, while it loads: its rows so far, nothing else.
        ASSERT_LE(src.count(), 1u) << n;
        if (src.count() == 0) return;
        BitmapPtr partial = src.createImageAtIndex(0);
        ASSERT_TRUE(partial);
        const std::vector<std::uint8_t>& bytes = partial->bytes();
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
          if (bytes[i + 3] == 0) continue;
          ASSERT_TRUE(std::equal(bytes.begin() + static_cast<long>(i),
                                 bytes.begin() + static_cast<long>(i + 4),
                                 pictures[0].begin() + static_cast<long>(i)))
              << "pixel " << i / 4 << " at " << n;
        }
        return;
      }
      ASSERT_EQ(src.count(), complete) << n;
      EXPECT_EQ(src.copyProperties()[kImagePropertyGIFDictionary], gifDict);
      ASSERT_EQ(src.copyPropertiesAtIndex(complete - 1), props[complete - 1]) << n;
      if (complete != shownComplete) {
        for (std::size_t i = shownComplete; i < complete; ++i) {
          ASSERT_EQ(src.copyPropertiesAtIndex(i), props[i]) << i << " at " << n;
          ASSERT_EQ(src.createImageAtIndex(i)->bytes(), pictures[i]) << i << " at " << n;
        }
        shownComplete = complete;
      }
    });
    expectSameAsWhole(*s);
    std::size_t read = detail::gifBytesRead() - readBefore;
    EXPECT_LE(read, 2 * file.size() + 16 * 1024) << "file of " << file.size() << " bytes";
  }

  // A file that stops early, declared finished, is what the whole cut file
  // gives: in the first frame, in a later frame, and right after a frame.
  for (std::size_t cutAt : {frameEnds[0] / 2, (frameEnds[3] + frameEnds[4]) / 2, frameEnds[6]}) {
    SCOPED_TRACE(cutAt);
    os::Data cut(file.begin(), file.begin() + static_cast<long>(cutAt));
    auto cutWhole = ImageSource::createWithData(cut);
    auto cutFed = feedInPieces(cut, 1024, [](const ImageSource&, std::size_t, bool) {});
    EXPECT_EQ(cutFed->status(), ImageSourceStatus::UnexpectedEOF);
    ASSERT_EQ(cutFed->count(), cutWhole->count());
    EXPECT_GE(cutFed->count(), 1u);
    for (std::size_t i = 0; i < cutFed->count(); ++i) {
      EXPECT_EQ(cutFed->copyPropertiesAtIndex(i), cutWhole->copyPropertiesAtIndex(i));
      EXPECT_EQ(cutFed->createImageAtIndex(i)->bytes(), cutWhole->createImageAtIndex(i)->bytes());
    }
  }
}

// One large frame arriving shows more of its rows as they come, each the
// final row, and is still decoded only a few times over in all.
TEST(ImageSource, LargeGIFFrameShowsItsRowsWhileLoading) {
  const int w = 256, h = 256;
  os::Data file;
  int err = 0;
  GifFileType* gif = os::testing::openGIFWriter(&file, &err);
  std::vector<GifColorType> colors(256);
  for (int i = 0; i < 256; ++i) colors[i] = {static_cast<GifByteType>(i), 0, 0};
  ColorMapObject* map = GifMakeMapObject(256, colors.data());
  EGifPutScreenDesc(gif, w, h, 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
  std::mt19937 rng(11);
  std::vector<GifByteType> row(w);
  for (int y = 0; y < h; ++y) {
    for (GifByteType& p : row) p = static_cast<GifByteType>(rng());
    EGifPutLine(gif, row.data(), w);
  }
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  BitmapPtr whole = ImageSource::createWithData(file)->createImageAtIndex(0);
  ASSERT_TRUE(whole);

  std::size_t readBefore = detail::gifBytesRead();
  std::size_t rowsShown = 0, shows = 0;
  auto s = feedInPieces(file, 1024, [&](const ImageSource& src, std::size_t, bool final) {
    if (final || src.count() == 0) return;
    BitmapPtr partial = src.createImageAtIndex(0);
    ASSERT_TRUE(partial);
    std::size_t rows = 0;
    while (rows < static_cast<std::size_t>(h) && px(partial, 0, rows)[3] == 255) ++rows;
    ASSERT_GE(rows, rowsShown);
    if (rows > rowsShown) ++shows;
    rowsShown = rows;
    for (std::size_t y = 0; y < rows; y += 5) {
      ASSERT_EQ(px(partial, y % w, y), px(whole, y % w, y)) << y;
    }
    ASSERT_EQ(px(partial, w - 1, h - 1)[3], 0);
  });
  EXPECT_GE(shows, 5u);
  EXPECT_EQ(s->status(), ImageSourceStatus::Complete);
  EXPECT_EQ(s->createImageAtIndex(0)->bytes(), whole->bytes());
  std::size_t read = detail::gifBytesRead() - readBefore;
  EXPECT_LE(read, 4 * file.size()) << "file of " << file.size() << " bytes";
}

// The formats read only once complete (TIFF, JPEG 2000, BMP, ICO) and PNG,
// fed a byte at a time and in larger pieces, end as the whole file does.
TEST(ImageSource, OtherFormatsFedInPiecesDecodeLikeTheWholeFile) {
  std::vector<std::uint8_t> rgb = noiseRGB(40, 30, true);
  auto bitmap = Bitmap::create(40, 30, PixelFormat::opaqueRGBX());
  for (std::size_t i = 0; i < 40 * 30; ++i) {
    std::memcpy(bitmap->mutableData() + i * 4, rgb.data() + i * 3, 3);
    bitmap->mutableData()[i * 4 + 3] = 255;
  }
  std::vector<std::pair<std::string, os::Data>> files = {
      {"png", writePNG(40, 30, rgb, false)},
      {"interlaced png", writePNG(40, 30, rgb, true)},
      {"jp2", writeJPEG2000(40, 30, rgb, false)},
      {"j2k", writeJPEG2000(40, 30, rgb, true)}};
  for (const char* type : {kUTTypeTIFF, kUTTypeBMP}) {
    auto d = ImageDestination::createWithData(type, 1);
    d->addImage(bitmap);
    ASSERT_TRUE(d->finalize()) << type;
    files.emplace_back(type, d->data());
  }
  // An icon file holding the PNG.
  const os::Data& png = files[0].second;
  os::Data ico = {0, 0, 1, 0, 1, 0, 40, 30, 0, 0, 1, 0, 32, 0};
  for (std::uint32_t v : {static_cast<std::uint32_t>(png.size()), std::uint32_t{6 + 16}}) {
    for (int i = 0; i < 4; ++i) ico.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  ico.insert(ico.end(), png.begin(), png.end());
  files.emplace_back("ico", ico);
  for (const auto& [name, file] : files) {
    auto whole = ImageSource::createWithData(file);
    ASSERT_EQ(whole->status(), ImageSourceStatus::Complete) << name;
    ASSERT_EQ(whole->count(), 1u) << name;
    for (std::size_t piece : {std::size_t{1}, std::size_t{512}}) {
      SCOPED_TRACE(name + " in pieces of " + std::to_string(piece));
      auto s = feedInPieces(file, piece, [](const ImageSource& src, std::size_t, bool final) {
        if (!final) {
          EXPECT_NE(src.status(), ImageSourceStatus::InvalidData);
        }
      });
      EXPECT_EQ(s->status(), ImageSourceStatus::Complete);
      ASSERT_EQ(s->count(), 1u);
      EXPECT_EQ(s->copyPropertiesAtIndex(0), whole->copyPropertiesAtIndex(0));
      EXPECT_EQ(s->createImageAtIndex(0)->bytes(), whole->createImageAtIndex(0)->bytes());
    }
  }
}

// An update whose earlier bytes are another file's is not taken; the file
// begun goes on.
TEST(ImageSource, UpdatesOfAnotherFileAreIgnored) {
  std::vector<std::size_t> ends;
  os::Data a = multiFrameGIF(&ends);
  os::Data b = writePNG(40, 30, noiseRGB(40, 30, false), false);
  b.resize(a.size(), 0);
  auto s = ImageSource::createIncremental();
  s->updateData(os::Data(a.begin(), a.begin() + static_cast<long>(ends[0])), false);
  ASSERT_EQ(s->count(), 1u);
  s->updateData(b, true);
  EXPECT_EQ(s->type(), kUTTypeGIF);
  EXPECT_EQ(s->count(), 1u);
  EXPECT_EQ(s->status(), ImageSourceStatus::Incomplete);
  // Same start, other bytes where the last update ended.
  os::Data changed = a;
  changed[ends[0] - 1] ^= 0xFF;
  s->updateData(changed, true);
  EXPECT_EQ(s->count(), 1u);
  s->updateData(a, true);
  EXPECT_EQ(s->count(), 10u);
  EXPECT_EQ(s->status(), ImageSourceStatus::Complete);
}

// Complete data shared by the caller is read where it is; and a finished
// JPEG or opaque PNG is decoded straight into the display layout (B G R X),
// a PNG with alpha into straight B G R A, the pixels those of the file.
TEST(ImageSource, SharedDataIsReadInPlaceIntoTheDisplayLayout) {
  const std::size_t w = 40, h = 30;
  std::vector<std::uint8_t> rgb = noiseRGB(w, h, true);
  std::vector<std::uint8_t> rgba;
  for (std::size_t i = 0; i < w * h; ++i) {
    rgba.insert(rgba.end(),
                {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], static_cast<std::uint8_t>(i * 7)});
  }
  const os::Data alpha = os::testing::writePNG(w, h, rgba, false, true);
  const PixelFormat straightBGRA{8, 32, ColorSpace::DeviceRGB,
                                 kImageAlphaFirst | kBitmapByteOrder32Little};
  struct Case {
    const char* name;
    os::Data file;
    PixelFormat layout;
    int tolerance;  // JPEG is lossy
  };
  const Case cases[] = {
      {"JPEG", writeJPEG(w, h, rgb, false), PixelFormat::opaqueBGRX(), 12},
      {"progressive JPEG", writeJPEG(w, h, rgb, true), PixelFormat::opaqueBGRX(), 12},
      {"opaque PNG", writePNG(w, h, rgb, false), PixelFormat::opaqueBGRX(), 0},
      {"interlaced PNG", writePNG(w, h, rgb, true), PixelFormat::opaqueBGRX(), 0},
      {"PNG with alpha", alpha, straightBGRA, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = std::make_shared<const os::Data>(c.file);
    auto s = ImageSource::createWithSharedData(bytes);
    ASSERT_TRUE(s);
    EXPECT_EQ(bytes.use_count(), 2);  // held, not copied
    EXPECT_EQ(s->copyProperties()[kImagePropertyFileSize].intValue(),
              static_cast<std::int64_t>(c.file.size()));
    ASSERT_EQ(s->status(), ImageSourceStatus::Complete);
    BitmapPtr done = s->createImageAtIndex(0);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->format(), c.layout);
    EXPECT_EQ(done->bytesPerRow(), w * 4);
    EXPECT_EQ(s->createImageAtIndex(0), done);  // kept
    for (std::size_t y = 0; y < h; ++y) {
      for (std::size_t x = 0; x < w; ++x) {
        const std::size_t i = y * w + x;
        const Pixel p = px(done, x, y);
        const int a = c.layout.hasAlpha() ? rgba[i * 4 + 3] : 255;
        ASSERT_EQ(p[3], a) << x << ", " << y;
        for (int k = 0; k < 3; ++k) {
          ASSERT_LE(std::abs(p[k] - rgb[i * 3 + k]), c.tolerance) << x << ", " << y;
        }
      }
    }
  }
  EXPECT_FALSE(ImageSource::createWithSharedData(nullptr));
  EXPECT_FALSE(ImageSource::createWithSharedData(std::make_shared<const os::Data>()));
}

// A PNG whose image data stops early shows the rows that came and leaves
// the others transparent, fed whole or in pieces.
TEST(ImageSource, PNGCutShortShowsItsRowsAndClearsTheRest) {
  const std::size_t w = 64, h = 96;
  std::vector<std::uint8_t> rgb = noiseRGB(w, h, false);
  os::Data file = writePNG(w, h, rgb, false);
  os::Data cut(file.begin(), file.begin() + static_cast<long>(file.size() / 2));
  for (bool pieces : {false, true}) {
    SCOPED_TRACE(pieces ? "in pieces" : "whole");
    auto s = pieces ? feedInPieces(cut, 500, [](const ImageSource&, std::size_t, bool) {})
                    : ImageSource::createWithData(cut);
    BitmapPtr partial = s->createImageAtIndex(0);
    ASSERT_TRUE(partial);
    EXPECT_TRUE(partial->format().hasAlpha());
    std::size_t shown = 0;
    while (shown < h && px(partial, 0, shown)[3] == 255) ++shown;
    ASSERT_GT(shown, 0u);
    ASSERT_LT(shown, h);
    for (std::size_t y = 0; y < h; ++y) {
      for (std::size_t x = 0; x < w; ++x) {
        const std::uint8_t* o = rgb.data() + (y * w + x) * 3;
        const Pixel want = y < shown ? Pixel{o[0], o[1], o[2], 255} : Pixel{0, 0, 0, 0};
        ASSERT_EQ(px(partial, x, y), want) << x << ", " << y;
      }
    }
  }
}

}  // namespace
}  // namespace os::graphics
