/*
 * Copies base fields through copyFieldsTo, then the decoder's own, which each need a line here.
 */
#include "platform/image/_MVImageDecoderFrame.h"

std::shared_ptr<MVImageFrame> _MVImageDecoderFrame::copy() const {
  auto frame = std::make_shared<_MVImageDecoderFrame>();
  copyFieldsTo(*frame);
  frame->hasAlpha = hasAlpha;
  frame->isFullSize = isFullSize;
  frame->blendFromIndex = blendFromIndex;
  return frame;
}
