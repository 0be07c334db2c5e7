#include "os/text/StringDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "os/graphics/ImageContext.h"
#include "os/text/TextLayout.h"
#include "os/text/TextSystem.h"

namespace os::text {

namespace {

using detail::TextLayout;

// A label wraps by words whatever its paragraph style says (by characters
// when it says so) and truncates only its last line: the text with every
// paragraph style made a wrapping one; the truncation asked (if any) in
// *truncation.
AttributedString labelWrapped(const AttributedString& text,
                              std::optional<LineBreakMode>* truncation) {
  AttributedString copy = text;
  copy.enumerateAttribute(kParagraphStyleAttributeName, {0, copy.length()},
                          [&](const AttributeValue& v, os::Range16 r, bool*) {
                            if (const ParagraphStyle* ps = v.paragraphStyle()) {
                              ParagraphStyle wrapped = *ps;
                              switch (ps->lineBreakMode) {
                                case LineBreakMode::ByTruncatingHead:
                                case LineBreakMode::ByTruncatingTail:
                                case LineBreakMode::ByTruncatingMiddle:
                                  if (truncation && !*truncation) *truncation = ps->lineBreakMode;
                                  break;
                                default:
                                  break;
                              }
                              if (wrapped.lineBreakMode != LineBreakMode::ByCharWrapping) {
                                wrapped.lineBreakMode = LineBreakMode::ByWordWrapping;
                              }
                              copy.addAttribute(kParagraphStyleAttributeName, wrapped, r);
                            }
                          });
  return copy;
}

}  // namespace

graphics::Rect boundingRectWithSize(const AttributedString& text, graphics::Size size,
                                    StringDrawingOptions options) {
  if (text.length() == 0) return {};
  std::lock_guard<std::recursive_mutex> lock(detail::textMutex());
  const bool multi = options & kStringDrawingUsesLineFragmentOrigin;
  const TextLayout l(text, size.width, !multi, {0, multi ? size.height : 0, false});
  const graphics::Size s = l.sizes().sizeWithinHeight;
  if (!multi) {
    // Measured from the baseline: the rectangle starts above it.
    const double baseline = static_cast<double>(l.lines().front().baseline) / PANGO_SCALE;
    return graphics::Rect(0, -baseline, s.width, s.height);
  }
  return graphics::Rect(0, 0, s.width, s.height);
}

graphics::Rect boundingRectWithSize(const std::string& text, graphics::Size size,
                                    StringDrawingOptions options, const Attributes& attributes) {
  return boundingRectWithSize(AttributedString(text, attributes), size, options);
}

graphics::Size sizeWithAttributes(const std::string& text, const Attributes& attributes) {
  AttributedString s(text, attributes);
  if (s.length() == 0) return {};
  std::lock_guard<std::recursive_mutex> lock(detail::textMutex());
  return TextLayout(s, 0, true, {0, 0, false}).sizes().size;
}

graphics::Size sizeThatFits(const AttributedString& text, graphics::Size bounds,
                            int numberOfLines) {
  if (text.length() == 0) return {};
  std::lock_guard<std::recursive_mutex> lock(detail::textMutex());
  const AttributedString copy = labelWrapped(text, nullptr);
  // One line: no wrapping, and only the first line counts (a line break
  // ends what the label shows).
  const std::size_t maxLines = numberOfLines > 0 ? static_cast<std::size_t>(numberOfLines) : 0;
  // Of one long line, only as much as the width shows.
  const TextLayout l(copy, numberOfLines == 1 ? 0 : bounds.width, false,
                     {maxLines, bounds.height, false, numberOfLines == 1 ? bounds.width : 0});
  graphics::Size s = l.sizes().size;
  if (bounds.width > 0) s.width = std::min(s.width, bounds.width);
  if (bounds.height > 0) s.height = std::min(s.height, bounds.height);
  return {std::ceil(s.width - 1e-9), std::ceil(s.height - 1e-9)};
}

std::size_t numberOfLines(const AttributedString& text, double width) {
  if (text.length() == 0) return 0;
  std::lock_guard<std::recursive_mutex> lock(detail::textMutex());
  return TextLayout(text, width, false, {0, 0, false}).sizes().lines;
}

std::size_t closestPositionToPoint(const AttributedString& text, double width,
                                   graphics::Point point) {
  if (text.length() == 0) return 0;
  std::lock_guard<std::recursive_mutex> lock(detail::textMutex());
  const TextLayout l(text, width, false);
  const std::size_t at = l.byteNearest(point);
  const std::vector<std::size_t> offsets = detail::byteOffsets(text.string16());
  return static_cast<std::size_t>(std::lower_bound(offsets.begin(), offsets.end(), at) -
                                  offsets.begin());
}

namespace {
// How a text is laid out and which of its lines are drawn.
struct Drawing {
  double width = 0;
  bool singleLine = false;
  TextLayout::Limits limits;
  // The lines shown: at most `lines` (0: all laid out) that end within
  // `height` (0 or less: no limit; the first always).
  std::size_t lines = 0;
  double height = 0;
  // The last line shown truncated as the style asks when text is left over
  // (a label's).
  bool truncateLast = false;
};

// The text laid out as `how` says, only the lines shown kept (the last one
// truncated when asked). Caller holds the text mutex.
std::unique_ptr<TextLayout> layOut(const AttributedString& text, const Drawing& how,
                                   std::optional<LineBreakMode> truncation) {
  auto l = std::make_unique<TextLayout>(text, how.width, how.singleLine, how.limits);
  const std::size_t shown = l->linesWithin(how.lines, how.height);
  if (how.truncateLast && truncation) {
    l->truncateAfter(shown, *truncation);
  } else {
    l->truncateAfter(shown, LineBreakMode::ByClipping);
  }
  return l;
}

// How far right of x the context's clip reaches (one line is laid out only
// as far as it shows).
double visibleWidth(graphics::Context& ctx, double x) {
  ctx.prepareForDirectDrawing();
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  cairo_clip_extents(ctx.cairo(), &x0, &y0, &x1, &y1);
  ctx.finishDirectDrawing();
  return std::max(x1 - x, 1.0);
}

void show(graphics::Context& ctx, const TextLayout& layout, double x, double y, double clipW,
          double clipH) {
  ctx.prepareForDirectDrawing();
  cairo_t* cr = ctx.cairo();
  cairo_save(cr);
  cairo_new_path(cr);
  if (clipW > 0 && clipH > 0) {
    cairo_rectangle(cr, x, y, clipW, clipH);
    cairo_clip(cr);
  }
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  layout.show(cr, x, y, layout.lines().size());
  cairo_restore(cr);
  ctx.finishDirectDrawing();
}

// The distinct shadows of the text's runs, in order of first use.
std::vector<Shadow> shadowsOf(const AttributedString& text) {
  std::vector<Shadow> out;
  for (const auto& run : text.runs()) {
    auto it = run.attributes.find(kShadowAttributeName);
    if (it == run.attributes.end() || !it->second.shadow()) continue;
    if (std::find(out.begin(), out.end(), *it->second.shadow()) == out.end()) {
      out.push_back(*it->second.shadow());
    }
  }
  return out;
}

// The text with the glyphs of the runs that carry the shadow opaque and all
// others transparent: laid out alike, it inks exactly the shadow's shape.
AttributedString shadowMask(const AttributedString& text, const Shadow& shadow) {
  AttributedString mask = text;
  std::size_t start = 0;
  for (const auto& run : text.runs()) {
    auto it = run.attributes.find(kShadowAttributeName);
    const bool casts =
        it != run.attributes.end() && it->second.shadow() && *it->second.shadow() == shadow;
    mask.addAttribute(kForegroundColorAttributeName,
                      casts ? graphics::Color::blackColor() : graphics::Color::clearColor(),
                      {start, run.length});
    start += run.length;
  }
  return mask;
}

// Box blur of an A8 surface, three passes each way (close to a Gaussian of
// standard deviation `radius` pixels).
void blurAlpha(cairo_surface_t* surface, int radius) {
  if (radius <= 0) return;
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  std::vector<unsigned char> line(static_cast<std::size_t>(std::max(w, h)));
  const int span = 2 * radius + 1;
  auto pass = [&](int count, int length, auto at) {
    for (int i = 0; i < count; ++i) {
      for (int j = 0; j < length; ++j) line[static_cast<std::size_t>(j)] = *at(i, j);
      int sum = 0;
      for (int k = -radius; k <= radius; ++k) {
        if (k >= 0 && k < length) sum += line[static_cast<std::size_t>(k)];
      }
      for (int j = 0; j < length; ++j) {
        *at(i, j) = static_cast<unsigned char>(sum / span);
        const int out = j - radius, in = j + radius + 1;
        if (out >= 0) sum -= line[static_cast<std::size_t>(out)];
        if (in < length) sum += line[static_cast<std::size_t>(in)];
      }
    }
  };
  for (int round = 0; round < 3; ++round) {
    pass(h, w, [&](int y, int x) { return data + y * stride + x; });
    pass(w, h, [&](int x, int y) { return data + y * stride + x; });
  }
  cairo_surface_mark_dirty(surface);
}

// Draws the shadow of the laid-out mask text whose layout origin is (x, y):
// the glyph shape, moved by the offset, blurred, in the shadow's colour.
void showShadow(graphics::Context& ctx, const TextLayout& mask, double x, double y, double clipW,
                double clipH, const Shadow& shadow) {
  const graphics::Rect inkRect = mask.inkRect(mask.lines().size());
  if (inkRect.size.width <= 0 || inkRect.size.height <= 0) return;
  // Whole pixels around the ink, as pango's pixel extents round it.
  struct {
    double x, y, width, height;
  } ink;
  ink.x = std::floor(inkRect.origin.x);
  ink.y = std::floor(inkRect.origin.y);
  ink.width = std::ceil(inkRect.origin.x + inkRect.size.width) - ink.x;
  ink.height = std::ceil(inkRect.origin.y + inkRect.size.height) - ink.y;
  ctx.prepareForDirectDrawing();
  cairo_t* cr = ctx.cairo();
  double dx = 1, dy = 0;
  cairo_user_to_device_distance(cr, &dx, &dy);
  const double scale = std::max(1e-3, std::hypot(dx, dy));
  const double blur = std::max(0.0, shadow.shadowBlurRadius);
  const double margin = std::ceil(blur * 2) + 1;
  const double rx = x + ink.x - margin, ry = y + ink.y - margin;
  // The shadow's pixels, judged before they are counted in int (a blur or
  // a text past the largest image is not drawn).
  const double width = std::ceil((ink.width + 2 * margin) * scale);
  const double height = std::ceil((ink.height + 2 * margin) * scale);
  if (!(width > 0 && height > 0 && width <= 16384 && height <= 16384)) {
    ctx.finishDirectDrawing();
    return;
  }
  const int pw = static_cast<int>(width), ph = static_cast<int>(height);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, pw, ph);
  cairo_t* sc = cairo_create(surface);
  cairo_scale(sc, scale, scale);
  mask.show(sc, x - rx, y - ry, mask.lines().size());
  cairo_destroy(sc);
  blurAlpha(surface, static_cast<int>(std::lround(blur * scale / 2)));

