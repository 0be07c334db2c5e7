// The platform's image decoder (MVImageDecoder: a file in, its first frame
// decoded for display out, as the web-image pipeline asks for it) next to
// libjpeg-turbo and libpng called directly into the same display layout
// (32 bits a pixel, B G R A in memory, alpha premultiplied; opaque JPEG
// pixels as B G R X):
//  - JPEG: a photo-like picture, 4:2:0, quality 85;
//  - PNG: 8-bit RGBA with soft transparent edges;
//  - animated PNG: 8 frames of the same size, the first one the default
//    image. The decoder reads the chunk table and gives frame 0 through its
//    canvas; libpng reads the default image, skipping the animation chunks,
//    so both give the same first frame. The peer stops after frame 0's rows
//    (as the decoder does): the later frames are neither read nor checked.
// Each at 256 pixels square (a list icon) and 1024 (a banner). Before
// timing, both sides decode once and must give the same pixels (within the
// rounding of premultiplication); a side that fails stops with an error.
#include <benchmark/benchmark.h>
// clang-format off
#include <cstddef>  // jpeglib.h needs size_t and FILE declared first
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "os/base/Data.h"
#include "os/graphics/Bitmap.h"
#include "os/graphics/Image.h"
#include "os/testing/ImageWriting.h"
#include "platform/image/MVImageDecoder.h"
#include "platform/image/MVImageFrame.h"

namespace {

constexpr std::uint32_t kFrames = 8;  // of the animated PNG

enum class Kind { JPEG, PNG, APNG };

// --- fixtures ----------------------------------------------------------------------------

// Smooth colour with some noise; alpha 255 in the middle falling to 0 at the
// edges (a soft round badge) when `alpha`.
std::vector<std::uint8_t> picture(std::size_t side, std::uint32_t seed, bool alpha) {
  std::mt19937 rng(seed);
  const std::size_t channels = alpha ? 4 : 3;
  std::vector<std::uint8_t> out(side * side * channels);
  const double centre = static_cast<double>(side) / 2;
  for (std::size_t y = 0; y < side; ++y) {
    for (std::size_t x = 0; x < side; ++x) {
      std::uint8_t* p = &out[(y * side + x) * channels];
      p[0] = static_cast<std::uint8_t>(x * 255 / side + (rng() & 3) + seed * 16);
      p[1] = static_cast<std::uint8_t>(y * 255 / side + (rng() & 3));
      p[2] = static_cast<std::uint8_t>(((x ^ y) & 0x3F) + 96);
      if (alpha) {
        const double dx = (static_cast<double>(x) - centre) / centre;
        const double dy = (static_cast<double>(y) - centre) / centre;
        const double d = dx * dx + dy * dy;
        p[3] = d < 0.6 ? 255 : d > 1.0 ? 0 : static_cast<std::uint8_t>((1.0 - d) / 0.4 * 255);
      }
    }
  }
  return out;
}

// An 8-bit RGBA PNG through libpng with its default filters and compression.
os::Data writeRGBAPNG(std::size_t side, const std::vector<std::uint8_t>& rgba) {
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
  png_set_IHDR(png, info, static_cast<png_uint_32>(side), static_cast<png_uint_32>(side), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_bytep> rows(side);
  for (std::size_t y = 0; y < side; ++y) rows[y] = const_cast<png_bytep>(&rgba[y * side * 4]);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::uint32_t readBE32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

void appendBE32(os::Data& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

void appendChunk(os::Data& out, const char* type, const os::Data& body) {
  appendBE32(out, static_cast<std::uint32_t>(body.size()));
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  const uLong c = crc32(0L, out.data() + typeAt, static_cast<uInt>(body.size() + 4));
  appendBE32(out, static_cast<std::uint32_t>(c));
}

// The IDAT bodies of a PNG file, in order.
std::vector<os::Data> idatBodies(const os::Data& png) {
  std::vector<os::Data> out;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = readBE32(&png[at]);
    if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) {
      out.emplace_back(png.begin() + static_cast<long>(at + 8),
                       png.begin() + static_cast<long>(at + 8 + length));
    }
    at += 12 + static_cast<std::size_t>(length);
  }
  return out;
}

// kFrames full-size frames, each a picture of its own, every frame replacing
// the one before (dispose none, blend source), a tenth of a second each,
// looping for ever. Frame 0 is the default image (IDAT).
os::Data writeAPNG(std::size_t side) {
  std::vector<os::Data> frames;
  for (std::uint32_t i = 0; i < kFrames; ++i) {
    frames.push_back(writeRGBAPNG(side, picture(side, 11 + i, true)));
  }
  const os::Data& first = frames[0];
  os::Data out(first.begin(), first.begin() + 8 + 25);  // signature and IHDR
  os::Data actl;
  appendBE32(actl, kFrames);
  appendBE32(actl, 0);
  appendChunk(out, "acTL", actl);
  std::uint32_t sequence = 0;
  auto frameControl = [&] {
    os::Data fctl;
    appendBE32(fctl, sequence++);
    appendBE32(fctl, static_cast<std::uint32_t>(side));
    appendBE32(fctl, static_cast<std::uint32_t>(side));
    appendBE32(fctl, 0);
    appendBE32(fctl, 0);
    fctl.insert(fctl.end(), {0, 1, 0, 10, 0, 0});  // 1/10 s, dispose none, blend source
    appendChunk(out, "fcTL", fctl);
  };
  frameControl();
  for (const os::Data& body : idatBodies(first)) appendChunk(out, "IDAT", body);
  for (std::uint32_t i = 1; i < kFrames; ++i) {
    frameControl();
    for (const os::Data& body : idatBodies(frames[i])) {
      os::Data fdat;
      appendBE32(fdat, sequence++);
      fdat.insert(fdat.end(), body.begin(), body.end());
      appendChunk(out, "fdAT", fdat);
    }
  }
  appendChunk(out, "IEND", {});
  return out;
}

os::Data makeFile(Kind kind, std::size_t side) {
  switch (kind) {
    case Kind::JPEG:
      return os::testing::writeJPEG(side, side, picture(side, 7, false), false, 3, JCS_RGB, 85);
    case Kind::PNG:
      return writeRGBAPNG(side, picture(side, 7, true));
    case Kind::APNG:
      return writeAPNG(side);
  }
  return {};
}

const os::Data& file(Kind kind, std::size_t side) {
  static std::map<std::pair<Kind, std::size_t>, os::Data> files;
  auto [it, added] = files.try_emplace({kind, side});
  if (added) it->second = makeFile(kind, side);
  return it->second;
}

// --- the two sides -----------------------------------------------------------------------

// A decoded picture: B G R A (or X) rows, packed.
struct Pixels {
  std::size_t width = 0, height = 0;
  std::unique_ptr<std::uint8_t[]> bytes;  // left uninitialised, as a careful caller would
  void allocate(std::size_t w, std::size_t h) {
    width = w;
    height = h;
    bytes.reset(new std::uint8_t[w * h * 4]);
  }
};

// The decoder's first frame for display, or nullptr.
std::shared_ptr<MVImageFrame> decodeWithDecoder(const os::Data& data) {
  auto decoder = MVImageDecoder::decoderWithData(data, 1);
  return decoder ? decoder->frameAtIndex(0, true) : nullptr;
}

struct JPEGError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

bool decodeWithLibjpeg(const os::Data& data, Pixels& out) {
  jpeg_decompress_struct d{};
  JPEGError error{};
  d.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = [](j_common_ptr c) {
    std::longjmp(reinterpret_cast<JPEGError*>(c->err)->jump, 1);
  };
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, data.data(), data.size());
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&d);
  out.allocate(d.output_width, d.output_height);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = out.bytes.get() + static_cast<std::size_t>(d.output_scanline) * out.width * 4;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return true;
}

