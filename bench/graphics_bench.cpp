// Decoding a 12-megapixel JPEG and PNG through os/graphics (ImageSource)
// next to calling libjpeg-turbo and libpng directly into the layout
// ImageSource gives (B G R A bytes, 32 bits a pixel). The images are made once, in the first
// benchmark's setup.
//
// A ~750 KB animated GIF decoded whole next to the same file fed to an
// incremental source in 1 KiB pieces (as a download arrives), asking for
// the frame count and status after every piece: both end with every frame
// composited. Their peer is giflib reading the whole file and composing
// every frame on a canvas by hand; giflib has no reader that resumes as
// data arrives, so the pieces are compared with its whole-file decoding
// (that ratio is the price of arriving in pieces).
//
// Before timing, the project's and the peer's pictures of each file are
// compared (the GIF's last frame, after all the others); a side that fails
// or differs stops with an error.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
// clang-format off
#include <cstddef>  // jpeglib.h needs size_t and FILE declared first
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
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

// B G R A rows, packed, from a peer.
struct Pixels {
  std::vector<std::uint8_t> bytes;
  std::size_t width = 0, height = 0;
};

struct JPEGError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

bool decodeJPEGDirect(const os::Data& file, Pixels& out) {
  jpeg_decompress_struct c{};
  JPEGError error{};
  c.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = [](j_common_ptr p) {
    std::longjmp(reinterpret_cast<JPEGError*>(p->err)->jump, 1);
  };
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&c);
    return false;
  }
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, file.data(), file.size());
  jpeg_read_header(&c, TRUE);
  c.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&c);
  out.width = c.output_width;
  out.height = c.output_height;
  out.bytes.resize(out.width * out.height * 4);
  while (c.output_scanline < c.output_height) {
    JSAMPROW row = out.bytes.data() + static_cast<std::size_t>(c.output_scanline) * out.width * 4;
    jpeg_read_scanlines(&c, &row, 1);
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  return true;
}

bool decodePNGDirect(const os::Data& file, Pixels& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return false;
  image.format = PNG_FORMAT_BGRA;
  out.width = image.width;
  out.height = image.height;
  out.bytes.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, out.bytes.data(), 0, nullptr) != 0;
}

