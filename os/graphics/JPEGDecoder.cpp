// JPEG through libjpeg-turbo with a suspending data source, so a download
// can be decoded as it arrives: baseline files row by row (rows not yet
// decoded transparent), progressive files in buffered-image mode, showing
// the picture as of the last complete scan. EXIF orientation is read from
// the APP1 segment. CMYK files are converted to RGB.
//
// Pixels are written straight in the display layout (B G R and a byte of
// 255, tight rows) into the bitmap the finished picture becomes, so a
// complete file costs one buffer and no copy. That buffer is not zeroed:
// rows decoded by no pass yet are cleared only when a partial picture is
// taken (they show transparent), and a finished decode has written them
// all.
//
// libjpeg's arithmetic decoder cannot wait for data in the middle of a
// scan: running out there is an error, and the decompressor is spoiled.
// That is no fault of the file, so the decoder starts over from the first
// byte (Phase::StartOver) once the data has doubled or is complete; the
// rows of the last attempt stay shown meanwhile, and the attempts together
// cost at most about twice one decode. Any other error met while the data
// is still arriving is tried once more on the complete data, so a complete
// valid file always decodes.
//
// Untrusted sizes: Huffman-coded scan data takes at least a bit for each
// 8 × 8 block of each component (its DC difference), so the picture is set
// aside only once the bytes after the header could hold that many blocks;
// a finished file that cannot is refused. A picture past the decoding
// budget is decoded by libjpeg at 1/2, 1/4 or 1/8 of each side
// (decodedSize); the pixel size in the properties stays the file's.
// clang-format off
#include <cstddef>  // jpeglib.h needs size_t and FILE declared first
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "os/graphics/Decoders.h"

namespace os::graphics::detail {

namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

struct Source {
  jpeg_source_mgr pub;
  const os::Data* data = nullptr;
  std::size_t pendingSkip = 0;
  bool final = false;
  bool fakedEOI = false;
};

const JOCTET kEOI[2] = {0xFF, JPEG_EOI};

void initSource(j_decompress_ptr) {}
boolean fillInput(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<Source*>(cinfo->src);
  if (!src->final) return FALSE;  // suspend until more data comes
  // The file ended early: finish with an end marker (the rest stays empty).
  src->fakedEOI = true;
  src->pub.next_input_byte = kEOI;
  src->pub.bytes_in_buffer = 2;
  return TRUE;
}
void skipInput(j_decompress_ptr cinfo, long n) {
  auto* src = reinterpret_cast<Source*>(cinfo->src);
  if (n <= 0) return;
  std::size_t un = static_cast<std::size_t>(n);
  if (un <= src->pub.bytes_in_buffer) {
    src->pub.next_input_byte += un;
    src->pub.bytes_in_buffer -= un;
  } else {
    src->pendingSkip += un - src->pub.bytes_in_buffer;
    src->pub.next_input_byte += src->pub.bytes_in_buffer;
    src->pub.bytes_in_buffer = 0;
  }
}
void termSource(j_decompress_ptr) {}

void errorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::longjmp(err->jump, 1);
}
void outputMessage(j_common_ptr) {}

class JPEGDecoder : public Decoder {
 public:
  JPEGDecoder() { begin(); }
  ~JPEGDecoder() override { jpeg_destroy_decompress(&cinfo_); }

  void update(const os::Data& data, bool final) override {
    if (phase_ == Phase::Done) return;
    if (phase_ == Phase::StartOver || phase_ == Phase::Failed) {
      bool again = phase_ == Phase::StartOver ? final || data.size() >= startOverAt_
                                              : final && failedWhileArriving_;
      final_ = final;
      if (!again) return;
      startOver();
    }
    // Point the source at the (possibly moved) buffer, at the same offset.
    std::size_t offset = offset_;
    src_.data = &data;
    src_.final = final;
    if (src_.pendingSkip > 0) {
      std::size_t skip = std::min(src_.pendingSkip, data.size() - std::min(offset, data.size()));
      offset += skip;
      src_.pendingSkip -= skip;
    }
    offset = std::min(offset, data.size());
    src_.pub.next_input_byte = data.data() + offset;
    src_.pub.bytes_in_buffer = data.size() - offset;
    base_ = data.data();
    pump();
    offset_ = consumed();
    final_ = final;
  }

  std::size_t frameCount() override { return headerRead_ ? 1 : 0; }

