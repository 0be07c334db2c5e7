// ImageDestination: writes image files (CGImageDestination) of a type:
// PNG, JPEG, GIF (animated, with loop count and delays), TIFF (one page per
// image), BMP, JPEG 2000 (JP2; quality 1 is lossless), ICO (one PNG entry
// per image, sides up to 256) and ICNS (one entry per image, each of a
// size the format holds: 16, 32, 48, 128, 256, 512 or 1024 square, no size
// twice); a picture the type cannot hold makes finalize() fail. Properties
// use the keys of ImageProperties.h:
// kImageDestinationLossyCompressionQuality (0..1, JPEG and JPEG 2000;
// default 0.75),
// {GIF}/LoopCount in the file properties, {GIF}/DelayTime (or
// UnclampedDelayTime) per image, Orientation per image (JPEG EXIF, TIFF).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "os/base/Data.h"
#include "os/base/URL.h"
#include "os/base/Value.h"
#include "os/graphics/Bitmap.h"
#include "os/graphics/ImageSource.h"

namespace os::graphics {

class ImageDestination {
 public:
  // nullptr for a type that cannot be written or a count of 0.
  static std::shared_ptr<ImageDestination> createWithData(const std::string& type,
                                                          std::size_t count,
                                                          const os::Value& options = {});
  // File URLs only. The file is written (atomically) by finalize().
  static std::shared_ptr<ImageDestination> createWithURL(const os::URL& url,
                                                         const std::string& type, std::size_t count,
                                                         const os::Value& options = {});
  static std::shared_ptr<ImageDestination> createWithFile(const std::string& path,
                                                          const std::string& type,
                                                          std::size_t count,
                                                          const os::Value& options = {});

  // File properties (merged into those given before).
  void setProperties(const os::Value& properties);
  // Adds an image; more images than the count given are ignored.
  void addImage(const BitmapPtr& image, const os::Value& properties = {});
  // Adds the picture of a source's frame, with that frame's properties
  // under the given ones. Ignored when the source has no such frame.
  void addImageFromSource(const ImageSource& source, std::size_t index,
                          const os::Value& properties = {});
  // Encodes and writes; false when there is no image, the encoding fails or
  // the file cannot be written. Only once.
  bool finalize();
  // The file's bytes after a successful finalize().
  const os::Data& data() const { return data_; }

  // Writable type identifiers.
  static std::vector<std::string> typeIdentifiers();

 private:
  ImageDestination() = default;
  struct Item {
    BitmapPtr image;
    os::Value properties;
  };
  std::string type_;
  std::size_t count_ = 0;
  std::string path_;
  os::Value fileProperties_;
  std::vector<Item> items_;
  os::Data data_;
  bool finalized_ = false;
};

}  // namespace os::graphics
