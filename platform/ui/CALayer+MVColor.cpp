/*
 * Makes a layer's border colour settable from scenes by binding two free functions as one category
 * property.
 */
#include <mutex>

#include "os/ui/PropertyTypes.h"
#include "os/ui/Registration.h"
#include "os/ui/SceneKeyPath.h"
#include "platform/ui/CALayer+MVColor.h"

void setBorderUIColor(os::ui::Layer& layer, std::optional<os::ui::Color> color) {
  layer.setBorderColor(std::move(color));
}

std::optional<os::ui::Color> borderUIColor(const os::ui::Layer& layer) {
  return layer.borderColor();
}

void registerCALayerMVColor() {
  static std::once_flag once;
  // Registration is requested from each file that includes the header; the flag lets the first
  // request do the work.
  std::call_once(once, [] {
    os::ui::registerClasses();  // CALayer keeps the layer's C++ type
    os::runtime::ClassBuilder<os::ui::Layer>(os::ui::categoryClassName("CALayer", "MVColor"), "")
        .factory({})
        .property("borderUIColor", &borderUIColor, &setBorderUIColor);
  });
}
