#include "os/text/TextLayout.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>

#include "os/text/TextSystem.h"

namespace os::text::detail {

namespace {

constexpr double kScale = PANGO_SCALE;
// pango's coordinates are 32-bit, in 1/PANGO_SCALE point: about 2.1 million
// points.
constexpr double kMaxUnits = INT_MAX;
constexpr double kMaxPoints = kMaxUnits / kScale;

// The bytes of a window: few enough that a line without break opportunities
// is cheap to lay out (pango's cost grows with the square of the bytes left
// in the paragraph at each line), more where paragraphs are short, since
// each window has a cost of its own. Where lines are short (a narrow width)
// a window holds about kLinesPerWindow of them, down to kMinWindowBytes:
// pango's cost for each line grows with the bytes left in the window.
constexpr std::size_t kWindowBytes = 512;
constexpr std::size_t kWindowBytesShortParagraphs = 65536;
constexpr std::size_t kMinWindowBytes = 64;
constexpr std::size_t kLinesPerWindow = 32;
// The bytes of a piece of a line longer than a window (each a layout of
// its own: more bytes, fewer layouts; pango's cost for a piece of tabs grows
// with the square of its tabs).
constexpr std::size_t kPieceBytes = 2048;

// Empty lines in a row from which on a few of them are laid out and the
// others take their line boxes; the few.
constexpr std::size_t kEmptyRunMin = 16;
constexpr std::size_t kEmptyRunSample = 4;

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// A length in points as pango's units hold it: within them, 0 for NaN.
double pangoPoints(double points) {
  return std::isnan(points) ? 0 : std::clamp(points, -kMaxPoints, kMaxPoints);
}

// A line separator as pango knows it: a paragraph's ("\n", "\r", "\r\n",
// U+2029) or a line's inside a paragraph (U+2028). A U+2028 right before a
// paragraph's separator ends the same line (pango lays out no empty line
// between them): the two are one separator.
struct Separator {
  std::size_t bytes = 0;  // 0 where none starts
  bool paragraph = false;
  std::size_t held = 0;  // its bytes its line holds (a U+2028's)
};

Separator paragraphSeparatorAt(const std::string& s, std::size_t at) {
  if (at >= s.size()) return {};
  switch (s[at]) {
    case '\n':
      return {1, true};
    case '\r':
      return {at + 1 < s.size() && s[at + 1] == '\n' ? 2u : 1u, true};
    case '\xE2':
      return s.compare(at, 3, "\u2029") == 0 ? Separator{3, true} : Separator{};
    default:
      return {};
  }
}

Separator separatorAt(const std::string& s, std::size_t at) {
  if (s.compare(at, 3, "\u2028") != 0) return paragraphSeparatorAt(s, at);
  const Separator after = paragraphSeparatorAt(s, at + 3);
  return {3 + after.bytes, after.bytes > 0, 3};
}

// Where the first separator in [from, to) starts (a paragraph's only,
// unless `lines`), or npos.
std::size_t nextSeparator(const std::string& s, std::size_t from, std::size_t to, bool lines) {
  const char* p = s.data();
  for (std::size_t at = from; at < to; ++at) {
    const char c = p[at];
    if (c != '\n' && c != '\r' && c != '\xE2') continue;
    const Separator sep = separatorAt(s, at);
    if (sep.bytes && (sep.paragraph || lines)) return at;
  }
  return std::string::npos;
}

// The end of the last separator that starts at or after `from` and ends at
// or before `to` (a paragraph's only, unless `lines`), or 0.
std::size_t lastSeparatorEnd(const std::string& s, std::size_t from, std::size_t to, bool lines) {
  const char* p = s.data();
  for (std::size_t at = to; at > from; --at) {
    const std::size_t i = at - 1;
    const char c = p[i];
    if (c == '\n') return at;
    if (c == '\r') {
      if (at < s.size() && p[at] == '\n') continue;  // "\r\n" ends past `to`
      return at;
    }
    if ((c == '\xA8' || c == '\xA9') && i >= from + 2 && p[i - 2] == '\xE2' && p[i - 1] == '\x80') {
      // A U+2028 before a paragraph's separator ends with it.
      if (c == '\xA9' || (lines && !paragraphSeparatorAt(s, at).bytes)) return at;
    }
  }
  return 0;
}

// The bidirectional class of a character as pango's rules take it: strong
// left to right, strong right to left, or neither (NEUTRAL). pango's own
// classification (its bidirectional data, in which the embeddings and
// overrides U+202A, U+202B, U+202D and U+202E are strong), the one its
// layouts find a paragraph's direction by.
PangoDirection strongDirection(gunichar c) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  const PangoDirection d = pango_unichar_direction(c);
  G_GNUC_END_IGNORE_DEPRECATIONS
  switch (d) {
    case PANGO_DIRECTION_LTR:
    case PANGO_DIRECTION_RTL:
      return d;
    default:
      return PANGO_DIRECTION_NEUTRAL;
  }
}

// The character at byte `at` of `s` (of its bytes before `to`), with the
// byte after it in `next`; none where the bytes there are not UTF-8 (pango
// shows each such byte as an unknown character: `next` is the byte after).
std::optional<gunichar> decodeAt(const std::string& s, std::size_t at, std::size_t to,
                                 std::size_t& next) {
  const gunichar c = g_utf8_get_char_validated(s.data() + at, static_cast<gssize>(to - at));
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
    next = at + 1;
    return std::nullopt;
  }
  next = static_cast<std::size_t>(g_utf8_next_char(s.data() + at) - s.data());
  return c;
}

// The direction of the first strong character in bytes [from, to) as pango
// finds it, PANGO_DIRECTION_NEUTRAL where none is (pango's search also ends
// at a NUL). Of ASCII only letters are strong: the rest is skipped without
// decoding.
PangoDirection firstStrong(const std::string& s, std::size_t from, std::size_t to) {
  const char* p = s.data();
  for (std::size_t at = from; at < to;) {
    const auto c = static_cast<unsigned char>(p[at]);
    if (c == 0) return PANGO_DIRECTION_NEUTRAL;
    if (c < 0x80) {
      if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return PANGO_DIRECTION_LTR;
      ++at;
      continue;
    }
    const std::optional<gunichar> u = decodeAt(s, at, to, at);
    if (!u) continue;  // not UTF-8: pango shows it as an unknown character
    if (const PangoDirection d = strongDirection(*u); d != PANGO_DIRECTION_NEUTRAL) return d;
  }
  return PANGO_DIRECTION_NEUTRAL;
}

// The explicit bidirectional marks, and the paragraph separator U+2029.
enum : gunichar {
  kLRE = 0x202A,
  kRLE = 0x202B,
  kPDF = 0x202C,
  kLRO = 0x202D,
  kRLO = 0x202E,
  kLRI = 0x2066,
  kRLI = 0x2067,
  kFSI = 0x2068,
  kPDI = 0x2069,
  kPS = 0x2029,
};

// The explicit mark (or U+2029) at byte `at`, 0 where none is.
gunichar bidiControlAt(const std::string& s, std::size_t at) {
  if (at + 3 > s.size() || s[at] != '\xE2') return 0;
  const auto b1 = static_cast<unsigned char>(s[at + 1]), b2 = static_cast<unsigned char>(s[at + 2]);
  if (b1 == 0x80 && b2 >= 0xA9 && b2 <= 0xAE) return 0x2000 + (b2 - 0x80);
  if (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9) return 0x2040 + (b2 - 0x80);
  return 0;
}

// The bidirectional algorithm's deepest explicit level (pango's, too):
// marks that would go deeper are counted, not followed.
constexpr int kMaxExplicitLevel = 125;
// The bytes between the states of the scan of marks that are kept.
constexpr std::size_t kKeptScanBytes = 16384;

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

// The font size of a font attribute in points, 0 for another attribute.
double fontSize(const PangoAttribute* a) {
  if (a->klass->type != PANGO_ATTR_FONT_DESC) return 0;
  return pango_font_description_get_size(reinterpret_cast<const PangoAttrFontDesc*>(a)->desc) /
         kScale;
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
  readAttributes(text);
  setWidth(width, singleLine);
  if (singleLine) {
    layOutSingleLine(limits);
    return;
  }
  layOutLines(limits);
  alignToWidestLine();
}

void TextLayout::readAttributes(const AttributedString& text) {
  // The attributes of each run, in pango's terms, by byte range.
  const std::vector<std::size_t> offs = byteOffsets(text.string16());
  std::size_t start = 0;
  bool haveStyle = false;
  double largestKern = 0;
  for (const auto& run : text.runs()) {
    Span span{offs[start], offs[start + run.length], {}};
    for (const auto& [key, value] : run.attributes) {
      if (key == kFontAttributeName && value.font()) {
        PangoFontDescription* d =
            pango_font_description_from_string(value.font()->pangoDescription().c_str());
        span.attributes.push_back(pango_attr_font_desc_new(d));
        pango_font_description_free(d);
        largestFont_ = std::max(largestFont_, fontSize(span.attributes.back()));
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
        const double kern = pangoPoints(value.value().doubleValue());
        span.attributes.push_back(pango_attr_letter_spacing_new(static_cast<int>(kern * kScale)));
        largestKern = std::max(largestKern, std::abs(kern));
      } else if (key == kParagraphStyleAttributeName && value.paragraphStyle() && !haveStyle) {
        style_ = *value.paragraphStyle();
        haveStyle = true;
      }
    }
    if (!span.attributes.empty()) spans_.push_back(std::move(span));
    start += run.length;
  }
  // The style's lengths as pango takes them, in its units: finite, and a
  // first line's indent within them.
  style_.lineSpacing = pangoPoints(style_.lineSpacing);
  style_.firstLineHeadIndent = pangoPoints(style_.firstLineHeadIndent);
  style_.headIndent = pangoPoints(style_.headIndent);
  indent_ = static_cast<int>(pangoPoints(style_.firstLineHeadIndent - style_.headIndent) * kScale);
  hasTabs_ = utf8_.find('\t') != std::string::npos;
  // Text of both directions, or with explicit marks: its windows start with
  // the marks open there and the strong type before them.
  // Only characters whose first byte may start one of those are looked at
  // (right-to-left scripts are from U+0590 to U+08FF, from U+FB1D to U+FEFF
  // and past U+10000; the marks, U+200F among them, from U+2000).
  const char* s = utf8_.data();
  for (std::size_t at = 0; at < utf8_.size() && !bidi_;) {
    const auto lead = static_cast<unsigned char>(s[at]);
    if (!((lead >= 0xD6 && lead <= 0xE0) || lead == 0xE2 || lead == 0xEF || lead == 0xF0)) {
      ++at;
      continue;
    }
    const gunichar mark = bidiControlAt(utf8_, at);
    const std::optional<gunichar> c = decodeAt(utf8_, at, utf8_.size(), at);
    if (!c) continue;
    bidi_ = (mark != 0 && mark != kPS) || strongDirection(*c) == PANGO_DIRECTION_RTL;
  }
  // A window's lines (at most one a byte, and the direction mark's) stay
  // within pango's units, down and across: a line is less than twice its
  // largest font high, a byte less than four times its font wide (a tab is
  // eight spaces), plus the spacing and letter spacing.
  const double lineHeight = 2 * largestFont_ + std::abs(style_.lineSpacing) + 1;
  const double byteWidth = 4 * largestFont_ + largestKern + 1;
  const double lines = kMaxPoints / lineHeight - 2, across = kMaxPoints / byteWidth;
  windowCap_ = static_cast<std::size_t>(
      std::clamp(std::min(lines, across), 4.0, static_cast<double>(kWindowBytesShortParagraphs)));
}

