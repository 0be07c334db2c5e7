// Shadow (NSShadow): the shadow drawn under the glyphs of a run of text that
// carries it as kShadowAttributeName. The offset is in points with y growing
// downwards (a positive height puts the shadow below the text); the blur
// radius softens it over about that many points. A shadow changes nothing
// in how text is measured.
#pragma once

#include "os/graphics/Color.h"
#include "os/graphics/Geometry.h"

namespace os::text {

inline constexpr const char* kShadowAttributeName = "NSShadow";

struct Shadow {
  graphics::Color shadowColor = graphics::Color::colorWithWhite(0, 1.0 / 3.0);
  graphics::Size shadowOffset{0, -3};
  double shadowBlurRadius = 0;

  friend bool operator==(const Shadow& a, const Shadow& b) {
    return a.shadowColor == b.shadowColor && a.shadowOffset.width == b.shadowOffset.width &&
           a.shadowOffset.height == b.shadowOffset.height &&
           a.shadowBlurRadius == b.shadowBlurRadius;
  }
};

}  // namespace os::text
