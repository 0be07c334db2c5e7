#include "platform/ui/CALayer+MVColor.h"

void setBorderUIColor(os::ui::Layer& layer, std::optional<os::ui::Color> color) {
  layer.setBorderColor(std::move(color));
}

std::optional<os::ui::Color> borderUIColor(const os::ui::Layer& layer) {
  return layer.borderColor();
}