void TextLayout::setWidth(double width, bool singleLine) {
  // A width past pango's units (the largest float, for no limit) limits
  // nothing: no window's line reaches it.
  const bool limited = width > 0 && std::isfinite(width) && width < kMaxPoints;
  width_ = limited ? width : 0;
  wraps_ = !singleLine && limited &&
           (style_.lineBreakMode == LineBreakMode::ByWordWrapping ||
            style_.lineBreakMode == LineBreakMode::ByCharWrapping);
}

void TextLayout::layOutSingleLine(const Limits& limits) {
  Line line;
  if (utf8_.size() <= std::min(kPieceBytes, windowCap_)) {
    windows_.push_back(makeWindow({{0, utf8_.size()}}, {}));
    PangoLayoutIter* it = pango_layout_get_iter(windows_[0].layout);
    line = lineOf(0, it, 0, 0);
    pango_layout_iter_free(it);
  } else {
    // One paragraph: its first strong character gives its direction.
    const bool rtl = rightToLeft(firstStrong(utf8_, 0, utf8_.size()));
    line = piecewise(0, utf8_.size(), true, rtl ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR,
                     limits.maxWidth);
    complete_ = line.start == 0 && line.end == utf8_.size();
  }
  lines_.push_back(line);
  sizes_.lines = sizes_.linesWithinHeight = 1;
  sizes_.size = sizes_.sizeWithinHeight = {static_cast<double>(line.width) / kScale,
                                           static_cast<double>(line.bottom) / kScale};
}

void TextLayout::layOutLines(const Limits& limits) {
  Cursor at;
  // Before the first paragraph, the text's first strong direction (pango's
  // rule in one layout for leading paragraphs without one).
  at.before = firstStrong(utf8_, 0, utf8_.size());
  if (at.before == PANGO_DIRECTION_NEUTRAL) at.before = PANGO_DIRECTION_LTR;
  // A narrow width has short lines: a window of about kLinesPerWindow of
  // them, each of at least a character a quarter of the font wide.
  at.windowBytes = kWindowBytes;
  if (wraps_) {
    const double perLine = std::max(1.0, width_ / (largestFont_ / 4));
    at.windowBytes = static_cast<std::size_t>(
        std::clamp(kLinesPerWindow * perLine, double(kMinWindowBytes), double(kWindowBytes)));
  }
  at.windowBytes = std::min(at.windowBytes, windowCap_);
  for (;;) {
    const std::size_t first = windows_.size();
    const EmptyRun run = emptyRun(at.pos);
    bool more = false;
    if (run.count >= kEmptyRunMin) {
      more = layOutEmptyRun(at, run, limits);
    } else if (const std::size_t lineEnd = longLineEnd(at.pos)) {
      more = layOutLongLine(at, lineEnd, limits);
    } else {
      more = layOutWindow(at, limits);
    }
    if (!limits.keepLines && !lines_.empty()) {
      // Only the first line is kept: the layouts of the others go.
      const Line& kept = lines_.front();
      for (std::size_t w = first; w < windows_.size(); ++w) {
        if (w >= kept.window && w < kept.window + kept.pieces) continue;
        if (windows_[w].layout) g_object_unref(windows_[w].layout);
        windows_[w].layout = nullptr;
      }
    }
    if (!more) break;
  }
}

bool TextLayout::beyond(const Line& line, const Limits& limits) const {
  // A height past what 64-bit units hold (callers pass the largest float
  // for "no limit") limits nothing.
  const double scaledHeight = limits.maxHeight * kScale;
  const bool heightLimit = limits.maxHeight > 0 && scaledHeight < 9.0e18;
  return (limits.maxLines > 0 && seen_ > limits.maxLines) ||
         (heightLimit && seen_ > 0 && line.bottom > static_cast<std::int64_t>(scaledHeight));
}

void TextLayout::add(const Line& line, const Limits& limits) {
  const std::size_t seen = seen_++;
  if (limits.keepLines || lines_.empty()) lines_.push_back(line);
  if (limits.maxLines > 0 && seen >= limits.maxLines) return;
  const graphics::Size at{static_cast<double>(line.width) / kScale,
                          static_cast<double>(line.bottom) / kScale};
  sizes_.lines = seen + 1;
  sizes_.size = {std::max(sizes_.size.width, at.width), at.height};
  if (sizes_.linesWithinHeight < seen) return;  // a line before ended below the height
  if (seen > 0 && limits.maxHeight > 0 && at.height > limits.maxHeight + 1e-6) return;
  sizes_.linesWithinHeight = seen + 1;
  sizes_.sizeWithinHeight = {std::max(sizes_.sizeWithinHeight.width, at.width), at.height};
}

TextLayout::Line TextLayout::lineOf(std::size_t window, PangoLayoutIter* it, int index,
                                    std::int64_t origin) const {
  const Window& w = windows_[window];
  const PangoLayoutLine* pl = pango_layout_iter_get_line_readonly(it);
  PangoRectangle logical;
  pango_layout_iter_get_line_extents(it, nullptr, &logical);
  Line line;
  line.top = origin + logical.y;
  line.bottom = origin + logical.y + logical.height;
  line.baseline = origin + pango_layout_iter_get_baseline(it);
  line.x = logical.x;
  line.width = logical.width;
  // The line's bytes in the text: its index past the lead, in the segments
  // (a first line that holds the lead starts with the text).
  const auto first = static_cast<std::size_t>(pl->start_index);
  const std::size_t past = first + static_cast<std::size_t>(pl->length);
  std::size_t at = first > w.lead ? first - w.lead : 0;
  const std::size_t length = past - std::max(first, std::min(past, w.lead));
  line.start = w.text.empty() ? 0 : w.text.back().second;
  for (const auto& [from, to] : w.text) {
    if (at <= to - from) {
      line.start = from + at;
      break;
    }
    at -= to - from;
  }
  line.end = std::min(line.start + length, utf8_.size());
  line.window = window;
  line.index = index;
  line.paragraphStart = pl->is_paragraph_start;
  line.rightToLeft = rightToLeft(static_cast<PangoDirection>(pl->resolved_dir));
  return line;
}

TextLayout::WindowPlan TextLayout::continuing(const Cursor& at) const {
  WindowPlan plan{at.paragraphStart, wraps_, width_, at.before};
  // A window that starts inside a paragraph holds only the rest of it (its
  // line after the paragraph's separator, if any, is not kept), in the
  // paragraph's direction whatever its own first strong character.
  if (!at.paragraphStart) plan.forced = at.before;
  return plan;
}

int TextLayout::laterLineShift(bool rightToLeft) const {
  // Where the lines are aligned on the left (on the right, in a
  // right-to-left paragraph, but where they are aligned right).
  if (indent_ >= 0 || style_.alignment == TextAlignment::Center) return 0;
  const bool right = (style_.alignment == TextAlignment::Right) != rightToLeft;
  return right ? 0 : -indent_;
}