  cairo_save(cr);
  cairo_new_path(cr);
  if (clipW > 0 && clipH > 0) {
    cairo_rectangle(cr, x + shadow.shadowOffset.width - margin,
                    y + shadow.shadowOffset.height - margin, clipW + 2 * margin,
                    clipH + 2 * margin);
    cairo_clip(cr);
  }
  const graphics::Color& c = shadow.shadowColor;
  cairo_set_source_rgba(cr, c.red(), c.green(), c.blue(), c.alpha());
  cairo_translate(cr, rx + shadow.shadowOffset.width, ry + shadow.shadowOffset.height);
  cairo_scale(cr, 1 / scale, 1 / scale);
  cairo_mask_surface(cr, surface, 0, 0);
  cairo_restore(cr);
  cairo_surface_destroy(surface);
  ctx.finishDirectDrawing();
}

// The shadows of the text (under it), then the text, laid out as `how`
// says. Caller holds the text mutex.
void showWithShadows(graphics::Context& ctx, const AttributedString& text, const Drawing& how,
                     std::optional<LineBreakMode> truncation, double x, double y, double clipW) {
  const std::unique_ptr<TextLayout> l = layOut(text, how, truncation);
  // Clipped to the lines shown when they are counted (ink may overhang).
  const double clipH = how.lines > 0 || how.height > 0 ? l->measure(0, 0).height : 0;
  for (const Shadow& shadow : shadowsOf(text)) {
    showShadow(ctx, *layOut(shadowMask(text, shadow), how, truncation), x, y, clipW, clipH, shadow);
  }
  show(ctx, *l, x, y, clipW, clipH);
}

}  // namespace

