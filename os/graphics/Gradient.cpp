/*
 * Pairs each colour with a location in 0..1 when the gradient is built.
 */
#include "os/graphics/Gradient.h"

#include <algorithm>

namespace os::graphics {

Gradient::Gradient(std::vector<Color> colors, std::vector<double> locations)
    : colors_(std::move(colors)) {
  std::size_t n = colors_.size();
  locations_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (i < locations.size()) {
      locations_[i] = std::clamp(locations[i], 0.0, 1.0);
    } else {
      // Three colours with locations {0.2} get 0.2, 0.5 and 1; a lone colour avoids dividing by
      // zero.
      locations_[i] = n == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(n - 1);
    }
  }
}

Gradient Gradient::withColorComponents(const std::vector<double>& c,
                                       const std::vector<double>& locations) {
  std::vector<Color> colors;
  // An incomplete last group is dropped: ten components give two colours.
  for (std::size_t i = 0; i + 3 < c.size(); i += 4) {
    colors.push_back(Color::colorWithRed(c[i], c[i + 1], c[i + 2], c[i + 3]));
  }
  return Gradient(std::move(colors), locations);
}

}  // namespace os::graphics
