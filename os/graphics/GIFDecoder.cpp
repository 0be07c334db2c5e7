// GIF through giflib, read as the data arrives.
//
// OVERALL DESIGN. A GIF is a header (logical screen and global colour map)
// followed by records: extensions (frame control, loop count, comments ...),
// images (descriptor, local colour map, LZW data in sub-blocks) and the
// trailer. giflib cannot wait for data in the middle of a record: a short
// read is an error that spoils its state. So each update runs these phases:
//
//   header   once the header's bytes have all come, a giflib handle is
//            opened over the source's buffer (gif_); it stays open across
//            updates.
//   scan     our own scanner walks the block structure of the record at the
//            read position (pos_) by its sizes alone, nothing decoded, and
//            says where it ends; it resumes where it stopped (cursor_) when
//            more data comes.
//   records  giflib reads a record only once all its bytes are here, so its
//            handle always stops at a record boundary and every byte passes
//            through it once. Complete image records become frames_.
//   partial  an image record still arriving (the first frame while loading,
//            or the last one of a file that was declared finished early) is
//            decoded by a throw-away giflib handle over the header and that
//            record's bytes so far, keeping the rows read (partial_). While
//            loading this is redone only once the record has grown by half,
//            so a large first frame costs a few decodes of itself in all.
//   compose  frames are composited on the logical screen with their
//            disposal (none, background = transparent, previous) and
//            transparency, continuing from the last composed frame when
//            frames are asked for in order. A screen past the decoding
//            budget is composed reduced (decodedSize): each pixel of it is
//            the pixel of the screen at its corner, and the frames keep
//            only the indexes of those pixels as they are read.
//
// A record that giflib refuses although all its bytes are here is a fault of
// the file: reading stops there (phase Stopped), the frames before it stay.
#include <gif_lib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <optional>

#include "os/graphics/Decoders.h"

namespace os::graphics::detail {

namespace {

// The raster of all frames together may not pass this.
constexpr std::size_t kMaxRasterBytes = 256u << 20;

// The most pixels an image's LZW data of this many bytes can hold. A code
// of w bits stands for at most 2^w pixels (the table's size), so a bit
// gives at most 4096 / 12 of them; and as strings grow by one pixel per
// code, n codes (of 2 bits or more) give at most n (n + 1) / 2.
std::size_t maxLZWPixels(std::size_t bytes) {
  constexpr std::size_t kPerByte = 4096 * 8 / 12 + 1;
  if (bytes > (std::numeric_limits<std::size_t>::max() - 4096) / kPerByte) {
    return std::numeric_limits<std::size_t>::max();
  }
  const std::size_t byWidth = bytes * kPerByte + 4096;
  if (bytes > 4096) return byWidth;
  const std::size_t codes = bytes * 4 + 1;
  return std::min(byWidth, codes * (codes + 1) / 2);
}

// A logical screen up to this many pixels is drawn whatever its frames
// cover; a larger one only when the frames drawn on it cover as many
// pixels (a header alone never sets aside a whole screen).
constexpr std::size_t kFreeCanvasPixels = 4u << 20;

// Record introducers.
constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kImageSeparator = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;

// The logical screen descriptor ends at this offset; the global colour map
// follows it.
constexpr std::size_t kScreenDescriptorEnd = 13;

std::atomic<std::size_t> gBytesRead{0};

struct Frame {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<GifColorType> colors;  // local map, or empty
  // The indexes kept: all width × height of them, or on a screen past the
  // decoding budget those of the pixels on the reduced screen's corners,
  // every 2^shift-th from (firstX, firstY), keptW × keptH of them. A row
  // done is a kept row.
  unsigned shift = 0;
  int firstX = 0, firstY = 0, keptW = 0, keptH = 0;
  std::vector<std::uint8_t> raster;
  std::vector<bool> rowDone;
  bool complete = false;
  bool hasControl = false;
  int disposal = DISPOSAL_UNSPECIFIED;
  int delayCentiseconds = 0;
  int transparent = NO_TRANSPARENT_COLOR;
};

// Bytes of the source's buffer from pos on. gap skips part of the buffer:
// reads of the bytes from gapFrom on continue at gapTo (the header, then
// one record).
struct Reader {
  const os::Data* data = nullptr;
  std::size_t pos = 0;
  std::size_t gapFrom = std::numeric_limits<std::size_t>::max(), gapTo = 0;
};

int readGIFBytes(GifFileType* gif, GifByteType* buf, int len) {
  auto* r = static_cast<Reader*>(gif->UserData);
  std::size_t want = static_cast<std::size_t>(std::max(len, 0)), done = 0;
  while (done < want) {
    if (r->pos == r->gapFrom) r->pos = r->gapTo;
    std::size_t end = r->pos < r->gapFrom ? std::min(r->gapFrom, r->data->size()) : r->data->size();
    if (r->pos >= end) break;
    std::size_t n = std::min(want - done, end - r->pos);
    std::memcpy(buf + done, r->data->data() + r->pos, n);
    r->pos += n;
    done += n;
  }
  gBytesRead.fetch_add(done, std::memory_order_relaxed);
  return static_cast<int>(done);
}

class GIFDecoder : public Decoder {
 public:
  ~GIFDecoder() override { close(); }

