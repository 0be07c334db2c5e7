// JPEG 2000 (JP2 files and raw codestreams) through openjpeg, decoded once
// the file is complete.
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
    return basicProperties(bitmap_->width(), bitmap_->height(), depth_, hasAlpha_,
                           gray_ ? kImagePropertyColorModelGray : kImagePropertyColorModelRGB);
  }
  BitmapPtr image(std::size_t i) override { return i == 0 ? bitmap_ : nullptr; }

 private:
  void decode() {
    bitmap_.reset();
    const os::Data& d = *data_;
    bool codestream = d.size() >= 4 && d[0] == 0xFF && d[1] == 0x4F && d[2] == 0xFF && d[3] == 0x51;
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
          image->numcomps >= 1 && image->numcomps <= 4 && opj_decode(codec, stream, image) &&
          opj_end_decompress(codec, stream)) {
        convert(image, w, h);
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
};

}  // namespace

std::unique_ptr<Decoder> makeJPEG2000Decoder() { return std::make_unique<JPEG2000Decoder>(); }

}  // namespace os::graphics::detail