void drawInRect(graphics::Context& ctx, const AttributedString& text, const graphics::Rect& rect,
                StringDrawingOptions options) {
  if (text.length() == 0) return;
  std::lock_guard<std::recursive_mutex> lock(detail::textMutex());
  const bool multi = options & kStringDrawingUsesLineFragmentOrigin;
  Drawing how;
  how.width = rect.size.width;
  how.singleLine = !multi;
  // A line longer than what shows is laid out only as far as it shows (its
  // start, or a right-to-left line's end): one line, or a line that does
  // not wrap where lines have a width to keep to (without one, lines are
  // aligned to the widest).
  if (!multi || rect.size.width > 0) {
    how.limits.maxWidth = visibleWidth(ctx, rect.origin.x);
    if (multi && rect.size.height > 0) {
      how.limits.maxWidth = std::min(how.limits.maxWidth, rect.size.width);
    }
  }
  if (rect.size.height > 0) {
    // Only whole lines that fit are drawn.
    how.height = rect.size.height;
    how.limits.maxHeight = rect.size.height;
    showWithShadows(ctx, text, how, std::nullopt, rect.origin.x, rect.origin.y,
                    rect.size.width > 0 ? rect.size.width : 1e6);
  } else {
    showWithShadows(ctx, text, how, std::nullopt, rect.origin.x, rect.origin.y, 0);
  }
}