  void update(const os::Data& data, bool final) override {
    data_ = &data;
    reader_.data = &data;
    final_ = final;
    if (phase_ == Phase::Header) openWhenHeaderIsIn();
    while (phase_ == Phase::Records) {
      std::optional<std::size_t> end = scanRecord();
      if (!end) break;  // its bytes have not all come
      readRecord(*end);
    }
    updatePartial();
    if (phase_ == Phase::Done || phase_ == Phase::Stopped) close();
  }

  std::size_t frameCount() override { return frames_.size() + (partial_ ? 1 : 0); }

  ImageSourceStatus status() override {
    if (!headerRead_) {
      if (phase_ == Phase::Stopped) return ImageSourceStatus::InvalidData;
      return final_ ? ImageSourceStatus::UnexpectedEOF : ImageSourceStatus::ReadingHeader;
    }
    if (phase_ == Phase::Done) return ImageSourceStatus::Complete;
    if (phase_ == Phase::Stopped && frameCount() == 0) return ImageSourceStatus::InvalidData;
    return final_ ? ImageSourceStatus::UnexpectedEOF : ImageSourceStatus::Incomplete;
  }

  os::Value properties() override {
    if (!headerRead_) return os::Value::dict();
    std::vector<std::pair<std::string, os::Value>> gif = {
        {kImagePropertyGIFHasGlobalColorMap, os::Value(!globalColors_.empty())},
        {kImagePropertyGIFCanvasPixelWidth, os::Value(static_cast<std::int64_t>(canvasW_))},
        {kImagePropertyGIFCanvasPixelHeight, os::Value(static_cast<std::int64_t>(canvasH_))}};
    if (loopCount_ >= 0)
      gif.insert(gif.begin(), {kImagePropertyGIFLoopCount, os::Value(loopCount_)});
    return os::Value::dict({{kImagePropertyGIFDictionary, os::Value::dict(std::move(gif))}});
  }

  os::Value frameProperties(std::size_t i) override {
    if (i >= frameCount()) return os::Value();
    const Frame& f = frameAt(i);
    std::vector<std::pair<std::string, os::Value>> gif;
    if (f.hasControl) {
      double unclamped = f.delayCentiseconds / 100.0;
      // Very short delays are shown at 0.1 s, as browsers do; the file's
      // own value stays available unclamped.
      double clamped = unclamped < 0.011 ? 0.1 : unclamped;
      gif.emplace_back(kImagePropertyGIFDelayTime, os::Value(clamped));
      gif.emplace_back(kImagePropertyGIFUnclampedDelayTime, os::Value(unclamped));
    }
    return basicProperties(canvasW_, canvasH_, 8, true, kImagePropertyColorModelRGB,
                           {{kImagePropertyGIFDictionary, os::Value::dict(std::move(gif))}});
  }

  BitmapPtr image(std::size_t index) override {
    if (index >= frameCount()) return nullptr;
    return compose(index);
  }

