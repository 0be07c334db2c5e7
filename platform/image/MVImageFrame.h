// MVImageFrame: one frame of an image file: its place on the canvas, its
// display time, how it is disposed of and blended, and its picture.
#pragma once

#include <cstddef>
#include <memory>

#include "os/base/Value.h"
#include "os/graphics/Image.h"

// What happens to a frame's area after it was shown.
enum MVImageDisposeMethod : unsigned {
  MVImageDisposeNone = 0,        // left as drawn
  MVImageDisposeBackground = 1,  // cleared to transparent
  MVImageDisposePrevious = 2,    // the canvas returns to its state before the frame
};
using MVFrameDispose = MVImageDisposeMethod;

// How a frame meets the canvas.
enum MVImageBlendOperation : unsigned {
  MVImageBlendNone = 0,  // source: replaces the area, transparent pixels included
  MVImageBlendOver = 1,  // drawn over what is there
};
using MVFrameBlend = MVImageBlendOperation;

class MVImageFrame : public os::Object {
 public:
  std::size_t index = 0;  // position in the file
  std::size_t width = 0;  // the frame's own picture, pixels
  std::size_t height = 0;
  std::size_t offsetX = 0;  // on the canvas, from its bottom-left corner
  std::size_t offsetY = 0;
  double duration = 0;  // seconds, as stored (no minimum)
  MVFrameDispose dispose = MVImageDisposeNone;
  MVFrameBlend blend = MVImageBlendNone;
  os::graphics::ImagePtr image;

  // A frame holding only an image.
  static std::shared_ptr<MVImageFrame> frameWithImage(os::graphics::ImagePtr image);
  // NSCopying: a frame of the receiver's class with every field copied (the
  // image is shared: images never change).
  virtual std::shared_ptr<MVImageFrame> copy() const;

  std::string className() const override { return "MVImageFrame"; }

 protected:
  void copyFieldsTo(MVImageFrame& other) const;
};
