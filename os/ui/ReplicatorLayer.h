#pragma once

#include <optional>
#include <string>

#include "os/ui/Layer.h"

namespace os::ui {

// ReplicatorLayer (CAReplicatorLayer): draws its sublayers instanceCount
// times, each copy moved by instanceTransform from the one before.
class ReplicatorLayer : public Layer {
 public:
  static std::shared_ptr<ReplicatorLayer> layer() { return std::make_shared<ReplicatorLayer>(); }
  long instanceCount = 1;
  double instanceDelay = 0;
  AffineTransform instanceTransform;
  std::optional<Color> instanceColor;
  double instanceRedOffset = 0;
  double instanceGreenOffset = 0;
  double instanceBlueOffset = 0;
  double instanceAlphaOffset = 0;
  bool preservesDepth = false;
  std::string className() const override { return "CAReplicatorLayer"; }
};

}  // namespace os::ui