bool TextLayout::layOutWindow(Cursor& at, const Limits& limits) {
  std::size_t want = at.windowBytes, end = 0;
  Window w;
  int lineCount = 0;
  bool endsWithLine = false;
  // A window that would end inside a run of what takes no room goes on past
  // the run: its line does.
  if (const std::size_t first = windowEnd(at.pos, want, wraps_, at.paragraphStart, false);
      wraps_ && first < utf8_.size()) {
    if (const std::size_t run = runEnd(first); run > first) {
      want = std::max(want, run - at.pos + at.windowBytes);
    }
  }
  for (;;) {
    end = windowEnd(at.pos, want, wraps_, at.paragraphStart,
                    want == at.windowBytes && at.windowBytes > kWindowBytes);
    // A window ends where a run of empty lines starts.
    end = beforeEmptyRun(at.pos, end);
    WindowPlan plan = continuing(at);
    plan.closesIsolates = true;
    w = makeWindow({{at.pos, end}}, plan);
    lineCount = pango_layout_get_line_count(w.layout);
    // A window whose one line does not reach the text's end (a run of
    // characters that takes no room) is widened until a line ends in it.
    // A line that ends with a U+2028 ends there (pango lays out no line
    // after one that ends a text).
    endsWithLine = end >= 3 && utf8_.compare(end - 3, 3, "\u2028") == 0 &&
                   !paragraphSeparatorAt(utf8_, end).bytes;
    if (end == utf8_.size() || lineCount - w.leadLines >= 2 || endsWithLine) break;
    g_object_unref(w.layout);
    // The line goes on through a run of what takes no room (tabs past the
    // width, marks of one cluster): the window is laid out once more, past
    // the run's end, rather than doubled step by step.
    want = std::max(2 * want, runEnd(end) - at.pos + at.windowBytes);
  }
  const bool atEnd = end == utf8_.size();
  const int kept = atEnd || endsWithLine ? lineCount : lineCount - 1;
  if (!width_) {
    PangoRectangle whole{};
    pango_layout_get_extents(w.layout, nullptr, &whole);  // aligned by alignToWidestLine
    w.width = whole.width;
  }
  const std::size_t window = windows_.size();
  windows_.push_back(w);
  // The window's lines are all after the paragraph's first where it starts
  // inside one.
  const int shift = at.paragraphStart ? 0 : laterLineShift(rightToLeft(at.before));
  const std::size_t from = at.pos;
  PangoLayoutIter* it = pango_layout_get_iter(windows_[window].layout);
  std::int64_t origin = at.y;
  int paragraphs = 0;
  const int first = w.leadLines;  // the lead's line is not the text's
  if (w.leadLines) pango_layout_iter_next_line(it);
  bool stop = false;
  for (int i = first; i < lineCount; ++i, pango_layout_iter_next_line(it)) {
    if (i == kept) {
      const PangoLayoutLine* pl = pango_layout_iter_get_line_readonly(it);
      at.pos += static_cast<std::size_t>(pl->start_index) - w.lead;
      at.paragraphStart = pl->is_paragraph_start;
      break;
    }
    if (i == first) {
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(it, nullptr, &logical);
      origin = at.y - logical.y;
    }
    Line line = lineOf(window, it, i, origin);
    line.x += shift;
    if (i == first) line.paragraphStart = at.paragraphStart;
    paragraphs += line.paragraphStart ? 1 : 0;
    at.before = line.rightToLeft ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR;
    add(line, limits);
    at.y = line.bottom + static_cast<std::int64_t>(style_.lineSpacing * kScale);
    stop = beyond(line, limits);
  }
  pango_layout_iter_free(it);
  if (atEnd) return false;
  if (kept == lineCount) {
    at.pos = end;  // after a U+2028
    at.paragraphStart = false;
  }
  if (stop) {
    complete_ = false;
    return false;
  }
  // The next window: wider where paragraphs are short, narrower where lines
  // are.
  const std::size_t keptLines = static_cast<std::size_t>(kept - first);
  if (paragraphs >= 2) {
    at.windowBytes = std::min(2 * at.windowBytes, kWindowBytesShortParagraphs);
  } else if (wraps_ && keptLines > 0) {
    const std::size_t perLine = (at.pos - from) / keptLines;
    at.windowBytes = std::clamp(kLinesPerWindow * perLine, kMinWindowBytes, kWindowBytes);
  } else {
    at.windowBytes = kWindowBytes;
  }
  at.windowBytes = std::min(at.windowBytes, windowCap_);
  return true;
}

bool TextLayout::layOutEmptyRun(Cursor& at, const EmptyRun& run, const Limits& limits) {
  // An empty line's box depends on its separator's kind (a paragraph's
  // line is empty, a U+2028's holds it) and on whether it starts a
  // paragraph: the kinds of the run's first few lines are laid out in one
  // window, the others take the box of their kind. A run that starts inside
  // a paragraph has its sample end with that paragraph (the paragraphs after
  // it are laid out from their start).
  const auto kindOf = [](const Separator& sep, bool paragraphStart) {
    return (sep.paragraph ? 4 : 0) + (sep.held ? 2 : 0) + (paragraphStart ? 1 : 0);
  };
  std::vector<int> kinds;
  std::size_t sampleEnd = at.pos;
  bool paragraphStart = at.paragraphStart;
  while (kinds.size() < kEmptyRunSample) {
    const Separator sep = separatorAt(utf8_, sampleEnd);
    kinds.push_back(kindOf(sep, paragraphStart));
    sampleEnd += sep.bytes;
    paragraphStart = sep.paragraph;
    if (sep.paragraph && !at.paragraphStart) break;
  }
  const std::size_t window = windows_.size();
  windows_.push_back(makeWindow({{at.pos, sampleEnd}}, continuing(at)));
  Window& w = windows_[window];
  if (!width_) {
    PangoRectangle whole{};
    pango_layout_get_extents(w.layout, nullptr, &whole);  // aligned by alignToWidestLine
    w.width = whole.width;
  }
  const int shift = at.paragraphStart ? 0 : laterLineShift(rightToLeft(at.before));
  const std::int64_t spacing = static_cast<std::int64_t>(style_.lineSpacing * kScale);
  std::array<std::optional<Line>, 8> boxes;  // by kind, from their top at 0
  PangoLayoutIter* it = pango_layout_get_iter(w.layout);
  if (w.leadLines) pango_layout_iter_next_line(it);
  Line line;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(it, nullptr, &logical);
    line = lineOf(window, it, static_cast<int>(i) + w.leadLines, at.y - logical.y);
    line.x += shift;
    if (i == 0) line.paragraphStart = at.paragraphStart;
    if (!boxes[kinds[i]]) {
      Line box = line;
      box.baseline -= box.top;
      box.bottom -= box.top;
      box.top = 0;
      boxes[kinds[i]] = box;
    }
    add(line, limits);
    at.y = line.bottom + spacing;
    if (beyond(line, limits)) {
      pango_layout_iter_free(it);
      complete_ = false;
      return false;
    }
    pango_layout_iter_next_line(it);
  }
  pango_layout_iter_free(it);
  at.before = line.rightToLeft ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR;
  // The run's other lines one under the other, each in the box of its kind;
  // but for the run's last line where it ends the text, laid out with the
  // text's last line after it as always. A line of a kind the sample does
  // not have ends the run.
  const std::size_t stop = run.end == utf8_.size() ? run.lastStart : run.end;
  std::size_t pos = sampleEnd;
  while (pos < stop) {
    const Separator sep = separatorAt(utf8_, pos);
    const std::optional<Line>& box = boxes[kindOf(sep, paragraphStart)];
    if (!box) break;
    line = *box;
    line.top = at.y;
    line.bottom = at.y + box->bottom;
    line.baseline = at.y + box->baseline;
    line.start = pos;
    line.end = pos + sep.held;
    line.paragraphStart = paragraphStart;
    add(line, limits);
    at.y = line.bottom + spacing;
    pos += sep.bytes;
    paragraphStart = sep.paragraph;
    if (beyond(line, limits)) {
      complete_ = false;
      return false;
    }
  }
  at.pos = pos;
  at.paragraphStart = paragraphStart;
  at.windowBytes = std::min(kWindowBytes, windowCap_);
  return true;
}

bool TextLayout::layOutLongLine(Cursor& at, std::size_t lineEnd, const Limits& limits) {
  // The paragraph's direction: its first strong character's, or where it
  // has none (or the line is not its first) the one before.
  PangoDirection direction = at.before;
  if (at.paragraphStart) {
    const std::size_t paragraphEnd = nextSeparator(utf8_, at.pos, utf8_.size(), false);
    const PangoDirection own =
        firstStrong(utf8_, at.pos, paragraphEnd == std::string::npos ? utf8_.size() : paragraphEnd);
    if (own != PANGO_DIRECTION_NEUTRAL) direction = own;
  }
  Line line = truncates(style_.lineBreakMode) && width_ > 0
                  ? ellipsized(at.pos, lineEnd, at.paragraphStart, direction, style_.lineBreakMode,
                               4 * kWindowBytes)
                  : piecewise(at.pos, lineEnd, at.paragraphStart, direction, limits.maxWidth);
  if (!at.paragraphStart) line.x += laterLineShift(rightToLeft(direction));
  line.top += at.y;
  line.bottom += at.y;
  line.baseline += at.y;
  add(line, limits);
  at.y = line.bottom + static_cast<std::int64_t>(style_.lineSpacing * kScale);
  at.before = direction;
  // What lies past maxWidth is not laid out, but the lines after it are.
  if (line.start > at.pos || line.end < lineEnd) complete_ = false;
  if (beyond(line, limits)) {
    complete_ = false;
    return false;
  }
  const Separator sep = paragraphSeparatorAt(utf8_, lineEnd);
  if (!sep.paragraph) {
    // After a U+2028, the paragraph's next line; or the text's end.
    at.pos = lineEnd;
    at.paragraphStart = false;
    return lineEnd < utf8_.size();
  }
  at.pos = lineEnd + sep.bytes;
  at.paragraphStart = true;
  if (at.pos < utf8_.size()) return true;
  // The text ends with the paragraph separator: its empty last line, as a
  // window of the separator lays it out (after the separator's own line).
  const std::size_t last = windows_.size();
  windows_.push_back(makeWindow({{lineEnd, utf8_.size()}}, {true, wraps_, width_, direction}));
  PangoLayoutIter* it = pango_layout_get_iter(windows_[last].layout);
  if (windows_[last].leadLines) pango_layout_iter_next_line(it);
  pango_layout_iter_next_line(it);
  PangoRectangle logical;
  pango_layout_iter_get_line_extents(it, nullptr, &logical);
  const int index = windows_[last].leadLines + 1;
  Line end = lineOf(last, it, index, at.y - logical.y);
  pango_layout_iter_free(it);
  if (!width_) windows_[last].width = end.width;
  add(end, limits);
  return false;
}

std::int64_t TextLayout::placePiece(Window w, std::int64_t& x, std::int64_t& ascent,
                                    std::int64_t& descent) {
  PangoLayoutIter* it = pango_layout_get_iter(w.layout);
  PangoRectangle logical;
  pango_layout_iter_get_line_extents(it, nullptr, &logical);
  const std::int64_t baseline = pango_layout_iter_get_baseline(it);
  pango_layout_iter_free(it);
  ascent = std::max(ascent, baseline - logical.y);
  descent = std::max<std::int64_t>(descent, logical.y + logical.height - baseline);
  w.x = x;
  w.width = logical.width;
  x += logical.width;
  windows_.push_back(w);
  return logical.x;
}

TextLayout::PieceLevels TextLayout::levelsOf(const Window& w, int base) const {
  // The piece's runs in the text's order, but those of marks alone (they
  // take no room).
  struct Run {
    std::size_t start, end;
    int level;
  };
  std::vector<Run> runs;
  const char* text = pango_layout_get_text(w.layout);
  const PangoLayoutLine* line = pango_layout_get_line_readonly(w.layout, w.leadLines);
  for (const GSList* r = line->runs; r; r = r->next) {
    const PangoItem* item = static_cast<const PangoGlyphItem*>(r->data)->item;
    const std::size_t start = std::max(static_cast<std::size_t>(item->offset), w.lead);
    const std::size_t end = static_cast<std::size_t>(item->offset + item->length);
    bool marks = true;
    for (const char* c = text + start; c < text + end && marks; c = g_utf8_next_char(c)) {
      const gunichar u = g_utf8_get_char(c);
      marks = (u >= kLRE && u <= kRLO) || (u >= kLRI && u <= kPDI) || u == 0x200E || u == 0x200F ||
              u == 0x061C;
    }
    if (start < end && !marks) runs.push_back({start - w.lead, end - w.lead, item->analysis.level});
  }
  const std::size_t from = w.text.front().first, to = w.text.front().second;
  if (runs.empty()) return {base, from, to};
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.start < b.start; });
  PieceLevels levels{runs.front().level, from, to};
  for (const Run& run : runs) levels.lowest = std::min(levels.lowest, run.level);
  for (const Run& run : runs) {
    if (run.level == levels.lowest) {
      levels.leading = from + run.start;
      break;
    }
  }
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    if (run->level == levels.lowest) {
      levels.trailing = from + run->end;
      break;
    }
  }
  return levels;
}

