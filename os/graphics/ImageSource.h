// ImageSource: reads image files (CGImageSource): type identifier, frame
// count, file and per-frame properties (os::Value dictionaries with the
// platform's keys, see ImageProperties.h) and the picture of each frame.
//
// Read: PNG, JPEG (EXIF orientation; progressive), GIF (frames composited
// at canvas size with disposal and transparency), TIFF (pages), JPEG 2000,
// BMP, ICO (one frame per icon), ICNS. WebP is recognised by its first bytes
// and refused (no frames). An incremental source takes the growing data of
// a download (updateData) and offers a partial first frame while the data
// is incomplete, pixels not yet decoded being transparent.
//
// Untrusted input: pictures past kMaxBitmapPixels / kMaxBitmapSide are
// refused before any pixel memory is taken, and so are pictures whose
// declared size the bytes present cannot hold (a header alone sets aside no
// picture); a picture past the decoding budget is decoded reduced
// (decodedSize), and an animation past its budget (animationWithinBudget)
// keeps its first frame only; truncated or corrupt files give no image or a
// partial one. A source may be used from several threads.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os/base/Data.h"
#include "os/base/URL.h"
#include "os/base/Value.h"
#include "os/graphics/Bitmap.h"
#include "os/graphics/ImageProperties.h"

namespace os::graphics {

enum class ImageSourceStatus {
  UnexpectedEOF = -5,
  InvalidData = -4,
  UnknownType = -3,
  ReadingHeader = -2,
  Incomplete = -1,
  Complete = 0
};

// The decoding budget, what a source sets aside for pixels.
//
// A picture (a frame; a GIF's whole screen) of more than kMaxDecodedPixels
// pixels is not decoded at full size: its sides are halved (rounded up)
// until it is within them, and createImageAtIndex gives a picture of
// exactly decodedSize(width, height) (JPEG and JPEG 2000 decode at that
// size directly; other formats average or sample the rows as they are
// decoded, never holding the full picture). So one decoded picture takes
// at most 64 MiB whatever the file declares, and a picture shown in a view
// still shows. The pixel size in the properties stays the file's own.
inline constexpr std::size_t kMaxDecodedPixels = std::size_t{1} << 24;
struct DecodedSize {
  std::size_t width = 0, height = 0;
  unsigned halvings = 0;  // times each side was halved
};
// The size a picture of width × height pixels is decoded at.
DecodedSize decodedSize(std::size_t width, std::size_t height);

// The budget of an animation: past this many frames, or this many decoded
// pixels for all its frames together, only its first frame is kept.
inline constexpr std::size_t kMaxAnimationFrames = 1000;
inline constexpr std::size_t kMaxAnimationPixels = kMaxBitmapPixels;
// Whether frameCount frames of width × height pixels each are within it.
bool animationWithinBudget(std::size_t frameCount, std::size_t width, std::size_t height);

namespace detail {
class Decoder;
}

class ImageSource {
 public:
  // A source over complete data; nullptr for empty data.
  static std::shared_ptr<ImageSource> createWithData(const os::Data& data,
                                                     const os::Value& options = {});
  // The same over complete data the caller shares: the bytes are read where
  // they are, not copied (they must not change). nullptr for null or empty
  // data.
  static std::shared_ptr<ImageSource> createWithSharedData(std::shared_ptr<const os::Data> data,
                                                           const os::Value& options = {});
  // File URLs only; nullptr when the file cannot be read.
  static std::shared_ptr<ImageSource> createWithURL(const os::URL& url,
                                                    const os::Value& options = {});
  static std::shared_ptr<ImageSource> createWithFile(const std::string& path,
                                                     const os::Value& options = {});
  // An empty source fed by updateData.
  static std::shared_ptr<ImageSource> createIncremental(const os::Value& options = {});

  ~ImageSource();
  ImageSource(const ImageSource&) = delete;
  ImageSource& operator=(const ImageSource&) = delete;

  // Gives the whole data received so far (it only grows); final when it is
  // complete. Ignored after a final update, when the data is shorter than
  // before, or when it starts or ends (at the previous size) differently
  // from the bytes given before. Each update costs about its new bytes,
  // so a file fed in many pieces costs about what it costs whole.
  void updateData(const os::Data& data, bool final);

  // The type identifier ("public.png" ...), "" while unknown.
  std::string type() const;
  std::size_t count() const;
  ImageSourceStatus status() const;
  ImageSourceStatus statusAtIndex(std::size_t index) const;
  // File properties (GIF loop count ...) and frame properties; an empty
  // dictionary / nil out of range.
  os::Value copyProperties(const os::Value& options = {}) const;
  os::Value copyPropertiesAtIndex(std::size_t index, const os::Value& options = {}) const;
  // The picture of a frame (possibly partial while data is incomplete), or
  // nullptr.
  BitmapPtr createImageAtIndex(std::size_t index, const os::Value& options = {}) const;

  // Readable type identifiers.
  static std::vector<std::string> typeIdentifiers();
  // The type identifier from a file's first bytes, "" when unknown.
  static std::string typeForData(const os::Data& data);

 private:
  ImageSource() = default;
  void detect();

  mutable std::mutex mutex_;
  // The bytes: shared complete data, or (incremental) own_, the buffer the
  // updates append to.
  std::shared_ptr<const os::Data> data_;
  std::shared_ptr<os::Data> own_;
  bool final_ = false;
  bool incremental_ = false;
  std::string type_;
  std::unique_ptr<detail::Decoder> decoder_;
};

}  // namespace os::graphics
