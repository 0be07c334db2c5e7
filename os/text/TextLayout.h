// Internal: a text laid out by pango in bounded pieces, so laying out costs
// time about linear in the text's length whatever its shape.
//
// pango lays out one paragraph as a whole: a long line without break
// opportunities costs time quadratic in its length, and the layout's
// coordinates (32-bit pango units) overflow past some two million points.
// TextLayout lays the text out in windows of a bounded number of bytes and
// keeps, of each window, every line but the last: breaking lines is greedy,
// so a line whose successor starts in the window is final whatever follows
// the window. The next window starts where the dropped line starts. Lines
// are placed one under the other in 64-bit pango units. A text shorter than
// a window is one pango layout, as it always was. A window's leading
// paragraphs without a strong character (empty lines, numbers) take the
// direction of the paragraph before the window, as in one layout of the
// whole text.
//
// Of a run of empty paragraphs (line breaks in a row under the same
// attributes) only the first is laid out: an empty line's box depends only
// on the attributes at its separator and the paragraph style, so the others
// take its box (a text of 100,000 line breaks costs little more than one).
//
// Callers hold textMutex() while a TextLayout lives.
#pragma once

#include <pango/pangocairo.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "os/graphics/Geometry.h"
#include "os/text/AttributedString.h"

namespace os::text::detail {

class TextLayout {
 public:
  // Laying out stops as soon as more than maxLines lines (0: no limit) are
  // known, or a line ends below maxHeight points (0 or less: no limit).
  // Measuring only (keepLines false): of the lines only the first is kept
  // (and the pango layout it is in), the others only counted in sizes().
  struct Limits {
    std::size_t maxLines = 0;
    double maxHeight = 0;
    bool keepLines = true;
  };

  // The first maxLines lines (all when 0), and those of them that end within
  // maxHeight (all when 0 or less; the first line always).
  struct Sizes {
    std::size_t lines = 0, linesWithinHeight = 0;
    graphics::Size size, sizeWithinHeight;
  };

  // One line: its box in pango units from the text's top left, its bytes in
  // the text's UTF-8, and where pango holds it.
  struct Line {
    std::int64_t top = 0, bottom = 0, baseline = 0;
    int x = 0, width = 0;
    std::size_t start = 0, end = 0;
    std::size_t window = 0;
    int index = 0;
    bool paragraphStart = true;
    bool rightToLeft = false;  // the direction of its paragraph
  };

  // The text wrapped at `width` points (0 or less: no limit) as its first
  // paragraph style says, or as one line (`singleLine`).
  TextLayout(const AttributedString& text, double width, bool singleLine, Limits limits);
  TextLayout(const AttributedString& text, double width, bool singleLine)
      : TextLayout(text, width, singleLine, Limits()) {}
  ~TextLayout();
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;

  const std::vector<Line>& lines() const { return lines_; }
  const Sizes& sizes() const { return sizes_; }
  // Whether lines() holds every line of the text (laying out did not stop
  // at a limit).
  bool complete() const { return complete_; }
  const std::string& utf8() const { return utf8_; }
  const ParagraphStyle& style() const { return style_; }

  // Lines `count` and on are dropped. When `mode` truncates, the last line
  // kept, if text follows it, becomes the rest of its paragraph on one line
  // truncated with "…" as `mode` says (pango's own ellipsis), as pango
  // truncates a layout of limited height.
  void truncateAfter(std::size_t count, LineBreakMode mode);

  // The size of the first `maxLines` lines (all when 0) that end within
  // maxHeight points (no limit when 0 or less; the first line always).
  graphics::Size measure(std::size_t maxLines, double maxHeight) const;
  // How many of the first lines measure(maxLines, maxHeight) counts.
  std::size_t linesWithin(std::size_t maxLines, double maxHeight) const;

  // Draws the first `count` lines with the text's top left at (x, y).
  void show(cairo_t* cr, double x, double y, std::size_t count) const;
  // The ink of the first `count` lines in points from the text's top left
  // (empty when nothing inks).
  graphics::Rect inkRect(std::size_t count) const;

  // The byte offset between characters nearest to a point (in points from
  // the text's top left): the point's line, then the nearer edge of the
  // character under it.
  std::size_t byteNearest(graphics::Point point) const;

 private:
  struct Span {
    std::size_t start, end;
    std::vector<PangoAttribute*> attributes;
  };
  using Segments = std::vector<std::pair<std::size_t, std::size_t>>;

  // The empty paragraphs in a row from `pos` (a paragraph's start) under
  // the same attributes: `count` separators, the last from lastStart, up to
  // `end`.
  struct EmptyRun {
    std::size_t end, lastStart, count;
  };
  EmptyRun emptyRun(std::size_t pos) const;
  // Where a run of empty paragraphs long enough to be laid out from one of
  // them starts in [pos, end), or `end`.
  std::size_t beforeEmptyRun(std::size_t pos, std::size_t end) const;

  // A pango layout of the segments' text. Its leading paragraphs without a
  // strong character take the direction `before`: where they would not,
  // the layout starts with a paragraph of a direction mark, of *lead bytes
  // and one line, that is not the text's (*lead is 0 otherwise).
  PangoLayout* makeWindow(const Segments& segments, bool paragraphStart, bool wrap, double width,
                          PangoDirection before, std::size_t* lead) const;
  // Counts a line laid out in sizes_.
  void count(const Line& line, const Limits& limits);
  // Where a window from `pos` of about `want` bytes ends; `wide` when it is
  // wider than kWindowBytes because paragraphs are short.
  std::size_t windowEnd(std::size_t pos, std::size_t want, bool wrap, bool paragraphStart,
                        bool wide) const;

  std::string utf8_;
  std::vector<Span> spans_;
  ParagraphStyle style_;
  std::vector<PangoLayout*> windows_;
  std::vector<Line> lines_;
  Sizes sizes_;
  std::size_t seen_ = 0;  // lines laid out
  bool complete_ = true;
  bool singleLine_ = false;
  double width_ = 0;
  bool wraps_ = false;
};

// UTF-8 byte offset of each UTF-16 index (size + 1 entries).
std::vector<std::size_t> byteOffsets(const std::u16string& s);

}  // namespace os::text::detail