std::size_t TextLayout::neutralsEnd(std::size_t from, std::size_t to) const {
  std::size_t at = from;
  while (at < to) {
    std::size_t next = at;
    const std::optional<gunichar> c = decodeAt(utf8_, at, to, next);
    if (!c) break;
    if (strongDirection(*c) != PANGO_DIRECTION_NEUTRAL && !bidiControlAt(utf8_, at)) break;
    at = next;
  }
  return at;
}

void TextLayout::placeInOrder(std::size_t first, const std::vector<int>& levels) {
  // The pieces' order on the line: the runs of pieces of each level from
  // the highest down to the lowest odd one reversed, as the characters of a
  // line are.
  const std::size_t n = levels.size();
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
  for (int k = n ? *high : 0; n && k >= (*low % 2 ? *low : *low + 1); --k) {
    for (std::size_t i = 0; i < n;) {
      if (levels[order[i]] < k) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < n && levels[order[j]] >= k) ++j;
      std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i),
                   order.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  }
  std::int64_t x = 0;
  for (const std::size_t i : order) {
    windows_[first + i].x = x;
    x += windows_[first + i].width;
  }
}

TextLayout::Line TextLayout::piecewise(std::size_t from, std::size_t to, bool paragraphStart,
                                       PangoDirection direction, double maxWidth) {
  const bool rtl = rightToLeft(direction);
  // What shows of a right-to-left line from its left is its end (but for
  // its first line's indent, which moves it by what its start holds).
  if (rtl && maxWidth > 0 && !(paragraphStart && indent_ != 0)) {
    return piecewiseFromEnd(from, to, paragraphStart, maxWidth);
  }
  Line line;
  line.start = from;
  line.window = windows_.size();
  line.paragraphStart = paragraphStart;
  line.rightToLeft = rtl;
  const int base = rtl ? 1 : 0;
  std::int64_t x = 0, ascent = 0, descent = 0;
  std::vector<int> levels;                                  // each piece's lowest
  std::vector<std::pair<std::size_t, std::size_t>> pieces;  // to lay out, the next last
  for (std::size_t at = from; at < to;) {
    const std::size_t cut = pieceEnd(at, to);
    pieces.push_back({at, cut});
    while (!pieces.empty()) {
      const auto [start, end] = pieces.back();
      pieces.pop_back();
      WindowPlan plan;
      plan.paragraphStart = paragraphStart && start == from;
      plan.before = plan.forced = rtl ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR;
      plan.tabOrigin = start == from ? 0 : x;
      plan.followed = plan.closesIsolates = end < to;
      const Window w = makeWindow({{start, end}}, plan);
      // A run of a higher level at either end (of the other direction, cut
      // by the piece's end) is a piece of its own, so that the pieces take
      // their places as its characters do.
      const PieceLevels level = levelsOf(w, base);
      const std::size_t split = level.leading > start ? level.leading : level.trailing;
      if (split > start && split < end) {
        g_object_unref(w.layout);
        const std::size_t neutral = neutralsEnd(split, end);
        if (neutral < end) pieces.push_back({neutral, end});
        if (neutral > split) pieces.push_back({split, neutral});
        pieces.push_back({start, split});
        continue;
      }
      const std::int64_t indent = placePiece(w, x, ascent, descent);
      if (start == from) line.x = indent;  // the paragraph's indent
      levels.push_back(level.lowest);
    }
    at = cut;
    line.end = cut;
    // What lies past maxWidth is not shown, once no run of the other
    // direction goes on past it (its end would show first).
    if (!rtl && maxWidth > 0 && static_cast<double>(x) > maxWidth * kScale &&
        levels.back() == base) {
      break;
    }
  }
  line.pieces = windows_.size() - line.window;
  line.width = x;
  line.top = 0;
  line.baseline = ascent;
  line.bottom = ascent + descent;
  placeInOrder(line.window, levels);
  return line;
}

TextLayout::Line TextLayout::piecewiseFromEnd(std::size_t from, std::size_t to, bool paragraphStart,
                                              double maxWidth) {
  Line line;
  line.end = to;
  line.window = windows_.size();
  line.rightToLeft = true;
  line.paragraphStart = paragraphStart;
  std::int64_t x = 0, ascent = 0, descent = 0;
  std::vector<int> levels;  // each piece's lowest, from the line's end
  std::vector<std::pair<std::size_t, std::size_t>> pieces;  // to lay out, the next last
  std::size_t at = to;
  // The pieces from the line's end, placed from its left.
  while (at > from) {
    const std::size_t cut = pieceStart(from, at);
    pieces.push_back({cut, at});
    while (!pieces.empty()) {
      const auto [start, end] = pieces.back();
      pieces.pop_back();
      WindowPlan plan;
      plan.before = plan.forced = PANGO_DIRECTION_RTL;
      plan.paragraphStart = paragraphStart && start == from;
      if (hasTabs_ && std::memchr(utf8_.data() + start, '\t', end - start)) {
        plan.tabOrigin = tabOriginAt(from, start);
      }
      plan.followed = plan.closesIsolates = end < to;
      const Window w = makeWindow({{start, end}}, plan);
      // As piecewise cuts a run of a higher level at either end.
      const PieceLevels level = levelsOf(w, 1);
      const std::size_t split = level.trailing < end ? level.trailing : level.leading;
      if (split > start && split < end) {
        g_object_unref(w.layout);
        const std::size_t neutral = neutralsEnd(split, end);
        pieces.push_back({start, split});
        if (neutral > split) pieces.push_back({split, neutral});
        if (neutral < end) pieces.push_back({neutral, end});
        continue;
      }
      const std::int64_t indent = placePiece(w, x, ascent, descent);
      if (start == from) line.x = indent;
      levels.push_back(level.lowest);
    }
    at = cut;
    if (static_cast<double>(x) > maxWidth * kScale && levels.back() == 1) break;
  }
  // Its windows in the text's order, as every line's.
  std::reverse(windows_.begin() + static_cast<std::ptrdiff_t>(line.window), windows_.end());
  std::reverse(levels.begin(), levels.end());
  line.start = at;
  line.pieces = windows_.size() - line.window;
  line.width = x;
  line.top = 0;
  line.baseline = ascent;
  line.bottom = ascent + descent;
  placeInOrder(line.window, levels);
  return line;
}

std::int64_t TextLayout::tabOriginAt(std::size_t from, std::size_t cut) {
  // A tab ends at a stop: what counts is the width of the bytes after the
  // last tab before `cut` (or from the line's start), laid out in pieces as
  // piecewise lays them out.
  std::size_t base = from;
  for (std::size_t at = cut; at > from; --at) {
    if (utf8_[at - 1] == '\t') {
      base = at;
      break;
    }
  }
  std::int64_t width = 0;
  for (std::size_t at = base; at < cut;) {
    const std::size_t end = pieceEnd(at, cut);
    WindowPlan plan;
    plan.paragraphStart = false;
    plan.before = plan.forced = PANGO_DIRECTION_RTL;
    const Window w = makeWindow({{at, end}}, plan);
    PangoRectangle logical;
    pango_layout_get_extents(w.layout, nullptr, &logical);
    g_object_unref(w.layout);
    width += logical.width;
    at = end;
  }
  return width % tabWidth();
}

std::size_t TextLayout::pieceStart(std::size_t from, std::size_t to) const {
  const std::size_t budget = std::min(kPieceBytes, windowCap_);
  if (to - from <= budget) return from;
  const char* s = utf8_.data();
  const auto back = [&](std::size_t at) {
    while (at > from && isContinuation(static_cast<unsigned char>(s[at]))) --at;
    return at;
  };
  // As pieceEnd cuts, from the other end: between characters pango would
  // not join, best where a line may break and the characters on both sides
  // are strong of one direction, early in the budget (a long piece). The
  // first few characters of the bytes searched, whose breaks depend on
  // those before, are not taken. A cluster longer than the budget is one
  // piece, from the last place before it.
  constexpr std::size_t kContext = 8;
  for (std::size_t region = budget + 16;; region *= 2) {
    const std::size_t start = region >= to - from ? from : back(to - region);
    const auto chars = static_cast<std::size_t>(g_utf8_strlen(s + start, to - start));
    std::vector<PangoLogAttr> attrs(chars + 1);
    pango_get_log_attrs(s + start, static_cast<int>(to - start), -1, pango_language_get_default(),
                        attrs.data(), static_cast<int>(attrs.size()));
    std::size_t best = 0, beforeBudget = 0;
    int bestScore = -1;
    PangoDirection previous = PANGO_DIRECTION_NEUTRAL;  // before the character at `at`
    const char* p = s + start;
    const std::size_t first = start == from ? 1 : kContext;
    for (std::size_t i = 0; i < chars; ++i) {
      const auto at = static_cast<std::size_t>(p - s);
      const gunichar c = g_utf8_get_char(p);
      if (i >= first && attrs[i].is_cursor_position) {
        if (to - at > budget) {
          beforeBudget = at;
        } else {
          const PangoDirection next = strongDirection(c);
          const bool clean = next != PANGO_DIRECTION_NEUTRAL && next == previous;
          const int score =
              (to - at >= budget / 2 ? 4 : 0) + (clean ? 2 : 0) + (attrs[i].is_line_break ? 1 : 0);
          if (score > bestScore) best = at, bestScore = score;
        }
      }
      if (c != ' ') previous = strongDirection(c);
      p = g_utf8_next_char(p);
    }
    if (best) return best;
    if (beforeBudget) return beforeBudget;
    if (start == from) return from;
  }
}

