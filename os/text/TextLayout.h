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
// whole text. In a text of both directions (or with explicit marks), a
// window that starts inside a paragraph starts with the embeddings,
// overrides and isolates open there and a mark of the strong type its first
// characters look back to (openMarks), so its lines take the levels they
// take in one layout of the whole text.
//
// The steps, each a member below, in the order the constructor takes them:
//   readAttributes   the runs' attributes in pango's terms, the paragraph
//                    style, and the window's budget (fewer bytes for large
//                    fonts, so a window's lines stay inside pango's units)
//   setWidth         the width lines wrap at, if they wrap
//   layOutLines      from the text's start, one step at a time:
//     layOutEmptyRun   a run of empty lines (line breaks in a row under the
//                      same attributes, U+2028 and U+2029 alike): its first
//                      few are laid out and the others take their boxes (an
//                      empty line's box depends only on its separator's
//                      attributes, its kind and whether it starts a
//                      paragraph), so 100,000 line breaks cost little more
//                      than one
//     layOutLongLine   an unwrapped line longer than a window (or the one
//                      line of layOutSingleLine): laid out in pieces of a
//                      window each, placed side by side in 64-bit units in
//                      the order their characters take (a run of the other
//                      direction cut into pieces: its pieces in its order);
//                      a truncated one is laid out from what may show of it
//     layOutWindow     anything else: a window of whole paragraphs where
//                      they are short, its lines but the last kept
//   alignToWidestLine  without a width, lines aligned to the widest of all
//                      rather than to their window's widest
//
// Callers hold textMutex() while a TextLayout lives.
#pragma once

#include <pango/pangocairo.h>

