// GIF through giflib. The file is read record by record (after every data
// change, when asked); frames are composited on the logical screen with
// their disposal (none, background = transparent, previous) and
// transparency. A frame whose data ends early keeps the rows read so far.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "os/graphics/Decoders.h"

namespace os::graphics::detail {

namespace {

// The raster of all frames together may not pass this.
constexpr std::size_t kMaxRasterBytes = 256u << 20;

struct Frame {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<GifColorType> colors;  // local map, or empty
  std::vector<std::uint8_t> raster;  // width × height indexes
  std::vector<bool> rowDone;
  bool complete = false;
  bool hasControl = false;
  int disposal = DISPOSAL_UNSPECIFIED;
  int delayCentiseconds = 0;
  int transparent = NO_TRANSPARENT_COLOR;
};

struct Reader {
  const os::Data* data;
  std::size_t pos = 0;
};

int readFn(GifFileType* gif, GifByteType* buf, int len) {
  auto* r = static_cast<Reader*>(gif->UserData);
  std::size_t avail = r->data->size() - std::min(r->pos, r->data->size());
  std::size_t n = std::min<std::size_t>(avail, static_cast<std::size_t>(std::max(len, 0)));
  std::memcpy(buf, r->data->data() + r->pos, n);
  r->pos += n;
  return static_cast<int>(n);
}

class GIFDecoder : public Decoder {
 public:
  void update(const os::Data& data, bool final) override {
    data_ = &data;
    final_ = final;
    parsed_ = false;
  }

  std::size_t frameCount() override {
    parse();
    return frames_.size();
  }

  ImageSourceStatus status() override {
    parse();
    if (!headerRead_) {
      if (invalid_) return ImageSourceStatus::InvalidData;
      return final_ ? ImageSourceStatus::UnexpectedEOF : ImageSourceStatus::ReadingHeader;
    }
    if (complete_) return ImageSourceStatus::Complete;
    if (invalid_ && frames_.empty()) return ImageSourceStatus::InvalidData;
    return final_ ? ImageSourceStatus::UnexpectedEOF : ImageSourceStatus::Incomplete;
  }

  os::Value properties() override {
    parse();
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
    parse();
    if (i >= frames_.size()) return os::Value();
    const Frame& f = frames_[i];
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
    parse();
    if (index >= frames_.size()) return nullptr;
    return compose(index);
  }

 private:
  void reset() {
    frames_.clear();
    globalColors_.clear();
    canvas_.clear();
    composedUpTo_ = -1;
    headerRead_ = complete_ = invalid_ = false;
    loopCount_ = -1;
    background_ = 0;
  }

  void parse() {
    if (parsed_ || !data_) return;
    parsed_ = true;
    reset();
    Reader reader{data_, 0};
    int err = 0;
    GifFileType* gif = DGifOpen(&reader, readFn, &err);
    if (!gif) {
      invalid_ = final_ || err == D_GIF_ERR_NOT_GIF_FILE;
      return;
    }
    headerRead_ = true;
    canvasW_ = static_cast<std::size_t>(std::max(0, static_cast<int>(gif->SWidth)));
    canvasH_ = static_cast<std::size_t>(std::max(0, static_cast<int>(gif->SHeight)));
    if (gif->SColorMap) {
      globalColors_.assign(gif->SColorMap->Colors,
                           gif->SColorMap->Colors + gif->SColorMap->ColorCount);
    }
    readRecords(gif);
    DGifCloseFile(gif, &err);
    if (!frames_.empty() && (canvasW_ == 0 || canvasH_ == 0)) {
      canvasW_ = static_cast<std::size_t>(frames_[0].left + frames_[0].width);
      canvasH_ = static_cast<std::size_t>(frames_[0].top + frames_[0].height);
    }
    if (!dimensionsAllowed(canvasW_, canvasH_)) {
      frames_.clear();
      invalid_ = true;
      return;
    }
    // Only a still-loading file offers its unfinished last frame when it
    // is the first one; a finished (truncated) file keeps it too.
    if (!frames_.empty() && !frames_.back().complete && !final_ && frames_.size() > 1) {
      frames_.pop_back();
    }
  }

