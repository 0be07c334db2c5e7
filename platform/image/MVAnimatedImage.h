// MVAnimatedImage: an image that plays frame by frame (MVImage,
// MVFrameImage, MVSpriteSheetImage), as the animated image view asks it.
#pragma once

#include <cstddef>

#include "os/graphics/Geometry.h"
#include "os/graphics/Image.h"

class MVAnimatedImage {
 public:
  virtual ~MVAnimatedImage() = default;
  // Frames in the animation.
  virtual std::size_t animatedImageFrameCount() = 0;
  // 0 = play forever.
  virtual std::size_t animatedImageLoopCount() = 0;
  // Memory of one decoded frame, to size a player's buffer (0 = unknown).
  virtual std::size_t animatedImageBytesPerFrame() = 0;
  // May decode; may be called off the main thread. nullptr when none.
  virtual os::graphics::ImagePtr animatedImageFrameAtIndex(std::size_t index) = 0;
  // Seconds.
  virtual double animatedImageDurationAtIndex(std::size_t index) = 0;

  // Optional: the part of the image (points) that is the frame, for sprite
  // sheets. respondsToContentsRect says whether the image implements it.
  virtual bool respondsToContentsRect() const { return false; }
  virtual os::graphics::Rect animatedImageContentsRectAtIndex(std::size_t /*index*/) {
    return os::graphics::rectZero();
  }
};
