// Partial images of MVWebImageOperation, driven through its connection
// events with the manual clock advanced between chunks.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "os/dispatch/Clock.h"
#include "os/dispatch/Testing.h"
#include "os/net/URLResponse.h"
#include "platform/image/MVImageFixtures_test.h"
#include "platform/image/MVWebImageOperation.h"

namespace {

std::vector<std::uint8_t> noiseRGB(std::size_t w, std::size_t h) {
  std::mt19937 rng(7);
  std::vector<std::uint8_t> rgb(w * h * 3);
  for (auto& v : rgb) v = static_cast<std::uint8_t>(rng() & 0xFF);
  return rgb;
}

os::Data writeJPEG(std::size_t w, std::size_t h, bool progressive) {
  auto pixels = noiseRGB(w, h);
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = pixels.data() + c.next_scanline * w * 3;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  os::Data out(mem, mem + size);
  std::free(mem);
  return out;
}

os::Data writePNG(std::size_t w, std::size_t h, bool interlaced) {
  auto rgb = noiseRGB(w, h);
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
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
               PNG_COLOR_TYPE_RGB, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_bytep> rows(h);
  for (std::size_t y = 0; y < h; ++y) rows[y] = rgb.data() + y * w * 3;
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

struct Partial {
  os::graphics::ImagePtr image;
  double at;  // media clock
};

// Feeds the file in chunks, advancing the clock between them; answers the
// partial images delivered.
std::vector<Partial> feed(const os::Data& file, MVWebImageFlags options, std::size_t chunk,
                          double step, bool withCompletion = true, bool knownLength = true) {
  std::vector<Partial> partials;
  MVWebImageCompletionBlock completion;
  if (withCompletion) {
    completion = [&](const os::graphics::ImagePtr& image, const os::URLPtr&,
                     MVWebImageOrigin origin, MVWebImagePhase phase, const os::ErrorPtr&) {
      EXPECT_EQ(phase, MVWebImagePhaseProgress);
      EXPECT_EQ(origin, MVWebImageOriginRemote);
      partials.push_back({image, os::dispatch::mediaTime()});
    };
  }
  auto url = os::URL::parse("http://127.0.0.1:9/p");
  auto operation = MVWebImageOperation::initWithRequest(os::net::URLRequest(url), options, nullptr,
                                                        "", nullptr, nullptr, completion);
  operation->connectionDidReceiveResponse(std::make_shared<os::net::URLResponse>(
      url, "image/jpeg", knownLength ? static_cast<std::int64_t>(file.size()) : -1, ""));
  for (std::size_t at = 0; at < file.size(); at += chunk) {
    std::size_t n = std::min(chunk, file.size() - at);
    operation->connectionDidReceiveData(os::Data(file.begin() + at, file.begin() + at + n));
    os::testing::advance(step);
  }
  return partials;
}

void expectSpacing(const std::vector<Partial>& partials, double interval) {
  for (std::size_t i = 1; i < partials.size(); ++i) {
    EXPECT_GE(partials[i].at - partials[i - 1].at, interval - 1e-9);
  }
}

TEST(MVWebImageProgressiveTest, BlurRadii) {
  struct Case {
    std::int64_t received, expected;
    std::size_t count;
    double radius;
  } cases[] = {
      {100, 1000, 1, 27.56}, {500, 1000, 1, 7.24}, {900, 1000, 1, 1.70}, {10, -1, 1, 32},
      {10, -1, 2, 16},       {10, -1, 3, 10.67},   {10, -1, 4, 8},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(MVWebImageOperation::progressiveBlurRadius(c.received, c.expected, c.count),
                c.radius, 0.01);
  }
}

TEST(MVWebImageProgressiveTest, PlainPartialsAreThrottled) {
  os::Data jpeg = writeJPEG(96, 64, false);
  auto partials = feed(jpeg, MVWebImageFlagProgressive, 300, 0.1);
  ASSERT_GE(partials.size(), 2u);
  expectSpacing(partials, 0.2);
  EXPECT_EQ(partials[0].image->CGImage()->width(), 96u);
}

TEST(MVWebImageProgressiveTest, BlurredModeOnlyForProgressiveFiles) {
  // Baseline JPEG and plain PNG are given up at once.
  EXPECT_TRUE(feed(writeJPEG(96, 64, false), MVWebImageFlagProgressiveBlurred, 300, 0.5).empty());
  EXPECT_TRUE(feed(writePNG(128, 96, false), MVWebImageFlagProgressiveBlurred, 1001, 0.5).empty());
  // Progressive JPEG: blurred partials at most every 0.4 s.
  auto jpeg = feed(writeJPEG(96, 64, true), MVWebImageFlagProgressiveBlurred, 257, 0.25);
  ASSERT_FALSE(jpeg.empty());
  expectSpacing(jpeg, 0.4);
  // Interlaced PNG: shown once the bottom-right pixel is no longer clear.
  auto png = feed(writePNG(256, 192, true), MVWebImageFlagProgressiveBlurred, 1001, 0.5);
  ASSERT_FALSE(png.empty());
  for (const auto& partial : png) {
    auto px = mvfixtures::pixelsOf(partial.image->CGImage());
    EXPECT_GT(px.back()[3], 0);
  }
}

TEST(MVWebImageProgressiveTest, GateSkipsSmallAndNearlyWholeChunks) {
  os::Data jpeg = writeJPEG(96, 64, false);
  EXPECT_TRUE(feed(jpeg, MVWebImageFlagProgressive, 16, 0.5).empty());
  // One chunk of the whole file: beyond 0.99 of the expected size.
  EXPECT_TRUE(feed(jpeg, MVWebImageFlagProgressive, jpeg.size(), 0.5).empty());
  // Without the bits, or without a completion, nothing is decoded.
  EXPECT_TRUE(feed(jpeg, 0, 300, 0.5).empty());
  EXPECT_TRUE(feed(jpeg, MVWebImageFlagProgressive, 300, 0.5, false).empty());
  // With no length, the whole file in one chunk is still shown.
  EXPECT_EQ(feed(jpeg, MVWebImageFlagProgressive, jpeg.size(), 0.5, true, false).size(), 1u);
}

}  // namespace