std::size_t TextLayout::pieceEnd(std::size_t from, std::size_t to) const {
  const std::size_t budget = std::min(kPieceBytes, windowCap_);
  if (to - from <= budget) return to;
  const char* s = utf8_.data();
  const auto forward = [&](std::size_t at) {
    while (at < to && isContinuation(static_cast<unsigned char>(s[at]))) ++at;
    return at;
  };
  // Between characters pango would not join (a cursor position), best
  // where a line may break and the characters on both sides are strong
  // left to right or both right to left (no run of the other direction is
  // cut in two), late in the budget: pango's breaks are found in its last
  // kPieceSearch bytes (the first few characters there, whose breaks depend
  // on those before, are not taken). A cluster longer than that is one
  // piece, up to the first place past it.
  constexpr std::size_t kPieceSearch = 256, kContext = 8;
  const std::size_t searchFrom =
      budget > kPieceSearch ? forward(from + budget - kPieceSearch) : from;
  for (std::size_t region = budget + 16;; region *= 2) {
    const std::size_t end = forward(std::min(to, from + region));
    const std::size_t start = region == budget + 16 ? searchFrom : from;
    const auto chars = static_cast<std::size_t>(g_utf8_strlen(s + start, end - start));
    std::vector<PangoLogAttr> attrs(chars + 1);
    pango_get_log_attrs(s + start, static_cast<int>(end - start), -1, pango_language_get_default(),
                        attrs.data(), static_cast<int>(attrs.size()));
    std::size_t best = 0;
    int bestScore = -1;
    PangoDirection previous = PANGO_DIRECTION_NEUTRAL;  // before the character at `at`
    const char* p = s + start;
    const std::size_t first = start == from ? 1 : kContext;
    for (std::size_t i = 0; i < chars; ++i) {
      const auto at = static_cast<std::size_t>(p - s);
      const gunichar c = g_utf8_get_char(p);
      if (i >= first && attrs[i].is_cursor_position && (at - from <= budget || best == 0)) {
        const PangoDirection next = strongDirection(c);
        const bool clean = next != PANGO_DIRECTION_NEUTRAL && next == previous;
        const int score =
            (at - from >= budget / 2 ? 4 : 0) + (clean ? 2 : 0) + (attrs[i].is_line_break ? 1 : 0);
        if (score >= bestScore) best = at, bestScore = score;
        if (at - from > budget) break;  // the first past a cluster longer than the budget
      }
      if (c != ' ') previous = strongDirection(c);
      p = g_utf8_next_char(p);
    }
    if (best) return best;
    if (end == to && start == from) return to;
  }
}

TextLayout::Line TextLayout::ellipsized(std::size_t from, std::size_t to, bool paragraphStart,
                                        PangoDirection direction, LineBreakMode mode,
                                        std::size_t keep) {
  // Of a long rest only what may show: several lines' worth from each end
  // that is kept.
  const char* s = utf8_.data();
  keep = std::max<std::size_t>(keep, 1024);
  auto back = [&](std::size_t at) {
    while (at > from && isContinuation(static_cast<unsigned char>(s[at]))) --at;
    return at;
  };
  Segments segments{{from, to}};
  if (to - from > 2 * keep) {
    const std::size_t head = back(from + keep), tail = back(to - keep);
    switch (mode) {
      case LineBreakMode::ByTruncatingHead:
        segments = {{tail, to}};
        break;
      case LineBreakMode::ByTruncatingMiddle:
        segments = {{from, head}, {tail, to}};
        break;
      default:
        segments = {{from, head}};
        break;
    }
  }
  double width = width_;
  if (!paragraphStart && indent_ < 0) width += indent_ / kScale;  // indented, with less room
  WindowPlan plan;
  plan.paragraphStart = paragraphStart;
  plan.before = plan.forced = direction;  // the rest of one paragraph
  Window w = makeWindow(segments, plan);
  pango_layout_set_width(w.layout, static_cast<int>(width * kScale));
  pango_layout_set_ellipsize(w.layout, ellipsizeMode(mode));
  const std::size_t window = windows_.size();
  windows_.push_back(w);
  PangoLayoutIter* it = pango_layout_get_iter(w.layout);
  if (w.leadLines) pango_layout_iter_next_line(it);
  PangoRectangle logical;
  pango_layout_iter_get_line_extents(it, nullptr, &logical);
  Line line = lineOf(window, it, w.leadLines, -logical.y);
  pango_layout_iter_free(it);
  line.start = from;
  line.end = to;
  line.paragraphStart = paragraphStart;
  return line;
}

void TextLayout::alignToWidestLine() {
  // Without a width each window aligns its lines to its own widest line:
  // aligned to the widest line of all instead. pango aligns a line of the
  // other direction than the text's (right to left) to the other side.
  if (width_ || windows_.size() <= 1) return;
  std::int64_t widest = 0;
  for (const Line& line : lines_) widest = std::max(widest, line.width);
  for (Line& line : lines_) {
    const bool right = (style_.alignment == TextAlignment::Right) != line.rightToLeft;
    const double factor = style_.alignment == TextAlignment::Center ? 0.5 : right ? 1.0 : 0.0;
    // A line in pieces is alone in its windows.
    const std::int64_t own = line.pieces > 1 ? line.width : windows_[line.window].width;
    line.x += static_cast<std::int64_t>(static_cast<double>(widest - own) * factor);
  }
}