  ImageSourceStatus status() override {
    if (phase_ == Phase::Done) {
      return src_.fakedEOI ? ImageSourceStatus::UnexpectedEOF : ImageSourceStatus::Complete;
    }
    if (phase_ == Phase::StartOver) {
      return headerRead_ ? ImageSourceStatus::Incomplete : ImageSourceStatus::ReadingHeader;
    }
    if (!headerRead_) {
      if (phase_ == Phase::Failed) return ImageSourceStatus::InvalidData;
      return final_ ? ImageSourceStatus::UnexpectedEOF : ImageSourceStatus::ReadingHeader;
    }
    if (phase_ == Phase::Failed) return ImageSourceStatus::InvalidData;
    return final_ ? ImageSourceStatus::UnexpectedEOF : ImageSourceStatus::Incomplete;
  }

  os::Value frameProperties(std::size_t) override {
    if (!headerRead_) return os::Value();
    std::vector<std::pair<std::string, os::Value>> extra;
    extra.emplace_back(
        kImagePropertyJFIFDictionary,
        os::Value::dict({{kImagePropertyJFIFIsProgressive, os::Value(progressive_)}}));
    if (orientation_ > 0) {
      extra.emplace_back(kImagePropertyOrientation, os::Value(orientation_));
      extra.emplace_back(
          kImagePropertyTIFFDictionary,
          os::Value::dict({{kImagePropertyTIFFOrientation, os::Value(orientation_)}}));
    }
    const char* model = components_ == 1   ? kImagePropertyColorModelGray
                        : components_ == 4 ? kImagePropertyColorModelCMYK
                                           : kImagePropertyColorModelRGB;
    return basicProperties(width_, height_, 8, false, model, std::move(extra));
  }

  BitmapPtr image(std::size_t index) override {
    if (index != 0 || !headerRead_ || !havePixels_) return nullptr;
    if (phase_ == Phase::Done && cached_) return cached_;
    clearRowsNotWritten();
    if (phase_ == Phase::Done) {
      // Finished: nothing writes the pixels any more, so the bitmap they
      // were decoded into is the picture, kept for later calls.
      cached_ = std::move(canvas_);
      pixels_ = nullptr;
      return cached_;
    }
    // A partial picture: a copy, with the rows not decoded transparent
    // (decoded pixels carry alpha 255, so premultiplied equals straight).
    const std::size_t size = outWidth_ * outHeight_ * 4;
    return Bitmap::wrap(outWidth_, outHeight_, PixelFormat::premultipliedBGRA(), outWidth_ * 4,
                        std::vector<std::uint8_t>(pixels_, pixels_ + size));
  }

 private:
  // Header .. Buffered: decoding (Sized: the header read, waiting for the
  // bytes that could hold its picture; Rows for single-scan files, Buffered
  // for progressive ones). StartOver: ran out of data where libjpeg cannot
  // wait; begins again at startOverAt_ bytes. Failed: a fault in the file.
  enum class Phase { Header, Sized, Start, Rows, Buffered, Done, StartOver, Failed };

  void begin() {
    cinfo_ = {};
    cinfo_.err = jpeg_std_error(&err_.pub);
    err_.pub.error_exit = errorExit;
    err_.pub.output_message = outputMessage;
    jpeg_create_decompress(&cinfo_);
    src_ = {};
    src_.pub.init_source = initSource;
    src_.pub.fill_input_buffer = fillInput;
    src_.pub.skip_input_data = skipInput;
    src_.pub.resync_to_restart = jpeg_resync_to_restart;
    src_.pub.term_source = termSource;
    src_.pub.next_input_byte = nullptr;
    src_.pub.bytes_in_buffer = 0;
    cinfo_.src = &src_.pub;
    jpeg_save_markers(&cinfo_, JPEG_APP0 + 1, 0xFFFF);
  }

  // A new decompressor from the first byte. What the header said stays
  // (it reads the same again), and so do the pixels decoded so far.
  void startOver() {
    jpeg_destroy_decompress(&cinfo_);
    begin();
    base_ = nullptr;
    offset_ = 0;
    phase_ = Phase::Header;
    output_ = Output::None;
    completedScans_ = renderedScans_ = 0;
  }

  // Clears the rows no pass has written yet, so they show transparent.
  void clearRowsNotWritten() {
    if (rowsWritten_ >= outHeight_) return;
    const std::size_t rowBytes = outWidth_ * 4;
    std::memset(pixels_ + rowsWritten_ * rowBytes, 0, (outHeight_ - rowsWritten_) * rowBytes);
    rowsWritten_ = outHeight_;
  }