 private:
  // Header: waiting for the header's bytes. Records: reading records.
  // Done: the trailer was read. Stopped: the file has a fault there (or is
  // past the limits); what was read before it stays.
  enum class Phase { Header, Records, Done, Stopped };

  // How reading an image's rows went.
  enum class Rows { All, Some, Refused, TooFewBytes };

  const Frame& frameAt(std::size_t i) const { return i < frames_.size() ? frames_[i] : *partial_; }

  void close() {
    if (!gif_) return;
    int err = 0;
    DGifCloseFile(gif_, &err);
    gif_ = nullptr;
  }

  void stop() { phase_ = Phase::Stopped; }

  // ---- header ----

  void openWhenHeaderIsIn() {
    const os::Data& d = *data_;
    if (d.size() < kScreenDescriptorEnd) return;
    std::uint8_t flags = d[10];
    std::size_t map = (flags & 0x80) ? 3u << ((flags & 7) + 1) : 0;
    if (d.size() < kScreenDescriptorEnd + map) return;
    headerEnd_ = kScreenDescriptorEnd + map;
    reader_.pos = 0;
    int err = 0;
    gif_ = DGifOpen(&reader_, readGIFBytes, &err);
    if (!gif_ || reader_.pos != headerEnd_) {
      stop();
      return;
    }
    headerRead_ = true;
    canvasW_ = static_cast<std::size_t>(std::max(0, static_cast<int>(gif_->SWidth)));
    canvasH_ = static_cast<std::size_t>(std::max(0, static_cast<int>(gif_->SHeight)));
    if (gif_->SColorMap) {
      globalColors_.assign(gif_->SColorMap->Colors,
                           gif_->SColorMap->Colors + gif_->SColorMap->ColorCount);
    }
    // A screen of zero size takes the first frame's; any other must be
    // within the limits.
    if (canvasW_ != 0 && canvasH_ != 0 && !dimensionsAllowed(canvasW_, canvasH_)) {
      stop();
      return;
    }
    pos_ = headerEnd_;
    phase_ = Phase::Records;
  }

  // ---- scan ----

  // Where the record at pos_ ends once all its bytes are here; nothing
  // while they are not (or when no record starts there: reading stops).
  std::optional<std::size_t> scanRecord() {
    const os::Data& d = *data_;
    if (cursor_ == 0) {
      if (pos_ >= d.size()) return std::nullopt;
      switch (d[pos_]) {
        case kTrailer:
          return pos_ + 1;
        case kExtensionIntroducer:
          cursor_ = pos_ + 2;  // after the label
          break;
        case kImageSeparator: {
          if (d.size() < pos_ + 10) return std::nullopt;
          std::uint8_t flags = d[pos_ + 9];
          std::size_t map = (flags & 0x80) ? 3u << ((flags & 7) + 1) : 0;
          cursor_ = pos_ + 10 + map + 1;  // after the LZW code size
          break;
        }
        default:
          stop();
          return std::nullopt;
      }
    }
    // Sub-blocks: a length byte and that many bytes, up to a zero length.
    while (cursor_ < d.size()) {
      std::uint8_t length = d[cursor_];
      if (length == 0) return cursor_ + 1;
      cursor_ += 1 + static_cast<std::size_t>(length);
    }
    return std::nullopt;
  }

  // ---- records ----

  void readRecord(std::size_t end) {
    cursor_ = 0;
    GifRecordType type;
    if (DGifGetRecordType(gif_, &type) == GIF_ERROR) {
      stop();
      return;
    }
    if (type == TERMINATE_RECORD_TYPE) {
      pos_ = end;
      phase_ = Phase::Done;
      return;
    }
    if (type == EXTENSION_RECORD_TYPE) {
      if (!readExtension()) {
        stop();
        return;
      }
    } else {
      // The record is complete: it replaces what was shown of it.
      if (partial_) {
        partial_.reset();
        frameChanged(frames_.size());
      }
      if (!frames_.empty() && !animationWithinBudget(frames_.size() + 1, canvasW_, canvasH_)) {
        // Past the animation's budget: a still picture of the first frame.
        frames_.resize(1);
        composedUpTo_ = -1;
        pos_ = end;
        phase_ = Phase::Done;
        return;
      }
      Frame f;
      Rows rows = Rows::Refused;
      if (DGifGetImageDesc(gif_) != GIF_ERROR) rows = readImage(gif_, f, end - pos_);
      if (rows == Rows::Refused || rows == Rows::TooFewBytes) {
        stop();
        return;
      }
      rasterBytes_ += f.raster.size();
      havePending_ = false;
      frames_.push_back(std::move(f));
      if (rows != Rows::All) {
        stop();
        return;
      }
    }
    // giflib and the scanner must agree on where the record ends.
    if (reader_.pos != end) {
      stop();
      return;
    }
    pos_ = end;
  }