  void readRecords(GifFileType* gif) {
    GraphicsControlBlock pending;
    bool havePending = false;
    std::size_t rasterBytes = 0;
    for (;;) {
      GifRecordType type;
      if (DGifGetRecordType(gif, &type) == GIF_ERROR) return;
      if (type == TERMINATE_RECORD_TYPE) {
        complete_ = true;
        return;
      }
      if (type == EXTENSION_RECORD_TYPE) {
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return;
        bool netscape = false;
        bool first = true;
        while (block) {
          if (code == GRAPHICS_EXT_FUNC_CODE && first) {
            if (DGifExtensionToGCB(block[0], block + 1, &pending) == GIF_OK) havePending = true;
          } else if (code == APPLICATION_EXT_FUNC_CODE) {
            if (first) {
              netscape = block[0] >= 11 && (std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 ||
                                            std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0);
            } else if (netscape && block[0] >= 3 && block[1] == 1) {
              loopCount_ = block[2] | (block[3] << 8);
            }
          }
          first = false;
          if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return;
        }
        continue;
      }
      if (type != IMAGE_DESC_RECORD_TYPE) continue;
      if (DGifGetImageDesc(gif) == GIF_ERROR) return;
      Frame f;
      f.left = gif->Image.Left;
      f.top = gif->Image.Top;
      f.width = gif->Image.Width;
      f.height = gif->Image.Height;
      if (f.width <= 0 || f.height <= 0 ||
          !dimensionsAllowed(static_cast<std::size_t>(f.width),
                             static_cast<std::size_t>(f.height))) {
        invalid_ = true;
        return;
      }
      std::size_t bytes = static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height);
      if (rasterBytes + bytes > kMaxRasterBytes) {
        invalid_ = true;
        return;
      }
      rasterBytes += bytes;
      if (gif->Image.ColorMap) {
        f.colors.assign(gif->Image.ColorMap->Colors,
                        gif->Image.ColorMap->Colors + gif->Image.ColorMap->ColorCount);
      }
      if (havePending) {
        f.hasControl = true;
        f.disposal = pending.DisposalMode;
        f.delayCentiseconds = pending.DelayTime;
        f.transparent = pending.TransparentColor;
        havePending = false;
      }
      f.raster.assign(bytes, 0);
      f.rowDone.assign(static_cast<std::size_t>(f.height), false);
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
      bool ok = true;
      for (int y : order) {
        if (DGifGetLine(gif, f.raster.data() + static_cast<std::size_t>(y) * f.width, f.width) ==
            GIF_ERROR) {
          ok = false;
          break;
        }
        f.rowDone[static_cast<std::size_t>(y)] = true;
      }
      f.complete = ok;
      frames_.push_back(std::move(f));
      if (!ok) return;
    }
  }

  void drawFrame(const Frame& f) {
    const std::vector<GifColorType>& map = f.colors.empty() ? globalColors_ : f.colors;
    for (int y = 0; y < f.height; ++y) {
      if (!f.rowDone[static_cast<std::size_t>(y)]) continue;
      long cy = f.top + y;
      if (cy < 0 || cy >= static_cast<long>(canvasH_)) continue;
      const std::uint8_t* src = f.raster.data() + static_cast<std::size_t>(y) * f.width;
      std::uint8_t* dst = canvas_.data() + static_cast<std::size_t>(cy) * canvasW_ * 4;
      for (int x = 0; x < f.width; ++x) {
        long cx = f.left + x;
        if (cx < 0 || cx >= static_cast<long>(canvasW_)) continue;
        int idx = src[x];
        if (idx == f.transparent || idx >= static_cast<int>(map.size())) continue;
        std::uint8_t* p = dst + cx * 4;
        p[0] = map[idx].Red;
        p[1] = map[idx].Green;
        p[2] = map[idx].Blue;
        p[3] = 255;
      }
    }
  }

  void clearRect(const Frame& f) {
    for (int y = 0; y < f.height; ++y) {
      long cy = f.top + y;
      if (cy < 0 || cy >= static_cast<long>(canvasH_)) continue;
      long x0 = std::max(0L, static_cast<long>(f.left));
      long x1 = std::min(static_cast<long>(canvasW_), static_cast<long>(f.left) + f.width);
      if (x1 <= x0) continue;
      std::memset(canvas_.data() + (static_cast<std::size_t>(cy) * canvasW_ + x0) * 4, 0,
                  static_cast<std::size_t>(x1 - x0) * 4);
    }
  }

  // The canvas after frame target; continues from the last composed frame
  // when frames are asked for in order.
  BitmapPtr compose(std::size_t target) {
    if (composedUpTo_ < 0 || static_cast<long>(target) <= composedUpTo_) {
      canvas_.assign(canvasW_ * canvasH_ * 4, 0);
      saved_.clear();
      composedUpTo_ = -1;
    }
    for (long k = composedUpTo_ + 1; k <= static_cast<long>(target); ++k) {
      if (k > 0) {
        const Frame& prev = frames_[static_cast<std::size_t>(k - 1)];
        if (prev.disposal == DISPOSE_BACKGROUND) {
          clearRect(prev);
        } else if (prev.disposal == DISPOSE_PREVIOUS && !saved_.empty()) {
          canvas_ = saved_;
        }
      }
      const Frame& f = frames_[static_cast<std::size_t>(k)];
      if (f.disposal == DISPOSE_PREVIOUS) saved_ = canvas_;
      drawFrame(f);
      composedUpTo_ = k;
    }
    return Bitmap::wrap(canvasW_, canvasH_, PixelFormat::straightRGBA(), canvasW_ * 4, canvas_);
  }

  const os::Data* data_ = nullptr;
  bool final_ = false, parsed_ = false;
  bool headerRead_ = false, complete_ = false, invalid_ = false;
  std::size_t canvasW_ = 0, canvasH_ = 0;
  int loopCount_ = -1;
  int background_ = 0;
  std::vector<GifColorType> globalColors_;
  std::vector<Frame> frames_;
  std::vector<std::uint8_t> canvas_, saved_;
  long composedUpTo_ = -1;
};

}  // namespace

std::unique_ptr<Decoder> makeGIFDecoder() { return std::make_unique<GIFDecoder>(); }

}  // namespace os::graphics::detail
