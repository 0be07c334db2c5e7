// The stack of current drawing contexts of a thread (UIGraphicsBeginImage-
// Context..., UIGraphicsGetCurrentContext, UIGraphicsPushContext).
#pragma once

#include <memory>

#include "os/graphics/Context.h"
#include "os/graphics/Image.h"

namespace os::graphics {

// Pushes a new image context (y-down, points). A scale of 0 means the main
// screen's. An empty size pushes nothing (the current context stays).
void beginImageContextWithOptions(Size size, bool opaque, double scale);
void beginImageContext(Size size);  // not opaque, scale 1
// The picture of the current context when it is an image context begun
// here, at its scale; nullptr otherwise.
ImagePtr getImageFromCurrentImageContext();
// Pops the context begun last (no effect without one).
void endImageContext();

// The current context of this thread, or nullptr.
std::shared_ptr<Context> getCurrentContext();
void pushContext(std::shared_ptr<Context> context);
void popContext();

}  // namespace os::graphics
