// PNG through libpng's progressive reader: bytes are pushed as they arrive;
// interlaced files are shown blocky after each pass (libpng fills whole
// blocks when interlace handling is on), rows not yet decoded stay
// transparent.
//
// 8-bit pictures come out with blue first (B G R A in memory, straight
// alpha; an opaque file finished as B G R X, the display layout itself),
// and are written into the bitmap the finished picture becomes: a complete
// file costs one buffer and no copy. Only an interlaced file's buffer starts
// zeroed (its passes fill rows in part); otherwise rows arrive in order and
// those not come yet are cleared when a partial picture is taken.
//
// A picture past the decoding budget comes out reduced (decodedSize), at 8
// bits: rows in order are averaged block by block as they come (RowReducer),
// and the passes of an interlaced file are sampled, each pixel of the
// result taking the one pixel of the file at its corner. Its buffer starts
// clear and the full-size rows are never held.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <optional>

#include "os/graphics/Decoders.h"

namespace os::graphics::detail {

namespace {

// Deflate gives at most this many bytes for one of its input.
constexpr std::uint64_t kMaxInflation = 1032;
// Filtered rows up to this size are read whatever the image data present.
constexpr std::uint64_t kFreeRawBytes = 64u << 10;

// 8-bit B G R A, straight alpha (alpha first in a 32-bit little-endian word).
PixelFormat straightBGRA() {
  return {8, 32, ColorSpace::DeviceRGB, kImageAlphaFirst | kBitmapByteOrder32Little};
}

class PNGDecoder : public Decoder {
 public:
  PNGDecoder() {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, onError, onWarning);
    if (png_) info_ = png_create_info_struct(png_);
    if (!png_ || !info_) {
      failed_ = true;
      return;
    }
    png_set_user_limits(png_, kMaxBitmapSide, kMaxBitmapSide);
    png_set_chunk_malloc_max(png_, 64u << 20);
    png_set_progressive_read_fn(png_, this, onInfo, onRow, onEnd);
  }
  ~PNGDecoder() override {
    if (png_) png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
  }

  void update(const os::Data& data, bool final) override {
    final_ = final;
    if (failed_ || done_ || data.size() <= fed_) return;
    if (!dataCanHoldPicture(data)) {
      // Held back until more has come; a finished file is refused.
      if (final) failed_ = true;
      return;
    }
    push(data.data() + fed_, data.size() - fed_);
    fed_ = data.size();
  }

  std::size_t frameCount() override { return headerRead_ ? 1 : 0; }

  ImageSourceStatus status() override {
    if (done_) return ImageSourceStatus::Complete;
    if (failed_ && !headerRead_) return ImageSourceStatus::InvalidData;
    if (!headerRead_)
      return final_ ? ImageSourceStatus::UnexpectedEOF : ImageSourceStatus::ReadingHeader;
    if (failed_) return ImageSourceStatus::InvalidData;
    return final_ ? ImageSourceStatus::UnexpectedEOF : ImageSourceStatus::Incomplete;
  }

  os::Value frameProperties(std::size_t) override {
    if (!headerRead_) return os::Value();
    bool gray = !(colorType_ & PNG_COLOR_MASK_COLOR) && colorType_ != PNG_COLOR_TYPE_PALETTE;
    return basicProperties(
        width_, height_, bitDepth_, sourceHasAlpha_,
        gray ? kImagePropertyColorModelGray : kImagePropertyColorModelRGB,
        {{kImagePropertyPNGDictionary,
          os::Value::dict({{kImagePropertyPNGInterlaceType, os::Value(interlace_ ? 1 : 0)}})}});
  }

  BitmapPtr image(std::size_t index) override {
    if (index != 0 || !headerRead_ || (!done_ && rowsSeen_ == 0)) return nullptr;
    if (done_ && cached_) return cached_;
    clearRowsNotWritten();
    if (done_) {
      // Finished: nothing writes the pixels any more, so the bitmap they
      // were decoded into is the picture, kept for later calls.
      cached_ = std::move(canvas_);
      pixels_ = nullptr;
      return cached_;
    }
    // A partial picture: a copy, with alpha (rows not come yet are clear).
    return Bitmap::wrap(outWidth_, outHeight_, partialFormat_, rowBytes_, canvas_->bytes());
  }

 private:
  void push(const std::uint8_t* bytes, std::size_t n) {
    if (setjmp(png_jmpbuf(png_))) {
      failed_ = true;
      return;
    }
    png_process_data(png_, info_, const_cast<png_bytep>(bytes), n);
  }