  // Whether the bytes after the header could hold the scan data of the
  // picture: at least a bit for each block of each component, Huffman
  // coded. Arithmetic coding can take less than that for a plain picture;
  // its files are bounded by the decoding budget alone.
  bool scanDataCanHoldPicture() const {
    if (cinfo_.arith_code) return true;
    std::uint64_t blocks = 0;
    for (int c = 0; c < cinfo_.num_components; ++c) {
      blocks += static_cast<std::uint64_t>(cinfo_.comp_info[c].width_in_blocks) *
                cinfo_.comp_info[c].height_in_blocks;
    }
    const std::size_t have = src_.data ? src_.data->size() : 0;
    return have >= headerBytes_ && (have - headerBytes_) * 8 >= blocks;
  }

  // The decompressor stopped with an error.
  void failed() {
    if (src_.final) {
      phase_ = Phase::Failed;
      failedWhileArriving_ = false;
    } else if (err_.pub.msg_code == JERR_CANT_SUSPEND) {
      phase_ = Phase::StartOver;
      startOverAt_ = 2 * src_.data->size();
    } else {
      phase_ = Phase::Failed;
      failedWhileArriving_ = true;
    }
  }

  std::size_t consumed() const {
    if (!base_ || !src_.pub.next_input_byte) return 0;
    if (src_.fakedEOI) return src_.data ? src_.data->size() : 0;
    return static_cast<std::size_t>(src_.pub.next_input_byte - base_);
  }

