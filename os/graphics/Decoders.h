// Internal: the decoders behind ImageSource, one per file type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "os/base/Data.h"
#include "os/base/Value.h"
#include "os/graphics/Bitmap.h"
#include "os/graphics/ImageSource.h"

namespace os::graphics::detail {

class Decoder {
 public:
  virtual ~Decoder() = default;
  // data is the source's buffer: it lives as long as the decoder, only
  // grows, and is passed again after every change.
  virtual void update(const os::Data& data, bool final) = 0;
  virtual std::size_t frameCount() = 0;
  virtual ImageSourceStatus status() = 0;
  virtual os::Value properties() { return os::Value::dict(); }
  virtual os::Value frameProperties(std::size_t index) = 0;
  virtual BitmapPtr image(std::size_t index) = 0;
};

std::unique_ptr<Decoder> makePNGDecoder();
std::unique_ptr<Decoder> makeJPEGDecoder();
std::unique_ptr<Decoder> makeGIFDecoder();
std::unique_ptr<Decoder> makeTIFFDecoder();
std::unique_ptr<Decoder> makeJPEG2000Decoder();
std::unique_ptr<Decoder> makeBMPDecoder();
std::unique_ptr<Decoder> makeICODecoder();
std::unique_ptr<Decoder> makeICNSDecoder();

// Pictures within the limits (kMaxBitmapSide, kMaxBitmapPixels).
bool dimensionsAllowed(std::size_t width, std::size_t height);

// Builds a picture past the decoding budget from its full-size rows of
// 8-bit, 4-byte pixels, given in order (top to bottom, or bottom to top) as
// they are decoded: each pixel
// of the result (decodedSize of the full size, same layout) is the mean of
// the block of 2^halvings × 2^halvings pixels it stands for. Holds one row
// of sums besides the result; rows of the result not reached yet are clear.
class RowReducer {
 public:
  RowReducer(std::size_t width, std::size_t height, const PixelFormat& format);
  // The result, nullptr when it could not be made.
  const std::shared_ptr<Bitmap>& picture() const { return picture_; }
  // Row y of the full picture, the rows in one order.
  void addRow(std::size_t y, const std::uint8_t* pixels);
  // Writes the row of the result under way (the file ended early).
  void flush();

 private:
  std::size_t width_, height_;
  unsigned shift_;
  std::shared_ptr<Bitmap> picture_;
  std::vector<std::uint32_t> sums_;
  std::size_t pendingRow_ = 0, pendingRows_ = 0;
};

// Reads the orientation (1..8) from the TIFF structure of an EXIF block
// (starting at the "II"/"MM" header); 0 when absent.
int exifOrientation(const std::uint8_t* tiff, std::size_t size);

// The standard per-frame properties.
os::Value basicProperties(std::size_t width, std::size_t height, int depth, bool hasAlpha,
                          const char* colorModel,
                          std::vector<std::pair<std::string, os::Value>> extra = {});

// Bytes giflib has read from image data in this process, all GIF sources
// together: tests use it to see that a file fed in pieces is read about
// once.
std::size_t gifBytesRead();

// Decodes a whole PNG held in memory (used by ICO and ICNS).
BitmapPtr decodePNGData(const std::uint8_t* data, std::size_t size);

}  // namespace os::graphics::detail
