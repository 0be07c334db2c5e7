#include "os/text/StringDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "os/graphics/ImageContext.h"
#include "os/text/TextSystem.h"

namespace os::text {

namespace {

constexpr double kScale = PANGO_SCALE;

struct LineBox {
  double top, bottom, width;
};

// UTF-8 byte offset of each UTF-16 index (size + 1 entries).
std::vector<std::size_t> byteOffsets(const std::u16string& s) {
  std::vector<std::size_t> out(s.size() + 1, 0);
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    out[i] = bytes;
    char16_t c = s[i];
    if (c < 0x80) {
      bytes += 1;
    } else if (c < 0x800) {
      bytes += 2;
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
               s[i + 1] <= 0xDFFF) {
      bytes += 4;
      out[++i] = bytes;  // the low surrogate maps past the character
    } else {
      bytes += 3;
    }
  }
  out[s.size()] = bytes;
  return out;
}

struct Layout {
  PangoLayout* layout = nullptr;
  ParagraphStyle style;
  ~Layout() {
    if (layout) g_object_unref(layout);
  }
};

// Builds a layout. Caller holds the text mutex.
void build(Layout& out, const AttributedString& text, double width, bool singleLine) {
  PangoContext* ctx = detail::sharedContext();
  PangoLayout* layout = pango_layout_new(ctx);
  out.layout = layout;
  std::string utf8 = text.string();
  pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
  FontPtr defaultFont = Font::systemFontOfSize(12);
  PangoFontDescription* base =
      pango_font_description_from_string(defaultFont->pangoDescription().c_str());
  pango_layout_set_font_description(layout, base);
  pango_font_description_free(base);

  PangoAttrList* list = pango_attr_list_new();
  std::vector<std::size_t> offs = byteOffsets(text.string16());
  std::size_t start = 0;
  bool haveStyle = false;
  for (const auto& run : text.runs()) {
    guint b0 = static_cast<guint>(offs[start]), b1 = static_cast<guint>(offs[start + run.length]);
    auto add = [&](PangoAttribute* a) {
      a->start_index = b0;
      a->end_index = b1;
      pango_attr_list_insert(list, a);
    };
    for (const auto& [key, value] : run.attributes) {
      if (key == kFontAttributeName && value.font()) {
        PangoFontDescription* d =
            pango_font_description_from_string(value.font()->pangoDescription().c_str());
        add(pango_attr_font_desc_new(d));
        pango_font_description_free(d);
      } else if (key == kForegroundColorAttributeName && value.color()) {
        const graphics::Color& c = *value.color();
        auto u16 = [](double v) { return static_cast<guint16>(std::clamp(v, 0.0, 1.0) * 65535); };
        add(pango_attr_foreground_new(u16(c.red()), u16(c.green()), u16(c.blue())));
        add(pango_attr_foreground_alpha_new(std::max<guint16>(1, u16(c.alpha()))));
      } else if (key == kStrikethroughStyleAttributeName) {
        add(pango_attr_strikethrough_new(value.value().intValue() != 0));
      } else if (key == kUnderlineStyleAttributeName) {
        add(pango_attr_underline_new(value.value().intValue() != 0 ? PANGO_UNDERLINE_SINGLE
                                                                   : PANGO_UNDERLINE_NONE));
      } else if (key == kKernAttributeName) {
        add(pango_attr_letter_spacing_new(static_cast<int>(value.value().doubleValue() * kScale)));
      } else if (key == kParagraphStyleAttributeName && value.paragraphStyle() && !haveStyle) {
        out.style = *value.paragraphStyle();
        haveStyle = true;
      }
    }
    start += run.length;
  }
  pango_layout_set_attributes(layout, list);
  pango_attr_list_unref(list);

  const ParagraphStyle& ps = out.style;
  pango_layout_set_spacing(layout, static_cast<int>(ps.lineSpacing * kScale));
  switch (ps.alignment) {
    case TextAlignment::Center:
      pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
      break;
    case TextAlignment::Right:
      pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
      break;
    case TextAlignment::Justified:
      pango_layout_set_justify(layout, TRUE);
      break;
    default:
      break;
  }
  if (ps.firstLineHeadIndent != 0 || ps.headIndent != 0) {
    pango_layout_set_indent(layout,
                            static_cast<int>((ps.firstLineHeadIndent - ps.headIndent) * kScale));
  }
  if (singleLine) {
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    return;
  }
  bool limited = width > 0 && std::isfinite(width) && width < 1e7;
  switch (ps.lineBreakMode) {
    case LineBreakMode::ByWordWrapping:
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
      if (limited) pango_layout_set_width(layout, static_cast<int>(width * kScale));
      break;
    case LineBreakMode::ByCharWrapping:
      pango_layout_set_wrap(layout, PANGO_WRAP_CHAR);
      if (limited) pango_layout_set_width(layout, static_cast<int>(width * kScale));
      break;
    case LineBreakMode::ByClipping:
      break;
    case LineBreakMode::ByTruncatingHead:
    case LineBreakMode::ByTruncatingTail:
    case LineBreakMode::ByTruncatingMiddle:
      if (limited) {
        pango_layout_set_width(layout, static_cast<int>(width * kScale));
        pango_layout_set_ellipsize(
            layout, ps.lineBreakMode == LineBreakMode::ByTruncatingHead     ? PANGO_ELLIPSIZE_START
                    : ps.lineBreakMode == LineBreakMode::ByTruncatingMiddle ? PANGO_ELLIPSIZE_MIDDLE
                                                                            : PANGO_ELLIPSIZE_END);
      }
      break;
  }
}

std::vector<LineBox> lines(PangoLayout* layout) {
  std::vector<LineBox> out;
  PangoLayoutIter* it = pango_layout_get_iter(layout);
  do {
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(it, nullptr, &logical);
    out.push_back(
        {logical.y / kScale, (logical.y + logical.height) / kScale, logical.width / kScale});
  } while (pango_layout_iter_next_line(it));
  pango_layout_iter_free(it);
  return out;
}

// Size of the first n lines (all when n is 0) that fit a height (no limit
// when maxHeight <= 0; at least one line).
graphics::Size measure(PangoLayout* layout, std::size_t maxLines, double maxHeight) {
  std::vector<LineBox> ls = lines(layout);
  double w = 0, h = 0;
  for (std::size_t i = 0; i < ls.size(); ++i) {
    if (maxLines > 0 && i >= maxLines) break;
    if (i > 0 && maxHeight > 0 && ls[i].bottom > maxHeight + 1e-6) break;
    w = std::max(w, ls[i].width);
    h = ls[i].bottom;
  }
  return {w, h};
}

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
  Layout l;
  bool multi = options & kStringDrawingUsesLineFragmentOrigin;
  build(l, text, size.width, !multi);
  graphics::Size s = measure(l.layout, 0, multi ? size.height : 0);
  if (!multi) {
    // Measured from the baseline: the rectangle starts above it.
    double baseline = pango_layout_get_baseline(l.layout) / kScale;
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
  Layout l;
  build(l, s, 0, true);
  return measure(l.layout, 0, 0);
}

graphics::Size sizeThatFits(const AttributedString& text, graphics::Size bounds,
                            int numberOfLines) {
  if (text.length() == 0) return {};
  std::lock_guard<std::recursive_mutex> lock(detail::textMutex());
  const AttributedString copy = labelWrapped(text, nullptr);
  Layout l;
  // One line: no wrapping, and only the first line counts (a line break
  // ends what the label shows).
  build(l, copy, numberOfLines == 1 ? 0 : bounds.width, false);
  std::size_t maxLines = numberOfLines > 0 ? static_cast<std::size_t>(numberOfLines) : 0;
  graphics::Size s = measure(l.layout, maxLines, 0);
  if (bounds.width > 0) s.width = std::min(s.width, bounds.width);
  return {std::ceil(s.width - 1e-9), std::ceil(s.height - 1e-9)};
}

std::size_t numberOfLines(const AttributedString& text, double width) {
  if (text.length() == 0) return 0;
  std::lock_guard<std::recursive_mutex> lock(detail::textMutex());
  Layout l;
  build(l, text, width, false);
  return static_cast<std::size_t>(pango_layout_get_line_count(l.layout));
}

std::size_t closestPositionToPoint(const AttributedString& text, double width,
                                   graphics::Point point) {
  if (text.length() == 0) return 0;
  std::lock_guard<std::recursive_mutex> lock(detail::textMutex());
  Layout l;
  build(l, text, width, false);
  int index = 0, trailing = 0;
  pango_layout_xy_to_index(l.layout, static_cast<int>(std::lround(point.x * kScale)),
                           static_cast<int>(std::lround(point.y * kScale)), &index, &trailing);
  const char* utf8 = pango_layout_get_text(l.layout);
  const std::size_t bytes = std::strlen(utf8);
  std::size_t at = std::min(static_cast<std::size_t>(std::max(index, 0)), bytes);
  for (int i = 0; i < trailing && at < bytes; ++i) {
    at = static_cast<std::size_t>(g_utf8_next_char(utf8 + at) - utf8);
  }
  const std::vector<std::size_t> offsets = byteOffsets(text.string16());
  return static_cast<std::size_t>(std::lower_bound(offsets.begin(), offsets.end(), at) -
                                  offsets.begin());
}

namespace {
void show(graphics::Context& ctx, PangoLayout* layout, double x, double y, double clipW,
          double clipH) {
  ctx.prepareForDirectDrawing();
  cairo_t* cr = ctx.cairo();
  cairo_save(cr);
  cairo_new_path(cr);
  if (clipW > 0 && clipH > 0) {
    cairo_rectangle(cr, x, y, clipW, clipH);
    cairo_clip(cr);
  }
  cairo_move_to(cr, x, y);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  pango_cairo_show_layout(cr, layout);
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
void showShadow(graphics::Context& ctx, PangoLayout* mask, double x, double y, double clipW,
                double clipH, const Shadow& shadow) {
  PangoRectangle ink;
  pango_layout_get_pixel_extents(mask, &ink, nullptr);
  if (ink.width <= 0 || ink.height <= 0) return;
  ctx.prepareForDirectDrawing();
  cairo_t* cr = ctx.cairo();
  double dx = 1, dy = 0;
  cairo_user_to_device_distance(cr, &dx, &dy);
  const double scale = std::max(1e-3, std::hypot(dx, dy));
  const double blur = std::max(0.0, shadow.shadowBlurRadius);
  const double margin = std::ceil(blur * 2) + 1;
  const double rx = x + ink.x - margin, ry = y + ink.y - margin;
  const int pw = static_cast<int>(std::ceil((ink.width + 2 * margin) * scale));
  const int ph = static_cast<int>(std::ceil((ink.height + 2 * margin) * scale));
  if (pw <= 0 || ph <= 0 || pw > 16384 || ph > 16384) {
    ctx.finishDirectDrawing();
    return;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, pw, ph);
  cairo_t* sc = cairo_create(surface);
  cairo_scale(sc, scale, scale);
  cairo_move_to(sc, x - rx, y - ry);
  pango_cairo_show_layout(sc, mask);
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

// The shadows of the text (under it), then the text; `adjust` (if any)
// finishes each layout after it is built. Caller holds the text mutex.
void showWithShadows(graphics::Context& ctx, const AttributedString& text, double width,
                     bool singleLine, double x, double y, double clipW, double clipH,
                     const std::function<void(PangoLayout*)>& adjust = nullptr) {
  for (const Shadow& shadow : shadowsOf(text)) {
    Layout mask;
    build(mask, shadowMask(text, shadow), width, singleLine);
    if (adjust) adjust(mask.layout);
    showShadow(ctx, mask.layout, x, y, clipW, clipH, shadow);
  }
  Layout l;
  build(l, text, width, singleLine);
  if (adjust) adjust(l.layout);
  show(ctx, l.layout, x, y, clipW, clipH);
}

}  // namespace

void drawInRect(graphics::Context& ctx, const AttributedString& text, const graphics::Rect& rect,
                StringDrawingOptions options) {
  if (text.length() == 0) return;
  std::lock_guard<std::recursive_mutex> lock(detail::textMutex());
  Layout l;
  bool multi = options & kStringDrawingUsesLineFragmentOrigin;
  build(l, text, rect.size.width, !multi);
  if (rect.size.height > 0) {
    // Only whole lines that fit are drawn.
    graphics::Size s = measure(l.layout, 0, rect.size.height);
    showWithShadows(ctx, text, rect.size.width, !multi, rect.origin.x, rect.origin.y,
                    rect.size.width > 0 ? rect.size.width : 1e6, s.height);
  } else {
    showWithShadows(ctx, text, rect.size.width, !multi, rect.origin.x, rect.origin.y, 0, 0);
  }
}

void drawLabelText(graphics::Context& ctx, const AttributedString& text, const graphics::Rect& rect,
                   int numberOfLines) {
  if (text.length() == 0) return;
  std::lock_guard<std::recursive_mutex> lock(detail::textMutex());
  std::optional<LineBreakMode> truncation;
  const AttributedString copy = labelWrapped(text, &truncation);
  Layout l;
  build(l, copy, rect.size.width, false);
  // The lines shown: at most numberOfLines (0: no limit), and only those
  // that fit the rectangle's height (the first always).
  const std::vector<LineBox> all = lines(l.layout);
  std::size_t shown = 0;
  for (const auto& line : all) {
    if (numberOfLines > 0 && shown >= static_cast<std::size_t>(numberOfLines)) break;
    if (shown > 0 && rect.size.height > 0 && line.bottom > rect.size.height + 1e-6) break;
    ++shown;
  }
  const bool cut = shown < all.size() && truncation;
  const auto adjust = [&](PangoLayout* layout) {
    if (!cut) return;
    // The last line shown ends with the ellipsis where the style asks for it.
    pango_layout_set_ellipsize(
        layout, *truncation == LineBreakMode::ByTruncatingHead     ? PANGO_ELLIPSIZE_START
                : *truncation == LineBreakMode::ByTruncatingMiddle ? PANGO_ELLIPSIZE_MIDDLE
                                                                   : PANGO_ELLIPSIZE_END);
    pango_layout_set_height(layout, -static_cast<int>(shown));
  };
  adjust(l.layout);
  const graphics::Size s = measure(l.layout, shown, 0);
  showWithShadows(ctx, copy, rect.size.width, false, rect.origin.x, rect.origin.y,
                  rect.size.width > 0 ? rect.size.width : 1e6, s.height, adjust);
}

void drawAtPoint(graphics::Context& ctx, const AttributedString& text, graphics::Point p) {
  if (text.length() == 0) return;
  std::lock_guard<std::recursive_mutex> lock(detail::textMutex());
  showWithShadows(ctx, text, 0, true, p.x, p.y, 0, 0);
}

void drawInRect(const AttributedString& text, const graphics::Rect& rect,
                StringDrawingOptions options) {
  auto ctx = graphics::getCurrentContext();
  if (ctx) drawInRect(*ctx, text, rect, options);
}

}  // namespace os::text
