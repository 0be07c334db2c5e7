// _MVImageDecoderFrame: the decoder's own frame record.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/image/MVImageFrame.h"

class _MVImageDecoderFrame : public MVImageFrame {
 public:
  bool hasAlpha = false;    // always true as the decoder sets it
  bool isFullSize = false;  // covers the whole canvas at offset (0, 0)
  // The earliest frame from which the canvas must be rebuilt to draw this
  // one (its own index when it stands alone).
  std::size_t blendFromIndex = 0;

  std::shared_ptr<MVImageFrame> copy() const override;
  std::string className() const override { return "_MVImageDecoderFrame"; }
};
