// Conversions from scene values (JSON as os::Value) to the types of os/ui:
// colours, rectangles, sizes, insets, fonts and images. Used by the class
// registrations (UIClasses.cpp) and the scene loader.
//
//   colour     "#RRGGBB", "#RRGGBBAA", a name ("white", "black", "clear",
//              "red", "green", "blue", "gray", "lightGray", "darkGray",
//              "yellow", "orange"), [r, g, b] or [r, g, b, a] (0...1), or
//              {"white": w, "alpha": a}
//   rectangle  [x, y, width, height] or {"x", "y", "width", "height"}
//   size       [width, height] or {"width", "height"}
//   insets     [top, left, bottom, right] or {"top", "left", "bottom", "right"}
//   font       a number (system font of that size), or {"size": s} with
//              "name" (a font name), or "weight": "bold" / a number
//   image      an image object (the loader resolves {"@image": "name"}), or
//              a name looked up in the main bundle
#pragma once

#include <optional>

#include "os/base/Value.h"
#include "os/text/Font.h"
#include "os/ui/Types.h"

namespace os::ui::scene {

std::optional<Color> colorFrom(const Value& v);
std::optional<Rect> rectFrom(const Value& v);
std::optional<Size> sizeFrom(const Value& v);
std::optional<EdgeInsets> insetsFrom(const Value& v);
text::FontPtr fontFrom(const Value& v);
ImagePtr imageFrom(const Value& v);
// A font as a scene value ({"name", "size", "weight"}).
Value toValue(const text::FontPtr& font);

}  // namespace os::ui::scene