#include <cstddef>
#include <cstdint>
#include <map>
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
  // (and the pango layouts it is in), the others only counted in sizes().
  // A line longer than a window is laid out only as far as maxWidth points
  // from its left (0 or less: no limit), for drawing what a width shows:
  // a left-to-right line's start, a right-to-left line's end (the lines
  // after it are laid out; complete() is false). Its width is then only
  // that of what is laid out: for a text whose lines are not aligned to
  // the widest (one line, or lines with a width).
  struct Limits {
    std::size_t maxLines = 0;
    double maxHeight = 0;
    bool keepLines = true;
    double maxWidth = 0;
  };

  // The first maxLines lines (all when 0), and those of them that end within
  // maxHeight (all when 0 or less; the first line always).
  struct Sizes {
    std::size_t lines = 0, linesWithinHeight = 0;
    graphics::Size size, sizeWithinHeight;
  };

  // One line: its box in pango units from the text's top left, its bytes in
  // the text's UTF-8, and where pango holds it: line `index` of window
  // `window`, or, for a line laid out in pieces, line 0 of each of the
  // windows from `window` on, `pieces` of them.
  struct Line {
    std::int64_t top = 0, bottom = 0, baseline = 0;
    std::int64_t x = 0, width = 0;
    std::size_t start = 0, end = 0;
    std::size_t window = 0, pieces = 1;
    int index = 0;
    bool paragraphStart = true;
    bool rightToLeft = false;  // the direction of its paragraph
  };

  // The text wrapped at `width` points (0 or less, or past pango's units:
  // no limit) as its first paragraph style says, or as one line
  // (`singleLine`).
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

  // Draws the first `count` lines with the text's top left at (x, y) (as
  // large as cairo makes a font, where the context's transform would draw
  // the text's largest font larger: TextSystem.h).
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

  // A pango layout of some of the text: the segments' bytes, after `lead`
  // bytes that are not the text's (a direction mark's paragraph, or the
  // marks open where the window starts), in `leadLines` lines of their own
  // (0: on the window's first line). A piece of a long line lies `x` units
  // right of its line's x.
  struct Window {
    PangoLayout* layout = nullptr;
    Segments text;
    std::size_t lead = 0;
    int leadLines = 0;
    std::int64_t x = 0;
    std::int64_t width = 0;  // the layout's own width (its widest line)
  };

  // How a window is made (makeWindow).
  struct WindowPlan {
    bool paragraphStart = true;  // its first line starts a paragraph
    bool wrap = false;
    double width = 0;
    // The direction its leading paragraphs without a strong character take
    // (the paragraph's before the window).
    PangoDirection before = PANGO_DIRECTION_LTR;
    // Every paragraph's direction (a piece of a line), or NEUTRAL: each its
    // own.
    PangoDirection forced = PANGO_DIRECTION_NEUTRAL;
    // Where the window's first line starts from its line's start (a piece
    // of a line), for its tab stops.
    std::int64_t tabOrigin = 0;
    // A piece of a line that more of the line follows.
    bool followed = false;
    // A window whose last line is not kept: it ends closing the isolates
    // open at its end, each followed by a mark of the strong type after its
    // own closing mark in the text, as the neutrals before them look past
    // them (a piece does too).
    bool closesIsolates = false;
  };

  // Where the next step lays out from.
  struct Cursor {
    std::size_t pos = 0;
    bool paragraphStart = true;
    std::int64_t y = 0;  // the top of the next line
    // The direction of the paragraph before `pos`.
    PangoDirection before = PANGO_DIRECTION_LTR;
    std::size_t windowBytes = 0;  // the next window's size
  };

  // An explicit embedding, override or isolate in force (the bidirectional
  // algorithm's stack entry; the first is the paragraph's own level): its
  // level, whether it overrides or isolates, and the strong type that the
  // characters after the scan look back to at its level ('L', 'R' or 'A' for
  // Arabic letters): the last strong character of its run, else the run's
  // start's.
  struct Embedding {
    int level;
    bool override, isolate;
    char context;
    std::size_t at = 0;  // an isolate's mark
  };
  // The explicit marks scanned so far, as the bidirectional algorithm keeps
  // them: from the start of the paragraph at `paragraph` up to `pos`, the
  // embeddings in force, the marks past the depth limit (still to be
  // closed), and the level of the last character that is not a mark.
  struct MarkScan {
    std::size_t pos = 0, paragraph = 0;
    std::vector<Embedding> stack;
    std::size_t overflowEmbeddings = 0, overflowIsolates = 0, validIsolates = 0;
    int lastLevel = 0;
  };

  // The empty lines in a row from a line's start under the same
  // attributes: `count` separators, the last from lastStart, up to `end`.
  struct EmptyRun {
    std::size_t end, lastStart, count;
  };

  void readAttributes(const AttributedString& text);
  void setWidth(double width, bool singleLine);
  void layOutSingleLine(const Limits& limits);
  void layOutLines(const Limits& limits);
  // Each lays out lines from the cursor on and moves it past them; false
  // when the text ends there.
  bool layOutEmptyRun(Cursor& at, const EmptyRun& run, const Limits& limits);
  bool layOutLongLine(Cursor& at, std::size_t lineEnd, const Limits& limits);
  bool layOutWindow(Cursor& at, const Limits& limits);
  void alignToWidestLine();

  // A line of bytes [from, to) unwrapped in pieces of at most a window
  // each, in `direction`, from its top at 0; only as far as maxWidth points
  // from its left (0: all): of a left-to-right line its start, of a
  // right-to-left one its end (piecewiseFromEnd).
  Line piecewise(std::size_t from, std::size_t to, bool paragraphStart, PangoDirection direction,
                 double maxWidth);
  // A right-to-left line of bytes [from, to) (without a first line's
  // indent) laid out in pieces from its end, as far as maxWidth points from
  // its left.
  Line piecewiseFromEnd(std::size_t from, std::size_t to, bool paragraphStart, double maxWidth);
  // The levels of the one-line window `w` (a piece of a line of level
  // `base`): its lowest (`base` where it has no character), where the runs
  // of higher levels at its start end (`leading`) and those at its end
  // start (`trailing`), in the text (its start and end where none is).
  struct PieceLevels {
    int lowest;
    std::size_t leading, trailing;
  };
  PieceLevels levelsOf(const Window& w, int base) const;
  // Places the pieces of a line from window `first` on, of the lowest
  // levels `levels` in the text's order, from its left in the order their
  // characters take (the bidirectional algorithm's reordering, of pieces
  // that are each of their lowest level at both ends).
  void placeInOrder(std::size_t first, const std::vector<int>& levels);
  // The end of the characters from `from` (before `to`) that are not
  // strong (explicit marks among them). A piece cut where the levels of a line
  // change starts after them (they are a piece of their own): with the text
  // after them, they would take its font (pango gives spaces the font of
  // the text next to them), where the whole line gives them that of the
  // text before them.
  std::size_t neutralsEnd(std::size_t from, std::size_t to) const;
  // Puts the one-line window `w` on a line in pieces at `x`, moves `x` past
  // it and widens the line's ascent and descent to its box; its box's left
  // (the indent a first piece carries).
  std::int64_t placePiece(Window w, std::int64_t& x, std::int64_t& ascent, std::int64_t& descent);
  // Where bytes [from, cut) of a right-to-left line end, in pango units
  // from its start, modulo a tab stop (where a tab after them starts).
  std::int64_t tabOriginAt(std::size_t from, std::size_t cut);
  // Bytes [from, to) (a paragraph's rest) as one line truncated with "…" as
  // `mode` says at the layout's width, laid out from what may show of it
  // (`keep` bytes from each end that shows, at least), from its top at 0.
  Line ellipsized(std::size_t from, std::size_t to, bool paragraphStart, PangoDirection direction,
                  LineBreakMode mode, std::size_t keep);
  // Where a piece of a long line from `from` ends, before `to`.
  std::size_t pieceEnd(std::size_t from, std::size_t to) const;
  // Where a piece of a long line that ends at `to` starts, after `from`.
  std::size_t pieceStart(std::size_t from, std::size_t to) const;

  // show() under a transform at which every font of the text can be made.
  void showLines(cairo_t* cr, double x, double y, std::size_t count) const;

  EmptyRun emptyRun(std::size_t pos) const;
  // Where a run of empty lines long enough to be laid out from a few of them
  // starts in [pos, end), or `end`.
  std::size_t beforeEmptyRun(std::size_t pos, std::size_t end) const;
  // Where the run of the character before `end` (of marks, where it is
  // one) ends from `end` on, where it is one that may take no room (a tab, a
  // mark, a format character); `end` otherwise.
  std::size_t runEnd(std::size_t end) const;
  // The end of the unwrapped line from `pos` (after its U+2028, before its
  // paragraph separator) when it is longer than a window, 0 otherwise.
  std::size_t longLineEnd(std::size_t pos) const;
  // Where a window from `pos` of about `want` bytes ends; `wide` when it is
  // wider than kWindowBytes because paragraphs are short.
  std::size_t windowEnd(std::size_t pos, std::size_t want, bool wrap, bool paragraphStart,
                        bool wide) const;
  // How a window from the cursor is made.
  WindowPlan continuing(const Cursor& at) const;
  // The x shift of a line after its paragraph's first (a negative indent
  // indents every line but the first), in a paragraph of that direction.
  int laterLineShift(bool rightToLeft) const;

  // Marks that open, from a paragraph's start, the embeddings, overrides
  // and isolates open at `pos` inside a paragraph of the direction
  // `rightToLeft` (as many of those past the depth limit as the closing
  // marks of `segments`, the window's text, may close, and one more), each
  // isolate after a mark of the strong type before it, and last a mark of
  // the strong type the text at `pos` looks back to.
  std::string openMarks(std::size_t pos, bool rightToLeft, const Segments& segments);
  // A mark of the strong type that the neutrals before `end` look forward
  // to, inside a paragraph of the direction `rightToLeft`.
  std::string followingMark(std::size_t end, bool rightToLeft);
  // Marks that close the isolates open at `end` (of a paragraph of the
  // direction `rightToLeft`), innermost first, each followed by a mark of
  // the strong type after its closing mark in the text.
  std::string closingMarks(std::size_t end, bool rightToLeft);
  // Moves marks_ to `pos`.
  void scanMarks(std::size_t pos, bool rightToLeft);
  // Whether the first-strong isolate at `at` is a right-to-left one.
  bool firstStrongIsRightToLeft(std::size_t at);

  // A pango layout of the segments' text. Its leading paragraphs without a
  // strong character take the direction plan.before: where they would not,
  // the layout starts with a paragraph of a direction mark, of `lead` bytes
  // and one line, that is not the text's. One of a paragraph's direction
  // given (plan.forced) starts with the marks open at its first byte: on a
  // line of their own before a U+2028 where lines wrap (nothing after them
  // breaks otherwise than after a line's start), else on its first line.
  Window makeWindow(const Segments& segments, const WindowPlan& plan);
  // The width of a tab stop where the text starts (pango's: eight spaces of
  // the font at the text's first byte).
  int tabWidth();
  // Counts a line laid out in sizes_ and keeps it (all lines, or the first
  // when measuring).
  void add(const Line& line, const Limits& limits);
  // Whether laying out stops after `line`.
  bool beyond(const Line& line, const Limits& limits) const;
  // Line `index` of window `window`, with the cursor's top: its box and
  // bytes (start and end from the window's text).
  Line lineOf(std::size_t window, PangoLayoutIter* it, int index, std::int64_t origin) const;

  std::string utf8_;
  std::vector<Span> spans_;
  ParagraphStyle style_;
  std::vector<Window> windows_;
  std::vector<Line> lines_;
  Sizes sizes_;
  std::size_t seen_ = 0;  // lines laid out
  bool complete_ = true;
  bool singleLine_ = false;
  double width_ = 0;
  bool wraps_ = false;
  // The most bytes a window holds: its lines' heights and widths within
  // pango's units at the text's largest font.
  std::size_t windowCap_ = 0;
  double largestFont_ = 12;  // points (the default font's at least)
  int indent_ = 0;           // the first line's indent from the others', in pango units
  int tabWidth_ = -1;        // not yet known
  bool hasTabs_ = false;
  bool bidi_ = false;  // right-to-left characters or explicit marks
  MarkScan marks_;
  std::vector<MarkScan> kept_;                // states of the scan on the way, by position
  std::map<std::size_t, bool> firstStrong_;   // isolates resolved, by byte
  std::map<std::size_t, char> afterIsolate_;  // the strong type after an isolate, by its mark
};

// UTF-8 byte offset of each UTF-16 index (size + 1 entries).
std::vector<std::size_t> byteOffsets(const std::u16string& s);

}  // namespace os::text::detail