  // Whether the image data present could hold the picture the header
  // declares, deflate expanding at most kMaxInflation times: libpng is fed
  // only then, so a header alone sets aside no picture. True once passed,
  // and when the header is not here or is not one (libpng judges that).
  bool dataCanHoldPicture(const os::Data& d) {
    if (enoughData_) return true;
    if (d.size() < 33 || std::memcmp(d.data() + 12, "IHDR", 4) != 0) {
      enoughData_ = d.size() >= 33;
      return true;
    }
    auto be32 = [&](std::size_t at) {
      return (static_cast<std::uint32_t>(d[at]) << 24) | (d[at + 1] << 16) | (d[at + 2] << 8) |
             d[at + 3];
    };
    const std::uint64_t w = be32(16), h = be32(20);
    if (w > kMaxBitmapSide || h > kMaxBitmapSide) return true;  // libpng refuses these
    const unsigned depth = d[24], color = d[25];
    const unsigned channels = color == 2 ? 3 : color == 4 ? 2 : color == 6 ? 4 : 1;
    const std::uint64_t rowBytes = 1 + (w * channels * depth + 7) / 8;
    const std::uint64_t raw = h * rowBytes;
    if (scanAt_ == 0) scanAt_ = 8;
    std::uint64_t arriving = 0;  // of an image data chunk not all here
    while (scanAt_ + 8 <= d.size()) {
      const std::uint64_t length = be32(scanAt_);
      const bool idat = std::memcmp(d.data() + scanAt_ + 4, "IDAT", 4) == 0;
      if (std::memcmp(d.data() + scanAt_ + 4, "IEND", 4) == 0) break;
      if (scanAt_ + 12 + length > d.size()) {
        if (idat) arriving = std::min<std::uint64_t>(length, d.size() - scanAt_ - 8);
        break;  // resumed here when more has come
      }
      if (idat) idatBytes_ += length;
      scanAt_ += static_cast<std::size_t>(length) + 12;
    }
    const std::uint64_t present = idatBytes_ + arriving;
    enoughData_ = raw <= present * kMaxInflation + kFreeRawBytes;
    return enoughData_;
  }

  // Clears the rows not come yet, so they show transparent.
  void clearRowsNotWritten() {
    if (rowsWritten_ >= outHeight_) return;
    std::memset(pixels_ + rowsWritten_ * rowBytes_, 0, (outHeight_ - rowsWritten_) * rowBytes_);
    rowsWritten_ = outHeight_;
  }

  static void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
  static void onWarning(png_structp, png_const_charp) {}