  void readOrientation() {
    for (jpeg_saved_marker_ptr m = cinfo_.marker_list; m; m = m->next) {
      if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 &&
          std::memcmp(m->data, "Exif\0\0", 6) == 0) {
        orientation_ = exifOrientation(m->data + 6, m->data_length - 6);
        return;
      }
    }
  }

  // Converts rows decoded as CMYK into B G R A in place (Adobe files store
  // the inks inverted).
  void cmykToBGRA(std::uint8_t* row) {
    bool inverted = cinfo_.saw_Adobe_marker;
    for (std::size_t x = 0; x < outWidth_; ++x) {
      std::uint8_t* p = row + x * 4;
      unsigned c = p[0], m = p[1], y = p[2], k = p[3];
      if (!inverted) {
        c = 255 - c;
        m = 255 - m;
        y = 255 - y;
        k = 255 - k;
      }
      p[0] = static_cast<std::uint8_t>(y * k / 255);
      p[1] = static_cast<std::uint8_t>(m * k / 255);
      p[2] = static_cast<std::uint8_t>(c * k / 255);
      p[3] = 255;
    }
  }

  bool readRows() {
    while (cinfo_.output_scanline < cinfo_.output_height) {
      JSAMPROW row = pixels_ + cinfo_.output_scanline * outWidth_ * 4;
      JDIMENSION n = jpeg_read_scanlines(&cinfo_, &row, 1);
      if (n == 0) return false;  // suspended
      if (cmyk_) cmykToBGRA(row);
      havePixels_ = true;
      rowsWritten_ = std::max<std::size_t>(rowsWritten_, cinfo_.output_scanline);
    }
    return true;
  }

  void pump() {
    if (setjmp(err_.jump)) {
      failed();
      return;
    }
    if (phase_ == Phase::Header) {
      if (jpeg_read_header(&cinfo_, TRUE) == JPEG_SUSPENDED) return;
      if (!dimensionsAllowed(cinfo_.image_width, cinfo_.image_height)) {
        phase_ = Phase::Failed;
        return;
      }
      width_ = cinfo_.image_width;
      height_ = cinfo_.image_height;
      headerBytes_ = consumed();
      components_ = cinfo_.num_components;
      progressive_ = jpeg_has_multiple_scans(&cinfo_);
      readOrientation();
      cmyk_ = cinfo_.jpeg_color_space == JCS_CMYK || cinfo_.jpeg_color_space == JCS_YCCK;
      cinfo_.out_color_space = cmyk_ ? JCS_CMYK : JCS_EXT_BGRA;
      cinfo_.buffered_image = progressive_ ? TRUE : FALSE;
      const DecodedSize out = decodedSize(width_, height_);
      if (out.halvings > 3) {
        phase_ = Phase::Failed;
        return;
      }
      cinfo_.scale_num = 1;
      cinfo_.scale_denom = 1u << out.halvings;
      outWidth_ = out.width;
      outHeight_ = out.height;
      phase_ = Phase::Sized;
    }
    if (phase_ == Phase::Sized) {
      if (!scanDataCanHoldPicture()) {
        // Waits for more; a finished file is refused.
        if (src_.final) {
          phase_ = Phase::Failed;
          failedWhileArriving_ = false;
        }
        return;
      }
      if (!canvas_) {
        // Kept over a start from the first byte (the header reads the same).
        canvas_ = Bitmap::createForOverwrite(outWidth_, outHeight_, PixelFormat::opaqueBGRX());
        if (!canvas_) {
          phase_ = Phase::Failed;
          return;
        }
        pixels_ = canvas_->mutableData();
        rowsWritten_ = 0;
      }
      headerRead_ = true;
      phase_ = Phase::Start;
    }
    if (phase_ == Phase::Start) {
      if (!jpeg_start_decompress(&cinfo_)) return;
      if (cinfo_.output_width != outWidth_ || cinfo_.output_height != outHeight_ ||
          cinfo_.output_components != 4) {
        phase_ = Phase::Failed;
        return;
      }
      phase_ = progressive_ ? Phase::Buffered : Phase::Rows;
    }
    if (phase_ == Phase::Rows) {
      if (!readRows()) return;
      if (!jpeg_finish_decompress(&cinfo_)) return;
      phase_ = Phase::Done;
      return;
    }
    while (phase_ == Phase::Buffered) {
      if (output_ != Output::None) {
        // An output pass under way: its rows, then its end. Either may
        // wait for input (block smoothing looks at the rows below, and the
        // end of a pass reads up to the next scan); the pass then goes on
        // at the next update.
        if (!readRows()) return;
        if (!jpeg_finish_output(&cinfo_)) return;
        if (output_ == Output::Last) {
          jpeg_finish_decompress(&cinfo_);
          phase_ = Phase::Done;
          return;
        }
        output_ = Output::None;
      }
      int ret;
      do {
        ret = jpeg_consume_input(&cinfo_);
        if (ret == JPEG_SCAN_COMPLETED) completedScans_++;
      } while (ret != JPEG_SUSPENDED && ret != JPEG_REACHED_EOI);
      if (ret == JPEG_REACHED_EOI || jpeg_input_complete(&cinfo_)) {
        // Everything is in: the final output pass.
        if (!jpeg_start_output(&cinfo_, cinfo_.input_scan_number)) return;
        output_ = Output::Last;
      } else if (completedScans_ > renderedScans_) {
        // Show the picture as of the last complete scan.
        if (!jpeg_start_output(&cinfo_, completedScans_)) return;
        renderedScans_ = completedScans_;
        output_ = Output::Scan;
      } else {
        return;  // waiting for the next scan
      }
    }
  }

  jpeg_decompress_struct cinfo_{};
  ErrorManager err_{};
  Source src_{};
  const std::uint8_t* base_ = nullptr;
  std::size_t offset_ = 0;  // bytes of the data consumed so far
  Phase phase_ = Phase::Header;
  std::size_t startOverAt_ = 0;       // StartOver: bytes to begin again with
  bool failedWhileArriving_ = false;  // Failed: before the data was complete
  bool final_ = false, headerRead_ = false, progressive_ = false, cmyk_ = false;
  bool havePixels_ = false;
  // Buffered: scans read in full, the last one shown, the output pass
  // under way (of a scan while loading, or the last one).
  enum class Output { None, Scan, Last };
  int completedScans_ = 0, renderedScans_ = 0;
  Output output_ = Output::None;
  int orientation_ = 0;
  int components_ = 3;
  std::size_t width_ = 0, height_ = 0;
  std::size_t headerBytes_ = 0;  // of the file, up to the first scan
  // The picture being decoded (B G R X, tight rows, outWidth_ × outHeight_:
  // the file's size, or less past the decoding budget), its pixels, and how
  // many rows from the top some pass has written (or were cleared).
  std::shared_ptr<Bitmap> canvas_;
  std::size_t outWidth_ = 0, outHeight_ = 0;
  std::uint8_t* pixels_ = nullptr;
  std::size_t rowsWritten_ = 0;
  BitmapPtr cached_;
};

}  // namespace

std::unique_ptr<Decoder> makeJPEGDecoder() { return std::make_unique<JPEGDecoder>(); }

}  // namespace os::graphics::detail
