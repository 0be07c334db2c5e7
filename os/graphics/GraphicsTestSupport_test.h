// Shared by the graphics tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "os/graphics/Bitmap.h"

namespace os::graphics::testsupport {

inline constexpr double kPi = 3.14159265358979323846;

// Straight R G B A of a pixel of a bitmap, (x, y) from the top-left.
using Pixel = std::array<int, 4>;

inline Pixel px(const BitmapPtr& b, std::size_t x, std::size_t y) {
  std::uint8_t v[4];
  b->pixelRGBA(x, y, v);
  return {v[0], v[1], v[2], v[3]};
}

}  // namespace os::graphics::testsupport
