// Internal helpers between os/graphics and cairo (not for other modules).
#pragma once

#include <cairo.h>

#include "os/graphics/Bitmap.h"
#include "os/graphics/Geometry.h"
#include "os/graphics/Path.h"

namespace os::graphics::cairo {

// A cairo surface over the bitmap's drawing copy, keeping it alive; the
// caller destroys the surface. nullptr when it cannot be made.
cairo_surface_t* surfaceFor(const BitmapPtr& bitmap);
// Appends a path to the current cairo path.
void appendPath(cairo_t* cr, const Path& path, bool skipFirstMove);
// Paints a w × h surface so that pixel (0, 0) lands at r's origin and
// (w, h) at its far corner (negative sizes mirror), clipped to r.
void drawSurfaceInRect(cairo_t* cr, cairo_surface_t* s, std::size_t w, std::size_t h, const Rect& r,
                       double alpha, cairo_filter_t filter);

}  // namespace os::graphics::cairo
