#include "os/text/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "os/text/TextSystem.h"

namespace os::text::detail {

namespace {

constexpr double kScale = PANGO_SCALE;

// The bytes of a window: few enough that a line without break opportunities
// is cheap to lay out (pango's cost grows with the square of the bytes left
// in the paragraph at each line), more where paragraphs are short, since
// each window has a cost of its own.
constexpr std::size_t kWindowBytes = 512;
constexpr std::size_t kWindowBytesShortParagraphs = 65536;

// Empty paragraphs in a row from which on one of them is laid out and the
// others take its line box.
constexpr std::size_t kEmptyRunMin = 16;

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The bytes of the paragraph separator at `at` as pango knows them ("\n",
// "\r", "\r\n", U+2029), 0 where none starts.
std::size_t separatorAt(const std::string& s, std::size_t at) {
  if (at >= s.size()) return 0;
  switch (s[at]) {
    case '\n':
      return 1;
    case '\r':
      return at + 1 < s.size() && s[at + 1] == '\n' ? 2 : 1;
    case '\xE2':
      return s.compare(at, 3, "\u2029") == 0 ? 3 : 0;
    default:
      return 0;
  }
}

// The direction of the first strong character in bytes [from, to) as pango
// finds it, PANGO_DIRECTION_NEUTRAL where none is. Of ASCII only letters are
// strong: the rest is skipped without decoding.
PangoDirection firstStrong(const std::string& s, std::size_t from, std::size_t to) {
  for (std::size_t at = from; at < to; ++at) {
    const auto c = static_cast<unsigned char>(s[at]);
    if (c >= 0x80) return pango_find_base_dir(s.data() + at, static_cast<int>(to - at));
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return PANGO_DIRECTION_LTR;
  }
  return PANGO_DIRECTION_NEUTRAL;
}

bool rightToLeft(PangoDirection d) {
  return d == PANGO_DIRECTION_RTL || d == PANGO_DIRECTION_WEAK_RTL;
}

PangoEllipsizeMode ellipsizeMode(LineBreakMode mode) {
  switch (mode) {
    case LineBreakMode::ByTruncatingHead:
      return PANGO_ELLIPSIZE_START;
    case LineBreakMode::ByTruncatingMiddle:
      return PANGO_ELLIPSIZE_MIDDLE;
    default:
      return PANGO_ELLIPSIZE_END;
  }
}

bool truncates(LineBreakMode mode) {
  return mode == LineBreakMode::ByTruncatingHead || mode == LineBreakMode::ByTruncatingTail ||
         mode == LineBreakMode::ByTruncatingMiddle;
}

}  // namespace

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

TextLayout::TextLayout(const AttributedString& text, double width, bool singleLine, Limits limits)
    : utf8_(text.string()), singleLine_(singleLine) {
  // The attributes of each run, in pango's terms, by byte range.
  const std::vector<std::size_t> offs = byteOffsets(text.string16());
  std::size_t start = 0;
  bool haveStyle = false;
  for (const auto& run : text.runs()) {
    Span span{offs[start], offs[start + run.length], {}};
    for (const auto& [key, value] : run.attributes) {
      if (key == kFontAttributeName && value.font()) {
        PangoFontDescription* d =
            pango_font_description_from_string(value.font()->pangoDescription().c_str());
        span.attributes.push_back(pango_attr_font_desc_new(d));
        pango_font_description_free(d);
      } else if (key == kForegroundColorAttributeName && value.color()) {
        const graphics::Color& c = *value.color();
        auto u16 = [](double v) { return static_cast<guint16>(std::clamp(v, 0.0, 1.0) * 65535); };
        span.attributes.push_back(
            pango_attr_foreground_new(u16(c.red()), u16(c.green()), u16(c.blue())));
        span.attributes.push_back(
            pango_attr_foreground_alpha_new(std::max<guint16>(1, u16(c.alpha()))));
      } else if (key == kStrikethroughStyleAttributeName) {
        span.attributes.push_back(pango_attr_strikethrough_new(value.value().intValue() != 0));
      } else if (key == kUnderlineStyleAttributeName) {
        span.attributes.push_back(pango_attr_underline_new(
            value.value().intValue() != 0 ? PANGO_UNDERLINE_SINGLE : PANGO_UNDERLINE_NONE));
      } else if (key == kKernAttributeName) {
        span.attributes.push_back(
            pango_attr_letter_spacing_new(static_cast<int>(value.value().doubleValue() * kScale)));
      } else if (key == kParagraphStyleAttributeName && value.paragraphStyle() && !haveStyle) {
        style_ = *value.paragraphStyle();
        haveStyle = true;
      }
    }
    if (!span.attributes.empty()) spans_.push_back(std::move(span));
    start += run.length;
  }

  const bool limited = width > 0 && std::isfinite(width) && width < 1e7;
  width_ = limited ? width : 0;
  wraps_ = !singleLine && limited &&
           (style_.lineBreakMode == LineBreakMode::ByWordWrapping ||
            style_.lineBreakMode == LineBreakMode::ByCharWrapping);

  if (singleLine) {
    std::size_t lead = 0;
    windows_.push_back(makeWindow({{0, utf8_.size()}}, true, false, 0, PANGO_DIRECTION_LTR, &lead));
    PangoLayoutIter* it = pango_layout_get_iter(windows_[0]);
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(it, nullptr, &logical);
    Line line;
    line.top = logical.y;
    line.bottom = static_cast<std::int64_t>(logical.y) + logical.height;
    line.baseline = pango_layout_iter_get_baseline(it);
    line.x = logical.x;
    line.width = logical.width;
    line.end = utf8_.size();
    pango_layout_iter_free(it);
    lines_.push_back(line);
    sizes_.lines = sizes_.linesWithinHeight = 1;
    sizes_.size = sizes_.sizeWithinHeight = {line.width / kScale, line.bottom / kScale};
    return;
  }

  const std::int64_t spacing = static_cast<std::int64_t>(style_.lineSpacing * kScale);
  // A height past what 64-bit units hold (callers pass the largest float
  // for "no limit") limits nothing.
  const double scaledHeight = limits.maxHeight * kScale;
  const std::int64_t maxHeight =
      limits.maxHeight > 0 && scaledHeight < 9.0e18 ? static_cast<std::int64_t>(scaledHeight) : -1;
  std::int64_t y = 0;  // the top of the next line
  std::size_t pos = 0;
  bool paragraphStart = true;
  int maxWidth = 0;
  std::vector<int> windowWidths;
  std::size_t size = kWindowBytes;
  Line last;
  // The direction of the paragraph before the next window, which the
  // window's leading paragraphs without a strong character take (pango's
  // rule in one layout); before the first, the text's first strong one.
  PangoDirection before = firstStrong(utf8_, 0, utf8_.size());
  // Whether laying out stops after `line`.
  const auto beyond = [&](const Line& line) {
    return (limits.maxLines > 0 && seen_ > limits.maxLines) ||
           (maxHeight >= 0 && seen_ > 0 && line.bottom > maxHeight);
  };
  for (;;) {
    std::size_t want = size;
    PangoLayout* layout = nullptr;
    std::size_t end = 0;
    int lineCount = 0;
    std::size_t lead = 0;  // bytes of the window's leading direction mark
    // A run of empty paragraphs: the first is laid out alone (a window of
    // its separator), and the others take its line box below. An empty
    // line's box depends only on the attributes at its separator and on the
    // paragraph style: the same for each paragraph of the run.
    const EmptyRun run = paragraphStart ? emptyRun(pos) : EmptyRun{pos, pos, 0};
    const bool repeats = run.count >= kEmptyRunMin;
    if (repeats) {
      end = pos + separatorAt(utf8_, pos);
      layout = makeWindow({{pos, end}}, true, wraps_, width_, before, &lead);
      lineCount = pango_layout_get_line_count(layout);
    } else {
      for (;;) {
        end = windowEnd(pos, want, wraps_, paragraphStart, want == size && size > kWindowBytes);
        // A window ends where a run of empty paragraphs starts.
        end = beforeEmptyRun(pos, end);
        layout = makeWindow({{pos, end}}, paragraphStart, wraps_, width_, before, &lead);
        lineCount = pango_layout_get_line_count(layout);
        // A window whose one line does not reach the text's end (a run of
        // characters that takes no room) is widened until a line ends in it.
        if (end == utf8_.size() || lineCount - (lead ? 1 : 0) >= 2) break;
        g_object_unref(layout);
        want *= 2;
      }
    }
    const bool atEnd = end == utf8_.size();
    const int kept = atEnd ? lineCount : lineCount - 1;
    const std::size_t window = windows_.size();
    windows_.push_back(layout);
    int shift = 0;
    const int indent = static_cast<int>((style_.firstLineHeadIndent - style_.headIndent) * kScale);
    if (!paragraphStart && indent < 0 &&
        (style_.alignment == TextAlignment::Left || style_.alignment == TextAlignment::Natural ||
         style_.alignment == TextAlignment::Justified)) {
      shift = -indent;  // the window's lines are all after the paragraph's first
    }
    PangoRectangle whole{};
    if (!width_) pango_layout_get_extents(layout, nullptr, &whole);  // aligned below
    windowWidths.push_back(whole.width);

    PangoLayoutIter* it = pango_layout_get_iter(layout);
    std::int64_t origin = y;
    int paragraphs = 0;
    const int first = lead ? 1 : 0;  // the mark's line is not the text's
    if (lead) pango_layout_iter_next_line(it);
    for (int i = first; i < lineCount; ++i, pango_layout_iter_next_line(it)) {
      PangoLayoutLine* pl = pango_layout_iter_get_line_readonly(it);
      if (i == kept) {
        pos += static_cast<std::size_t>(pl->start_index) - lead;
        paragraphStart = pl->is_paragraph_start;
        break;
      }
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(it, nullptr, &logical);
      if (i == first) origin = y - logical.y;
      Line line;
      line.top = origin + logical.y;
      line.bottom = origin + logical.y + logical.height;
      line.baseline = origin + pango_layout_iter_get_baseline(it);
      line.x = logical.x + shift;
      line.width = logical.width;
      line.start = pos + static_cast<std::size_t>(pl->start_index) - lead;
      line.end = line.start + static_cast<std::size_t>(pl->length);
      line.window = window;
      line.index = i;
      line.paragraphStart = pl->is_paragraph_start;
      paragraphs += pl->is_paragraph_start ? 1 : 0;
      before = static_cast<PangoDirection>(pl->resolved_dir);
      line.rightToLeft = rightToLeft(before);
      maxWidth = std::max(maxWidth, logical.width);
      count(line, limits);
      if (limits.keepLines || lines_.empty()) lines_.push_back(line);
      last = line;
      y = line.bottom + spacing;
    }
    pango_layout_iter_free(it);
    if (!limits.keepLines && window > 0) {
      g_object_unref(windows_.back());  // only the first line is kept
      windows_.back() = nullptr;
    }
    if (atEnd) break;
    size = paragraphs >= 2 ? std::min(2 * size, kWindowBytesShortParagraphs) : kWindowBytes;
    if (beyond(last)) {
      complete_ = false;
      break;
    }
    if (repeats) {
      // The run's other paragraphs one under the other, each in the box of
      // the first (`last`); but for the run's last paragraph where it ends
      // the text, laid out with the empty line after it as always.
      const std::size_t stop = run.end == utf8_.size() ? run.lastStart : run.end;
      const std::int64_t height = last.bottom - last.top, baseline = last.baseline - last.top;
      Line line = last;
      while (pos < stop) {
        line.top = y;
        line.bottom = y + height;
        line.baseline = y + baseline;
        line.start = line.end = pos;
        pos += separatorAt(utf8_, pos);
        count(line, limits);
        if (limits.keepLines) lines_.push_back(line);
        y = line.bottom + spacing;
        if (beyond(line)) break;
      }
      last = line;
      if (beyond(last)) {
        complete_ = false;
        break;
      }
    }
  }
  // Without a width each window aligns its lines to its own widest line:
  // aligned to the widest line of all instead. pango aligns a line of the
  // other direction than the text's (right to left) to the other side.
  if (!width_ && windows_.size() > 1) {
    for (Line& line : lines_) {
      const bool right = (style_.alignment == TextAlignment::Right) != line.rightToLeft;
      const double factor = style_.alignment == TextAlignment::Center ? 0.5 : right ? 1.0 : 0.0;
      line.x += static_cast<int>((maxWidth - windowWidths[line.window]) * factor);
    }
  }
}

void TextLayout::count(const Line& line, const Limits& limits) {
  const std::size_t seen = seen_++;
  if (limits.maxLines > 0 && seen >= limits.maxLines) return;
  const graphics::Size at{line.width / kScale, static_cast<double>(line.bottom) / kScale};
  sizes_.lines = seen + 1;
  sizes_.size = {std::max(sizes_.size.width, at.width), at.height};
  if (sizes_.linesWithinHeight < seen) return;  // a line before ended below the height
  if (seen > 0 && limits.maxHeight > 0 && at.height > limits.maxHeight + 1e-6) return;
  sizes_.linesWithinHeight = seen + 1;
  sizes_.sizeWithinHeight = {std::max(sizes_.sizeWithinHeight.width, at.width), at.height};
}

TextLayout::~TextLayout() {
  for (PangoLayout* layout : windows_) {
    if (layout) g_object_unref(layout);
  }
  for (Span& span : spans_) {
    for (PangoAttribute* a : span.attributes) pango_attribute_destroy(a);
  }
}

TextLayout::EmptyRun TextLayout::emptyRun(std::size_t pos) const {
  // The run keeps to the attributes at `pos`.
  auto span = std::upper_bound(spans_.begin(), spans_.end(), pos,
                               [](std::size_t at, const Span& s) { return at < s.end; });
  const std::size_t limit = span == spans_.end() ? utf8_.size()
                            : span->start <= pos ? span->end
                                                 : span->start;
  EmptyRun run{pos, pos, 0};
  // A text shorter than a window stays one layout.
  if (utf8_.size() <= kWindowBytes) return run;
  while (const std::size_t n = separatorAt(utf8_, run.end)) {
    if (run.end + n > limit) break;
    run.lastStart = run.end;
    run.end += n;
    ++run.count;
  }
  return run;
}

std::size_t TextLayout::beforeEmptyRun(std::size_t pos, std::size_t end) const {
  if (utf8_.size() <= kWindowBytes) return end;
  for (std::size_t at = pos; at < end;) {
    const std::size_t n = separatorAt(utf8_, at);
    if (n == 0) {
      ++at;
      continue;
    }
    at += n;  // a paragraph starts
    if (at >= end) break;
    const EmptyRun run = emptyRun(at);
    if (run.count >= kEmptyRunMin) return at;
    at = std::max(run.end, at);
  }
  return end;
}

std::size_t TextLayout::windowEnd(std::size_t pos, std::size_t want, bool wrap, bool paragraphStart,
                                  bool wide) const {
  const std::size_t size = utf8_.size();
  const char* s = utf8_.data();
  std::size_t end = std::min(size, pos + want);
  if (!paragraphStart) {
    // A window that starts inside a paragraph ends with it: the paragraphs
    // after it are laid out from their start (their first line's indent).
    if (const void* nl = std::memchr(s + pos, '\n', end - pos)) {
      return static_cast<std::size_t>(static_cast<const char*>(nl) - s) + 1;
    }
  }
  if (wrap && wide) {
    // A wide window (where paragraphs are short) holds whole paragraphs of
    // at most kWindowBytes each: a long one starts the next window.
    std::size_t whole = pos;
    while (const void* nl = std::memchr(s + whole, '\n', end - whole)) {
      const auto at = static_cast<std::size_t>(static_cast<const char*>(nl) - s);
      if (at - whole > kWindowBytes) break;
      whole = at + 1;
    }
    if (end == size && size - whole <= kWindowBytes) return size;
    if (whole > pos) return whole;
    end = std::min(size, pos + kWindowBytes);
    want = kWindowBytes;
  }
  if (end == size) return size;
  // After a line break in the window's second half, when there is one: the
  // window then ends with whole paragraphs.
  const std::size_t from = pos + want / 2;
  if (const void* nl = memrchr(s + from, '\n', end - from)) {
    return static_cast<std::size_t>(static_cast<const char*>(nl) - s) + 1;
  }
  if (!wrap) {
    // Unwrapped, a window holds whole paragraphs.
    if (const void* nl = memrchr(s + pos, '\n', end - pos)) {
      return static_cast<std::size_t>(static_cast<const char*>(nl) - s) + 1;
    }
    const void* nl = std::memchr(s + end, '\n', size - end);
    return nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - s) + 1 : size;
  }
  while (end > pos && isContinuation(static_cast<unsigned char>(s[end]))) --end;
  return end > pos ? end : size;
}

PangoLayout* TextLayout::makeWindow(const Segments& segments, bool paragraphStart, bool wrap,
                                    double width, PangoDirection before, std::size_t* lead) const {
  PangoLayout* layout = pango_layout_new(sharedContext());
  std::string text;
  // Paragraphs without a strong character take the direction of the one
  // before (the first strong one of the window where none is before): where
  // that is not the direction the window's leading ones take in the whole
  // text, the window starts with a paragraph of a mark of that direction,
  // whose line is not the text's.
  *lead = 0;
  if (!singleLine_) {
    PangoDirection own = PANGO_DIRECTION_NEUTRAL;
    for (auto it = segments.begin(); it != segments.end() && own == PANGO_DIRECTION_NEUTRAL; ++it) {
      own = firstStrong(utf8_, it->first, it->second);
    }
    if (rightToLeft(own) != rightToLeft(before)) {
      text = rightToLeft(before) ? "\u200F\n" : "\u200E\n";
      *lead = text.size();
    }
  }
  PangoAttrList* list = pango_attr_list_new();
  // A font that covers the whole window is the layout's font rather than an
  // attribute (the same font for every character, without pango merging it
  // into each run), but in a window that ends the text with a line break:
  // the empty line after it has the layout's own font, as it always had.
  const PangoFontDescription* windowFont = nullptr;
  if (segments.size() == 1) {
    const auto [from, to] = segments.front();
    auto span = std::upper_bound(spans_.begin(), spans_.end(), from,
                                 [](std::size_t at, const Span& s) { return at < s.end; });
    const bool endsWithBreak = to == utf8_.size() && to > from &&
                               (utf8_[to - 1] == '\n' || utf8_[to - 1] == '\r' ||
                                (to - from >= 3 && (utf8_.compare(to - 3, 3, "\u2028") == 0 ||
                                                    utf8_.compare(to - 3, 3, "\u2029") == 0)));
    if (span != spans_.end() && span->start <= from && span->end >= to && !endsWithBreak) {
      for (const PangoAttribute* a : span->attributes) {
        if (a->klass->type == PANGO_ATTR_FONT_DESC) {
          windowFont = reinterpret_cast<const PangoAttrFontDesc*>(a)->desc;
        }
      }
    }
  }
  for (const auto& [from, to] : segments) {
    const std::size_t base = text.size();
    text.append(utf8_, from, to - from);
    auto span = std::upper_bound(spans_.begin(), spans_.end(), from,
                                 [](std::size_t at, const Span& s) { return at < s.end; });
    for (; span != spans_.end() && span->start < to; ++span) {
      const auto b0 = static_cast<guint>(base + std::max(span->start, from) - from);
      const auto b1 = static_cast<guint>(base + std::min(span->end, to) - from);
      for (const PangoAttribute* a : span->attributes) {
        if (windowFont && a->klass->type == PANGO_ATTR_FONT_DESC) continue;
        PangoAttribute* copy = pango_attribute_copy(a);
        copy->start_index = b0;
        copy->end_index = b1;
        pango_attr_list_insert(list, copy);
      }
    }
  }
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  if (windowFont) {
    pango_layout_set_font_description(layout, windowFont);
  } else {
    FontPtr defaultFont = Font::systemFontOfSize(12);
    PangoFontDescription* base =
        pango_font_description_from_string(defaultFont->pangoDescription().c_str());
    pango_layout_set_font_description(layout, base);
    pango_font_description_free(base);
  }
  pango_layout_set_attributes(layout, list);
  pango_attr_list_unref(list);

  const ParagraphStyle& ps = style_;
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
  const int indent = static_cast<int>((ps.firstLineHeadIndent - ps.headIndent) * kScale);
  if (indent != 0 && paragraphStart) {
    pango_layout_set_indent(layout, indent);
  } else if (indent < 0 && width > 0) {
    width += indent / kScale;  // every line of the window is indented
  }
  if (singleLine_) {
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    return layout;
  }
  if (width <= 0) return layout;
  if (wrap) {
    pango_layout_set_wrap(layout, ps.lineBreakMode == LineBreakMode::ByCharWrapping
                                      ? PANGO_WRAP_CHAR
                                      : PANGO_WRAP_WORD_CHAR);
    pango_layout_set_width(layout, static_cast<int>(width * kScale));
  } else if (truncates(ps.lineBreakMode)) {
    pango_layout_set_width(layout, static_cast<int>(width * kScale));
    pango_layout_set_ellipsize(layout, ellipsizeMode(ps.lineBreakMode));
  }
  return layout;
}

void TextLayout::truncateAfter(std::size_t count, LineBreakMode mode) {
  if (count == 0 || count > lines_.size()) return;
  const bool more = count < lines_.size() || !complete_;
  lines_.resize(count);
  if (!more || !width_ || !truncates(mode)) return;
  Line& line = lines_.back();
  // The rest of the line's paragraph: pango truncates it as one line.
  const char* s = utf8_.data();
  std::size_t paragraphEnd = line.end;
  while (paragraphEnd < utf8_.size() && s[paragraphEnd] != '\n' && s[paragraphEnd] != '\r' &&
         std::strncmp(s + paragraphEnd, "\u2029", 3) != 0) {
    ++paragraphEnd;
  }
  // Of a long rest only what may show: several lines' worth from each end
  // that is kept.
  const std::size_t keep = std::max<std::size_t>(4 * (line.end - line.start), 1024);
  auto back = [&](std::size_t at) {
    while (at > line.start && isContinuation(static_cast<unsigned char>(s[at]))) --at;
    return at;
  };
  Segments segments{{line.start, paragraphEnd}};
  if (paragraphEnd - line.start > 2 * keep) {
    const std::size_t head = back(line.start + keep), tail = back(paragraphEnd - keep);
    switch (mode) {
      case LineBreakMode::ByTruncatingHead:
        segments = {{tail, paragraphEnd}};
        break;
      case LineBreakMode::ByTruncatingMiddle:
        segments = {{line.start, head}, {tail, paragraphEnd}};
        break;
      default:
        segments = {{line.start, head}};
        break;
    }
  }
  int shift = 0;
  double width = width_;
  const int indent = static_cast<int>((style_.firstLineHeadIndent - style_.headIndent) * kScale);
  if (!line.paragraphStart && indent < 0) {
    // A line after its paragraph's first: indented, with less room.
    width += indent / kScale;
    if (style_.alignment == TextAlignment::Left || style_.alignment == TextAlignment::Natural ||
        style_.alignment == TextAlignment::Justified) {
      shift = -indent;
    }
  }
  // The paragraph keeps its direction.
  const PangoLayout* window = windows_[line.window];
  const PangoDirection direction =
      window ? static_cast<PangoDirection>(
                   pango_layout_get_line_readonly(const_cast<PangoLayout*>(window), line.index)
                       ->resolved_dir)
             : PANGO_DIRECTION_LTR;
  std::size_t lead = 0;
  PangoLayout* layout = makeWindow(segments, line.paragraphStart, false, 0, direction, &lead);
  pango_layout_set_width(layout, static_cast<int>(width * kScale));
  pango_layout_set_ellipsize(layout, ellipsizeMode(mode));
  PangoLayoutIter* it = pango_layout_get_iter(layout);
  if (lead) pango_layout_iter_next_line(it);
  PangoRectangle logical;
  pango_layout_iter_get_line_extents(it, nullptr, &logical);
  const int baseline = pango_layout_iter_get_baseline(it);
  pango_layout_iter_free(it);
  line.baseline = line.top + baseline - logical.y;
  line.bottom = line.top + logical.height;
  line.x = logical.x + shift;
  line.width = logical.width;
  line.window = windows_.size();
  line.index = lead ? 1 : 0;
  windows_.push_back(layout);
  complete_ = true;
}

std::size_t TextLayout::linesWithin(std::size_t maxLines, double maxHeight) const {
  std::size_t n = 0;
  for (const Line& line : lines_) {
    if (maxLines > 0 && n >= maxLines) break;
    if (n > 0 && maxHeight > 0 && static_cast<double>(line.bottom) / kScale > maxHeight + 1e-6) {
      break;
    }
    ++n;
  }
  return n;
}

graphics::Size TextLayout::measure(std::size_t maxLines, double maxHeight) const {
  const std::size_t n = linesWithin(maxLines, maxHeight);
  int w = 0;
  for (std::size_t i = 0; i < n; ++i) w = std::max(w, lines_[i].width);
  return {w / kScale, n ? static_cast<double>(lines_[n - 1].bottom) / kScale : 0};
}

void TextLayout::show(cairo_t* cr, double x, double y, std::size_t count) const {
  count = std::min(count, lines_.size());
  if (count == 0) return;
  if (windows_.size() == 1 &&
      count == static_cast<std::size_t>(pango_layout_get_line_count(windows_[0]))) {
    // One layout shown whole, as pango places it.
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, windows_[0]);
    return;
  }
  double clipTop = 0, clipBottom = 0, ignore = 0;
  cairo_clip_extents(cr, &ignore, &clipTop, &ignore, &clipBottom);
  for (std::size_t i = 0; i < count; ++i) {
    const Line& line = lines_[i];
    // Lines far outside the clip are not drawn (ink may overhang a line box).
    const double top = y + static_cast<double>(line.top) / kScale;
    const double bottom = y + static_cast<double>(line.bottom) / kScale;
    const double slack = bottom - top;
    if (bottom + slack < clipTop || top - slack > clipBottom) continue;
    // The current point keeps 1/256 of a unit: a glyph's row may round
    // differently from a whole layout's by a pixel.
    cairo_move_to(cr, x + line.x / kScale, y + static_cast<double>(line.baseline) / kScale);
    pango_cairo_show_layout_line(cr,
                                 pango_layout_get_line_readonly(windows_[line.window], line.index));
  }
}

