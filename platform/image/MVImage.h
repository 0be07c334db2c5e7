// MVImage: an image that keeps the decoder of an animated file and hands
// out its frames on demand (MVAnimatedImage), so an animated GIF or APNG
// costs the memory of the frames shown, not of all frames. A still file is
// an ordinary image decoded once for display. Finds bundle images by name
// with its own scale search (nothing cached), and archives an animated
// image as the file data it was made from ("MVImageScale", "MVImageData").
//
// Registered with os/runtime as "MVImage" (superclass "UIImage"), so
// archives name it. Frames may be asked for from any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "os/base/Data.h"
#include "os/foundation/KeyedArchiver.h"
#include "os/graphics/Image.h"
#include "platform/image/MVAnimatedImage.h"
#include "platform/image/MVImageCoderUtilities.h"
#include "platform/image/MVImageDecoder.h"

class MVImage : public os::graphics::Image, public MVAnimatedImage {
 public:
  // An empty image for the unarchiver; the class methods below make real
  // ones.
  MVImage() = default;

  // A bundle image by name (see the scale search in MVImage.cpp).
  static std::shared_ptr<MVImage> imageNamed(std::string_view name);
  static std::shared_ptr<MVImage> imageWithContentsOfFile(const std::string& path);
  // Scale 1.
  static std::shared_ptr<MVImage> imageWithData(const os::Data& data);
  // A scale of 0 or below means the main screen's.
  static std::shared_ptr<MVImage> imageWithData(const os::Data& data, double scale);

  // The initialisers; false where the platform's answer nil.
  bool initWithContentsOfFile(const std::string& path);
  bool initWithData(const os::Data& data) { return initWithData(data, 1.0); }
  bool initWithData(const os::Data& data, double scale);

  // The type of the data it was made from.
  MVImageFormat animatedImageType() const { return animatedImageType_; }
  // The file data of an animated image; empty for a still one.
  os::Data animatedImageData() const;
  // Bytes per frame × frame count for an animated image, 0 for a still one.
  std::size_t animatedImageMemorySize() const { return animatedImageMemorySize_; }
  bool preloadAllAnimatedImageFrames() const;
  void setPreloadAllAnimatedImageFrames(bool preload);

  // MVAnimatedImage.
  std::size_t animatedImageFrameCount() override;
  std::size_t animatedImageLoopCount() override;
  std::size_t animatedImageBytesPerFrame() override { return bytesPerFrame_; }
  os::graphics::ImagePtr animatedImageFrameAtIndex(std::size_t index) override;
  double animatedImageDurationAtIndex(std::size_t index) override;

  // NSSecureCoding.
  static bool supportsSecureCoding() { return true; }
  void encodeWithCoder(os::foundation::KeyedArchiver& coder) const override;
  bool initWithCoder(os::foundation::KeyedUnarchiver& coder) override;

  std::string className() const override { return "MVImage"; }

 private:
  MVImageFormat animatedImageType_ = MVImageFormatUndefined;
  std::size_t animatedImageMemorySize_ = 0;
  bool preloadAllAnimatedImageFrames_ = false;
  std::shared_ptr<MVImageDecoder> decoder_;  // only with more than one frame
  mutable std::mutex preloadedLock_;
  // One entry per frame (nullptr for a frame that failed), or not set.
  std::shared_ptr<std::vector<os::graphics::ImagePtr>> preloadedFrames_;
  std::size_t bytesPerFrame_ = 0;
};

// The scales imageNamed tries, best first, for the main screen's scale:
// 1 or below → 1, 2, 3; up to 2 → 2, 3, 1; above 2 → 3, 2, 1.
std::vector<double> MVPreferredScales();
