// MVSpriteSheetImage: an animation cut from one large picture by a list of
// rectangles (points of the sheet). A player shows the sheet and moves the
// layer's contents rectangle, so frames cost no decoding.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "os/graphics/Geometry.h"
#include "os/graphics/Image.h"
#include "platform/image/MVAnimatedImage.h"

class MVSpriteSheetImage : public os::graphics::Image, public MVAnimatedImage {
 public:
  MVSpriteSheetImage() = default;

  // nullptr unless the sheet has a bitmap and the rectangles and durations
  // are non-empty and of equal count.
  static std::shared_ptr<MVSpriteSheetImage> initWithSpriteSheetImage(
      const os::graphics::ImagePtr& image, const std::vector<os::graphics::Rect>& contentRects,
      const std::vector<double>& frameDurations, std::size_t loopCount);

  const std::vector<os::graphics::Rect>& contentRects() const { return contentRects_; }
  const std::vector<double>& frameDurations() const { return frameDurations_; }
  std::size_t loopCount() const { return loopCount_; }

  // The frame's rectangle in the unit space of a layer's contentsRect; the
  // unit rectangle when the index is outside, the sheet too small, or
  // nothing of the rectangle lies on the sheet.
  os::graphics::Rect contentsRectForCALayerAtIndex(std::size_t index) const;

  std::size_t animatedImageFrameCount() override { return contentRects_.size(); }
  std::size_t animatedImageLoopCount() override { return loopCount_; }
  std::size_t animatedImageBytesPerFrame() override { return 0; }
  // The sheet itself for every index.
  os::graphics::ImagePtr animatedImageFrameAtIndex(std::size_t index) override;
  double animatedImageDurationAtIndex(std::size_t index) override;
  bool respondsToContentsRect() const override { return true; }
  os::graphics::Rect animatedImageContentsRectAtIndex(std::size_t index) override;

  std::string className() const override { return "MVSpriteSheetImage"; }

 private:
  std::vector<os::graphics::Rect> contentRects_;
  std::vector<double> frameDurations_;
  std::size_t loopCount_ = 0;
};
