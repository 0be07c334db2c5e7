// Pictures drawn into PNG files, for the build-time tools that draw the
// images of the resource bundles.
#pragma once

#include <functional>
#include <string>

#include "os/graphics/Context.h"
#include "os/graphics/Geometry.h"

namespace os::graphics {

// Draws with the block into a transparent picture of the size (points) at
// the scale and writes it to path as PNG, atomically (a ".tmp" file beside
// it, then renamed), making the folder when needed. False on failure, with
// the reason on standard error after "<reporter>: ".
bool drawPNGFile(const std::string& path, Size size, double scale,
                 const std::function<void(Context&)>& draw, const char* reporter);

}  // namespace os::graphics
