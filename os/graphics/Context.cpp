/*
 * Draws paths, images and gradients into a pixel buffer through cairo. Cairo holds the matrix,
 * clip, pen and path, while a parallel stack of GState holds colours, alpha, blend mode, filter
 * and mask, so the two stacks must be pushed and popped together. Fills, strokes, images and
 * gradients go through paint, which first takes in bytes written through data() and then applies
 * the mask. If cairo can't draw in the declared layout, it draws in its own buffer, which is
 * converted to a mirror when data() or makeImage() asks.
 */
#include "os/graphics/Context.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>

#include "os/graphics/CairoSupport.h"
#include "os/graphics/Image.h"

namespace os::graphics {

namespace {

// Shared by the whole process and atomic, so it can be read on one thread while another sets it.
std::atomic<double> gScreenScale{2.0};

cairo_operator_t toCairo(BlendMode m) {
  switch (m) {
    case BlendMode::Normal:
      return CAIRO_OPERATOR_OVER;
    case BlendMode::Multiply:
      return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::Screen:
      return CAIRO_OPERATOR_SCREEN;
    case BlendMode::Overlay:
      return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::Darken:
      return CAIRO_OPERATOR_DARKEN;
    case BlendMode::Lighten:
      return CAIRO_OPERATOR_LIGHTEN;
    case BlendMode::ColorDodge:
      return CAIRO_OPERATOR_COLOR_DODGE;
    case BlendMode::ColorBurn:
      return CAIRO_OPERATOR_COLOR_BURN;
    case BlendMode::SoftLight:
      return CAIRO_OPERATOR_SOFT_LIGHT;
    case BlendMode::HardLight:
      return CAIRO_OPERATOR_HARD_LIGHT;
    case BlendMode::Difference:
      return CAIRO_OPERATOR_DIFFERENCE;
    case BlendMode::Exclusion:
      return CAIRO_OPERATOR_EXCLUSION;
    case BlendMode::Hue:
      return CAIRO_OPERATOR_HSL_HUE;
    case BlendMode::Saturation:
      return CAIRO_OPERATOR_HSL_SATURATION;
    case BlendMode::Color:
      return CAIRO_OPERATOR_HSL_COLOR;
    case BlendMode::Luminosity:
      return CAIRO_OPERATOR_HSL_LUMINOSITY;
    case BlendMode::Clear:
      return CAIRO_OPERATOR_CLEAR;
    case BlendMode::Copy:
      return CAIRO_OPERATOR_SOURCE;
    case BlendMode::SourceIn:
      return CAIRO_OPERATOR_IN;
    case BlendMode::SourceOut:
      return CAIRO_OPERATOR_OUT;
    case BlendMode::SourceAtop:
      return CAIRO_OPERATOR_ATOP;
    case BlendMode::DestinationOver:
      return CAIRO_OPERATOR_DEST_OVER;
    case BlendMode::DestinationIn:
      return CAIRO_OPERATOR_DEST_IN;
    case BlendMode::DestinationOut:
      return CAIRO_OPERATOR_DEST_OUT;
    case BlendMode::DestinationAtop:
      return CAIRO_OPERATOR_DEST_ATOP;
    case BlendMode::XOR:
      return CAIRO_OPERATOR_XOR;
    case BlendMode::PlusDarker:
      // No exact counterpart; darken is the nearest of cairo's operators.
      return CAIRO_OPERATOR_DARKEN;
    case BlendMode::PlusLighter:
      return CAIRO_OPERATOR_ADD;
  }
  // A value that no case matches paints like Normal.
  return CAIRO_OPERATOR_OVER;
}

// Operators that also change the destination outside the drawn shape in
// cairo; the platform limits every blend to the shape.
bool unbounded(cairo_operator_t op) {
  return op == CAIRO_OPERATOR_IN || op == CAIRO_OPERATOR_OUT || op == CAIRO_OPERATOR_DEST_IN ||
         op == CAIRO_OPERATOR_DEST_ATOP;
}

// On a little-endian machine cairo's ARGB32 and RGB24 lie in memory as blue, green, red, then
// alpha or an unused byte. Only these layouts let cairo draw straight into the buffer that data()
// returns.
bool isNative(const PixelFormat& f) {
  return f == PixelFormat::premultipliedBGRA() || f == PixelFormat::opaqueBGRX();
}

}  // namespace

void setMainScreenScale(double scale) {
  // Zero, negative, NaN and infinite scales are ignored, so mainScreenScale() stays usable as the
  // fallback in createImageContext.
  if (scale > 0 && std::isfinite(scale)) gScreenScale = scale;
}
double mainScreenScale() { return gScreenScale.load(); }

struct Context::Impl {
  // One level of the state that cairo's own save and restore do not carry in this form. Each level
  // that has a mask owns one reference to it, so copying a level means taking another reference.
  struct GState {
    Color fill = Color::blackColor();
    Color stroke = Color::blackColor();
    double alpha = 1;
    // Kept beside cairo's operator because the mapping can't be reversed: Darken and PlusDarker
    // both become CAIRO_OPERATOR_DARKEN, yet blendMode() must return what was set.
    BlendMode blend = BlendMode::Normal;
    cairo_filter_t filter = CAIRO_FILTER_GOOD;
    cairo_surface_t* mask = nullptr;  // A8, device space; referenced
  };
  // The surface points into this storage, so the vector must not be resized or reassigned once
  // make has created the surface.
  std::vector<std::uint8_t> pixels;  // cairo's buffer (ARGB32 or RGB24)
  std::size_t stride = 0;
  std::vector<std::uint8_t> mirror;  // the declared layout when not native
  bool native = true;
  // True from the moment data() hands out the buffer until the next syncIn, meaning that the bytes
  // may have changed without cairo knowing.
  bool exposed = false;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  // Never empty: gs() reads the last entry, and restoreGState refuses to pop the first.
  std::vector<GState> states{GState()};
  double baseHeight = 0;  // device height in pixels

