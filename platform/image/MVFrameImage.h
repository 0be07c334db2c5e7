// MVFrameImage: an animation assembled from separate image files or encoded
// images, one duration each, decoded one frame at a time. Its own picture
// is the first frame.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "os/base/Data.h"
#include "os/graphics/Image.h"
#include "platform/image/MVAnimatedImage.h"

class MVFrameImage : public os::graphics::Image, public MVAnimatedImage {
 public:
  MVFrameImage() = default;

  // One duration for every entry.
  static std::shared_ptr<MVFrameImage> initWithImagePaths(const std::vector<std::string>& paths,
                                                          double oneFrameDuration,
                                                          std::size_t loopCount);
  static std::shared_ptr<MVFrameImage> initWithImageDataArray(const std::vector<os::Data>& datas,
                                                              double oneFrameDuration,
                                                              std::size_t loopCount);
  // nullptr unless the list is non-empty, as long as the durations, and its
  // first entry makes a picture.
  static std::shared_ptr<MVFrameImage> initWithImagePaths(const std::vector<std::string>& paths,
                                                          const std::vector<double>& frameDurations,
                                                          std::size_t loopCount);
  static std::shared_ptr<MVFrameImage> initWithImageDataArray(
      const std::vector<os::Data>& datas, const std::vector<double>& frameDurations,
      std::size_t loopCount);

  std::size_t animatedImageFrameCount() override;
  std::size_t animatedImageLoopCount() override { return loopCount_; }
  std::size_t animatedImageBytesPerFrame() override { return oneFrameBytes_; }
  os::graphics::ImagePtr animatedImageFrameAtIndex(std::size_t index) override;
  double animatedImageDurationAtIndex(std::size_t index) override;

  std::string className() const override { return "MVFrameImage"; }

 private:
  bool initWithFirstImage(const os::graphics::ImagePtr& first);

  std::vector<std::string> imagePaths_;  // exactly one of the two lists is set
  std::vector<os::Data> imageDatas_;
  bool hasPaths_ = false;
  bool hasDatas_ = false;
  std::vector<double> frameDurations_;
  std::size_t loopCount_ = 0;
  std::size_t oneFrameBytes_ = 0;
};