  static void onInfo(png_structp png, png_infop info) {
    auto* self = static_cast<PNGDecoder*>(png_get_progressive_ptr(png));
    png_uint_32 w = 0, h = 0;
    int depth = 0, color = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &color, &interlace, nullptr, nullptr);
    if (!dimensionsAllowed(w, h)) png_error(png, "image too large");
    self->width_ = w;
    self->height_ = h;
    self->bitDepth_ = depth;
    self->colorType_ = color;
    self->interlace_ = interlace != PNG_INTERLACE_NONE;
    const DecodedSize reduced = decodedSize(w, h);
    self->sourceHasAlpha_ =
        (color & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    png_set_expand(png);
    if (depth == 16 && reduced.halvings == 0) {
      self->sixteen_ = true;
      png_set_swap(png);
    } else {
      if (depth == 16) png_set_strip_16(png);
      png_set_bgr(png);
    }
    if (!(color & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    if (!(color & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS)) {
      png_set_add_alpha(png, self->sixteen_ ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
    }
    // Reduced, the passes of an interlaced file come as they are stored.
    if (self->interlace_ && reduced.halvings == 0) png_set_interlace_handling(png);
    png_read_update_info(png, info);
    self->rowBytes_ = static_cast<std::size_t>(w) * (self->sixteen_ ? 8 : 4);
    if (png_get_rowbytes(png, info) != self->rowBytes_) png_error(png, "unexpected layout");
    PixelFormat finished;
    if (self->sixteen_) {
      self->partialFormat_ = {16, 64, ColorSpace::DeviceRGB,
                              kImageAlphaLast | kBitmapByteOrder16Little};
      finished = {16, 64, ColorSpace::DeviceRGB,
                  (self->sourceHasAlpha_ ? kImageAlphaLast : kImageAlphaNoneSkipLast) |
                      kBitmapByteOrder16Little};
    } else {
      self->partialFormat_ = straightBGRA();
      finished = self->sourceHasAlpha_ ? straightBGRA() : PixelFormat::opaqueBGRX();
    }
    if (reduced.halvings > 0) {
      self->reducer_.emplace(w, h, finished);
      self->canvas_ = self->reducer_->picture();
      if (!self->canvas_) png_error(png, "no picture");
      self->pixels_ = self->canvas_->mutableData();
      self->shift_ = reduced.halvings;
      self->outWidth_ = reduced.width;
      self->outHeight_ = reduced.height;
      self->rowBytes_ = reduced.width * 4;
      self->rowsWritten_ = reduced.height;  // starts clear
      self->headerRead_ = true;
      return;
    }
    // Interlaced passes fill rows in part: that buffer starts clear.
    self->canvas_ = self->interlace_ ? Bitmap::create(w, h, finished)
                                     : Bitmap::createForOverwrite(w, h, finished);
    if (!self->canvas_ || self->canvas_->bytesPerRow() != self->rowBytes_) {
      png_error(png, "no picture");
    }
    self->pixels_ = self->canvas_->mutableData();
    self->outWidth_ = w;
    self->outHeight_ = h;
    self->rowsWritten_ = self->interlace_ ? h : 0;
    self->headerRead_ = true;
  }

  static void onRow(png_structp png, png_bytep row, png_uint_32 rowNum, int pass) {
    auto* self = static_cast<PNGDecoder*>(png_get_progressive_ptr(png));
    if (!row) return;
    if (self->reducer_) {
      self->reduceRow(row, rowNum, pass);
      self->rowsSeen_++;
      return;
    }
    if (rowNum >= self->height_) return;
    png_bytep dst = self->pixels_ + rowNum * self->rowBytes_;
    if (self->interlace_) {
      png_progressive_combine_row(png, dst, row);
    } else {
      std::memcpy(dst, row, self->rowBytes_);
      self->rowsWritten_ = std::max<std::size_t>(self->rowsWritten_, rowNum + 1);
    }
    self->rowsSeen_++;
  }

  static void onEnd(png_structp png, png_infop) {
    auto* self = static_cast<PNGDecoder*>(png_get_progressive_ptr(png));
    if (self->reducer_) self->reducer_->flush();
    self->done_ = true;
  }

  // A row of a picture decoded reduced: row rowNum of the picture, or of
  // Adam7 pass `pass` of an interlaced one.
  void reduceRow(png_const_bytep row, png_uint_32 rowNum, int pass) {
    if (!interlace_) {
      reducer_->addRow(rowNum, row);
      return;
    }
    static constexpr std::size_t kStartRow[7] = {0, 0, 4, 0, 2, 0, 1};
    static constexpr std::size_t kRowStep[7] = {8, 8, 8, 4, 4, 2, 2};
    static constexpr std::size_t kStartColumn[7] = {0, 4, 0, 2, 0, 1, 0};
    static constexpr std::size_t kColumnStep[7] = {8, 8, 4, 4, 2, 2, 1};
    if (pass < 0 || pass > 6) return;
    const std::size_t mask = (std::size_t{1} << shift_) - 1;
    const std::size_t y = kStartRow[pass] + rowNum * kRowStep[pass];
    if (y >= height_ || (y & mask) != 0) return;
    std::uint8_t* out = pixels_ + (y >> shift_) * rowBytes_;
    for (std::size_t i = 0, x = kStartColumn[pass]; x < width_; ++i, x += kColumnStep[pass]) {
      if ((x & mask) == 0) std::memcpy(out + (x >> shift_) * 4, row + i * 4, 4);
    }
  }

  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  std::size_t fed_ = 0;
  bool final_ = false, failed_ = false, done_ = false, headerRead_ = false;
  std::size_t width_ = 0, height_ = 0, rowBytes_ = 0, rowsSeen_ = 0;
  int bitDepth_ = 8, colorType_ = 0;
  bool interlace_ = false, sourceHasAlpha_ = false, sixteen_ = false;
  // The picture being decoded in its finished layout (outWidth_ ×
  // outHeight_, rows of rowBytes_), its pixels, the layout of a partial
  // copy, and how many rows from the top hold pixels.
  std::size_t outWidth_ = 0, outHeight_ = 0;
  std::shared_ptr<Bitmap> canvas_;
  std::uint8_t* pixels_ = nullptr;
  PixelFormat partialFormat_;
  std::size_t rowsWritten_ = 0;
  BitmapPtr cached_;
  // A picture past the decoding budget: its rows averaged into canvas_, and
  // the times its sides were halved.
  std::optional<RowReducer> reducer_;
  unsigned shift_ = 0;
  // The check of the image data against the header.
  bool enoughData_ = false;
  std::size_t scanAt_ = 0;       // the first chunk not wholly here
  std::uint64_t idatBytes_ = 0;  // image data bytes before it
};

}  // namespace

std::unique_ptr<Decoder> makePNGDecoder() { return std::make_unique<PNGDecoder>(); }

BitmapPtr decodePNGData(const std::uint8_t* data, std::size_t size) {
  PNGDecoder d;
  os::Data copy(data, data + size);
  d.update(copy, true);
  return d.image(0);
}

}  // namespace os::graphics::detail