TextLayout::~TextLayout() {
  for (const Window& w : windows_) {
    if (w.layout) g_object_unref(w.layout);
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
  while (const std::size_t n = separatorAt(utf8_, run.end).bytes) {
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
    const std::size_t n = separatorAt(utf8_, at).bytes;
    if (n == 0) {
      ++at;
      continue;
    }
    at += n;  // a line starts
    if (at >= end) break;
    const EmptyRun run = emptyRun(at);
    if (run.count >= kEmptyRunMin) return at;
    at = std::max(run.end, at);
  }
  return end;
}

std::size_t TextLayout::runEnd(std::size_t end) const {
  // The character before `end`, and the same characters after it (marks:
  // any marks); nothing where it is not one of those that may take no room.
  const char* s = utf8_.data();
  const char* last = g_utf8_find_prev_char(s, s + end);
  if (!last) return end;
  const gunichar c = g_utf8_get_char(last);
  const auto isMark = [](gunichar u) {
    const GUnicodeType t = g_unichar_type(u);
    return t == G_UNICODE_NON_SPACING_MARK || t == G_UNICODE_SPACING_MARK ||
           t == G_UNICODE_ENCLOSING_MARK;
  };
  const bool mark = isMark(c);
  if (!mark && c != '\t' && g_unichar_type(c) != G_UNICODE_FORMAT) return end;
  std::size_t at = end;
  while (at < utf8_.size()) {
    const gunichar next = g_utf8_get_char(s + at);
    if (mark ? !isMark(next) : next != c) break;
    at = static_cast<std::size_t>(g_utf8_next_char(s + at) - s);
  }
  return at;
}

std::size_t TextLayout::longLineEnd(std::size_t pos) const {
  if (wraps_) return 0;
  const std::size_t budget = std::min(kWindowBytes, windowCap_);
  if (utf8_.size() - pos <= budget) return 0;
  if (nextSeparator(utf8_, pos, pos + budget, true) != std::string::npos) return 0;
  const std::size_t at = nextSeparator(utf8_, pos + budget, utf8_.size(), true);
  if (at == std::string::npos) return utf8_.size();
  return at + separatorAt(utf8_, at).held;  // a U+2028 ends its line
}

std::size_t TextLayout::windowEnd(std::size_t pos, std::size_t want, bool wrap, bool paragraphStart,
                                  bool wide) const {
  const std::size_t size = utf8_.size();
  const char* s = utf8_.data();
  std::size_t end = std::min(size, pos + want);
  const auto after = [&](std::size_t at) { return at + separatorAt(utf8_, at).bytes; };
  if (!paragraphStart) {
    // A window that starts inside a paragraph ends with it: the paragraphs
    // after it are laid out from their start (their first line's indent).
    if (const std::size_t at = nextSeparator(utf8_, pos, end, false); at != std::string::npos) {
      return after(at);
    }
  }
  if (wide) {
    // A wide window (where paragraphs are short) holds whole paragraphs
    // (unwrapped, lines) of at most kWindowBytes each: a long one starts the
    // next window.
    std::size_t whole = pos;
    for (;;) {
      const std::size_t at = nextSeparator(utf8_, whole, end, !wrap);
      if (at == std::string::npos || at - whole > kWindowBytes) break;
      whole = after(at);
    }
    if (end == size && size - whole <= kWindowBytes) return size;
    if (whole > pos) return whole;
    end = std::min(size, pos + kWindowBytes);
    want = kWindowBytes;
  }
  if (end == size) return size;
  // After a line break in the window's second half, when there is one: the
  // window then ends with whole lines.
  if (const std::size_t at = lastSeparatorEnd(utf8_, pos + want / 2, end, true)) return at;
  if (!wrap) {
    // Unwrapped, a window holds whole lines (none longer than a window:
    // longLineEnd).
    if (const std::size_t at = lastSeparatorEnd(utf8_, pos, end, true)) return at;
    const std::size_t at = nextSeparator(utf8_, end, size, true);
    return at == std::string::npos ? size : after(at);
  }
  while (end > pos && isContinuation(static_cast<unsigned char>(s[end]))) --end;
  return end > pos ? end : size;
}

int TextLayout::tabWidth() {
  if (tabWidth_ >= 0) return tabWidth_;
  // A tab alone, from where a layout of the text starts: to its first stop.
  PangoLayout* layout = pango_layout_new(sharedContext());
  FontPtr defaultFont = Font::systemFontOfSize(12);
  PangoFontDescription* d =
      pango_font_description_from_string(defaultFont->pangoDescription().c_str());
  if (!spans_.empty() && spans_.front().start == 0) {
    for (const PangoAttribute* a : spans_.front().attributes) {
      if (a->klass->type == PANGO_ATTR_FONT_DESC) {
        pango_font_description_merge(d, reinterpret_cast<const PangoAttrFontDesc*>(a)->desc, TRUE);
      }
    }
  }
  pango_layout_set_font_description(layout, d);
  pango_font_description_free(d);
  pango_layout_set_text(layout, "\t", 1);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  tabWidth_ = std::max(1, logical.width);
  return tabWidth_;
}

void TextLayout::scanMarks(std::size_t pos, bool rightToLeft) {
  MarkScan& m = marks_;
  const int base = rightToLeft ? 1 : 0;
  const auto startParagraph = [&](std::size_t at) {
    m.stack.assign(1, {base, false, false, base ? 'R' : 'L'});
    m.overflowEmbeddings = m.overflowIsolates = m.validIsolates = 0;
    m.lastLevel = base;
    m.paragraph = at;
  };
  if (pos < m.pos || m.stack.empty() || m.stack.front().level != base) {
    // Scanned again, from the paragraph's start where it is the one scanned
    // (else the text's), or from a later state kept on the way (a line laid
    // out from its end goes back a piece at a time).
    const std::size_t paragraph = pos >= m.paragraph ? m.paragraph : 0;
    auto kept = std::upper_bound(kept_.begin(), kept_.end(), pos,
                                 [](std::size_t at, const MarkScan& k) { return at < k.pos; });
    while (kept != kept_.begin() && std::prev(kept)->stack.front().level != base) --kept;
    if (kept != kept_.begin() && std::prev(kept)->pos > paragraph) {
      m = *std::prev(kept);
    } else {
      m.pos = paragraph;
      startParagraph(m.pos);
    }
  }
  // The explicit levels as the bidirectional algorithm finds them, from the
  // paragraph's start (all of one line is one paragraph).
  const auto separator = [&](std::size_t after) {
    if (!singleLine_) startParagraph(after);
  };
  // A character at the top level: a run of another level starts with the
  // type of the higher of the two levels; a strong character is looked back
  // to after it.
  const auto character = [&](PangoDirection strong, bool arabic) {
    Embedding& top = m.stack.back();
    if (top.level != m.lastLevel) top.context = std::max(top.level, m.lastLevel) % 2 ? 'R' : 'L';
    if (strong != PANGO_DIRECTION_NEUTRAL) {
      top.context = strong == PANGO_DIRECTION_LTR ? 'L' : arabic ? 'A' : 'R';
    }
    m.lastLevel = top.level;
  };
  const char* s = utf8_.data();
  for (std::size_t at = m.pos; at < pos;) {
    if (at >= (kept_.empty() ? 0 : kept_.back().pos) + kKeptScanBytes) {
      kept_.push_back(m);
      kept_.back().pos = at;
    }
    const auto c = static_cast<unsigned char>(s[at]);
    if (c < 0x80) {
      if (c == '\n' || c == '\r') {
        separator(at + 1);
      } else {
        const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
        character(letter ? PANGO_DIRECTION_LTR : PANGO_DIRECTION_NEUTRAL, false);
      }
      ++at;
      continue;
    }
    const gunichar mark = bidiControlAt(utf8_, at);
    if (mark == 0) {
      const std::optional<gunichar> u = decodeAt(utf8_, at, utf8_.size(), at);
      if (!u) {
        character(PANGO_DIRECTION_NEUTRAL, false);
        continue;
      }
      const PangoDirection strong = strongDirection(*u);
      const GUnicodeScript script = g_unichar_get_script(*u);
      character(strong, strong == PANGO_DIRECTION_RTL && (script == G_UNICODE_SCRIPT_ARABIC ||
                                                          script == G_UNICODE_SCRIPT_SYRIAC ||
                                                          script == G_UNICODE_SCRIPT_THAANA));
      continue;
    }
    const bool overflow = m.overflowEmbeddings > 0 || m.overflowIsolates > 0;
    const int top = m.stack.back().level;
    switch (mark) {
      case kLRE:
      case kRLE:
      case kLRO:
      case kRLO:
      case kLRI:
      case kRLI:
      case kFSI: {
        const bool isolate = mark == kLRI || mark == kRLI || mark == kFSI;
        // An isolate's mark is a character of the level it is in.
        if (isolate) character(PANGO_DIRECTION_NEUTRAL, false);
        const bool odd = mark == kRLE || mark == kRLO || mark == kRLI ||
                         (mark == kFSI && !overflow && firstStrongIsRightToLeft(at));
        const int level = odd ? (top + 1) | 1 : (top + 2) & ~1;
        if (level <= kMaxExplicitLevel && !overflow) {
          const char start = std::max(level, m.lastLevel) % 2 ? 'R' : 'L';
          m.stack.push_back({level, mark == kLRO || mark == kRLO, isolate, start, at});
          m.validIsolates += isolate ? 1 : 0;
        } else if (isolate) {
          ++m.overflowIsolates;
        } else if (m.overflowIsolates == 0) {
          ++m.overflowEmbeddings;
        }
        break;
      }
      case kPDI:
        if (m.overflowIsolates > 0) {
          --m.overflowIsolates;
        } else if (m.validIsolates > 0) {
          m.overflowEmbeddings = 0;
          while (!m.stack.back().isolate) m.stack.pop_back();
          m.stack.pop_back();
          --m.validIsolates;
          // The text after the isolate goes on with the text before it.
          m.lastLevel = m.stack.back().level;
        }
        character(PANGO_DIRECTION_NEUTRAL, false);
        break;
      case kPDF:
        if (m.overflowIsolates > 0) break;
        if (m.overflowEmbeddings > 0) {
          --m.overflowEmbeddings;
        } else if (m.stack.size() > 1 && !m.stack.back().isolate) {
          m.stack.pop_back();
        }
        break;
      default:  // U+2029
        separator(at + 3);
        break;
    }
    at += 3;
  }
  m.pos = pos;
}

namespace {

// A mark of a strong type: left to right, right to left or Arabic letter.
const char* contextMark(char type) {
  return type == 'L' ? "\u200E" : type == 'R' ? "\u200F" : "\u061C";
}

}  // namespace

std::string TextLayout::openMarks(std::size_t pos, bool rightToLeft, const Segments& segments) {
  if (!bidi_) return {};
  scanMarks(pos, rightToLeft);
  const MarkScan& m = marks_;
  const auto context = contextMark;
  // Each embedding in force opened again by the mark of its kind and level.
  std::string marks;
  for (std::size_t i = 1; i < m.stack.size(); ++i) {
    const Embedding& e = m.stack[i];
    const bool odd = e.level % 2 != 0;
    if (e.isolate) marks += context(m.stack[i - 1].context);
    marks += e.isolate    ? (odd ? "\u2067" : "\u2066")
             : e.override ? (odd ? "\u202E" : "\u202D")
                          : (odd ? "\u202B" : "\u202A");
  }
  if (m.overflowEmbeddings > 0 || m.overflowIsolates > 0) {
    // Those past the depth limit (where one that goes one level deeper is),
    // as many as the window may close and one more: past them, marks in the
    // window are counted as in the whole text.
    std::size_t closings = 0, isolateClosings = 0;
    for (const auto& [from, to] : segments) {
      for (std::size_t at = utf8_.find('\xE2', from); at < to; at = utf8_.find('\xE2', at + 1)) {
        const gunichar c = bidiControlAt(utf8_, at);
        closings += c == kPDF ? 1 : 0;
        isolateClosings += c == kPDI ? 1 : 0;
      }
    }
    for (std::size_t i = std::min(m.overflowEmbeddings, closings + 1); i > 0; --i) {
      marks += "\u202A";
    }
    for (std::size_t i = std::min(m.overflowIsolates, isolateClosings + 1); i > 0; --i) {
      marks += "\u2066";
    }
  }
  return marks + context(m.stack.back().context);
}

std::string TextLayout::followingMark(std::size_t end, bool rightToLeft) {
  if (!bidi_) return {};
  scanMarks(end, rightToLeft);
  const Embedding& top = marks_.stack.back();
  // The first strong character after `end` (a number: what the text before
  // it makes it), or where its level's run ends: the higher level's
  // direction (a mark that opens an embedding: the embedding's, one that
  // closes one: the level's own). Past a few bytes of neutrals, the level's
  // own.
  char type = top.level % 2 ? 'R' : 'L';
  const char* s = utf8_.data();
  const std::size_t limit = std::min(utf8_.size(), end + 64);
  for (std::size_t at = end; at < limit;) {
    const auto c = static_cast<unsigned char>(s[at]);
    if (c < 0x80) {
      if (c == '\n' || c == '\r') break;
      if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') {
        type = 'L';
        break;
      }
      if (c >= '0' && c <= '9') {
        type = top.context == 'L' ? 'L' : 'R';
        break;
      }
      ++at;
      continue;
    }
    std::size_t next = at;
    const std::optional<gunichar> decoded = decodeAt(utf8_, at, utf8_.size(), next);
    if (!decoded) {
      at = next;
      continue;
    }
    const gunichar u = *decoded;
    if (u == kRLE || u == kRLO || u == kRLI) {
      type = 'R';
      break;
    }
    if (u == kLRE || u == kLRO || u == kLRI) {
      type = 'L';
      break;
    }
    if (u == kFSI) {
      type = firstStrongIsRightToLeft(at) ? 'R' : 'L';
      break;
    }
    if (u == kPDF || u == kPDI || u == kPS || u == 0x2028) break;
    if (const PangoDirection d = strongDirection(u); d != PANGO_DIRECTION_NEUTRAL) {
      type = d == PANGO_DIRECTION_LTR ? 'L' : 'R';
      break;
    }
    if (g_unichar_isdigit(u)) {
      type = g_unichar_get_script(u) == G_UNICODE_SCRIPT_ARABIC || top.context != 'L' ? 'R' : 'L';
      break;
    }
    at = next;
  }
  return contextMark(type);
}