  GState& gs() { return states.back(); }
  const GState& gs() const { return states.back(); }
  ~Impl() {
    // The surface is released here, before the members are destroyed, so cairo lets go of the
    // pixels while the vector still exists. Masks are released per level, since each level holds
    // its own reference.
    for (GState& s : states) {
      if (s.mask) cairo_surface_destroy(s.mask);
    }
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }
};

// Builds the buffers, surface and starting matrix for both public creators. It returns null for an
// empty or too large size, a row length too short for the pixels, or a cairo failure; in the last
// case Impl's destructor releases whatever was already made.
std::shared_ptr<Context> Context::make(std::size_t w, std::size_t h, const PixelFormat& f,
                                       std::size_t bytesPerRow, double scale, bool yDown) {
  if (w == 0 || h == 0 || w > kMaxBitmapSide || h > kMaxBitmapSide || w * h > kMaxBitmapPixels) {
    return nullptr;
  }
  std::size_t tight = w * f.bitsPerPixel / 8;
  // A row length of 0 asks for the smallest multiple of 4 that fits: 5 grey pixels need 5 bytes,
  // and (5 + 3) / 4 * 4 gives 8.
  if (bytesPerRow == 0) bytesPerRow = (tight + 3) / 4 * 4;
  if (bytesPerRow < tight) return nullptr;
  std::shared_ptr<Context> c(new Context());
  c->width_ = w;
  c->height_ = h;
  c->format_ = f;
  c->bytesPerRow_ = bytesPerRow;
  c->scale_ = scale;
  c->yDown_ = yDown;
  c->impl_ = std::make_unique<Impl>();
  Impl& im = *c->impl_;
  // Only RGB without alpha counts as opaque. Grey and alpha-only contexts are drawn in ARGB32 and
  // converted, and they start out zeroed.
  bool opaque = !f.hasAlpha() && f.colorSpace == ColorSpace::DeviceRGB;
  cairo_format_t cf = opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
  // Cairo accepts only image strides that are a multiple of 4, so a BGRA context with another row
  // length also has to go through the mirror.
  im.native = isNative(f) && bytesPerRow % 4 == 0;
  im.stride =
      im.native ? bytesPerRow : static_cast<std::size_t>(cairo_format_stride_for_width(cf, w));
  im.pixels.assign(im.stride * h, 0);
  if (!im.native) im.mirror.assign(bytesPerRow * h, 0);
  if (opaque) {
    // An opaque context starts black with its unused byte set.
    for (std::size_t y = 0; y < h; ++y) {
      std::uint32_t* row = reinterpret_cast<std::uint32_t*>(im.pixels.data() + y * im.stride);
      std::fill(row, row + w, 0xFF000000u);
    }
    if (!im.native) {
      // The mirror was zeroed, so it is brought into line with the black just written to cairo's
      // buffer.
      convertPixels(im.pixels.data(), im.stride, PixelFormat::opaqueBGRX(), im.mirror.data(),
                    bytesPerRow, f, w, h);
    }
  }
  im.surface = cairo_image_surface_create_for_data(
      im.pixels.data(), cf, static_cast<int>(w), static_cast<int>(h), static_cast<int>(im.stride));
  if (cairo_surface_status(im.surface) != CAIRO_STATUS_SUCCESS) return nullptr;
  im.cr = cairo_create(im.surface);
  if (cairo_status(im.cr) != CAIRO_STATUS_SUCCESS) return nullptr;
  im.baseHeight = static_cast<double>(h);
  // Cairo's device space has y running down. A y-down context only needs the scale, while the
  // other kind is flipped: with h = 100, user y 10 lands on device y 90 and y 100 on the top edge.
  if (yDown) {
    cairo_scale(im.cr, scale, scale);
  } else {
    cairo_matrix_t m;
    cairo_matrix_init(&m, 1, 0, 0, -1, 0, static_cast<double>(h));
    cairo_set_matrix(im.cr, &m);
  }
  cairo_set_fill_rule(im.cr, CAIRO_FILL_RULE_WINDING);
  return c;
}

std::shared_ptr<Context> Context::createBitmap(std::size_t width, std::size_t height,
                                               std::size_t bitsPerComponent,
                                               std::size_t bytesPerRow, ColorSpace space,
                                               BitmapInfo info) {
  // Only 8-bit components are accepted, in three shapes: 32-bit RGB with premultiplied alpha or a
  // skipped byte, 8-bit grey without alpha, and 8-bit alpha alone. Anything else, such as RGB
  // whose alpha is not premultiplied, gives null. The resulting context has scale 1 and y running
  // up.
  PixelFormat f;
  f.bitsPerComponent = bitsPerComponent;
  f.colorSpace = space;
  f.bitmapInfo = info;
  BitmapInfo a = f.alphaInfo(), order = f.byteOrder();
  if (bitsPerComponent != 8) return nullptr;
  if (space == ColorSpace::DeviceRGB) {
    if (a != kImageAlphaPremultipliedLast && a != kImageAlphaPremultipliedFirst &&
        a != kImageAlphaNoneSkipLast && a != kImageAlphaNoneSkipFirst) {
      return nullptr;
    }
    if (order != kBitmapByteOrderDefault && order != kBitmapByteOrder32Big &&
        order != kBitmapByteOrder32Little) {
      return nullptr;
    }
    f.bitsPerPixel = 32;
  } else if (space == ColorSpace::DeviceGray) {
    if (a != kImageAlphaNone || order != kBitmapByteOrderDefault) return nullptr;
    f.bitsPerPixel = 8;
  } else if (space == ColorSpace::None) {
    if (a != kImageAlphaOnly) return nullptr;
    f.bitsPerPixel = 8;
  } else {
    return nullptr;
  }
  if (!f.isValid()) return nullptr;
  return make(width, height, f, bytesPerRow, 1.0, false);
}

std::shared_ptr<Context> Context::createImageContext(Size size, bool opaque, double scale) {
  // Written as a negated comparison so that NaN also falls back to the screen scale; the size test
  // below rejects NaN in the same way.
  if (!(scale > 0) || !std::isfinite(scale)) scale = mainScreenScale();
  if (!(size.width > 0) || !(size.height > 0)) return nullptr;
  // Part pixels round up, but the small subtraction keeps rounding noise from adding one:
  // 100.0000000001 gives 100 pixels, while 100.5 gives 101. The limit is tested while the values
  // are still doubles, because converting an out-of-range double to an integer is undefined.
  double pw = std::ceil(size.width * scale - 1e-9), ph = std::ceil(size.height * scale - 1e-9);
  if (pw > kMaxBitmapSide || ph > kMaxBitmapSide) return nullptr;
  return make(static_cast<std::size_t>(pw), static_cast<std::size_t>(ph),
              opaque ? PixelFormat::opaqueBGRX() : PixelFormat::premultipliedBGRA(), 0, scale,
              true);
}

Context::~Context() = default;

Size Context::size() const {
  // The size is in user units, not pixels: 200 pixels at scale 2 give 100.
  return {static_cast<double>(width_) / scale_, static_cast<double>(height_) / scale_};
}

// Takes in bytes that were written through the pointer from data(). It must run before cairo
// draws, or the drawing would mix with stale pixels and a later conversion would overwrite the
// caller's bytes in the mirror. It does nothing unless the buffer was handed out since the last
// call.
void Context::syncIn() {
  Impl& im = *impl_;
  if (!im.exposed) return;
  im.exposed = false;
  cairo_surface_flush(im.surface);
  if (!im.native) {
    PixelFormat cf = format_.colorSpace == ColorSpace::DeviceRGB && !format_.hasAlpha()
                         ? PixelFormat::opaqueBGRX()
                         : PixelFormat::premultipliedBGRA();
    convertPixels(im.mirror.data(), bytesPerRow_, format_, im.pixels.data(), im.stride, cf, width_,
                  height_);
  }
  // Needed even when the layout is native, because cairo may otherwise rely on what it knew of the
  // pixels before they were changed from outside.
  cairo_surface_mark_dirty(im.surface);
}

// Finishes cairo's pending drawing and, for a layout that is not native, rewrites the whole mirror
// from cairo's buffer.
void Context::syncOut() {
  Impl& im = *impl_;
  cairo_surface_flush(im.surface);
  if (!im.native) {
    // This choice has to agree with the surface format picked in make and with the one in syncIn,
    // or the conversion would misread the fourth byte.
    PixelFormat cf = format_.colorSpace == ColorSpace::DeviceRGB && !format_.hasAlpha()
                         ? PixelFormat::opaqueBGRX()
                         : PixelFormat::premultipliedBGRA();
    convertPixels(im.pixels.data(), im.stride, cf, im.mirror.data(), bytesPerRow_, format_, width_,
                  height_);
  }
}

// Earlier writes are taken in first, since syncOut would otherwise overwrite them in the mirror.
// The flag is set last because syncIn clears it. Bytes written through the pointer are picked up
// once, by the next syncIn, so call data() again before writing after a draw or makeImage().
std::uint8_t* Context::data() {
  syncIn();
  syncOut();
  impl_->exposed = true;
  return impl_->native ? impl_->pixels.data() : impl_->mirror.data();
}

BitmapPtr Context::makeImage() {
  syncIn();
  syncOut();
  const std::vector<std::uint8_t>& src = impl_->native ? impl_->pixels : impl_->mirror;
  return Bitmap::wrap(width_, height_, format_, bytesPerRow_, src);
}

// The cairo_t stays owned by the context and must not be destroyed by the caller.
cairo_t* Context::cairo() { return impl_->cr; }
// Call this before drawing through cairo(), so that bytes written through data() are taken in
// first. Nothing is needed afterwards, because data() and makeImage() run syncOut themselves.
void Context::prepareForDirectDrawing() { syncIn(); }
void Context::finishDirectDrawing() {}

// ---- state ----

void Context::saveGState() {
  cairo_save(impl_->cr);
  Impl::GState copy = impl_->gs();
  // The copied level shares the mask surface, so it takes its own reference, which restoreGState
  // or the destructor gives back.
  if (copy.mask) cairo_surface_reference(copy.mask);
  impl_->states.push_back(copy);
}

void Context::restoreGState() {
  // A restore without a matching save is ignored. This keeps the base level in place and stops
  // cairo_restore from putting cr into an error state.
  if (impl_->states.size() <= 1) return;
  if (impl_->gs().mask) cairo_surface_destroy(impl_->gs().mask);
  impl_->states.pop_back();
  cairo_restore(impl_->cr);
}

void Context::translateCTM(double tx, double ty) { cairo_translate(impl_->cr, tx, ty); }
void Context::scaleCTM(double sx, double sy) {
  if (sx == 0 || sy == 0) return;  // a singular matrix would break every later call
  cairo_scale(impl_->cr, sx, sy);
}
void Context::rotateCTM(double angle) { cairo_rotate(impl_->cr, angle); }
void Context::concatCTM(const AffineTransform& t) {
  // A transform with determinant 0 can't be inverted, so it is dropped as in scaleCTM.
  if (t.a * t.d - t.b * t.c == 0) return;
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
  cairo_transform(impl_->cr, &m);
}

AffineTransform Context::getCTM() const {
  cairo_matrix_t m;
  cairo_get_matrix(impl_->cr, &m);
  // Cairo's matrix ends in a device space with y running down, and flip turns that into one with y
  // running up from the bottom edge. In a fresh y-up context both matrices are the same flip, y to
  // baseHeight - y, so they cancel and the result is the identity.
  AffineTransform user{m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
  AffineTransform flip{1, 0, 0, -1, 0, impl_->baseHeight};
  return concat(user, flip);
}

// Colours are only stored here. setSourceFor turns them into a cairo source at paint time, so a
// later setAlpha still affects a colour set earlier.
void Context::setFillColor(const Color& c) { impl_->gs().fill = c; }
void Context::setStrokeColor(const Color& c) { impl_->gs().stroke = c; }
const Color& Context::fillColor() const { return impl_->gs().fill; }
const Color& Context::strokeColor() const { return impl_->gs().stroke; }
void Context::setLineWidth(double w) {
  // Negative and NaN widths are ignored and the old width stays.
  if (w >= 0) cairo_set_line_width(impl_->cr, w);
}
void Context::setLineCap(LineCap cap) {
  cairo_set_line_cap(impl_->cr, cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                                : cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                         : CAIRO_LINE_CAP_BUTT);
}
void Context::setLineJoin(LineJoin join) {
  cairo_set_line_join(impl_->cr, join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                                 : join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                           : CAIRO_LINE_JOIN_MITER);
}
void Context::setMiterLimit(double limit) { cairo_set_miter_limit(impl_->cr, limit); }
void Context::setLineDash(double phase, const std::vector<double>& lengths) {
  // Cairo treats a pattern whose lengths are all zero as an error that would stop all later
  // drawing, so such a list, like an empty one, gives a solid line.
  bool allZero = std::all_of(lengths.begin(), lengths.end(), [](double v) { return v <= 0; });
  if (lengths.empty() || allZero) {
    cairo_set_dash(impl_->cr, nullptr, 0, 0);
  } else {
    cairo_set_dash(impl_->cr, lengths.data(), static_cast<int>(lengths.size()), phase);
  }
}
void Context::setAlpha(double alpha) { impl_->gs().alpha = std::clamp(alpha, 0.0, 1.0); }
void Context::setBlendMode(BlendMode mode) {
  impl_->gs().blend = mode;
  cairo_set_operator(impl_->cr, toCairo(mode));
}
BlendMode Context::blendMode() const { return impl_->gs().blend; }
void Context::setShouldAntialias(bool on) {
  cairo_set_antialias(impl_->cr, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}
// Cairo keeps the filter on a pattern, not on the context, so the choice is stored here and
// applied whenever an image pattern is made.
void Context::setInterpolationQuality(InterpolationQuality q) {
  cairo_filter_t f = CAIRO_FILTER_GOOD;
  switch (q) {
    case InterpolationQuality::None:
      f = CAIRO_FILTER_NEAREST;
      break;
    case InterpolationQuality::Low:
      f = CAIRO_FILTER_FAST;
      break;
    case InterpolationQuality::High:
      f = CAIRO_FILTER_BEST;
      break;
    default:
      f = CAIRO_FILTER_GOOD;
      break;
  }
  impl_->gs().filter = f;
}

// ---- path ----

void Context::beginPath() { cairo_new_path(impl_->cr); }
void Context::moveToPoint(double x, double y) { cairo_move_to(impl_->cr, x, y); }
void Context::addLineToPoint(double x, double y) {
  if (!cairo_has_current_point(impl_->cr)) return;  // the platform ignores it too
  cairo_line_to(impl_->cr, x, y);
}
void Context::addCurveToPoint(double c1x, double c1y, double c2x, double c2y, double x, double y) {
  // Without this test cairo would start a subpath at the first control point.
  if (!cairo_has_current_point(impl_->cr)) return;
  cairo_curve_to(impl_->cr, c1x, c1y, c2x, c2y, x, y);
}
// Cairo has only cubic curves, so each control point is placed two thirds of the way from an end
// to the quadratic's control point. From (0,0) with control (0,3) to (3,3), they are (0,2) and
// (1,3).
void Context::addQuadCurveToPoint(double cx, double cy, double x, double y) {
  if (!cairo_has_current_point(impl_->cr)) return;
  double x0, y0;
  cairo_get_current_point(impl_->cr, &x0, &y0);
  cairo_curve_to(impl_->cr, x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0),
                 x + 2.0 / 3 * (cx - x), y + 2.0 / 3 * (cy - y), x, y);
}
void Context::closePath() { cairo_close_path(impl_->cr); }
void Context::addRect(const Rect& r) {
  cairo_rectangle(impl_->cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
}
void Context::addRects(const std::vector<Rect>& rects) {
  for (const Rect& r : rects) addRect(r);
}
void Context::addEllipseInRect(const Rect& r) { addPath(Path::bezierPathWithOvalInRect(r)); }
// A set clockwise flag means that angles decrease from start to end. Sweeps of a full turn or more
// are cut to one turn, since cairo would otherwise go round again: start 0 and end 5π becomes end
// 2π. A negative radius adds nothing.
void Context::addArc(double x, double y, double radius, double start, double end, int clockwise) {
  if (radius < 0) return;
  if (clockwise) {
    if (start - end >= 2 * std::numbers::pi) end = start - 2 * std::numbers::pi;
    cairo_arc_negative(impl_->cr, x, y, radius, start, end);
  } else {
    if (end - start >= 2 * std::numbers::pi) end = start + 2 * std::numbers::pi;
    cairo_arc(impl_->cr, x, y, radius, start, end);
  }
}
void Context::addArcToPoint(double x1, double y1, double x2, double y2, double radius) {
  if (!cairo_has_current_point(impl_->cr)) return;
  double x0, y0;
  cairo_get_current_point(impl_->cr, &x0, &y0);
  // Path does the tangent geometry on a scratch path that starts at the current point. Its opening
  // move is then skipped, because repeating it in cairo would begin a new subpath and break the
  // join with what came before.
  Path p;
  p.moveTo({x0, y0});
  p.addArcToPoint({x1, y1}, {x2, y2}, radius);
  cairo::appendPath(impl_->cr, p, /*skipFirstMove=*/true);
}
// The first point starts a new subpath, so the lines do not connect to the existing path. An empty
// list changes nothing.
void Context::addLines(const std::vector<Point>& pts) {
  for (std::size_t i = 0; i < pts.size(); ++i) {
    if (i == 0) {
      cairo_move_to(impl_->cr, pts[i].x, pts[i].y);
    } else {
      cairo_line_to(impl_->cr, pts[i].x, pts[i].y);
    }
  }
}
void Context::addPath(const Path& path) { cairo::appendPath(impl_->cr, path, false); }

bool Context::isPathEmpty() const {
  // The copy belongs to this method and is freed before returning; a path with no data elements is
  // empty.
  cairo_path_t* p = cairo_copy_path(impl_->cr);
  bool empty = p->num_data == 0;
  cairo_path_destroy(p);
  return empty;
}
Point Context::getPathCurrentPoint() const {
  double x = 0, y = 0;
  if (cairo_has_current_point(impl_->cr)) cairo_get_current_point(impl_->cr, &x, &y);
  return {x, y};
}
Rect Context::getPathBoundingBox() const {
  // Cairo reports all zeros for an empty path, which could pass for a real box at the origin, so
  // the null rectangle is returned instead.
  if (isPathEmpty()) return rectNull();
  double x0, y0, x1, y1;
  cairo_path_extents(impl_->cr, &x0, &y0, &x1, &y1);
  return Rect(x0, y0, x1 - x0, y1 - y0);
}
bool Context::pathContainsPoint(Point p, PathDrawingMode mode) const {
  cairo_t* cr = impl_->cr;
  // The hit test depends on the context's fill rule, so it is switched for the test and put back
  // afterwards. The combined modes accept a point that is in either the fill or the stroke, and
  // the stroke test uses the current line width, joins and dashes.
  cairo_fill_rule_t old = cairo_get_fill_rule(cr);
  bool eo = mode == PathDrawingMode::EOFill || mode == PathDrawingMode::EOFillStroke;
  cairo_set_fill_rule(cr, eo ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  bool in = false;
  if (mode == PathDrawingMode::Stroke) {
    in = cairo_in_stroke(cr, p.x, p.y);
  } else {
    in = cairo_in_fill(cr, p.x, p.y) ||
         ((mode == PathDrawingMode::FillStroke || mode == PathDrawingMode::EOFillStroke) &&
          cairo_in_stroke(cr, p.x, p.y));
  }
  cairo_set_fill_rule(cr, old);
  return in;
}

// ---- painting ----

template <typename F>
void Context::paint(F&& draw, bool) {
  // This comes before any drawing, so that bytes written through data() lie under the new paint.
  syncIn();
  Impl& im = *impl_;
  cairo_t* cr = im.cr;
  if (im.gs().mask) {
    // With a mask, the shape is first drawn normally into a temporary group, where the drawing
    // code also sees OVER as the operator. Popping the group brings the blend operator back, so
    // blending with the destination happens once, as the group is painted through the mask.
    cairo_push_group(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    draw();
    cairo_pop_group_to_source(cr);
    cairo_save(cr);
    // The mask is stored in device pixels, so it has to be placed without the user matrix. The
    // group does not move, because a source stays fixed to the matrix in force when it was set.
    cairo_identity_matrix(cr);
    cairo_mask_surface(cr, im.gs().mask, 0, 0);
    cairo_restore(cr);
  } else {
    draw();
  }
}

// Sets cairo's source for a colour. For an image pattern the alpha argument is not used, since a
// surface source has no overall alpha; fillCurrent and strokeCurrent apply it with
// cairo_paint_with_alpha instead.
void Context::setSourceFor(const Color& c, double alpha) {
  cairo_t* cr = impl_->cr;
  if (c.model() == Color::Model::Pattern && c.patternImage()) {
    const Image& img = *c.patternImage();
    BitmapPtr bmp = img.CGImage();
    cairo_surface_t* s = bmp ? cairo::surfaceFor(bmp) : nullptr;
    if (s) {
      cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
      cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
      cairo_matrix_t m;
      // The pattern matrix goes from user units to image pixels, so a 100-pixel tile at scale 2
      // repeats every 50 units. A scale that is not positive counts as 1.
      double sc = img.scale() > 0 ? img.scale() : 1;
      cairo_matrix_init_scale(&m, sc, sc);
      cairo_pattern_set_matrix(p, &m);
      cairo_set_source(cr, p);
      // The context now holds the pattern and the pattern holds the surface, so the local
      // references can go.
      cairo_pattern_destroy(p);
      cairo_surface_destroy(s);
      return;
    }
    // An image that yields no surface gives a transparent source.
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    return;
  }
  cairo_set_source_rgba(cr, c.red(), c.green(), c.blue(), c.alpha() * alpha);
}

void Context::fillCurrent(bool evenOdd, bool preserve) {
  Impl& im = *impl_;
  cairo_t* cr = im.cr;
  // Filling and clipping both consume the path, so a copy is kept when a stroke of the same
  // outline is to follow.
  cairo_path_t* saved = preserve ? cairo_copy_path(cr) : nullptr;
  paint(
      [&] {
        cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        const Color& c = im.gs().fill;
        bool solid = c.model() != Color::Model::Pattern;
        // A solid colour with an ordinary operator can be filled directly, with the state's alpha
        // folded into the source.
        if (solid && !unbounded(cairo_get_operator(cr))) {
          setSourceFor(c, im.gs().alpha);
          cairo_fill(cr);
        } else {
          // Clipping to the path and painting inside it serves two cases: it confines operators
          // that reach beyond the shape, and it lets a pattern take the state's alpha. Alpha is
          // applied in just one of the two calls, so it never counts twice. The restore removes
          // the clip but not the path change.
          cairo_save(cr);
          cairo_clip(cr);
          setSourceFor(c, solid ? im.gs().alpha : 1.0);
          cairo_paint_with_alpha(cr, solid ? 1.0 : im.gs().alpha);
          cairo_restore(cr);
        }
      },
      true);
  // Whichever way was taken, the path ends up empty unless it was to be preserved.
  cairo_new_path(cr);
  if (saved) {
    cairo_append_path(cr, saved);
    cairo_path_destroy(saved);
  }
}

void Context::strokeCurrent(bool preserve) {
  Impl& im = *impl_;
  cairo_t* cr = im.cr;
  cairo_path_t* saved = preserve ? cairo_copy_path(cr) : nullptr;
  paint(
      [&] {
        const Color& c = im.gs().stroke;
        bool solid = c.model() != Color::Model::Pattern;
        cairo_save(cr);
        // A stroke can't be used as a clip directly, so the stroke's bounding box limits how far
        // these operators reach. cairo_clip consumes the path, which is why the outline is copied
        // first and appended again for the stroke itself.
        if (unbounded(cairo_get_operator(cr))) {
          double x0, y0, x1, y1;
          cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
          cairo_path_t* path = cairo_copy_path(cr);
          cairo_new_path(cr);
          cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
          cairo_clip(cr);
          cairo_append_path(cr, path);
          cairo_path_destroy(path);
        }
        if (solid) {
          setSourceFor(c, im.gs().alpha);
          cairo_stroke(cr);
        } else {
          // Cairo has no stroke call that takes an alpha, so the pattern is stroked at full
          // strength into a group, and the group is painted with the state's alpha.
          cairo_push_group(cr);
          setSourceFor(c, 1.0);
          cairo_stroke(cr);
          cairo_pop_group_to_source(cr);
          cairo_paint_with_alpha(cr, im.gs().alpha);
        }
        cairo_restore(cr);
      },
      true);
  cairo_new_path(cr);
  if (saved) {
    cairo_append_path(cr, saved);
    cairo_path_destroy(saved);
  }
}

void Context::fillPath() { fillCurrent(false, false); }
void Context::eoFillPath() { fillCurrent(true, false); }
void Context::strokePath() { strokeCurrent(false); }
void Context::drawPath(PathDrawingMode mode) {
  switch (mode) {
    case PathDrawingMode::Fill:
      fillCurrent(false, false);
      break;
    case PathDrawingMode::EOFill:
      fillCurrent(true, false);
      break;
    case PathDrawingMode::Stroke:
      strokeCurrent(false);
      break;
    case PathDrawingMode::FillStroke:
      // The fill preserves the path because the stroke after it needs the same outline; the stroke
      // then leaves it empty.
      fillCurrent(false, true);
      strokeCurrent(false);
      break;
    case PathDrawingMode::EOFillStroke:
      fillCurrent(true, true);
      strokeCurrent(false);
      break;
  }
}

namespace {
// Runs f with the context's path replaced, keeping the current path.
template <typename F>
void withOwnPath(cairo_t* cr, F&& f) {
  // cairo_save does not cover the path, so it is copied by hand. The copy is in user coordinates
  // and is mapped again when appended, so f must leave the matrix as it found it.
  cairo_path_t* saved = cairo_copy_path(cr);
  cairo_new_path(cr);
  f();
  cairo_new_path(cr);
  cairo_append_path(cr, saved);
  cairo_path_destroy(saved);
}
}  // namespace

void Context::fillRect(const Rect& r) {
  withOwnPath(impl_->cr, [&] {
    addRect(r);
    fillCurrent(false, false);
  });
}
void Context::fillRects(const std::vector<Rect>& rects) {
  // The rectangles are filled as one path, so where two of positive size overlap, a colour of
  // alpha 0.5 still covers once at 0.5 and not twice.
  withOwnPath(impl_->cr, [&] {
    addRects(rects);
    fillCurrent(false, false);
  });
}
void Context::strokeRect(const Rect& r) {
  withOwnPath(impl_->cr, [&] {
    addRect(r);
    strokeCurrent(false);
  });
}
void Context::strokeRectWithWidth(const Rect& r, double w) {
  // cairo_save alone is enough, since only cairo's line width changes. A negative width is ignored
  // by setLineWidth, and the stroke then uses the current one.
  cairo_save(impl_->cr);
  setLineWidth(w);
  strokeRect(r);
  cairo_restore(impl_->cr);
}
void Context::clearRect(const Rect& r) {
  // Clearing does not go through paint, so it has to take in outside writes itself. The state's
  // mask, colours, alpha and blend mode play no part, but cairo's clip still limits the area.
  syncIn();
  cairo_t* cr = impl_->cr;
  withOwnPath(cr, [&] {
    cairo_save(cr);
    addRect(r);
    // Without an alpha channel there is no transparency to clear to, so black is written instead,
    // matching how make starts such a context.
    bool opaque = format_.colorSpace == ColorSpace::DeviceRGB && !format_.hasAlpha();
    if (opaque) {
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_set_source_rgb(cr, 0, 0, 0);
    } else {
      cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    }
    cairo_fill(cr);
    cairo_restore(cr);
  });
}
void Context::fillEllipseInRect(const Rect& r) {
  withOwnPath(impl_->cr, [&] {
    addEllipseInRect(r);
    fillCurrent(false, false);
  });
}
void Context::strokeEllipseInRect(const Rect& r) {
  withOwnPath(impl_->cr, [&] {
    addEllipseInRect(r);
    strokeCurrent(false);
  });
}
void Context::strokeLineSegments(const std::vector<Point>& pts) {
  withOwnPath(impl_->cr, [&] {
    // Points are used in pairs, and a leftover is ignored: 5 points give 2 segments. Testing i + 1
    // also avoids an unsigned underflow on an empty list. All segments share one stroke, so
    // crossings are not painted twice.
    for (std::size_t i = 0; i + 1 < pts.size(); i += 2) {
      cairo_move_to(impl_->cr, pts[i].x, pts[i].y);
      cairo_line_to(impl_->cr, pts[i + 1].x, pts[i + 1].y);
    }
    strokeCurrent(false);
  });
}

// ---- clipping ----

void Context::clip() {
  // The rule is set on each call because an earlier fill or clip may have left the other one. The
  // new clip is intersected with the old, so only restoreGState can widen it again, and the path
  // is consumed.
  cairo_set_fill_rule(impl_->cr, CAIRO_FILL_RULE_WINDING);
  cairo_clip(impl_->cr);
}
void Context::eoClip() {
  cairo_set_fill_rule(impl_->cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_clip(impl_->cr);
}
void Context::clipToRect(const Rect& r) {
  withOwnPath(impl_->cr, [&] {
    addRect(r);
    clip();
  });
}
void Context::clipToRects(const std::vector<Rect>& rects) {
  withOwnPath(impl_->cr, [&] {
    // The rectangles form one path, so the clip becomes their union within the old clip. An empty
    // list gives an empty path and so clips everything away.
    addRects(rects);
    clip();
  });
}

void Context::clipToMask(const Rect& r, const BitmapPtr& mask) {
  if (!mask) return;
  Impl& im = *impl_;
  // The mask's coverage as alpha.
  BitmapPtr coverage;
  // An image with alpha supplies its alpha as coverage. One without alpha is converted to grey and
  // each grey value becomes coverage, so white lets paint through and black blocks it.
  if (mask->format().hasAlpha()) {
    coverage = mask;
  } else {
    auto gray = mask->convertedTo(PixelFormat::gray8());
    if (!gray) return;
    auto a =
        Bitmap::create(mask->width(), mask->height(), {8, 8, ColorSpace::None, kImageAlphaOnly});
    if (!a) return;
    for (std::size_t y = 0; y < gray->height(); ++y) {
      // Copied row by row, since the two bitmaps need not have the same row length.
      std::memcpy(a->mutableRow(y), gray->row(y), gray->width());
    }
    coverage = a;
  }
  cairo_surface_t* src = cairo::surfaceFor(coverage);
  if (!src) return;
  // The mask covers the whole context at one value per device pixel. Drawing it under the current
  // matrix fixes it in place, so later matrix changes do not move it.
  cairo_surface_t* m = cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(width_),
                                                  static_cast<int>(height_));
  cairo_t* mc = cairo_create(m);
  cairo_matrix_t ctm;
  cairo_get_matrix(im.cr, &ctm);
  cairo_set_matrix(mc, &ctm);
  cairo::drawSurfaceInRect(mc, src, coverage->width(), coverage->height(), r, 1.0, im.gs().filter);
  // Masks accumulate as clips do: DEST_IN multiplies the new coverage by the old, so 0.5 under 0.5
  // leaves 0.25. Only this level's reference to the old mask is dropped; saved levels keep theirs
  // and get the old mask back on restore.
  if (im.gs().mask) {
    cairo_identity_matrix(mc);
    cairo_set_operator(mc, CAIRO_OPERATOR_DEST_IN);
    cairo_set_source_surface(mc, im.gs().mask, 0, 0);
    cairo_paint(mc);
    cairo_surface_destroy(im.gs().mask);
  }
  cairo_destroy(mc);
  cairo_surface_destroy(src);
  // The state takes over the reference from cairo_image_surface_create, so m is not destroyed
  // here.
  im.gs().mask = m;
  // Nothing is painted outside the mask's rectangle either.
  clipToRect(r);
}

Rect Context::getClipBoundingBox() const {
  // The extents come back in user units under the current matrix, not in pixels.
  double x0, y0, x1, y1;
  cairo_clip_extents(impl_->cr, &x0, &y0, &x1, &y1);
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

// ---- images and gradients ----

void Context::drawImage(const Rect& r, const BitmapPtr& image) {
  if (!image || r.size.width == 0 || r.size.height == 0) return;
  cairo_surface_t* s = cairo::surfaceFor(image);
  if (!s) return;
  Impl& im = *impl_;
  // drawSurfaceInRect empties the path, so the caller's path is set aside around it.
  withOwnPath(im.cr, [&] {
    paint(
        [&] {
          // Lower-level convention: the first row at the rectangle's maximum y.
          Rect flipped(r.origin.x, r.origin.y + r.size.height, r.size.width, -r.size.height);
          // With y 10 and height 20, the flipped rectangle starts at y 30 with height -20, so the
          // first row lies at 30 and the last ends at 10.
          cairo::drawSurfaceInRect(im.cr, s, image->width(), image->height(), flipped,
                                   im.gs().alpha, im.gs().filter);
        },
        true);
  });
  cairo_surface_destroy(s);
}

// Like drawImage but without the flip: the first row lies at r's origin y, which shows the image
// upright where y runs down.
void Context::drawImageTopDown(const Rect& r, const BitmapPtr& image) {
  if (!image || r.size.width == 0 || r.size.height == 0) return;
  cairo_surface_t* s = cairo::surfaceFor(image);
  if (!s) return;
  Impl& im = *impl_;
  withOwnPath(im.cr, [&] {
    paint(
        [&] {
          cairo::drawSurfaceInRect(im.cr, s, image->width(), image->height(), r, im.gs().alpha,
                                   im.gs().filter);
        },
        true);
  });
  cairo_surface_destroy(s);
}

// Uses the image as a stencil: its alpha decides where color is painted and its own colours are
// ignored. An image without alpha counts as fully covered, so it gives a plain filled rectangle.
void Context::fillImageAlpha(const Rect& r, const BitmapPtr& image, const Color& color) {
  if (!image || r.size.width == 0 || r.size.height == 0) return;
  cairo_surface_t* s = cairo::surfaceFor(image);
  if (!s) return;
  Impl& im = *impl_;
  cairo_t* cr = im.cr;
  withOwnPath(cr, [&] {
    paint(
        [&] {
          cairo_save(cr);
          cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
          cairo_clip(cr);
          // From here one unit is one image pixel, so the mask pattern needs no matrix of its own.
          cairo_translate(cr, r.origin.x, r.origin.y);
          cairo_scale(cr, r.size.width / static_cast<double>(image->width()),
                      r.size.height / static_cast<double>(image->height()));
          cairo_set_source_rgba(cr, color.red(), color.green(), color.blue(),
                                color.alpha() * im.gs().alpha);
          cairo_pattern_t* mask = cairo_pattern_create_for_surface(s);
          cairo_pattern_set_filter(mask, im.gs().filter);
          cairo_mask(cr, mask);
          cairo_pattern_destroy(mask);
          cairo_restore(cr);
        },
        true);
  });
  cairo_surface_destroy(s);
}

void Context::drawTiledImage(const Rect& r, const BitmapPtr& image) {
  // Unlike drawImage, negative sizes are refused as well as zero ones. Here r is the size and
  // position of one tile, and the tiles repeat over the whole clip.
  if (!image || r.size.width <= 0 || r.size.height <= 0) return;
  cairo_surface_t* s = cairo::surfaceFor(image);
  if (!s) return;
  Impl& im = *impl_;
  cairo_t* cr = im.cr;
  withOwnPath(cr, [&] {
    paint(
        [&] {
          cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
          cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
          cairo_pattern_set_filter(p, im.gs().filter);
          cairo_matrix_t m;
          // pattern space = image pixels; user -> pattern.
          cairo_matrix_init(&m, image->width() / r.size.width, 0, 0,
                            -static_cast<double>(image->height()) / r.size.height,
                            -r.origin.x * image->width() / r.size.width,
                            (r.origin.y + r.size.height) * image->height() / r.size.height);
          // For a 100 by 100 image and r = (0, 0, 50, 50), user (0, 50) maps to pixel (0, 0) and
          // (50, 0) to (100, 100), so each tile has its first row at the maximum y.
          cairo_pattern_set_matrix(p, &m);
          cairo_set_source(cr, p);
          cairo_paint_with_alpha(cr, im.gs().alpha);
          cairo_pattern_destroy(p);
        },
        true);
  });
  cairo_surface_destroy(s);
}

namespace {
// Pairs colours and locations by index, so there must be a location for each colour. Only the
// colours' own alpha goes in here; the state's alpha is applied when the gradient is painted.
void addStops(cairo_pattern_t* p, const Gradient& g) {
  for (std::size_t i = 0; i < g.colors().size(); ++i) {
    const Color& c = g.colors()[i];
    cairo_pattern_add_color_stop_rgba(p, g.locations()[i], c.red(), c.green(), c.blue(), c.alpha());
  }
}
double clipReach(cairo_t* cr, Point a, Point b) {
  double x0, y0, x1, y1;
  cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
  // Adds up the clip box's diagonal and each point's largest distance along an axis to the box's
  // sides. The final 1 keeps the result above zero: for the box (0,0) to (3,4) and both points at
  // the origin, it is 5 + 4 + 4 + 1 = 14.
  double reach = std::hypot(x1 - x0, y1 - y0);
  for (Point p : {a, b}) {
    reach += std::max(
        {std::fabs(p.x - x0), std::fabs(p.x - x1), std::fabs(p.y - y0), std::fabs(p.y - y1)});
  }
  return reach + 1;
}
}  // namespace

void Context::drawLinearGradient(const Gradient& g, Point start, Point end,
                                 GradientDrawingOptions options) {
  if (g.colors().empty()) return;
  Impl& im = *impl_;
  cairo_t* cr = im.cr;
  double len = std::hypot(end.x - start.x, end.y - start.y);
  // The direction is found by dividing by the length, so coinciding points draw nothing.
  if (len == 0) return;
  bool before = options & kGradientDrawsBeforeStartLocation;
  bool after = options & kGradientDrawsAfterEndLocation;
  withOwnPath(cr, [&] {
    paint(
        [&] {
          cairo_save(cr);
          double dx = (end.x - start.x) / len, dy = (end.y - start.y) / len;
          double nx = -dy, ny = dx;
          // Cairo's extend mode works on both ends at once, so painting past just one end takes
          // PAD plus a clip that cuts off the other. With both options or neither, no clip is
          // needed.
          if (before != after) {
            double B = clipReach(cr, start, end);
            // Keep the half-plane on the side that is drawn.
            Point base = before ? end : start;
            // With only the after option, start (0,0) and end (10,0), the base is the start and
            // dir is 1. The clip then begins at x = 0 and runs towards larger x, so the last
            // colour continues past 10 and nothing appears left of 0.
            double dir = before ? -1 : 1;
            cairo_move_to(cr, base.x + nx * B, base.y + ny * B);
            cairo_line_to(cr, base.x - nx * B, base.y - ny * B);
            cairo_line_to(cr, base.x - nx * B + dir * dx * B, base.y - ny * B + dir * dy * B);
            cairo_line_to(cr, base.x + nx * B + dir * dx * B, base.y + ny * B + dir * dy * B);
            cairo_close_path(cr);
            cairo_clip(cr);
          }
          cairo_pattern_t* p = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
          addStops(p, g);
          // NONE leaves the area beyond both ends transparent, while PAD continues the end
          // colours.
          cairo_pattern_set_extend(p, (before || after) ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
          cairo_set_source(cr, p);
          cairo_paint_with_alpha(cr, im.gs().alpha);
          cairo_pattern_destroy(p);
          cairo_restore(cr);
        },
        false);
  });
}

void Context::drawRadialGradient(const Gradient& g, Point c0, double r0, Point c1, double r1,
                                 GradientDrawingOptions options) {
  if (g.colors().empty() || r0 < 0 || r1 < 0) return;
  Impl& im = *impl_;
  cairo_t* cr = im.cr;
  bool before = options & kGradientDrawsBeforeStartLocation;
  bool after = options & kGradientDrawsAfterEndLocation;
  withOwnPath(cr, [&] {
    paint(
        [&] {
          cairo_save(cr);
          if (before != after) {
            if (after) {
              // Not before the start: leave out the start circle.
              double B = clipReach(cr, c0, c1);
              // The even-odd rule turns the start circle into a hole in this large rectangle.
              // cairo_new_sub_path keeps cairo_arc from drawing a line to the circle from the
              // rectangle's corner, and the cairo_restore below puts the fill rule back.
              cairo_rectangle(cr, c0.x - B, c0.y - B, 2 * B, 2 * B);
              cairo_new_sub_path(cr);
              cairo_arc(cr, c0.x, c0.y, r0, 0, 2 * std::numbers::pi);
              cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
              cairo_clip(cr);
            } else {
              // With only the before option, the clip to the end circle stops the padding from
              // spreading outside it.
              cairo_arc(cr, c1.x, c1.y, r1, 0, 2 * std::numbers::pi);
              cairo_clip(cr);
            }
          }
          cairo_pattern_t* p = cairo_pattern_create_radial(c0.x, c0.y, r0, c1.x, c1.y, r1);
          addStops(p, g);
          cairo_pattern_set_extend(p, (before || after) ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
          cairo_set_source(cr, p);
          cairo_paint_with_alpha(cr, im.gs().alpha);
          cairo_pattern_destroy(p);
          cairo_restore(cr);
        },
        false);
  });
}

}  // namespace os::graphics
