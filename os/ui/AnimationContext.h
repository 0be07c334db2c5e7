// Internal to os/ui: the state shared by views, layers and the animation and
// layout machinery. Not for other modules.
#pragma once

#include <memory>

#include "os/base/Value.h"

namespace os::ui {
class Layer;
class Animation;
}  // namespace os::ui

namespace os::ui::detail {

// True while a view animation block is open and animations are enabled.
bool viewAnimationActive();
// Adds an animation of the key to the layer for the innermost open block.
void recordViewAnimation(Layer& layer, const char* key, const Value& from, const Value& to);
// Lets the open transactions wait for an animation just added to a layer.
void noteAnimationAdded(const std::shared_ptr<Animation>& animation);
// Queues one layout pass on the main queue (coalesced until it runs).
void scheduleLayoutPass();

}  // namespace os::ui::detail
