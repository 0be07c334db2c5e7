// Decoding a 12-megapixel JPEG and PNG through os/graphics (ImageSource)
// next to calling libjpeg-turbo and libpng directly into the same RGBA
// layout. The images are made once, in the first benchmark's setup.
#include <benchmark/benchmark.h>
// clang-format off
#include <cstddef>  // jpeglib.h needs size_t and FILE declared first
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <png.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "os/graphics/ImageDestination.h"
#include "os/graphics/ImageSource.h"

namespace {

using os::graphics::Bitmap;
using os::graphics::ImageDestination;
using os::graphics::ImageSource;
using os::graphics::PixelFormat;

constexpr std::size_t kWidth = 4000, kHeight = 3000;  // 12 megapixels

struct Fixtures {
  os::Data jpeg, png;
  Fixtures() {
    auto b = Bitmap::create(kWidth, kHeight, PixelFormat::opaqueRGBX());
    std::mt19937 rng(3);
    for (std::size_t y = 0; y < kHeight; ++y) {
      std::uint8_t* row = b->mutableRow(y);
      for (std::size_t x = 0; x < kWidth; ++x) {
        row[x * 4] = static_cast<std::uint8_t>(x / 16 + (rng() & 3));
        row[x * 4 + 1] = static_cast<std::uint8_t>(y / 12);
        row[x * 4 + 2] = static_cast<std::uint8_t>((x + y) / 28);
        row[x * 4 + 3] = 255;
      }
    }
    for (auto [type, out] :
         {std::pair{os::graphics::kUTTypeJPEG, &jpeg}, std::pair{os::graphics::kUTTypePNG, &png}}) {
      auto d = ImageDestination::createWithData(type, 1);
      d->addImage(b, os::Value::dict({{os::graphics::kImageDestinationLossyCompressionQuality,
                                       os::Value(0.85)}}));
      if (d->finalize()) *out = d->data();
    }
  }
};

const Fixtures& fixtures() {
  static const Fixtures f;
  return f;
}

void decodeThroughImageSource(benchmark::State& state, const os::Data& file) {
  for (auto _ : state) {
    auto src = ImageSource::createWithData(file);
    auto bitmap = src->createImageAtIndex(0);
    if (!bitmap) state.SkipWithError("decoding failed");
    benchmark::DoNotOptimize(bitmap);
  }
  state.counters["MPix/s"] = benchmark::Counter(static_cast<double>(kWidth * kHeight) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void BM_JPEG_OSGraphics(benchmark::State& state) {
  decodeThroughImageSource(state, fixtures().jpeg);
}

void BM_JPEG_LibjpegTurboDirect(benchmark::State& state) {
  const os::Data& file = fixtures().jpeg;
  for (auto _ : state) {
    jpeg_decompress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, file.data(), file.size());
    jpeg_read_header(&c, TRUE);
    c.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&c);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(c.output_width) * c.output_height *
                                     4);
    while (c.output_scanline < c.output_height) {
      JSAMPROW row =
          pixels.data() + static_cast<std::size_t>(c.output_scanline) * c.output_width * 4;
      jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.counters["MPix/s"] = benchmark::Counter(static_cast<double>(kWidth * kHeight) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PNG_OSGraphics(benchmark::State& state) { decodeThroughImageSource(state, fixtures().png); }

void BM_PNG_LibpngDirect(benchmark::State& state) {
  const os::Data& file = fixtures().png;
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, file.data(), file.size());
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.counters["MPix/s"] = benchmark::Counter(static_cast<double>(kWidth * kHeight) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_JPEG_OSGraphics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JPEG_LibjpegTurboDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PNG_OSGraphics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PNG_LibpngDirect)->Unit(benchmark::kMillisecond);

}  // namespace