// Empty when `bitmap` shows the peer's B G R A pixels (each component within
// `tolerance`), else where it differs.
std::string comparePictures(const Bitmap& bitmap, const Pixels& peer, int tolerance) {
  if (bitmap.width() != peer.width || bitmap.height() != peer.height) return "sizes differ";
  for (std::size_t y = 0; y < peer.height; ++y) {
    for (std::size_t x = 0; x < peer.width; ++x) {
      std::uint8_t rgba[4];
      bitmap.pixelRGBA(x, y, rgba);
      const std::uint8_t* q = &peer.bytes[(y * peer.width + x) * 4];
      const std::uint8_t p[4] = {q[2], q[1], q[0], q[3]};
      for (int c = 0; c < 4; ++c) {
        if (std::abs(rgba[c] - p[c]) > tolerance) {
          return "pictures differ at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
      }
    }
  }
  return {};
}

// Empty when ImageSource and the peer give the same picture of `file`.
std::string compareStill(const os::Data& file, bool (*peer)(const os::Data&, Pixels&)) {
  auto src = ImageSource::createWithData(file);
  auto bitmap = src ? src->createImageAtIndex(0) : nullptr;
  if (!bitmap) return "ImageSource failed";
  if (bitmap->width() != kWidth || bitmap->height() != kHeight) return "wrong size";
  Pixels pixels;
  if (!peer(file, pixels)) return "the peer failed";
  return comparePictures(*bitmap, pixels, 0);
}

// Stops the benchmark with the verdict's text unless it is empty.
bool passes(benchmark::State& state, const std::string& verdict) {
  if (!verdict.empty()) state.SkipWithError(verdict.c_str());
  return verdict.empty();
}

const std::string& jpegVerdict() {
  static const std::string verdict = compareStill(fixtures().jpeg, decodeJPEGDirect);
  return verdict;
}

const std::string& pngVerdict() {
  static const std::string verdict = compareStill(fixtures().png, decodePNGDirect);
  return verdict;
}

void perMegapixel(benchmark::State& state) {
  state.counters["MPix/s"] = benchmark::Counter(static_cast<double>(kWidth * kHeight) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void decodeThroughImageSource(benchmark::State& state, const os::Data& file) {
  for (auto _ : state) {
    auto src = ImageSource::createWithData(file);
    auto bitmap = src->createImageAtIndex(0);
    if (!bitmap) {
      state.SkipWithError("decoding failed");
      break;
    }
    benchmark::DoNotOptimize(bitmap);
  }
  perMegapixel(state);
}

void decodeDirect(benchmark::State& state, const os::Data& file,
                  bool (*peer)(const os::Data&, Pixels&)) {
  for (auto _ : state) {
    Pixels pixels;
    if (!peer(file, pixels)) {
      state.SkipWithError("decoding failed");
      break;
    }
    benchmark::DoNotOptimize(pixels.bytes.data());
  }
  perMegapixel(state);
}

void BM_JPEG_OSGraphics(benchmark::State& state) {
  if (passes(state, jpegVerdict())) decodeThroughImageSource(state, fixtures().jpeg);
}

void BM_JPEG_LibjpegTurboDirect(benchmark::State& state) {
  if (passes(state, jpegVerdict())) decodeDirect(state, fixtures().jpeg, decodeJPEGDirect);
}

void BM_PNG_OSGraphics(benchmark::State& state) {
  if (passes(state, pngVerdict())) decodeThroughImageSource(state, fixtures().png);
}

void BM_PNG_LibpngDirect(benchmark::State& state) {
  if (passes(state, pngVerdict())) decodeDirect(state, fixtures().png, decodePNGDirect);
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

// giflib: the whole file read, then every frame composed on a B G R A canvas
// of the screen's size by its transparency and disposal, each frame's
// picture a copy of the canvas (as ImageSource gives a picture a frame).
// The number of frames, 0 on failure; `last` receives the last picture.
std::size_t decodeGIFDirect(const os::Data& file, Pixels* last) {
  struct Reader {
    const os::Data* file;
    std::size_t at = 0;
  } reader{&file};
  int error = 0;
  GifFileType* gif = DGifOpen(
      &reader,
      [](GifFileType* g, GifByteType* to, int n) {
        auto* r = static_cast<Reader*>(g->UserData);
        const std::size_t count = std::min(static_cast<std::size_t>(n), r->file->size() - r->at);
        std::memcpy(to, r->file->data() + r->at, count);
        r->at += count;
        return static_cast<int>(count);
      },
      &error);
  if (!gif) return 0;
  std::size_t frames = 0;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
    const std::size_t w = static_cast<std::size_t>(gif->SWidth);
    const std::size_t h = static_cast<std::size_t>(gif->SHeight);
    std::vector<std::uint8_t> canvas(w * h * 4, 0), saved;
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage& frame = gif->SavedImages[i];
      GraphicsControlBlock gcb{};
      gcb.TransparentColor = NO_TRANSPARENT_COLOR;
      DGifSavedExtensionToGCB(gif, i, &gcb);
      const ColorMapObject* map =
          frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
      if (!map) break;
      if (gcb.DisposalMode == DISPOSE_PREVIOUS) saved = canvas;
      const auto left = static_cast<std::size_t>(std::max(frame.ImageDesc.Left, 0));
      const auto top = static_cast<std::size_t>(std::max(frame.ImageDesc.Top, 0));
      const auto fw = static_cast<std::size_t>(std::max(frame.ImageDesc.Width, 0));
      const auto fh = static_cast<std::size_t>(std::max(frame.ImageDesc.Height, 0));
      const std::size_t right = std::min(w, left + fw), bottom = std::min(h, top + fh);
      for (std::size_t y = top; y < bottom; ++y) {
        const GifByteType* in = frame.RasterBits + (y - top) * fw;
        std::uint8_t* out = &canvas[(y * w + left) * 4];
        for (std::size_t x = left; x < right; ++x, ++in, out += 4) {
          if (*in == gcb.TransparentColor) continue;
          if (*in >= map->ColorCount) {
            out[0] = out[1] = out[2] = 0;
          } else {
            const GifColorType& c = map->Colors[*in];
            out[0] = c.Blue;
            out[1] = c.Green;
            out[2] = c.Red;
          }
          out[3] = 255;
        }
      }
      std::vector<std::uint8_t> picture(canvas);
      benchmark::DoNotOptimize(picture.data());
      ++frames;
      if (last && i + 1 == gif->ImageCount) *last = {std::move(picture), w, h};
      if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
        for (std::size_t y = top; y < bottom; ++y) {
          std::memset(&canvas[(y * w + left) * 4], 0, (right - left) * 4);
        }
      } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
        canvas.swap(saved);
      }
    }
    if (frames != static_cast<std::size_t>(gif->ImageCount)) frames = 0;
  }
  DGifCloseFile(gif, &error);
  return frames;
}

// Empty when both sides give the same number of frames and the same last
// picture.
const std::string& gifVerdict() {
  static const std::string verdict = [] {
    const os::Data& file = animatedGIF();
    auto src = ImageSource::createWithData(file);
    if (!src || composeAllFrames(*src) == 0) return std::string("ImageSource failed");
    Pixels peer;
    const std::size_t frames = decodeGIFDirect(file, &peer);
    if (frames == 0) return std::string("giflib failed");
    if (frames != src->count()) return std::string("frame counts differ");
    auto last = src->createImageAtIndex(frames - 1);
    if (!last) return std::string("ImageSource failed");
    return comparePictures(*last, peer, 0);
  }();
  return verdict;
}

void BM_GIF_Whole(benchmark::State& state) {
  const os::Data& file = animatedGIF();
  if (!passes(state, gifVerdict())) return;
  for (auto _ : state) {
    auto src = ImageSource::createWithData(file);
    if (!src || composeAllFrames(*src) == 0) state.SkipWithError("decoding failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
  state.counters["frames"] = static_cast<double>(ImageSource::createWithData(file)->count());
  state.counters["file KB"] = static_cast<double>(file.size()) / 1000;
}

void BM_GIF_GiflibDirect(benchmark::State& state) {
  const os::Data& file = animatedGIF();
  if (!passes(state, gifVerdict())) return;
  for (auto _ : state) {
    if (decodeGIFDirect(file, nullptr) == 0) {
      state.SkipWithError("decoding failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

void BM_GIF_Incremental1KiB(benchmark::State& state) {
  const os::Data& file = animatedGIF();
  if (!passes(state, gifVerdict())) return;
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
BENCHMARK(BM_GIF_GiflibDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GIF_Incremental1KiB)->Unit(benchmark::kMillisecond);

}  // namespace
