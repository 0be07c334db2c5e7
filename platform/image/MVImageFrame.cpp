/*
 * Builds frames and duplicates them field by field, through one protected helper that subclasses
 * can reuse for their own copies.
 */
#include "platform/image/MVImageFrame.h"

std::shared_ptr<MVImageFrame> MVImageFrame::frameWithImage(os::graphics::ImagePtr image) {
  auto frame = std::make_shared<MVImageFrame>();
  frame->image = std::move(image);
  return frame;
}

// A field added to the class needs a line here, or copies keep its default.
void MVImageFrame::copyFieldsTo(MVImageFrame& other) const {
  other.index = index;
  other.width = width;
  other.height = height;
  other.offsetX = offsetX;
  other.offsetY = offsetY;
  other.duration = duration;
  other.dispose = dispose;
  other.blend = blend;
  other.image = image;
}

std::shared_ptr<MVImageFrame> MVImageFrame::copy() const {
  auto frame = std::make_shared<MVImageFrame>();
  copyFieldsTo(*frame);
  return frame;
}