std::string TextLayout::closingMarks(std::size_t end, bool rightToLeft) {
  scanMarks(end, rightToLeft);
  const MarkScan& m = marks_;
  // (Past the depth limit, the marks that close those past it come first:
  // nothing is closed.)
  if (m.validIsolates == 0 || m.overflowEmbeddings > 0 || m.overflowIsolates > 0) return {};
  std::vector<std::size_t> open;  // the isolates' places in the stack, innermost first
  for (std::size_t i = m.stack.size() - 1; i > 0; --i) {
    if (m.stack[i].isolate) open.push_back(i);
  }
  // The direction of the level outside the k-th isolate (where its
  // sequence ends before a strong character).
  const auto own = [&](std::size_t k) { return m.stack[open[k] - 1].level % 2 ? 'R' : 'L'; };
  if (!afterIsolate_.count(m.stack[open.front()].at)) {
    // From `end` on: each isolate's closing mark, then the first strong
    // character outside the isolates in the text after it (a number: what
    // the text before the isolate makes it), or where the level's run
    // ends. Known for every isolate open here at once.
    std::vector<char> types(open.size(), 0);
    std::size_t closed = 0;
    int depth = 0;
    bool want = false;
    const char* s = utf8_.data();
    for (std::size_t at = end; at < utf8_.size() && (closed < open.size() || want);) {
      const auto c = static_cast<unsigned char>(s[at]);
      std::size_t next = at + 1;
      char type = 0;
      if (c < 0x80) {
        if ((c == '\n' || c == '\r') && !singleLine_) break;
        if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') type = 'L';
        if (c >= '0' && c <= '9' && want) {
          type = m.stack[open[closed - 1] - 1].context == 'L' ? 'L' : 'R';
        }
      } else if (const std::optional<gunichar> decoded = decodeAt(utf8_, at, utf8_.size(), next)) {
        const gunichar u = *decoded;
        if (u == kPS && !singleLine_) break;
        if (u == kLRI || u == kRLI || u == kFSI) {
          ++depth;
        } else if (u == kPDI) {
          if (depth > 0) {
            --depth;
          } else if (closed < open.size()) {
            // The sequence outside the isolate before ends here.
            if (want) types[closed - 1] = own(closed - 1);
            ++closed;
            want = true;
          }
        } else if (depth == 0 && want) {
          if (u == kRLE || u == kRLO) {
            type = 'R';
          } else if (u == kLRE || u == kLRO) {
            type = 'L';
          } else if (u == kPDF) {
            type = own(closed - 1);
          } else if (const PangoDirection d = strongDirection(u); d != PANGO_DIRECTION_NEUTRAL) {
            type = d == PANGO_DIRECTION_LTR ? 'L' : 'R';
          } else if (g_unichar_isdigit(u)) {
            type = g_unichar_get_script(u) == G_UNICODE_SCRIPT_ARABIC ||
                           m.stack[open[closed - 1] - 1].context != 'L'
                       ? 'R'
                       : 'L';
          }
        }
      }
      if (type && depth == 0 && want) {
        types[closed - 1] = type;
        want = false;
      }
      at = next;
    }
    for (std::size_t k = 0; k < open.size(); ++k) {
      afterIsolate_[m.stack[open[k]].at] = types[k] ? types[k] : own(k);
    }
  }
  std::string marks;
  for (std::size_t k = 0; k < open.size(); ++k) {
    marks += "\u2069";
    marks += contextMark(afterIsolate_[m.stack[open[k]].at]);
  }
  return marks;
}

bool TextLayout::firstStrongIsRightToLeft(std::size_t at) {
  if (const auto known = firstStrong_.find(at); known != firstStrong_.end()) return known->second;
  // Its first strong character outside the isolates inside it, up to its
  // closing mark or its paragraph's end (none: left to right). The
  // first-strong isolates inside it are resolved on the way, so that each
  // character is looked at once.
  struct Open {
    std::size_t at;
    bool resolved;  // or not first-strong
  };
  std::vector<Open> open{{at, false}};
  std::size_t unresolved = 1;
  const auto resolve = [&](Open& o, bool rtl) {
    if (o.resolved) return;
    firstStrong_[o.at] = rtl;
    o.resolved = true;
    --unresolved;
  };
  const char* s = utf8_.data();
  for (std::size_t i = at + 3; i < utf8_.size() && unresolved > 0;) {
    const auto c = static_cast<unsigned char>(s[i]);
    PangoDirection strong = PANGO_DIRECTION_NEUTRAL;
    std::size_t next = i + 1;
    if (c < 0x80) {
      if ((c == '\n' || c == '\r') && !singleLine_) break;
      if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') strong = PANGO_DIRECTION_LTR;
    } else if (const std::optional<gunichar> decoded = decodeAt(utf8_, i, utf8_.size(), next)) {
      const gunichar u = *decoded;
      if (u == kPS && !singleLine_) break;
      if (u == kLRI || u == kRLI || u == kFSI) {
        open.push_back({i, u != kFSI});
        unresolved += u == kFSI ? 1 : 0;
      } else if (u == kPDI) {
        resolve(open.back(), false);
        open.pop_back();
        if (open.empty()) break;
      } else if (u < kLRE || u > kRLO) {
        strong = strongDirection(u);
      }
    }
    if (strong != PANGO_DIRECTION_NEUTRAL) resolve(open.back(), strong == PANGO_DIRECTION_RTL);
    i = next;
  }
  for (Open& o : open) resolve(o, false);
  return firstStrong_[at];
}