// Premultiplies a row of B G R A in place, rounding to nearest.
void premultiply(std::uint8_t* row, std::size_t width) {
  for (std::size_t x = 0; x < width; ++x, row += 4) {
    const unsigned a = row[3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c) {
      const unsigned v = row[c] * a + 128;
      row[c] = static_cast<std::uint8_t>((v + (v >> 8)) >> 8);
    }
  }
}

struct PNGReader {
  const os::Data* data;
  std::size_t at = 8;
};

// libpng's row reader straight into the output, every row premultiplied
// while it is still in the cache. `readToEnd`: read and check the chunks
// after the image data as well (a still PNG's end; an animation's later
// frames are left unread).
bool decodeWithLibpng(const os::Data& data, Pixels& out, bool readToEnd) {
  if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  PNGReader reader{&data};
  png_set_read_fn(png, &reader, [](png_structp p, png_bytep to, png_size_t n) {
    auto* r = static_cast<PNGReader*>(png_get_io_ptr(p));
    if (n > r->data->size() - r->at) png_error(p, "truncated");
    std::memcpy(to, r->data->data() + r->at, n);
    r->at += n;
  });
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  out.allocate(png_get_image_width(png, info), png_get_image_height(png, info));
  const std::size_t rowBytes = out.width * 4;
  for (int pass = 0; pass < passes; ++pass) {
    for (std::size_t y = 0; y < out.height; ++y) {
      png_read_row(png, out.bytes.get() + y * rowBytes, nullptr);
    }
  }
  for (std::size_t y = 0; y < out.height; ++y)
    premultiply(out.bytes.get() + y * rowBytes, out.width);
  if (readToEnd) png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool decodeWithPeer(Kind kind, const os::Data& data, Pixels& out) {
  return kind == Kind::JPEG ? decodeWithLibjpeg(data, out)
                            : decodeWithLibpng(data, out, kind == Kind::PNG);
}

// --- the check before timing ----------------------------------------------------------------

// Empty when the decoder's first frame has the peer's size, layout and
// pixels (each component within 2 of the peer's, for premultiplication's
// rounding), else what differs.
std::string compareSides(Kind kind, std::size_t side) {
  const os::Data& data = file(kind, side);
  auto decoder = MVImageDecoder::decoderWithData(data, 1);
  if (!decoder) return "the decoder made no decoder";
  const std::size_t frames = kind == Kind::APNG ? kFrames : 1;
  if (decoder->frameCount() != frames) return "the decoder saw the wrong number of frames";
  auto frame = decoder->frameAtIndex(0, true);
  if (!frame || !frame->image || !frame->image->CGImage()) return "the decoder gave no frame";
  const os::graphics::Bitmap& bitmap = *frame->image->CGImage();
  Pixels peer;
  if (!decodeWithPeer(kind, data, peer)) return "the peer failed";
  if (bitmap.width() != side || bitmap.height() != side || peer.width != side ||
      peer.height != side) {
    return "wrong size";
  }
  const bool opaque = kind == Kind::JPEG;
  const os::graphics::PixelFormat display = opaque ? os::graphics::PixelFormat::opaqueBGRX()
                                                   : os::graphics::PixelFormat::premultipliedBGRA();
  if (!(bitmap.format() == display)) return "the decoder's frame is not in the display layout";
  for (std::size_t y = 0; y < side; ++y) {
    const std::uint8_t* a = bitmap.row(y);
    const std::uint8_t* b = peer.bytes.get() + y * side * 4;
    for (std::size_t i = 0; i < side * 4; ++i) {
      if (opaque && i % 4 == 3) continue;
      if (std::abs(a[i] - b[i]) > 2) {
        return "pixels differ at (" + std::to_string(i / 4) + ", " + std::to_string(y) + ")";
      }
    }
  }
  return {};
}

bool checked(benchmark::State& state, Kind kind, std::size_t side) {
  static std::map<std::pair<Kind, std::size_t>, std::string> verdicts;
  auto [it, added] = verdicts.try_emplace({kind, side});
  if (added) it->second = compareSides(kind, side);
  if (!it->second.empty()) state.SkipWithError(it->second.c_str());
  return it->second.empty();
}

void perMegapixel(benchmark::State& state, std::size_t side) {
  state.counters["MPix/s"] = benchmark::Counter(static_cast<double>(side * side) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void runDecoder(benchmark::State& state, Kind kind) {
  const auto side = static_cast<std::size_t>(state.range(0));
  if (!checked(state, kind, side)) return;
  const os::Data& data = file(kind, side);
  for (auto _ : state) {
    auto frame = decodeWithDecoder(data);
    if (!frame) {
      state.SkipWithError("decoding failed");
      break;
    }
    benchmark::DoNotOptimize(frame);
  }
  perMegapixel(state, side);
  state.counters["file KB"] = static_cast<double>(data.size()) / 1000;
}

void runPeer(benchmark::State& state, Kind kind) {
  const auto side = static_cast<std::size_t>(state.range(0));
  if (!checked(state, kind, side)) return;
  const os::Data& data = file(kind, side);
  for (auto _ : state) {
    Pixels pixels;
    if (!decodeWithPeer(kind, data, pixels)) {
      state.SkipWithError("decoding failed");
      break;
    }
    benchmark::DoNotOptimize(pixels.bytes.get());
  }
  perMegapixel(state, side);
  state.counters["file KB"] = static_cast<double>(data.size()) / 1000;
}

void BM_Decoder_JPEG(benchmark::State& state) { runDecoder(state, Kind::JPEG); }
void BM_Decoder_JPEG_LibjpegTurbo(benchmark::State& state) { runPeer(state, Kind::JPEG); }
void BM_Decoder_PNG(benchmark::State& state) { runDecoder(state, Kind::PNG); }
void BM_Decoder_PNG_Libpng(benchmark::State& state) { runPeer(state, Kind::PNG); }
void BM_Decoder_APNGFirstFrame(benchmark::State& state) { runDecoder(state, Kind::APNG); }
void BM_Decoder_APNGFirstFrame_Libpng(benchmark::State& state) { runPeer(state, Kind::APNG); }

}  // namespace

BENCHMARK(BM_Decoder_JPEG)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decoder_JPEG_LibjpegTurbo)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decoder_PNG)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decoder_PNG_Libpng)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decoder_APNGFirstFrame)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decoder_APNGFirstFrame_Libpng)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);