graphics::Rect TextLayout::inkRect(std::size_t count) const {
  count = std::min(count, lines_.size());
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool any = false;
  for (std::size_t i = 0; i < count; ++i) {
    const Line& line = lines_[i];
    PangoRectangle ink;
    pango_layout_line_get_extents(pango_layout_get_line_readonly(windows_[line.window], line.index),
                                  &ink, nullptr);
    if (ink.width <= 0 || ink.height <= 0) continue;
    const double lx = (line.x + ink.x) / kScale;
    const double ly = (static_cast<double>(line.baseline) + ink.y) / kScale;
    const double rx = lx + ink.width / kScale, ry = ly + ink.height / kScale;
    if (!any) {
      x0 = lx, y0 = ly, x1 = rx, y1 = ry;
      any = true;
    } else {
      x0 = std::min(x0, lx), y0 = std::min(y0, ly), x1 = std::max(x1, rx), y1 = std::max(y1, ry);
    }
  }
  return any ? graphics::Rect(x0, y0, x1 - x0, y1 - y0) : graphics::Rect();
}

std::size_t TextLayout::byteNearest(graphics::Point point) const {
  if (lines_.empty()) return 0;
  const auto y = static_cast<std::int64_t>(std::llround(point.y * kScale));
  auto line = std::lower_bound(lines_.begin(), lines_.end(), y,
                               [](const Line& l, std::int64_t at) { return l.bottom <= at; });
  if (line == lines_.end()) --line;
  const std::int64_t clamped = std::clamp<std::int64_t>(y, line->top, line->bottom - 1);
  PangoLayout* layout = windows_[line->window];
  // The line's top in its window's own coordinates.
  PangoLayoutIter* it = pango_layout_get_iter(layout);
  for (int i = 0; i < line->index; ++i) pango_layout_iter_next_line(it);
  PangoRectangle logical;
  pango_layout_iter_get_line_extents(it, nullptr, &logical);
  pango_layout_iter_free(it);
  const std::int64_t local = clamped - line->top + logical.y;
  int index = 0, trailing = 0;
  // The line's x in its window's own coordinates: the window's lines are
  // shifted alike by the indent and the alignment to the widest line.
  pango_layout_xy_to_index(layout,
                           static_cast<int>(std::lround(point.x * kScale)) - (line->x - logical.x),
                           static_cast<int>(local), &index, &trailing);
  const std::size_t windowStart =
      line->start -
      static_cast<std::size_t>(pango_layout_get_line_readonly(layout, line->index)->start_index);
  std::size_t at =
      std::min(windowStart + static_cast<std::size_t>(std::max(index, 0)), utf8_.size());
  const char* s = utf8_.c_str();
  for (int i = 0; i < trailing && at < utf8_.size(); ++i) {
    at = static_cast<std::size_t>(g_utf8_next_char(s + at) - s);
  }
  return at;
}

}  // namespace os::text::detail
