// CALayer(MVColor): the layer's border colour as a UI colour, so a scene can
// give a layer's border a colour value.
//
// The pair is the property "borderUIColor" of the category class
// "CALayer(MVColor)" in os/runtime (os/ui/SceneKeyPath.h), so a scene sets
// it on a view's layer with the key path "layer.borderUIColor".
#pragma once

#include <optional>

#include "os/runtime/ClassBuilder.h"
#include "os/ui/Layer.h"

void setBorderUIColor(os::ui::Layer& layer, std::optional<os::ui::Color> color);
// The layer's current border colour (none when it has none).
std::optional<os::ui::Color> borderUIColor(const os::ui::Layer& layer);

// Registers the category's property with os/runtime (once; done whenever
// this header is included).
void registerCALayerMVColor();
OS_RUNTIME_REGISTER(CALayer_MVColor) { registerCALayerMVColor(); }