  bool readExtension() {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif_, &code, &block) == GIF_ERROR) return false;
    bool netscape = false;
    bool first = true;
    while (block) {
      if (code == GRAPHICS_EXT_FUNC_CODE && first) {
        if (DGifExtensionToGCB(block[0], block + 1, &pending_) == GIF_OK) havePending_ = true;
      } else if (code == APPLICATION_EXT_FUNC_CODE) {
        if (first) {
          netscape = block[0] >= 11 && (std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 ||
                                        std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0);
        } else if (netscape && block[0] >= 3 && block[1] == 1) {
          loopCount_ = block[2] | (block[3] << 8);
        }
      }
      first = false;
      if (DGifGetExtensionNext(gif_, &block) == GIF_ERROR) return false;
    }
    return true;
  }

  // Reads the image whose descriptor gif has just read into f, with the
  // pending frame control; recordBytes: the bytes of its record present.
  // Refused: its size is zero or past the limits. TooFewBytes: the bytes
  // present cannot hold that many pixels (nothing is allocated).
  Rows readImage(GifFileType* gif, Frame& f, std::size_t recordBytes) {
    f.left = gif->Image.Left;
    f.top = gif->Image.Top;
    f.width = gif->Image.Width;
    f.height = gif->Image.Height;
    if (f.width <= 0 || f.height <= 0 ||
        !dimensionsAllowed(static_cast<std::size_t>(f.width), static_cast<std::size_t>(f.height))) {
      return Rows::Refused;
    }
    std::size_t bytes = static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height);
    if (rasterBytes_ + bytes > kMaxRasterBytes) return Rows::Refused;
    if (bytes > maxLZWPixels(recordBytes)) return Rows::TooFewBytes;
    if (canvasW_ == 0 || canvasH_ == 0) {  // the screen takes the first frame's size
      canvasW_ = static_cast<std::size_t>(f.left) + static_cast<std::size_t>(f.width);
      canvasH_ = static_cast<std::size_t>(f.top) + static_cast<std::size_t>(f.height);
      if (!dimensionsAllowed(canvasW_, canvasH_)) return Rows::Refused;
    }
    if (gif->Image.ColorMap) {
      f.colors.assign(gif->Image.ColorMap->Colors,
                      gif->Image.ColorMap->Colors + gif->Image.ColorMap->ColorCount);
    }
    if (havePending_) {
      f.hasControl = true;
      f.disposal = pending_.DisposalMode;
      f.delayCentiseconds = pending_.DelayTime;
      f.transparent = pending_.TransparentColor;
    }
    // On a screen past the decoding budget only the pixels on the reduced
    // screen's corners are kept.
    f.shift = decodedSize(canvasW_, canvasH_).halvings;
    const int step = 1 << f.shift;
    f.firstX = (step - f.left % step) % step;
    f.firstY = (step - f.top % step) % step;
    f.keptW = f.firstX < f.width ? (f.width - f.firstX + step - 1) >> f.shift : 0;
    f.keptH = f.firstY < f.height ? (f.height - f.firstY + step - 1) >> f.shift : 0;
    f.raster.assign(static_cast<std::size_t>(f.keptW) * static_cast<std::size_t>(f.keptH), 0);
    f.rowDone.assign(static_cast<std::size_t>(f.keptH), false);
    std::vector<std::uint8_t> line(f.shift > 0 ? static_cast<std::size_t>(f.width) : 0);
    // Rows in file order (interlaced files in four passes).
    std::vector<int> order;
    if (gif->Image.Interlace) {
      const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int p = 0; p < 4; ++p) {
        for (int y = start[p]; y < f.height; y += step[p]) order.push_back(y);
      }
    } else {
      for (int y = 0; y < f.height; ++y) order.push_back(y);
    }
    for (int y : order) {
      if (f.shift == 0) {
        if (DGifGetLine(gif, f.raster.data() + static_cast<std::size_t>(y) * f.width, f.width) ==
            GIF_ERROR) {
          return Rows::Some;
        }
        f.rowDone[static_cast<std::size_t>(y)] = true;
        continue;
      }
      if (DGifGetLine(gif, line.data(), f.width) == GIF_ERROR) return Rows::Some;
      if (y < f.firstY || ((y - f.firstY) & (step - 1)) != 0) continue;
      const std::size_t kept = static_cast<std::size_t>((y - f.firstY) >> f.shift);
      std::uint8_t* dst = f.raster.data() + kept * static_cast<std::size_t>(f.keptW);
      for (int i = 0; i < f.keptW; ++i)
        dst[i] = line[static_cast<std::size_t>(f.firstX + (i << f.shift))];
      f.rowDone[kept] = true;
    }
    f.complete = true;
    return Rows::All;
  }

  // ---- partial ----

  // Offers the image record still arriving at pos_ with its rows so far:
  // while loading only as the first frame, in a finished file always.
  void updatePartial() {
    const os::Data& d = *data_;
    bool arriving = phase_ == Phase::Records && cursor_ != 0 && d[pos_] == kImageSeparator;
    if (!arriving || !(frames_.empty() || final_)) return;
    if (!frames_.empty() && !animationWithinBudget(frames_.size() + 1, canvasW_, canvasH_)) return;
    std::size_t have = d.size() - pos_;
    if (partial_ && !final_ && have < partialBytes_ + partialBytes_ / 2) return;
    Reader r{&d, 0, headerEnd_, pos_};
    int err = 0;
    GifFileType* gif = DGifOpen(&r, readGIFBytes, &err);
    if (!gif) return;
    GifRecordType type;
    Frame f;
    Rows rows = Rows::Some;
    if (DGifGetRecordType(gif, &type) != GIF_ERROR && type == IMAGE_DESC_RECORD_TYPE &&
        DGifGetImageDesc(gif) != GIF_ERROR) {
      rows = readImage(gif, f, have);
    }
    DGifCloseFile(gif, &err);
    if (rows == Rows::Refused || (rows == Rows::TooFewBytes && final_)) {
      stop();
      return;
    }
    if (rows == Rows::TooFewBytes) return;  // shown once more of it has come
    if (f.raster.empty()) return;           // giflib took no descriptor from these bytes
    f.complete = false;
    partial_ = std::move(f);
    partialBytes_ = have;
    frameChanged(frames_.size());
  }

  // ---- compose ----

  // A frame's pixels changed: a canvas composed past it is stale.
  void frameChanged(std::size_t index) {
    if (composedUpTo_ >= static_cast<long>(index)) composedUpTo_ = -1;
  }

  void drawFrame(const Frame& f) {
    const std::vector<GifColorType>& map = f.colors.empty() ? globalColors_ : f.colors;
    for (int j = 0; j < f.keptH; ++j) {
      if (!f.rowDone[static_cast<std::size_t>(j)]) continue;
      long cy = f.top + f.firstY + (static_cast<long>(j) << f.shift);
      if (cy < 0 || cy >= static_cast<long>(canvasH_)) continue;
      const std::uint8_t* src = f.raster.data() + static_cast<std::size_t>(j) * f.keptW;
      std::uint8_t* dst = canvas_.data() + static_cast<std::size_t>(cy >> f.shift) * out_.width * 4;
      for (int i = 0; i < f.keptW; ++i) {
        long cx = f.left + f.firstX + (static_cast<long>(i) << f.shift);
        if (cx < 0 || cx >= static_cast<long>(canvasW_)) continue;
        int idx = src[i];
        if (idx == f.transparent || idx >= static_cast<int>(map.size())) continue;
        std::uint8_t* p = dst + (cx >> f.shift) * 4;
        p[0] = map[idx].Red;
        p[1] = map[idx].Green;
        p[2] = map[idx].Blue;
        p[3] = 255;
      }
    }
  }

  // Clears the frame's rectangle: the pixels of the (reduced) screen whose
  // corner lies in it.
  void clearRect(const Frame& f) {
    const unsigned k = out_.halvings;
    const long step = 1L << k;
    for (int y = 0; y < f.height; ++y) {
      long cy = f.top + y;
      if (cy < 0 || cy >= static_cast<long>(canvasH_) || (cy & (step - 1)) != 0) continue;
      long x0 = std::max(0L, static_cast<long>(f.left));
      long x1 = std::min(static_cast<long>(canvasW_), static_cast<long>(f.left) + f.width);
      x0 = (x0 + step - 1) >> k;  // the first corner at or after it
      x1 = (x1 + step - 1) >> k;
      if (x1 <= x0) continue;
      std::memset(canvas_.data() + (static_cast<std::size_t>(cy >> k) * out_.width + x0) * 4, 0,
                  static_cast<std::size_t>(x1 - x0) * 4);
    }
  }

  // The canvas after frame target; continues from the last composed frame
  // when frames are asked for in order.
  BitmapPtr compose(std::size_t target) {
    if (canvasW_ * canvasH_ > kFreeCanvasPixels) {
      std::size_t covered = 0;
      for (std::size_t k = 0; k <= target && covered < canvasW_ * canvasH_; ++k) {
        const Frame& f = frameAt(k);
        covered += static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height);
      }
      if (covered < canvasW_ * canvasH_) return nullptr;
    }
    if (composedUpTo_ < 0 || static_cast<long>(target) <= composedUpTo_) {
      out_ = decodedSize(canvasW_, canvasH_);
      canvas_.assign(out_.width * out_.height * 4, 0);
      saved_.clear();
      composedUpTo_ = -1;
    }
    for (long k = composedUpTo_ + 1; k <= static_cast<long>(target); ++k) {
      if (k > 0) {
        const Frame& prev = frameAt(static_cast<std::size_t>(k - 1));
        if (prev.disposal == DISPOSE_BACKGROUND) {
          clearRect(prev);
        } else if (prev.disposal == DISPOSE_PREVIOUS && !saved_.empty()) {
          canvas_ = saved_;
        }
      }
      const Frame& f = frameAt(static_cast<std::size_t>(k));
      if (f.disposal == DISPOSE_PREVIOUS) saved_ = canvas_;
      drawFrame(f);
      composedUpTo_ = k;
    }
    return Bitmap::wrap(out_.width, out_.height, PixelFormat::straightRGBA(), out_.width * 4,
                        canvas_);
  }

  const os::Data* data_ = nullptr;
  bool final_ = false;
  Phase phase_ = Phase::Header;

  // header
  GifFileType* gif_ = nullptr;  // open from the header until Done or Stopped
  Reader reader_;               // gif_'s reads; at pos_ between updates
  std::size_t headerEnd_ = 0;
  bool headerRead_ = false;
  std::size_t canvasW_ = 0, canvasH_ = 0;
  std::vector<GifColorType> globalColors_;

  // scan
  std::size_t pos_ = 0;     // where the next record starts
  std::size_t cursor_ = 0;  // its next sub-block length byte; 0: not scanned yet

  // records
  GraphicsControlBlock pending_{};  // frame control for the next image
  bool havePending_ = false;
  int loopCount_ = -1;
  std::size_t rasterBytes_ = 0;
  std::vector<Frame> frames_;

  // partial
  std::optional<Frame> partial_;  // the record at pos_, rows so far
  std::size_t partialBytes_ = 0;  // its bytes when it was decoded

  // compose
  DecodedSize out_;  // the size the screen is composed at
  std::vector<std::uint8_t> canvas_, saved_;
  long composedUpTo_ = -1;
};

}  // namespace

std::size_t gifBytesRead() { return gBytesRead.load(); }

std::unique_ptr<Decoder> makeGIFDecoder() { return std::make_unique<GIFDecoder>(); }

}  // namespace os::graphics::detail
