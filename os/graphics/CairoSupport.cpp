/*
 * Turns bitmaps, paths and rectangles into cairo calls. surfaceFor gives cairo the bytes of a
 * bitmap's drawing copy, drawSurfaceInRect paints such a surface scaled into a rectangle, and
 * appendPath replays stored path elements. drawSurfaceInRect discards cr's current path, so a
 * caller that still needs it must save it first.
 */
#include "os/graphics/CairoSupport.h"

namespace os::graphics::cairo {

namespace {
// Only the address matters: it is the key under which a surface holds its bitmap reference.
cairo_user_data_key_t kBitmapKey;
void releaseBitmap(void* p) { delete static_cast<BitmapPtr*>(p); }
}  // namespace

cairo_surface_t* surfaceFor(const BitmapPtr& bitmap) {
  if (!bitmap) return nullptr;
  BitmapPtr dc = bitmap->drawingCopy();
  if (!dc) return nullptr;
  cairo_format_t f = dc->format().hasAlpha() ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      const_cast<unsigned char*>(dc->data()), f, static_cast<int>(dc->width()),
      static_cast<int>(dc->height()), static_cast<int>(dc->bytesPerRow()));
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  // Cairo does not copy the bytes, so the surface owns a BitmapPtr that is released with the
  // surface's last reference, even one held by a pattern.
  cairo_surface_set_user_data(s, &kBitmapKey, new BitmapPtr(dc), releaseBitmap);
  return s;
}

void appendPath(cairo_t* cr, const Path& path, bool skipFirstMove) {
  bool first = true;
  for (const PathElement& e : path.elements()) {
    switch (e.type) {
      case PathElement::Type::MoveTo:
        if (!(first && skipFirstMove)) cairo_move_to(cr, e.points[0].x, e.points[0].y);
        break;
      case PathElement::Type::LineTo:
        cairo_line_to(cr, e.points[0].x, e.points[0].y);
        break;
      case PathElement::Type::QuadCurveTo: {
        // With no current point the control point stands in as the start. Going two thirds of the
        // way from each end to the control point gives the equal cubic: (0,0), control (3,3), end
        // (6,0) yields (2,2) and (4,2).
        double x0 = e.points[0].x, y0 = e.points[0].y;
        if (cairo_has_current_point(cr)) cairo_get_current_point(cr, &x0, &y0);
        Point c = e.points[0], q = e.points[1];
        cairo_curve_to(cr, x0 + 2.0 / 3 * (c.x - x0), y0 + 2.0 / 3 * (c.y - y0),
                       q.x + 2.0 / 3 * (c.x - q.x), q.y + 2.0 / 3 * (c.y - q.y), q.x, q.y);
        break;
      }
      case PathElement::Type::CurveTo:
        cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y,
                       e.points[2].x, e.points[2].y);
        break;
      case PathElement::Type::Close:
        cairo_close_path(cr);
        break;
    }
    first = false;
  }
}

void drawSurfaceInRect(cairo_t* cr, cairo_surface_t* s, std::size_t w, std::size_t h, const Rect& r,
                       double alpha, cairo_filter_t filter) {
  // A zero size would make the scale singular and put cr into an error state.
  if (w == 0 || h == 0 || r.size.width == 0 || r.size.height == 0) return;
  cairo_save(cr);
  cairo_translate(cr, r.origin.x, r.origin.y);
  cairo_scale(cr, r.size.width / static_cast<double>(w), r.size.height / static_cast<double>(h));
  cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
  cairo_pattern_set_filter(p, filter);
  // Padding keeps the filter from blending transparency in at the edges; the clip below stops it
  // spreading.
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  cairo_set_source(cr, p);
  cairo_new_path(cr);
  cairo_rectangle(cr, 0, 0, static_cast<double>(w), static_cast<double>(h));
  cairo_clip(cr);
  cairo_paint_with_alpha(cr, alpha);
  cairo_pattern_destroy(p);
  cairo_restore(cr);
}

}  // namespace os::graphics::cairo
