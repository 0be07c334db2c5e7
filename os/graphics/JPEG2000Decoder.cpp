// JPEG 2000 (JP2 files and raw codestreams) through openjpeg, decoded once
// the file is complete.
//
// Untrusted sizes: before openjpeg sees the file, its image and tile
// header (SIZ) is read here: the picture must be within the limits and the
// codestream must hold the start of every tile it declares (a tile-part
// header of 14 bytes at least), since openjpeg sets aside a record per
// tile. A picture past the decoding budget is decoded at a lower
// resolution level, which openjpeg reconstructs without the finer ones:
// each halving of the sides is one level (decodedSize); a file with too
// few levels for that is refused.
#include <openjpeg.h>

#include <algorithm>
#include <cstring>

#include "os/graphics/Decoders.h"

namespace os::graphics::detail {

namespace {

struct Stream {
  const os::Data* data;
  OPJ_SIZE_T pos = 0;
};

OPJ_SIZE_T readJPEG2000Bytes(void* buf, OPJ_SIZE_T n, void* user) {
  auto* s = static_cast<Stream*>(user);
  OPJ_SIZE_T avail = s->data->size() > s->pos ? s->data->size() - s->pos : 0;
  if (avail == 0) return static_cast<OPJ_SIZE_T>(-1);
  n = std::min(n, avail);
  std::memcpy(buf, s->data->data() + s->pos, n);
  s->pos += n;
  return n;
}
OPJ_OFF_T skipFn(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<Stream*>(user);
  if (n < 0) return -1;
  s->pos += static_cast<OPJ_SIZE_T>(n);
  return n;
}
OPJ_BOOL seekFn(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<Stream*>(user);
  if (n < 0 || static_cast<OPJ_SIZE_T>(n) > s->data->size()) return OPJ_FALSE;
  s->pos = static_cast<OPJ_SIZE_T>(n);
  return OPJ_TRUE;
}
void quiet(const char*, void*) {}

constexpr std::size_t kNoCodestream = static_cast<std::size_t>(-1);
// The least bytes a tile takes in a codestream: its tile-part header
// (SOT, 12 bytes) and the start of its data (SOD, 2 bytes).
constexpr std::uint64_t kMinTileBytes = 14;

std::uint64_t be(const os::Data& d, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | d[at + static_cast<std::size_t>(i)];
  return v;
}

// Where the codestream starts: at 0 in a raw codestream, after the header
// of the contiguous codestream box ("jp2c") in a JP2 file.
std::size_t codestreamStart(const os::Data& d, bool raw) {
  if (raw) return 0;
  std::size_t pos = 0;
  while (d.size() - pos >= 8) {
    std::uint64_t length = be(d, pos, 4);
    std::size_t header = 8;
    if (length == 1) {
      if (d.size() - pos < 16) return kNoCodestream;
      length = be(d, pos + 8, 8);
      header = 16;
    } else if (length == 0) {
      length = d.size() - pos;  // the box runs to the end of the file
    }
    if (std::memcmp(d.data() + pos + 4, "jp2c", 4) == 0) return pos + header;
    if (length < header || length > d.size() - pos) return kNoCodestream;
    pos += static_cast<std::size_t>(length);
  }
  return kNoCodestream;
}

// Whether the image and tile header at the codestream's start declares a
// picture within the limits whose tiles the bytes present could all begin.
bool headerWithinBytes(const os::Data& d, std::size_t at) {
  if (at == kNoCodestream || d.size() - at < 42) return false;
  if (be(d, at, 2) != 0xFF4F || be(d, at + 2, 2) != 0xFF51) return false;
  const std::uint64_t x1 = be(d, at + 8, 4), y1 = be(d, at + 12, 4);
  const std::uint64_t x0 = be(d, at + 16, 4), y0 = be(d, at + 20, 4);
  const std::uint64_t tileW = be(d, at + 24, 4), tileH = be(d, at + 28, 4);
  const std::uint64_t tileX0 = be(d, at + 32, 4), tileY0 = be(d, at + 36, 4);
  if (x1 <= x0 || y1 <= y0 || !dimensionsAllowed(x1 - x0, y1 - y0)) return false;
  if (tileW == 0 || tileH == 0 || tileX0 > x0 || tileY0 > y0) return false;
  const std::uint64_t tiles =
      ((x1 - tileX0 + tileW - 1) / tileW) * ((y1 - tileY0 + tileH - 1) / tileH);
  return tiles <= (d.size() - at) / kMinTileBytes;
}

// The fewest resolution levels of the components' coding style, 0 when
// openjpeg cannot say.
unsigned resolutionLevels(opj_codec_t* codec, unsigned components) {
  opj_codestream_info_v2_t* info = opj_get_cstr_info(codec);
  if (!info) return 0;
  unsigned levels = 0;
  if (info->m_default_tile_info.tccp_info && info->nbcomps >= components) {
    levels = ~0u;
    for (unsigned c = 0; c < components; ++c) {
      levels = std::min<unsigned>(levels, info->m_default_tile_info.tccp_info[c].numresolutions);
    }
  }
  opj_destroy_cstr_info(&info);
  return levels;
}

class JPEG2000Decoder : public Decoder {
 public:
  void update(const os::Data& data, bool final) override {
    data_ = &data;
    final_ = final;
    if (final) decode();
  }
  std::size_t frameCount() override { return bitmap_ ? 1 : 0; }
  ImageSourceStatus status() override {
    if (!final_) return ImageSourceStatus::Incomplete;
    return bitmap_ ? ImageSourceStatus::Complete : ImageSourceStatus::InvalidData;
  }
  os::Value frameProperties(std::size_t i) override {
    if (i != 0 || !bitmap_) return os::Value();
    return basicProperties(width_, height_, depth_, hasAlpha_,
                           gray_ ? kImagePropertyColorModelGray : kImagePropertyColorModelRGB);
  }
  BitmapPtr image(std::size_t i) override { return i == 0 ? bitmap_ : nullptr; }