TextLayout::Window TextLayout::makeWindow(const Segments& segments, const WindowPlan& plan) {
  Window w;
  w.text = segments;
  const bool forced = plan.forced != PANGO_DIRECTION_NEUTRAL;
  PangoLayout* layout =
      pango_layout_new(forced ? directedContext(rightToLeft(plan.forced)) : sharedContext());
  w.layout = layout;
  if (forced) pango_layout_set_auto_dir(layout, FALSE);
  std::string text;
  // Paragraphs without a strong character take the direction of the one
  // before (the first strong one of the window where none is before): where
  // that is not the direction the window's leading ones take in the whole
  // text, the window starts with a paragraph of a mark of that direction,
  // whose line is not the text's.
  if (!singleLine_ && !forced) {
    PangoDirection own = PANGO_DIRECTION_NEUTRAL;
    for (auto it = segments.begin(); it != segments.end() && own == PANGO_DIRECTION_NEUTRAL; ++it) {
      own = firstStrong(utf8_, it->first, it->second);
    }
    if (rightToLeft(own) != rightToLeft(plan.before)) {
      text = rightToLeft(plan.before) ? "\u200F\n" : "\u200E\n";
      w.lead = text.size();
      w.leadLines = 1;
    }
  }
  // A window that starts inside a paragraph (its direction given) starts
  // with the embeddings, overrides and isolates open there.
  if (forced && bidi_) {
    text = openMarks(segments.front().first, rightToLeft(plan.forced), segments);
    if (!text.empty() && plan.wrap) {
      text += "\u2028";
      w.leadLines = 1;
    }
    w.lead = text.size();
  }
  // A piece followed by more of its line ends with a mark of the strong type
  // after it: the neutrals at its end (and its trailing spaces) take the
  // direction they take in the whole line.
  std::string after = forced && plan.followed
                          ? followingMark(segments.back().second, rightToLeft(plan.forced))
                          : std::string();
  const std::size_t end = segments.back().second;
  const auto endsWithSeparator = [&] {
    const char last = utf8_[end - 1];
    return last == '\n' || last == '\r' ||
           (end >= 3 &&
            (utf8_.compare(end - 3, 3, "\u2028") == 0 || utf8_.compare(end - 3, 3, "\u2029") == 0));
  };
  if (bidi_ && plan.closesIsolates && end > 0 && end < utf8_.size() && !endsWithSeparator()) {
    // The direction of the paragraph the window ends in: its own, or where
    // it has none the one before (within a window: the plan's).
    bool rtl = rightToLeft(plan.forced);
    if (!forced) {
      const std::size_t paragraphEnd = nextSeparator(utf8_, end, utf8_.size(), false);
      const std::size_t separator = lastSeparatorEnd(utf8_, segments.back().first, end, false);
      const PangoDirection own =
          firstStrong(utf8_, separator ? separator : segments.back().first,
                      paragraphEnd == std::string::npos ? utf8_.size() : paragraphEnd);
      rtl = rightToLeft(own == PANGO_DIRECTION_NEUTRAL ? plan.before : own);
    }
    after += closingMarks(end, rtl);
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
  bool tabs = false;
  for (const auto& [from, to] : segments) {
    const std::size_t base = text.size();
    text.append(utf8_, from, to - from);
    tabs = tabs || (hasTabs_ && std::memchr(utf8_.data() + from, '\t', to - from));
    auto span = std::upper_bound(spans_.begin(), spans_.end(), from,
                                 [](std::size_t at, const Span& s) { return at < s.end; });
    for (; span != spans_.end() && span->start < to; ++span) {
      // The marks on the first line take the attributes of the text after
      // them.
      const bool marks = base == w.lead && w.leadLines == 0 && span->start <= from;
      const auto b0 = static_cast<guint>(marks ? 0 : base + std::max(span->start, from) - from);
      // And the mark after them those of the text before it.
      const bool last = !after.empty() && to == segments.back().second && span->end >= to;
      const auto b1 =
          static_cast<guint>(base + std::min(span->end, to) - from + (last ? after.size() : 0));
      for (const PangoAttribute* a : span->attributes) {
        if (windowFont && a->klass->type == PANGO_ATTR_FONT_DESC) continue;
        PangoAttribute* copy = pango_attribute_copy(a);
        copy->start_index = b0;
        copy->end_index = b1;
        pango_attr_list_insert(list, copy);
      }
    }
  }
  text += after;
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
  bool any = false;
  pango_attr_list_filter(
      list, [](PangoAttribute*, gpointer any) { return *static_cast<bool*>(any) = true, FALSE; },
      &any);
  if (any) pango_layout_set_attributes(layout, list);  // none: no pass over the runs for them
  pango_attr_list_unref(list);
  const ParagraphStyle& ps = style_;
  const int indent = indent_;
  if (tabs && (plan.tabOrigin != 0 || w.lead || segments.front().first != 0) &&
      !(indent != 0 && plan.paragraphStart)) {
    // pango's stops are eight spaces of the font where its layout starts,
    // from its line's start: those of the whole text's first font, from
    // where the window's line starts in its line (in 64 bits: a stop of a
    // large font is more than half pango's units).
    const std::int64_t stop = tabWidth();
    const std::int64_t first = stop - plan.tabOrigin % stop;
    const auto units = [](std::int64_t v) {
      return static_cast<int>(std::clamp<std::int64_t>(v, 0, INT_MAX));
    };
    PangoTabArray* stops = pango_tab_array_new(2, FALSE);
    pango_tab_array_set_tab(stops, 0, PANGO_TAB_LEFT, units(first));
    pango_tab_array_set_tab(stops, 1, PANGO_TAB_LEFT, units(first + stop));
    pango_layout_set_tabs(layout, stops);
    pango_tab_array_free(stops);
  }

  pango_layout_set_spacing(layout, static_cast<int>(ps.lineSpacing * kScale));
  // A layout that finds its paragraphs' directions puts a right-to-left
  // one's lines on the other side (left for right); one of a direction
  // given does not: its sides are swapped here for a right-to-left one, as
  // one layout of the whole text swaps them for the paragraph.
  const bool swapSides = forced && rightToLeft(plan.forced);
  switch (ps.alignment) {
    case TextAlignment::Center:
      pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
      break;
    case TextAlignment::Right:
      pango_layout_set_alignment(layout, swapSides ? PANGO_ALIGN_LEFT : PANGO_ALIGN_RIGHT);
      break;
    case TextAlignment::Justified:
      pango_layout_set_justify(layout, TRUE);
      if (swapSides) pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
      break;
    default:
      if (swapSides) pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
      break;
  }
  double width = plan.width;
  if (indent != 0 && plan.paragraphStart) {
    pango_layout_set_indent(layout, indent);
  } else if (indent < 0 && width > 0) {
    width += indent / kScale;  // every line of the window is indented
  }
  if (singleLine_) {
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    return w;
  }
  if (width <= 0) return w;
  if (plan.wrap) {
    pango_layout_set_wrap(layout, ps.lineBreakMode == LineBreakMode::ByCharWrapping
                                      ? PANGO_WRAP_CHAR
                                      : PANGO_WRAP_WORD_CHAR);
    pango_layout_set_width(layout, static_cast<int>(width * kScale));
  } else if (truncates(ps.lineBreakMode)) {
    pango_layout_set_width(layout, static_cast<int>(width * kScale));
    pango_layout_set_ellipsize(layout, ellipsizeMode(ps.lineBreakMode));
  }
  return w;
}

void TextLayout::truncateAfter(std::size_t count, LineBreakMode mode) {
  if (count == 0 || count > lines_.size()) return;
  const bool more = count < lines_.size() || !complete_;
  lines_.resize(count);
  if (!more || !width_ || !truncates(mode)) return;
  Line& line = lines_.back();
  // The rest of the line's paragraph: pango truncates it as one line, in
  // the paragraph's direction.
  const std::size_t separator = nextSeparator(utf8_, line.end, utf8_.size(), false);
  const std::size_t paragraphEnd = separator == std::string::npos ? utf8_.size() : separator;
  const PangoLayout* window = windows_[line.window].layout;
  const PangoDirection direction =
      window ? static_cast<PangoDirection>(
                   pango_layout_get_line_readonly(const_cast<PangoLayout*>(window), line.index)
                       ->resolved_dir)
             : PANGO_DIRECTION_LTR;
  const std::int64_t top = line.top;
  const bool paragraphStart = line.paragraphStart;
  line = ellipsized(line.start, paragraphEnd, paragraphStart, direction, mode,
                    4 * (line.end - line.start));
  if (!paragraphStart) line.x += laterLineShift(rightToLeft(direction));
  line.top += top;
  line.bottom += top;
  line.baseline += top;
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
  std::int64_t w = 0;
  for (std::size_t i = 0; i < n; ++i) w = std::max(w, lines_[i].width);
  return {static_cast<double>(w) / kScale,
          n ? static_cast<double>(lines_[n - 1].bottom) / kScale : 0};
}

void TextLayout::show(cairo_t* cr, double x, double y, std::size_t count) const {
  // cairo makes no font larger than kLargestFontPixels (and a context that
  // failed to make one draws nothing more): where a point is so many pixels
  // (a large scale, a transform) that the text's largest font would be
  // larger, the text is drawn smaller, from its top left, its largest font
  // as large as cairo makes one.
  double ax = 1, ay = 0, bx = 0, by = 1;
  cairo_user_to_device_distance(cr, &ax, &ay);
  cairo_user_to_device_distance(cr, &bx, &by);
  const double pixels = largestFont_ * std::max(std::hypot(ax, ay), std::hypot(bx, by));
  if (!(pixels > kLargestFontPixels)) {
    showLines(cr, x, y, count);
    return;
  }
  cairo_save(cr);
  cairo_translate(cr, x, y);
  const double shrink = kLargestFontPixels / pixels * (1 - 1e-9);
  cairo_scale(cr, shrink, shrink);
  showLines(cr, 0, 0, count);
  cairo_restore(cr);
}

void TextLayout::showLines(cairo_t* cr, double x, double y, std::size_t count) const {
  count = std::min(count, lines_.size());
  if (count == 0) return;
  if (windows_.size() == 1 &&
      count == static_cast<std::size_t>(pango_layout_get_line_count(windows_[0].layout))) {
    // One layout shown whole, as pango places it.
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, windows_[0].layout);
    return;
  }
  double clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
  cairo_clip_extents(cr, &clipLeft, &clipTop, &clipRight, &clipBottom);
  // Each line is drawn from an origin set in cairo's matrix, with no current
  // point, rather than from a current point at its baseline: cairo keeps a
  // current point in 1/256 of a device pixel, so a baseline set as one is
  // rounded there, where one layout of the whole text places its lines from
  // its top in pango's 1/1024 point. Glyphs' bitmaps land on whole pixels,
  // so that moves one by a row at most; but what pango draws as shapes (the
  // box of a character no font has, underlines, strikethrough) is shaded at
  // its exact place, and its edges' shades changed with fonts whose metrics
  // put them between cairo's steps (the boxes' digits take the monospace
  // font). The text's origin is rounded as one layout's current point is.
  cairo_move_to(cr, x, y);
  cairo_get_current_point(cr, &x, &y);
  cairo_new_path(cr);
  for (std::size_t i = 0; i < count; ++i) {
    const Line& line = lines_[i];
    // Lines far outside the clip are not drawn (ink may overhang a line box).
    const double top = y + static_cast<double>(line.top) / kScale;
    const double bottom = y + static_cast<double>(line.bottom) / kScale;
    const double slack = bottom - top;
    if (bottom + slack < clipTop || top - slack > clipBottom) continue;
    for (std::size_t w = line.window; w < line.window + line.pieces; ++w) {
      const Window& piece = windows_[w];
      const double left = x + static_cast<double>(line.x + piece.x) / kScale;
      if (line.pieces > 1 && (left + static_cast<double>(piece.width) / kScale + slack < clipLeft ||
                              left - slack > clipRight)) {
        continue;
      }
      cairo_save(cr);
      cairo_translate(cr, left, y + static_cast<double>(line.baseline) / kScale);
      pango_cairo_show_layout_line(
          cr, pango_layout_get_line_readonly(piece.layout, line.pieces > 1 ? 0 : line.index));
      cairo_restore(cr);
    }
  }
}

graphics::Rect TextLayout::inkRect(std::size_t count) const {
  count = std::min(count, lines_.size());
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool any = false;
  for (std::size_t i = 0; i < count; ++i) {
    const Line& line = lines_[i];
    for (std::size_t w = line.window; w < line.window + line.pieces; ++w) {
      const Window& piece = windows_[w];
      PangoRectangle ink;
      pango_layout_line_get_extents(
          pango_layout_get_line_readonly(piece.layout, line.pieces > 1 ? 0 : line.index), &ink,
          nullptr);
      if (ink.width <= 0 || ink.height <= 0) continue;
      const double lx = static_cast<double>(line.x + piece.x + ink.x) / kScale;
      const double ly = (static_cast<double>(line.baseline) + ink.y) / kScale;
      const double rx = lx + ink.width / kScale, ry = ly + ink.height / kScale;
      if (!any) {
        x0 = lx, y0 = ly, x1 = rx, y1 = ry;
        any = true;
      } else {
        x0 = std::min(x0, lx), y0 = std::min(y0, ly), x1 = std::max(x1, rx), y1 = std::max(y1, ry);
      }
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
  // The piece under the point, of a line in pieces; before the line's start
  // or past its end (as its paragraph's direction has them: left of a
  // right-to-left line is past its end), its first or last piece.
  const auto px = static_cast<std::int64_t>(std::llround(point.x * kScale)) - line->x;
  std::size_t window = line->window;
  if (line->pieces > 1) {
    bool under = false;
    for (std::size_t w = line->window; w < line->window + line->pieces; ++w) {
      if (px >= windows_[w].x && px < windows_[w].x + windows_[w].width) window = w, under = true;
    }
    if (!under && (px < 0) == line->rightToLeft) window = line->window + line->pieces - 1;
  }
  const Window& w = windows_[window];
  const int index = line->pieces > 1 ? 0 : line->index;
  // The line's top in its window's own coordinates.
  PangoLayoutIter* it = pango_layout_get_iter(w.layout);
  for (int i = 0; i < index; ++i) pango_layout_iter_next_line(it);
  PangoRectangle logical;
  pango_layout_iter_get_line_extents(it, nullptr, &logical);
  pango_layout_iter_free(it);
  const std::int64_t local = clamped - line->top + logical.y;
  int at = 0, trailing = 0;
  // The line's x in its window's own coordinates: the window's lines are
  // shifted alike by the indent and the alignment to the widest line.
  const std::int64_t localX =
      std::clamp<std::int64_t>(px - w.x + (line->pieces > 1 ? 0 : logical.x), INT_MIN, INT_MAX);
  pango_layout_xy_to_index(w.layout, static_cast<int>(localX), static_cast<int>(local), &at,
                           &trailing);
  // The index in the text: past the lead, in the window's segments, from
  // the line's start (a line of a run of empty lines is shown from the
  // window of another).
  const auto byteOf = [&](int index) {
    std::size_t offset = static_cast<std::size_t>(std::max(index, 0));
    offset = offset > w.lead ? offset - w.lead : 0;
    for (const auto& [from, to] : w.text) {
      if (offset <= to - from) return from + offset;
      offset -= to - from;
    }
    return w.text.back().second;
  };
  const std::size_t lineStart =
      line->pieces > 1 ? line->start
                       : byteOf(pango_layout_get_line_readonly(w.layout, index)->start_index);
  std::size_t byte = line->start + byteOf(at) - std::min(lineStart, byteOf(at));
  byte = std::min(byte, utf8_.size());
  const char* s = utf8_.c_str();
  for (int i = 0; i < trailing && byte < utf8_.size(); ++i) {
    byte = static_cast<std::size_t>(g_utf8_next_char(s + byte) - s);
  }
  return byte;
}

}  // namespace os::text::detail
