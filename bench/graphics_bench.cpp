// Decoding a 12-megapixel JPEG and PNG through os/graphics (ImageSource)
// next to calling libjpeg-turbo and libpng directly into the same RGBA
// layout. The images are made once, in the first benchmark's setup.
//
// A ~750 KB animated GIF decoded whole next to the same file fed to an
// incremental source in 1 KiB pieces (as a download arrives), asking for
// the frame count and status after every piece: both end with every frame
// composited.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
// clang-format off
#include <cstddef>  // jpeglib.h needs size_t and FILE declared first
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "os/graphics/ImageDestination.h"
#include "os/graphics/ImageSource.h"
#include "os/testing/GIFWriting.h"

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

// 256 × 192 frames of 32-colour noise over stripes, on a 256-colour map,
// until the file passes 720 KB (13 frames, about 770 KB).
os::Data makeAnimatedGIF() {
  os::Data out;
  int err = 0;
  GifFileType* gif = os::testing::openGIFWriter(&out, &err);
  if (!gif) return out;
  EGifSetGifVersion(gif, true);
  std::vector<GifColorType> colors(256);
  for (std::size_t i = 0; i < colors.size(); ++i) {
    colors[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i),
                 static_cast<GifByteType>(i * 7)};
  }
  ColorMapObject* map = GifMakeMapObject(256, colors.data());
  constexpr int kW = 256, kH = 192;
  EGifPutScreenDesc(gif, kW, kH, 8, 0, map);
  os::testing::putGIFLoopCount(gif, 0);
  std::mt19937 rng(5);
  std::vector<GifByteType> row(kW);
  for (int frame = 0; out.size() < 720 * 1000; ++frame) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.DelayTime = 4;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    EGifPutImageDesc(gif, 0, 0, kW, kH, false, nullptr);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        row[static_cast<std::size_t>(x)] =
            static_cast<GifByteType>(((x + y + frame * 8) / 16 * 32 + rng() % 32) & 0xFF);
      }
      EGifPutLine(gif, row.data(), kW);
    }
  }
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

const os::Data& animatedGIF() {
  static const os::Data gif = makeAnimatedGIF();
  return gif;
}

// Every frame's picture, in order, as a player would ask for them.
std::size_t composeAllFrames(const ImageSource& src) {
  std::size_t n = src.count();
  for (std::size_t i = 0; i < n; ++i) {
    auto bitmap = src.createImageAtIndex(i);
    if (!bitmap) return 0;
    benchmark::DoNotOptimize(bitmap);
  }
  return n;
}

void BM_GIF_Whole(benchmark::State& state) {
  const os::Data& file = animatedGIF();
  for (auto _ : state) {
    auto src = ImageSource::createWithData(file);
    if (!src || composeAllFrames(*src) == 0) state.SkipWithError("decoding failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
  state.counters["frames"] = static_cast<double>(ImageSource::createWithData(file)->count());
  state.counters["file KB"] = static_cast<double>(file.size()) / 1000;
}

void BM_GIF_Incremental1KiB(benchmark::State& state) {
  const os::Data& file = animatedGIF();
  constexpr std::size_t kPiece = 1024;
  for (auto _ : state) {
    auto src = ImageSource::createIncremental();
    os::Data sofar;
    sofar.reserve(file.size());
    std::size_t frames = 0;
    for (std::size_t at = 0; at < file.size(); at += kPiece) {
      std::size_t n = std::min(kPiece, file.size() - at);
      sofar.insert(sofar.end(), file.begin() + static_cast<long>(at),
                   file.begin() + static_cast<long>(at + n));
      src->updateData(sofar, at + n == file.size());
      frames = src->count();
      benchmark::DoNotOptimize(src->status());
    }
    if (frames == 0 || composeAllFrames(*src) != frames) state.SkipWithError("decoding failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

BENCHMARK(BM_JPEG_OSGraphics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JPEG_LibjpegTurboDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PNG_OSGraphics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PNG_LibpngDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GIF_Whole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GIF_Incremental1KiB)->Unit(benchmark::kMillisecond);

}  // namespace