 private:
  void decode() {
    bitmap_.reset();
    const os::Data& d = *data_;
    bool codestream = d.size() >= 4 && d[0] == 0xFF && d[1] == 0x4F && d[2] == 0xFF && d[3] == 0x51;
    if (!headerWithinBytes(d, codestreamStart(d, codestream))) return;
    opj_codec_t* codec = opj_create_decompress(codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
    if (!codec) return;
    opj_set_info_handler(codec, quiet, nullptr);
    opj_set_warning_handler(codec, quiet, nullptr);
    opj_set_error_handler(codec, quiet, nullptr);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    opj_image_t* image = nullptr;
    Stream s{&d, 0};
    opj_stream_t* stream = opj_stream_create(64 * 1024, OPJ_TRUE);
    opj_stream_set_user_data(stream, &s, nullptr);
    opj_stream_set_user_data_length(stream, d.size());
    opj_stream_set_read_function(stream, readJPEG2000Bytes);
    opj_stream_set_skip_function(stream, skipFn);
    opj_stream_set_seek_function(stream, seekFn);
    if (opj_setup_decoder(codec, &params) && opj_read_header(stream, codec, &image) && image) {
      std::size_t w = image->x1 - image->x0, h = image->y1 - image->y0;
      if (image->x1 > image->x0 && image->y1 > image->y0 && dimensionsAllowed(w, h) &&
          image->numcomps >= 1 && image->numcomps <= 4) {
        width_ = w;
        height_ = h;
        const DecodedSize out = decodedSize(w, h);
        const bool levels =
            out.halvings == 0 || (out.halvings < resolutionLevels(codec, image->numcomps) &&
                                  opj_set_decoded_resolution_factor(codec, out.halvings));
        if (levels && opj_decode(codec, stream, image) && opj_end_decompress(codec, stream)) {
          convert(image, out.width, out.height);
        }
      }
    }
    if (image) opj_image_destroy(image);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
  }

  void convert(opj_image_t* image, std::size_t w, std::size_t h) {
    unsigned n = image->numcomps;
    for (unsigned c = 0; c < n; ++c) {
      const opj_image_comp_t& comp = image->comps[c];
      if (!comp.data || comp.dx == 0 || comp.dy == 0 || comp.prec == 0 || comp.prec > 31) return;
    }
    gray_ = n <= 2;
    hasAlpha_ = n == 2 || n == 4;
    depth_ = static_cast<int>(image->comps[0].prec);
    auto b = Bitmap::create(w, h, PixelFormat::straightRGBA());
    if (!b) return;
    auto sample = [&](unsigned c, std::size_t x, std::size_t y) -> std::uint8_t {
      const opj_image_comp_t& comp = image->comps[c];
      std::size_t cx = std::min<std::size_t>(x / comp.dx, comp.w ? comp.w - 1 : 0);
      std::size_t cy = std::min<std::size_t>(y / comp.dy, comp.h ? comp.h - 1 : 0);
      long long v = comp.data[cy * comp.w + cx];
      if (comp.sgnd) v += 1LL << (comp.prec - 1);
      long long maxv = (1LL << comp.prec) - 1;
      v = std::clamp(v, 0LL, maxv);
      return static_cast<std::uint8_t>((v * 255 + maxv / 2) / maxv);
    };
    for (std::size_t y = 0; y < h; ++y) {
      std::uint8_t* row = b->mutableRow(y);
      for (std::size_t x = 0; x < w; ++x) {
        std::uint8_t* p = row + x * 4;
        if (gray_) {
          p[0] = p[1] = p[2] = sample(0, x, y);
          p[3] = n == 2 ? sample(1, x, y) : 255;
        } else {
          p[0] = sample(0, x, y);
          p[1] = sample(1, x, y);
          p[2] = sample(2, x, y);
          p[3] = n == 4 ? sample(3, x, y) : 255;
        }
      }
    }
    if (!hasAlpha_) {
      bitmap_ = b->convertedTo(PixelFormat::opaqueRGBX());
    } else {
      bitmap_ = b;
    }
  }

  const os::Data* data_ = nullptr;
  bool final_ = false;
  BitmapPtr bitmap_;
  bool gray_ = false, hasAlpha_ = false;
  int depth_ = 8;
  // The file's own size (the picture's is less past the decoding budget).
  std::size_t width_ = 0, height_ = 0;
};

}  // namespace

std::unique_ptr<Decoder> makeJPEG2000Decoder() { return std::make_unique<JPEG2000Decoder>(); }

}  // namespace os::graphics::detail