void drawLabelText(graphics::Context& ctx, const AttributedString& text, const graphics::Rect& rect,
                   int numberOfLines) {
  if (text.length() == 0) return;
  std::lock_guard<std::recursive_mutex> lock(detail::textMutex());
  std::optional<LineBreakMode> truncation;
  const AttributedString copy = labelWrapped(text, &truncation);
  // The lines shown: at most numberOfLines (0: no limit), and only those
  // that fit the rectangle's height (the first always); nothing past them is
  // laid out.
  Drawing how;
  how.width = rect.size.width;
  how.lines = numberOfLines > 0 ? static_cast<std::size_t>(numberOfLines) : 0;
  how.height = rect.size.height;
  how.limits = {how.lines, rect.size.height};
  how.truncateLast = true;
  showWithShadows(ctx, copy, how, truncation, rect.origin.x, rect.origin.y,
                  rect.size.width > 0 ? rect.size.width : 1e6);
}

void drawAtPoint(graphics::Context& ctx, const AttributedString& text, graphics::Point p) {
  if (text.length() == 0) return;
  std::lock_guard<std::recursive_mutex> lock(detail::textMutex());
  Drawing how;
  how.singleLine = true;
  how.limits.maxWidth = visibleWidth(ctx, p.x);
  showWithShadows(ctx, text, how, std::nullopt, p.x, p.y, 0);
}

void drawInRect(const AttributedString& text, const graphics::Rect& rect,
                StringDrawingOptions options) {
  auto ctx = graphics::getCurrentContext();
  if (ctx) drawInRect(*ctx, text, rect, options);
}

}  // namespace os::text
