#include "os/text/StringDrawing.h"

#include <algorithm>
#include <cmath>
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
    show(ctx, l.layout, rect.origin.x, rect.origin.y, rect.size.width > 0 ? rect.size.width : 1e6,
         s.height);
  } else {
    show(ctx, l.layout, rect.origin.x, rect.origin.y, 0, 0);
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
  if (shown < all.size() && truncation) {
    // The last line shown ends with the ellipsis where the style asks for it.
    pango_layout_set_ellipsize(
        l.layout, *truncation == LineBreakMode::ByTruncatingHead     ? PANGO_ELLIPSIZE_START
                  : *truncation == LineBreakMode::ByTruncatingMiddle ? PANGO_ELLIPSIZE_MIDDLE
                                                                     : PANGO_ELLIPSIZE_END);
    pango_layout_set_height(l.layout, -static_cast<int>(shown));
  }
  const graphics::Size s = measure(l.layout, shown, 0);
  show(ctx, l.layout, rect.origin.x, rect.origin.y, rect.size.width > 0 ? rect.size.width : 1e6,
       s.height);
}

void drawAtPoint(graphics::Context& ctx, const AttributedString& text, graphics::Point p) {
  if (text.length() == 0) return;
  std::lock_guard<std::recursive_mutex> lock(detail::textMutex());
  Layout l;
  build(l, text, 0, true);
  show(ctx, l.layout, p.x, p.y, 0, 0);
}

void drawInRect(const AttributedString& text, const graphics::Rect& rect,
                StringDrawingOptions options) {
  auto ctx = graphics::getCurrentContext();
  if (ctx) drawInRect(*ctx, text, rect, options);
}

}  // namespace os::text
