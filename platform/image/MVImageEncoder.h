// MVImageEncoder: one or more images into a file of a chosen MVImageFormat.
// JPEG, JPEG 2000, TIFF, BMP, ICO, ICNS, GIF (animated with several images)
// and single-image PNG are written through os/graphics's ImageDestination;
// animated PNG (two or more images as PNG) by the encoder's own writer.
// WebP is refused. Images come as images, encoded data or file paths, each
// with a display duration.
//
// There is no encoder without a type (the platform's init raises): make one
// with initWithType.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "os/base/Data.h"
#include "os/graphics/Bitmap.h"
#include "os/graphics/Image.h"
#include "os/graphics/ImageDestination.h"
#include "platform/image/MVImageCoderUtilities.h"
#include "platform/image/MVImageDecoder.h"

class MVImageEncoder : public os::Object {
 public:
  // Types 1..8; nullptr (with a log line) for WebP, 0 and above 9.
  static std::shared_ptr<MVImageEncoder> initWithType(MVImageFormat type);

  MVImageFormat type() const { return type_; }
  // Play count of GIF and APNG files, 0 = forever.
  std::size_t loopCount = 0;
  // Stored only. Default true for types 3..8, false for JPEG and JPEG 2000.
  bool lossless = false;
  double quality() const { return quality_; }
  void setQuality(double quality);  // clamped to 0..1

  // An image with a bitmap (others are ignored); the duration is at least 0.
  void addImage(const os::graphics::ImagePtr& image, double duration);
  // Non-empty encoded data.
  void addImageWithData(const os::Data& data, double duration);
  // A file, kept as a file URL made from the path and read by that path.
  void addImageWithFile(const std::string& path, double duration);

  // The file's data; empty when nothing can be written.
  os::Data encode();
  // Writes the file (atomically for the APNG writer); false on failure.
  bool encodeToFile(const std::string& path);

  // One image (duration 0).
  static os::Data encodeImage(const os::graphics::ImagePtr& image, MVImageFormat type,
                              double quality);
  // Every frame of a decoder, decoded for display, as PNG data with the
  // decoder's durations.
  static os::Data encodeImageWithDecoder(const std::shared_ptr<MVImageDecoder>& decoder,
                                         MVImageFormat type, double quality);

  // The APNG delay fraction of a duration in seconds (both parts 1..255).
  static void delayFraction(double duration, std::uint16_t* numerator, std::uint16_t* denominator);

  std::string className() const override { return "MVImageEncoder"; }

  explicit MVImageEncoder(MVImageFormat type);

 private:
  struct Source {
    enum class Kind { Image, File, Data } kind = Kind::Image;
    os::graphics::ImagePtr image;
    std::string path;  // the file URL's path
    os::Data data;
  };

  bool _imageIOAvaliable() const;
  std::shared_ptr<os::graphics::ImageDestination> _newImageDestination(const std::string* path,
                                                                       std::size_t imageCount);
  void _encodeImageWithDestination(os::graphics::ImageDestination& destination,
                                   std::size_t imageCount);
  os::graphics::BitmapPtr _newCGImageFromIndex(std::size_t index, bool decoded);
  os::Data _encodeWithImageIO();
  bool _encodeWithImageIO(const std::string& path);
  os::Data _encodeAPNG();
  os::Data _encodeWebP() { return {}; }

  MVImageFormat type_;
  double quality_ = 1;
  std::vector<Source> images_;
  std::vector<double> durations_;
};
