// CALayer(MVColor): the layer's border colour as a UI colour, so a scene can
// give a layer's border a colour value.
#pragma once

#include <optional>

#include "os/ui/Layer.h"

void setBorderUIColor(os::ui::Layer& layer, std::optional<os::ui::Color> color);
// The layer's current border colour (none when it has none).
std::optional<os::ui::Color> borderUIColor(const os::ui::Layer& layer);
