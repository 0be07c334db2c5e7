// Texts laid out in windows measure and draw as one pango layout of the whole
// text does (as they always were), and answer the right size at any length.
#include "os/text/TextLayout.h"

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "os/text/StringDrawing.h"
#include "os/text/TextSystem.h"

namespace os::text {
namespace {

using graphics::Rect;

constexpr double kFontSize = 13, kWidth = 335, kScale = PANGO_SCALE;

Attributes styled(const ParagraphStyle& style) {
  return {{kFontAttributeName, Font::systemFontOfSize(kFontSize)},
          {kParagraphStyleAttributeName, style}};
}

// The whole text as one pango layout, set up as os/text sets up a layout:
// the system font at 12 points under the text's font attribute, and the
// paragraph style's spacing, alignment, indent and wrapping.
// Bytes [from, to) of a text in another font size.
struct FontRange {
  std::size_t from, to;
  double size;
};

PangoAttribute* fontAttribute(double size, std::size_t from, std::size_t to) {
  PangoFontDescription* d =
      pango_font_description_from_string(Font::systemFontOfSize(size)->pangoDescription().c_str());
  PangoAttribute* a = pango_attr_font_desc_new(d);
  pango_font_description_free(d);
  a->start_index = static_cast<guint>(from);
  a->end_index = static_cast<guint>(to);
  return a;
}

// pango's units end at about 2.1 million points: a width past them is no
// limit (every line of these texts is far narrower).
constexpr double kPastPangoUnits = 3e6;

PangoLayout* wholeLayout(const std::string& text, const ParagraphStyle& ps, double width,
                         const std::vector<FontRange>& fonts = {}, bool single = false) {
  PangoLayout* layout = pango_layout_new(detail::sharedContext());
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  if (single) {
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    width = 0;
  }
  if (width >= kPastPangoUnits) width = 0;
  PangoFontDescription* base =
      pango_font_description_from_string(Font::systemFontOfSize(12)->pangoDescription().c_str());
  pango_layout_set_font_description(layout, base);
  pango_font_description_free(base);
  PangoAttrList* list = pango_attr_list_new();
  pango_attr_list_insert(list, fontAttribute(kFontSize, 0, text.size()));
  for (const FontRange& f : fonts)
    pango_attr_list_insert(list, fontAttribute(f.size, f.from, f.to));
  pango_layout_set_attributes(layout, list);
  pango_attr_list_unref(list);
  pango_layout_set_spacing(layout, static_cast<int>(ps.lineSpacing * PANGO_SCALE));
  if (ps.alignment == TextAlignment::Center) pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
  if (ps.alignment == TextAlignment::Right) pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
  if (ps.alignment == TextAlignment::Justified) pango_layout_set_justify(layout, TRUE);
  if (ps.firstLineHeadIndent != 0 || ps.headIndent != 0) {
    pango_layout_set_indent(
        layout, static_cast<int>((ps.firstLineHeadIndent - ps.headIndent) * PANGO_SCALE));
  }
  if (width > 0) {
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    switch (ps.lineBreakMode) {
      case LineBreakMode::ByWordWrapping:
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        break;
      case LineBreakMode::ByCharWrapping:
        pango_layout_set_wrap(layout, PANGO_WRAP_CHAR);
        break;
      case LineBreakMode::ByClipping:
        pango_layout_set_width(layout, -1);
        break;
      default:
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        break;
    }
  }
  return layout;
}

std::string mixedText(std::size_t bytes) {
  const std::string pieces[] = {"中文的文字排版，",
                                "Latin words with spaces ",
                                "👨‍👩‍👧‍👦👩🏽‍💻",
                                "🇨🇳🇯🇵🇺🇸",
                                "e\u0301\u0301 ",
                                "supercalifragilisticexpialidocious",
                                "\n",
                                "  ",
                                "\u05e2\u05d1\u05e8\u05d9\u05ea "};
  std::string s;
  for (std::size_t i = 0; s.size() < bytes; ++i) s += pieces[(i * 7 + i / 3) % 9];
  return s;
}

std::string word(std::size_t bytes) {
  std::string s;
  for (std::size_t i = 0; i < bytes; ++i) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}

struct Case {
  const char* name;
  std::string text;
  ParagraphStyle style;
  double width = kWidth;
  std::vector<FontRange> fonts = {};
  // One line (sizeWithAttributes, drawAtPoint, boundingRect without line
  // fragments), drawn `width` wide.
  bool single = false;

  AttributedString attributed() const {
    AttributedString s(text, styled(style));
    // UTF-16 positions of the bytes (each range starts and ends between
    // characters).
    const auto at = [&](std::size_t byte) {
      return AttributedString(text.substr(0, byte)).length();
    };
    for (const FontRange& f : fonts) {
      s.addAttribute(kFontAttributeName, Font::systemFontOfSize(f.size),
                     {at(f.from), at(f.to) - at(f.from)});
    }
    return s;
  }
  PangoLayout* whole() const { return wholeLayout(text, style, width, fonts, single); }
};

std::string repeated(const std::string& piece, std::size_t times) {
  std::string s;
  for (std::size_t i = 0; i < times; ++i) s += piece;
  return s;
}

std::vector<Case> cases() {
  ParagraphStyle plain, byChar, centered, hanging, justified, spaced, clipped, tail, right;
  byChar.lineBreakMode = LineBreakMode::ByCharWrapping;
  right.alignment = TextAlignment::Right;
  centered.alignment = TextAlignment::Center;
  centered.firstLineHeadIndent = 20;
  hanging.headIndent = 24;
  justified.alignment = TextAlignment::Justified;
  spaced.lineSpacing = 3.5;
  clipped.lineBreakMode = LineBreakMode::ByClipping;
  tail.lineBreakMode = LineBreakMode::ByTruncatingTail;
  std::string grapheme = "a";
  for (int i = 0; i < 1500; ++i) grapheme += "\u0301";  // one character, 3 KB
  std::string emoji;
  for (int i = 0; i < 300; ++i) emoji += "👨‍👩‍👧‍👦";
  std::string paragraphs;
  for (int i = 0; i < 300; ++i) paragraphs += (i % 3 ? "short\n" : "\n");
  // Runs of empty paragraphs: each kind of paragraph separator, runs of
  // every length between text, and a run with other fonts inside it.
  const std::string breaks(3000, '\n'), text = mixedText(1500);
  std::string separators, between;
  for (int i = 0; i < 1200; ++i) {
    separators += i % 5 == 0 ? "\r\n" : i % 5 == 1 ? "\n" : i % 5 == 2 ? "\u2029" : "\r";
  }
  separators += "\n\r\n\r";
  for (int i = 0; i < 120; ++i) between += "text " + std::to_string(i) + std::string(i % 40, '\n');
  const std::string hebrew = "\u05e2\u05d1\u05e8\u05d9\u05ea ";
  std::string oneLine = mixedText(3000);
  std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
  // Right-to-left paragraphs longer than a window, one of them inside
  // embeddings (their first strong characters, as pango finds them, are the
  // embeddings' own).
  const std::string shalom = "\u05e9\u05dc\u05d5\u05dd";
  const std::string rightToLeft = repeated(shalom + " abc ", 300);
  std::string embedded;
  for (int i = 0; i < 50; ++i) {
    embedded += repeated("\u202b", 1000) + "abc " + shalom + " def " + repeated("\u202c", 1000);
  }
  // Embeddings, overrides and isolates open across many windows and lines:
  // every line after the first starts inside them.
  const std::string latin = repeated("abc, 12! (x) ", 300);
  // Words of two Hebrew letters, none the same as the 26 before it.
  std::string hebrewWords;
  for (gunichar i = 0; i < 700; ++i) {
    char letters[12] = {};
    const int n = g_unichar_to_utf8(0x5d0 + i % 27, letters);
    g_unichar_to_utf8(0x5d0 + (i / 27) % 27, letters + n);
    hebrewWords += std::string(letters) + " ";
  }
  const auto inside = [&](const char* open, const char* close) {
    return shalom + " " + open + latin + close + " " + shalom;
  };
  const std::string nested = "abc \u202b" + repeated("\u2067" + shalom + " 12 abc, ", 70) + latin +
                             repeated("\u2069", 70) + "\u202c " + latin;
  return {
      {"short", "Hello, 世界", plain},
      {"mixed", mixedText(6000), plain},
      {"mixed by characters", mixedText(3000), byChar},
      {"mixed centered, first line indented", mixedText(3000), centered},
      {"mixed with a hanging indent", mixedText(3000), hanging},
      {"mixed justified", mixedText(3000), justified},
      {"mixed with line spacing", mixedText(3000), spaced},
      {"mixed unwrapped", mixedText(3000), plain, 0},
      {"mixed centered unwrapped", mixedText(3000), centered, 0},
      {"mixed clipped", mixedText(3000), clipped},
      {"mixed truncated", mixedText(3000), tail},
      {"an unbroken word", word(3000), plain},
      {"an unbroken word in a long paragraph", "one two " + word(3000) + " three", hanging},
      {"a long grapheme cluster", "xy " + grapheme + grapheme + " z", plain},
      {"emoji sequences", emoji, plain},
      {"line breaks", std::string(3000, '\n') + "x", spaced},
      {"short paragraphs", paragraphs, centered},
      {"short paragraphs, then a long word", paragraphs + word(3000) + "\n" + paragraphs, plain},
      {"line breaks of every kind", "a\r\nb\rc\u2029d\u2028e\n\n" + mixedText(2000), plain},
      {"empty lines at the start", breaks + text, plain},
      {"empty lines in the middle", text + "\n" + breaks + text, plain},
      {"empty lines at the end", text + breaks, plain},
      {"only line breaks", breaks, plain},
      {"only line breaks, no width", breaks, plain, 0},
      {"carriage returns", std::string(2000, '\r') + "x" + std::string(2000, '\r'), plain},
      {"CRLF line breaks", repeated("\r\n", 1500) + "x" + repeated("\r\n", 1500), plain},
      {"paragraph separators", repeated("\u2029", 1500) + "x" + repeated("\u2029", 1500), plain},
      {"paragraph separators of every kind in one run", separators + "x" + separators, plain},
      {"line separators", "x" + repeated("\u2028", 1500) + "x", hanging},
      {"empty lines between text", between, plain},
      {"empty lines after right-to-left text",
       "\u05e2\u05d1\u05e8\u05d9\u05ea\n" + breaks + "123\n" + breaks + mixedText(3000), plain},
      {"numbers after right-to-left text",
       "\u05e2\u05d1\u05e8\u05d9\u05ea\n" + repeated("12 34\n", 120), plain},
      {"right-to-left text after empty lines", breaks + "\u05e2\u05d1\u05e8\u05d9\u05ea", right},
      {"right-to-left text between empty lines, unwrapped",
       breaks + "\u05e2\u05d1\u05e8\u05d9\u05ea 12\n" + breaks + "ab", right, 0},
      {"empty lines in a short text", "a\n" + std::string(40, '\n') + "b\n\n", plain},
      {"fonts change inside a run of empty lines",
       breaks + "x",
       plain,
       kWidth,
       {{1000, 2000, 20}, {2500, 2501, 8}, {2999, 3001, 30}}},
      {"empty lines ending in another font",
       text + breaks,
       plain,
       kWidth,
       {{text.size() + 100, text.size() + breaks.size(), 20}}},
      {"empty lines centered, first line indented", text + breaks + text, centered},
      {"empty lines with a hanging indent", text + breaks + text, hanging},
      {"empty lines right-aligned", text + breaks + text, right},
      {"empty lines centered unwrapped", text + breaks + text, centered, 0},
      {"empty lines with line spacing", text + breaks + text, spaced},
      {"empty lines clipped", text + breaks + text, clipped},
      {"empty lines truncated", text + breaks + text, tail},
      {"empty lines by characters", text + breaks + text, byChar},
      // A run of tabs is one line (tabs past the width take no room), between
      // words they wrap; unwrapped, a line of them longer than a window.
      {"a run of tabs", repeated("\t", 3000) + "x " + text, plain},
      {"tabs between words", repeated("ab\t", 1000), plain},
      {"tabs between words, unwrapped", repeated("word\t", 600) + "\n" + text, plain, 0},
      {"a run of tabs, unwrapped", repeated("\t", 3000) + "x", plain, 0},
      // A width of one point: a line a character.
      {"mixed at a width of one point", mixedText(1000), plain, 1},
      {"a word at a width of one point", word(1000), plain, 1},
      {"a word at a width of one point, by characters", word(1000), byChar, 1},
      // Runs of U+2028 and U+2029, alone and alternating with each other or
      // with text.
      {"line separators, unwrapped", "x" + repeated("\u2028", 1500) + "x", plain, 0},
      {"line separators between text", text + repeated("\u2028", 1500) + text, centered},
      {"line separators at the end", text + repeated("\u2028", 1500), plain},
      {"line and paragraph separators alternating", repeated("\u2028\u2029", 800) + "x", hanging},
      {"paragraph and line separators alternating, unwrapped",
       "x" + repeated("\u2029\u2028", 800) + text, centered, 0},
      {"short paragraphs between paragraph separators, unwrapped", repeated("short\u2029", 600),
       plain, 0},
      {"short paragraphs between paragraph separators", repeated("short\u2029", 600), right},
      {"short lines between line separators, unwrapped", repeated("short\u2028", 600), plain, 0},
      // Unwrapped lines longer than a window, laid out in pieces.
      {"a long line, unwrapped", word(3000) + "\n" + text, plain, 0},
      {"a long line ending the text with a line break, unwrapped", word(3000) + "\n", right, 0},
      {"a long mixed line, unwrapped", oneLine, plain, 0},
      {"a long right-to-left line, unwrapped", repeated(hebrew, 400) + "\n" + text, plain, 0},
      {"a long line truncated", text + word(10000) + "\n" + text, tail},
      // A 10,000-point font: as many lines as one pango layout holds.
      {"a 10,000-point font", word(150), plain, kWidth, {{0, 150, 10000}}},
      {"a 10,000-point font, unwrapped", word(150), plain, 0, {{0, 150, 10000}}},
      // A width past pango's units.
      {"a width past pango's units", mixedText(3000), plain, kPastPangoUnits},
      // One line.
      {"one line", mixedText(3000), plain, kWidth, {}, true},
      {"one line of a word", word(3000), plain, kWidth, {}, true},
      {"one line of tabs", repeated("a\t", 1500), plain, kWidth, {}, true},
      {"one right-to-left line", repeated(hebrew, 400) + "abc", plain, kWidth, {}, true},
      {"one right-to-left line of tabs", repeated("\t\u05e9", 3000), plain, kWidth, {}, true},
      {"one right-to-left line with a left-to-right word",
       repeated(hebrew, 100) + word(3000) + repeated(hebrew, 100),
       plain,
       kWidth,
       {},
       true},
      {"one right-to-left line ending with tabs",
       repeated(hebrew, 600) + repeated("\t\u05e9", 50),
       plain,
       kWidth,
       {},
       true},
      // Right-to-left paragraphs over many windows.
      {"right-to-left embeddings", embedded, plain},
      {"a right-to-left paragraph", rightToLeft, plain},
      {"a right-to-left paragraph right-aligned", rightToLeft, right},
      {"a right-to-left paragraph centered", rightToLeft, centered},
      {"a right-to-left paragraph with a hanging indent", rightToLeft, hanging},
      {"a right-to-left paragraph justified", rightToLeft, justified},
      {"a right-to-left paragraph truncated", "x\n" + rightToLeft, tail},
      // Embeddings, overrides and isolates across windows.
      {"a left-to-right embedding", inside("\u202a", "\u202c"), plain},
      {"a right-to-left override", inside("\u202e", "\u202c"), plain},
      {"a left-to-right override", inside("\u202d", "\u202c"), plain},
      {"a right-to-left isolate", inside("\u2067", "\u2069"), plain},
      {"a right-to-left isolate in a left-to-right paragraph", "abc " + inside("\u2067", "\u2069"),
       plain},
      {"a right-to-left isolate in a left-to-right paragraph, clipped",
       "abc " + inside("\u2067", "\u2069"), clipped},
      {"isolates in isolates in a left-to-right paragraph",
       "abc " + shalom + " \u2067" + shalom + " \u2066" + latin + "\u2069 " + shalom + "\u2069 " +
           shalom + " def",
       plain},
      {"a first-strong isolate", shalom + " \u2068" + shalom + latin + "\u2069 " + latin, plain},
      {"isolates in an embedding, deeper than the depth limit", nested, plain},
      {"a left-to-right embedding, right-aligned", inside("\u202a", "\u202c"), right},
      {"a left-to-right embedding, by characters", inside("\u202a", "\u202c"), byChar},
      {"a right-to-left override, unwrapped", inside("\u202e", "\u202c"), plain, 0},
      {"a right-to-left override clipped", inside("\u202e", "\u202c"), clipped},
      {"a right-to-left isolate truncated", inside("\u2067", "\u2069"), tail},
      // Lines that start with what looks back to the text before them.
      {"left-to-right text in a right-to-left paragraph", shalom + " " + latin, plain},
      {"right-to-left text and numbers in a left-to-right paragraph",
       "abc " + repeated(shalom + " (12) ", 300), plain},
      // Unwrapped lines in pieces with a run of the other direction longer
      // than a piece: its pieces take the run's order.
      {"a long right-to-left run in a left-to-right line, clipped", "abc " + hebrewWords + "def",
       clipped},
      {"a long left-to-right run in a right-to-left line, clipped", shalom + " " + latin + shalom,
       clipped},
      {"a long right-to-left run in a left-to-right line, unwrapped",
       "abc " + hebrewWords + "def\n" + text, plain, 0},
      {"a long left-to-right run in a right-to-left line, unwrapped",
       shalom + " " + latin + shalom + "\n" + text, plain, 0},
      {"a left-to-right embedding on one line",
       inside("\u202a", "\u202c"),
       plain,
       kWidth,
       {},
       true},
      {"a right-to-left override on one line",
       "abc \u202e" + latin + latin,
       plain,
       kWidth,
       {},
       true},
  };
}

TEST(TextLayout, LinesAreThoseOfOneLayoutOfTheWholeText) {
  std::lock_guard<std::recursive_mutex> lock(detail::textMutex());
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const AttributedString text = c.attributed();
    const detail::TextLayout windowed(text, c.width, c.single);
    PangoLayout* whole = c.whole();
    if (c.single) {
      // The entry points of one line measure it as one layout of it.
      PangoRectangle logical;
      pango_layout_get_extents(whole, nullptr, &logical);
      const double baseline = pango_layout_get_baseline(whole) / kScale;
      EXPECT_EQ(boundingRectWithSize(text, {c.width, 0}, 0),
                Rect(0, -baseline, logical.width / kScale, logical.height / kScale));
    }
    ASSERT_EQ(windowed.lines().size(),
              static_cast<std::size_t>(pango_layout_get_line_count(whole)));
    PangoLayoutIter* it = pango_layout_get_iter(whole);
    for (const auto& line : windowed.lines()) {
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(it, nullptr, &logical);
      const PangoLayoutLine* pl = pango_layout_iter_get_line_readonly(it);
      ASSERT_EQ(line.start, static_cast<std::size_t>(pl->start_index));
      ASSERT_EQ(line.end - line.start, static_cast<std::size_t>(pl->length)) << line.start;
      ASSERT_EQ(line.top, logical.y) << line.start;
      ASSERT_EQ(line.bottom, logical.y + logical.height) << line.start;
      ASSERT_EQ(line.baseline, pango_layout_iter_get_baseline(it)) << line.start;
      ASSERT_EQ(line.width, logical.width) << line.start;
      ASSERT_NEAR(line.x, logical.x, 1) << line.start;
      // A point on the line finds the character pango finds there (of every
      // line in short texts, of some in long ones).
      if (c.text.size() < 2000 || line.start % 97 < 3) {
        const int x = logical.x + PANGO_SCALE / 2, y = logical.y + logical.height / 2;
        int index = 0, trailing = 0;
        pango_layout_xy_to_index(whole, x, y, &index, &trailing);
        const char* s = c.text.c_str();
        const char* expected = s + index;
        for (int i = 0; i < trailing; ++i) expected = g_utf8_next_char(expected);
        ASSERT_EQ(windowed.byteNearest({x / kScale, y / kScale}),
                  static_cast<std::size_t>(expected - s))
            << line.start;
      }
      pango_layout_iter_next_line(it);
    }
    pango_layout_iter_free(it);
    g_object_unref(whole);
  }
}

TEST(TextLayout, DrawsThePixelsOfOneLayoutOfTheWholeText) {
  for (const Case& c : cases()) {
    if (c.width <= 0) continue;
    SCOPED_TRACE(c.name);
    const AttributedString text = c.attributed();
    const StringDrawingOptions options = c.single ? 0 : kStringDrawingUsesLineFragmentOrigin;
    const double height =
        std::min(2000.0, boundingRectWithSize(text, {c.width, 0}, options).size.height);
    // Room above and below for ink past the first and last line boxes.
    const graphics::Size image{std::min(c.width, 2 * kWidth), height + 20};
    auto ours = graphics::Context::createImageContext(image, false, 1);
    auto theirs = graphics::Context::createImageContext(image, false, 1);
    if (c.single) {
      drawAtPoint(*ours, text, {0, 10});
    } else {
      drawInRect(*ours, text, Rect(0, 10, c.width, 0));
    }
    {
      std::lock_guard<std::recursive_mutex> lock(detail::textMutex());
      PangoLayout* whole = c.whole();
      theirs->prepareForDirectDrawing();
      cairo_t* cr = theirs->cairo();
      cairo_set_source_rgba(cr, 0, 0, 0, 1);
      cairo_move_to(cr, 0, 10);
      pango_cairo_show_layout(cr, whole);
      theirs->finishDirectDrawing();
      g_object_unref(whole);
    }
    // Every line is drawn where one layout places it, to pango's 1/1024
    // point (not from a current point, which cairo keeps in 1/256 of a
    // pixel): every pixel is the same, whatever font draws the boxes of
    // characters no font has (FontSet_test.cpp); but a centred or
    // right-aligned line's offset in 64-bit units may be a unit (1/1024
    // point) from one layout's.
    const graphics::BitmapPtr a = ours->makeImage(), b = theirs->makeImage();
    std::vector<long> columnsA(a->width()), columnsB(b->width());
    long rowsDiffer = 0;
    for (std::size_t y = 0; y < a->height(); ++y) {
      rowsDiffer += std::memcmp(a->row(y), b->row(y), a->bytesPerRow()) != 0;
      for (std::size_t x = 0; x < a->width(); ++x) {
        std::uint8_t pa[4], pb[4];
        a->pixelRGBA(x, y, pa);
        b->pixelRGBA(x, y, pb);
        columnsA[x] += pa[3];
        columnsB[x] += pb[3];
      }
    }
    long ink = 0, moved = 0;
    for (std::size_t x = 0; x < columnsA.size(); ++x) {
      ink += columnsA[x];
      moved += std::abs(columnsA[x] - columnsB[x]);
    }
    if (c.style.alignment == TextAlignment::Center || c.style.alignment == TextAlignment::Right) {
      // A centred or right-aligned line's offset may round to a unit apart.
      EXPECT_LE(moved, ink / 100);
      if (c.text.size() < 512) {
        EXPECT_EQ(rowsDiffer, 0);
      }
    } else {
      EXPECT_EQ(columnsA, columnsB);
      EXPECT_EQ(rowsDiffer, 0);
    }
  }
}

// A point left or right of a line laid out in pieces finds the character
// one layout of the line finds there: the end of what is on that side,
// whatever order the pieces take.
TEST(TextLayout, PointsBesideALineInPiecesFindWhatOneLayoutFinds) {
  const std::string shalom = "\u05e9\u05dc\u05d5\u05dd ", latin = word(3000);
  const std::pair<const char*, std::string> lines[] = {
      {"left to right", latin + " " + latin},
      {"right to left", repeated(shalom, 700)},
      {"left to right, ending right to left", "abc " + repeated(shalom, 700)},
      {"right to left, ending left to right", shalom + latin},
      {"right to left, starting and ending left to right",
       latin + " " + repeated(shalom, 700) + latin},
  };
  std::lock_guard<std::recursive_mutex> lock(detail::textMutex());
  for (const auto& [name, text] : lines) {
    SCOPED_TRACE(name);
    const detail::TextLayout windowed(AttributedString(text, styled({})), 0, false);
    ASSERT_EQ(windowed.lines().size(), 1u);
    ASSERT_GT(windowed.lines().front().pieces, 1u);
    PangoLayout* whole = wholeLayout(text, {}, 0);
    PangoRectangle logical;
    pango_layout_get_extents(whole, nullptr, &logical);
    for (const double x : {-5.0, logical.width / kScale + 5}) {
      int index = 0, trailing = 0;
      pango_layout_xy_to_index(whole, static_cast<int>(x * kScale), logical.height / 2, &index,
                               &trailing);
      const char* s = text.c_str();
      const char* expected = s + index;
      for (int i = 0; i < trailing; ++i) expected = g_utf8_next_char(expected);
      EXPECT_EQ(windowed.byteNearest({x, logical.height / kScale / 2}),
                static_cast<std::size_t>(expected - s))
          << x;
    }
    g_object_unref(whole);
  }
}

// Laying out under a limit of lines or height (a label's, a measure's)
// counts the lines of one layout of the whole text that the limit lets
// through, where the limit falls inside a run of empty lines too; a label's
// last line, truncated, keeps its box.
TEST(TextLayout, LimitsCountTheLinesOfOneLayoutOfTheWholeText) {
  const std::string text = mixedText(1500), breaks(3000, '\n');
  ParagraphStyle spaced;
  spaced.lineSpacing = 2.5;
  const std::vector<Case> texts = {
      {"empty lines at the start", breaks + text, {}},
      {"empty lines in the middle", text + breaks + text, spaced},
      {"empty lines at the end", text + breaks, {}},
      {"CRLF line breaks", repeated("\r\n", 3000) + "x", {}},
      {"a font change inside a run", text + breaks + text, {}, kWidth, {{3000, 3500, 19}}},
  };
  for (const Case& c : texts) {
    SCOPED_TRACE(c.name);
    const AttributedString s = c.attributed();
    struct Box {
      std::int64_t top, bottom, baseline;
      int x, width, length;
    };
    std::vector<Box> boxes;
    {
      std::lock_guard<std::recursive_mutex> lock(detail::textMutex());
      PangoLayout* whole = c.whole();
      PangoLayoutIter* it = pango_layout_get_iter(whole);
      do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        boxes.push_back({logical.y, logical.y + logical.height, pango_layout_iter_get_baseline(it),
                         logical.x, logical.width,
                         pango_layout_iter_get_line_readonly(it)->length});
      } while (pango_layout_iter_next_line(it));
      pango_layout_iter_free(it);
      g_object_unref(whole);
    }
    for (std::size_t maxLines : {0, 1, 2, 50, 200, 1500, 2999, 3001, 3100}) {
      for (double height : {0.0, 10.0, 700.0, 20000.0, 44000.0, 1e9}) {
        SCOPED_TRACE(testing::Message() << maxLines << " lines, " << height << " points");
        std::size_t n = 0;
        int width = 0;
        for (const Box& box : boxes) {
          if (maxLines > 0 && n == maxLines) break;
          if (n > 0 && height > 0 && box.bottom / kScale > height + 1e-6) break;
          width = std::max(width, box.width);
          ++n;
        }
        const graphics::Size size{width / kScale, boxes[n - 1].bottom / kScale};
        std::lock_guard<std::recursive_mutex> lock(detail::textMutex());
        {
          const detail::TextLayout measured(s, kWidth, false, {maxLines, height, false});
          EXPECT_EQ(measured.sizes().linesWithinHeight, n);
          EXPECT_EQ(measured.sizes().sizeWithinHeight, size);
        }
        detail::TextLayout drawn(s, kWidth, false, {maxLines, height, true});
        ASSERT_EQ(drawn.linesWithin(maxLines, height), n);
        EXPECT_EQ(drawn.measure(maxLines, height), size);
        if (maxLines == 0 && height <= 0) {
          EXPECT_EQ(boundingRectWithSize(s, {kWidth, 0}, kStringDrawingUsesLineFragmentOrigin).size,
                    size);
          EXPECT_EQ(sizeThatFits(s, {kWidth, 0}, 0),
                    (graphics::Size{std::ceil(size.width - 1e-9), std::ceil(size.height - 1e-9)}));
          EXPECT_EQ(numberOfLines(s, kWidth), boxes.size());
        }
        if (maxLines == 0 && height > 0) {
          EXPECT_EQ(
              boundingRectWithSize(s, {kWidth, height}, kStringDrawingUsesLineFragmentOrigin).size,
              size);
        }
        // An empty last line shown keeps its box when the text after it is
        // cut off.
        drawn.truncateAfter(n, LineBreakMode::ByTruncatingTail);
        const Box& box = boxes[n - 1];
        const detail::TextLayout::Line& last = drawn.lines()[n - 1];
        if (box.length == 0) {
          EXPECT_EQ(last.top, box.top);
          EXPECT_EQ(last.bottom, box.bottom);
          EXPECT_EQ(last.baseline, box.baseline);
          EXPECT_EQ(last.x, box.x);
          EXPECT_EQ(last.width, box.width);
        }
      }
    }
  }
}

// The height of a text is its lines' at every length: a word of one letter
// fills every line but the last with the same number of letters.
TEST(TextLayout, AnswersTheRightHeightAtEveryLength) {
  const Attributes font = {{kFontAttributeName, Font::systemFontOfSize(kFontSize)}};
  const auto height = [&](const std::string& text) {
    return boundingRectWithSize(text, {kWidth, 0}, kStringDrawingUsesLineFragmentOrigin, font)
        .size.height;
  };
  std::size_t perLine = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(detail::textMutex());
    PangoLayout* whole = wholeLayout(std::string(520, 'm'), {}, kWidth);
    perLine = static_cast<std::size_t>(pango_layout_get_line_readonly(whole, 0)->length);
    ASSERT_EQ(pango_layout_get_line_readonly(whole, 1)->length, static_cast<int>(perLine));
    g_object_unref(whole);
  }
  const double line = height("a");
  for (std::size_t bytes : {std::size_t{4096}, std::size_t{65536}, std::size_t{300000}}) {
    const double lines = std::ceil(static_cast<double>(bytes) / static_cast<double>(perLine));
    EXPECT_NEAR(height(std::string(bytes, 'm')), lines * line, 1e-3 * lines) << bytes;
  }
  // Past two million points (pango's own coordinates wrap there).
  const std::size_t breaks = 150000;
  EXPECT_NEAR(height(std::string(breaks, '\n') + "a"), static_cast<double>(breaks + 1) * line,
              1e-3 * breaks);
  EXPECT_EQ(numberOfLines(AttributedString(std::string(breaks, '\n') + "a", font), kWidth),
            breaks + 1);
}

// Sizes past pango's units (about 2.1 million points) are the lines' own:
// a line wider than that, through every entry point, and the lines of a
// 10,000-point font, never 0 or negative. A width past pango's units wraps
// no line narrower than it.
TEST(TextLayout, SizesPastPangoUnitsAreTheLinesOwn) {
  const std::string alphabet = word(26);
  // The width of the alphabet, and the box of a line, in one pango layout.
  const auto measured = [&](double size) {
    std::lock_guard<std::recursive_mutex> lock(detail::textMutex());
    PangoLayout* whole = wholeLayout(alphabet, {}, 0, {{0, alphabet.size(), size}});
    PangoRectangle logical;
    pango_layout_get_extents(whole, nullptr, &logical);
    g_object_unref(whole);
    return graphics::Size{logical.width / kScale, logical.height / kScale};
  };
  struct Shape {
    const char* name;
    double fontSize;
    std::size_t alphabets;
  };
  for (const Shape& shape : {Shape{"2.9 million points wide", kFontSize, 16000},
                             Shape{"a 10,000-point font", 10000, 40}}) {
    SCOPED_TRACE(shape.name);
    const graphics::Size one = measured(shape.fontSize);
    const Attributes font = {{kFontAttributeName, Font::systemFontOfSize(shape.fontSize)}};
    const std::string text = repeated(alphabet, shape.alphabets);
    const double width = one.width * static_cast<double>(shape.alphabets);
    EXPECT_NEAR(sizeWithAttributes(text, font).width, width, 1e-6 * width);
    EXPECT_EQ(sizeWithAttributes(text, font).height, one.height);
    EXPECT_NEAR(boundingRectWithSize(text, {0, 0}, 0, font).size.width, width, 1e-6 * width);
    for (double wrap : {0.0, kPastPangoUnits}) {
      const graphics::Size size =
          boundingRectWithSize(text, {wrap, 0}, kStringDrawingUsesLineFragmentOrigin, font).size;
      EXPECT_NEAR(size.width, width, 1e-6 * width) << wrap;
      EXPECT_EQ(size.height, one.height) << wrap;
    }
    // Wrapped at the screen's width: a line a few letters (one at 10,000
    // points), each a line's height.
    const AttributedString wrapped(text, font);
    const std::size_t lines = numberOfLines(wrapped, kWidth);
    EXPECT_GE(lines, text.size() / 60);
    EXPECT_NEAR(boundingRectWithSize(wrapped, {kWidth, 0}, kStringDrawingUsesLineFragmentOrigin)
                    .size.height,
                static_cast<double>(lines) * one.height, 1e-6 * static_cast<double>(lines));
  }
}

// One line drawn alone (drawAtPoint, one line of a label) is laid out only
// as far as the width shows, whichever its direction: of a left-to-right
// line its start, of a right-to-left one its end, on its left. What it
// draws is one pango layout's (DrawsThePixelsOfOneLayoutOfTheWholeText).
TEST(TextLayout, OneLineIsLaidOutOnlyAsFarAsTheWidthShows) {
  const std::string hebrew = "\u05e9\u05dc\u05d5\u05dd ";
  struct Shape {
    const char* name;
    std::string text;
    bool rightToLeft;
  };
  const Shape shapes[] = {
      {"a word", word(1 << 20), false},
      {"tabs", repeated("\ta", 50000), false},
      {"right to left", repeated(hebrew, 50000), true},
      {"right-to-left tabs", repeated("\t\u05e9", 50000), true},
      {"right to left, then tabs", repeated(hebrew, 50000) + repeated("\t\u05e9", 100), true},
  };
  const Attributes font = {{kFontAttributeName, Font::systemFontOfSize(kFontSize)}};
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const AttributedString s(shape.text, font);
    std::lock_guard<std::recursive_mutex> lock(detail::textMutex());
    const detail::TextLayout shown(s, 0, true, {0, 0, true, kWidth});
    ASSERT_EQ(shown.lines().size(), 1u);
    const detail::TextLayout::Line& line = shown.lines().front();
    EXPECT_FALSE(shown.complete());
    EXPECT_EQ(line.rightToLeft, shape.rightToLeft);
    EXPECT_EQ(shape.rightToLeft ? line.end : line.start,
              shape.rightToLeft ? shape.text.size() : 0u);
    EXPECT_LT(line.end - line.start, shape.text.size() / 20);
    EXPECT_GE(line.width, kWidth * kScale);
    // A label of one line measures the width, as it always did.
    EXPECT_EQ(sizeThatFits(s, {kWidth, 0}, 1).width, kWidth);
  }
}

// Lines that do not wrap in a rectangle with a width (drawInRect with line
// fragments, clipped) are laid out as a line drawn alone is: a line longer
// than the width only as far as it shows, the lines after it whole. What
// the rectangle shows is one pango layout's, clipped alike.
TEST(TextLayout, LinesInARectAreLaidOutOnlyAsFarAsTheWidthShows) {
  const std::string hebrew = "\u05e9\u05dc\u05d5\u05dd ";
  struct Shape {
    const char* name;
    std::string line;
    bool rightToLeft;
  };
  const Shape shapes[] = {
      {"a word", word(1 << 20), false},
      {"right to left", repeated(hebrew, 50000), true},
  };
  ParagraphStyle clipped;
  clipped.lineBreakMode = LineBreakMode::ByClipping;
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const std::string text = "first\n" + shape.line + "\nlast";
    const AttributedString s(text, styled(clipped));
    std::lock_guard<std::recursive_mutex> lock(detail::textMutex());
    const detail::TextLayout shown(s, kWidth, false, {0, 0, true, kWidth});
    ASSERT_EQ(shown.lines().size(), 3u);
    EXPECT_FALSE(shown.complete());
    const detail::TextLayout::Line& line = shown.lines()[1];
    EXPECT_EQ(line.rightToLeft, shape.rightToLeft);
    EXPECT_EQ(shape.rightToLeft ? line.end : line.start,
              shape.rightToLeft ? 6 + shape.line.size() : 6u);
    EXPECT_LT(line.end - line.start, shape.line.size() / 20);
    EXPECT_EQ(shown.lines()[2].start, text.size() - 4);
    EXPECT_EQ(shown.lines()[2].end, text.size());
  }
  // Drawn in a rectangle that shows two and a half lines of a text whose
  // second line is longer than a window.
  for (const Shape& shape :
       {Shape{"a word", word(3000), false}, Shape{"right to left", repeated(hebrew, 500), true}}) {
    SCOPED_TRACE(shape.name);
    const std::string text = "first\n" + shape.line + "\nlast\nmore";
    const AttributedString s(text, styled(clipped));
    const double lineHeight =
        boundingRectWithSize("x", {kWidth, 0}, kStringDrawingUsesLineFragmentOrigin, styled({}))
            .size.height;
    const Rect rect(0, 10, kWidth, 2.5 * lineHeight);
    auto ours = graphics::Context::createImageContext({2 * kWidth, 4 * lineHeight}, false, 1);
    auto theirs = graphics::Context::createImageContext({2 * kWidth, 4 * lineHeight}, false, 1);
    drawInRect(*ours, s, rect);
    {
      std::lock_guard<std::recursive_mutex> lock(detail::textMutex());
      PangoLayout* whole = wholeLayout(text, clipped, kWidth);
      theirs->prepareForDirectDrawing();
      cairo_t* cr = theirs->cairo();
      // Whole lines only: the two that fit.
      PangoLayoutIter* it = pango_layout_get_iter(whole);
      pango_layout_iter_next_line(it);
      PangoRectangle second;
      pango_layout_iter_get_line_extents(it, nullptr, &second);
      pango_layout_iter_free(it);
      ASSERT_LT((second.y + second.height) / kScale, rect.size.height);
      cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width,
                      (second.y + second.height) / kScale);
      cairo_clip(cr);
      cairo_set_source_rgba(cr, 0, 0, 0, 1);
      cairo_move_to(cr, rect.origin.x, rect.origin.y);
      pango_cairo_show_layout(cr, whole);
      theirs->finishDirectDrawing();
      g_object_unref(whole);
    }
    const graphics::BitmapPtr a = ours->makeImage(), b = theirs->makeImage();
    long inked = 0;
    for (std::size_t y = 0; y < a->height(); ++y) {
      ASSERT_EQ(std::memcmp(a->row(y), b->row(y), a->bytesPerRow()), 0) << y;
      for (std::size_t x = 0; x < a->width(); ++x) {
        std::uint8_t p[4];
        a->pixelRGBA(x, y, p);
        inked += p[3] != 0;
      }
    }
    EXPECT_GT(inked, 100);
  }
}

// A font past the largest a screen draws (a million points, where pango's
// own sizes wrap) measures as that largest one through every entry point:
// as one pango layout at that size lays the text out (a long text: as its
// lines one under the other), never 0 wide or fewer lines. Tab stops of
// such a font are past half pango's units.
TEST(TextLayout, FontsPastTheLargestMeasureAsTheLargest) {
  const double largest = detail::kLargestFontSize;
  struct Shape {
    const char* name;
    std::string piece;  // laid out by pango whole
    std::size_t times;  // the text: the piece this many times
    double width;
  };
  const Shape shapes[] = {
      {"4,096 W", std::string(16, 'W'), 256, kWidth}, {"W W W", "W W W", 1, kWidth},
      {"64 W unwrapped", std::string(64, 'W'), 1, 0}, {"tabs", repeated("W\t", 64), 1, kWidth},
      {"tabs unwrapped", repeated("W\t", 16), 1, 0},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const std::string text = repeated(shape.piece, shape.times);
    std::size_t lines = 0;
    graphics::Size size;
    {
      std::lock_guard<std::recursive_mutex> lock(detail::textMutex());
      PangoLayout* whole =
          wholeLayout(shape.piece, {}, shape.width, {{0, shape.piece.size(), largest}});
      PangoRectangle logical;
      pango_layout_get_extents(whole, nullptr, &logical);
      lines = shape.times * static_cast<std::size_t>(pango_layout_get_line_count(whole));
      size = {logical.width / kScale, static_cast<double>(shape.times) * logical.height / kScale};
      g_object_unref(whole);
    }
    ASSERT_GT(size.width, 0);
    for (double fontSize : {largest, 2 * largest, 1e6}) {
      SCOPED_TRACE(fontSize);
      const Attributes font = {{kFontAttributeName, Font::systemFontOfSize(fontSize)}};
      const AttributedString s(text, font);
      EXPECT_EQ(numberOfLines(s, shape.width), lines);
      EXPECT_EQ(
          boundingRectWithSize(s, {shape.width, 0}, kStringDrawingUsesLineFragmentOrigin).size,
          size);
      EXPECT_EQ(sizeThatFits(s, {shape.width, 0}, 0).height, std::ceil(size.height - 1e-9));
      if (shape.width == 0) {
        EXPECT_EQ(sizeWithAttributes(text, font), size);
        EXPECT_EQ(sizeThatFits(s, {0, 0}, 1),
                  (graphics::Size{std::ceil(size.width - 1e-9), std::ceil(size.height - 1e-9)}));
      }
    }
  }
  // The font's metrics are those it draws with.
  const FontPtr huge = Font::systemFontOfSize(1e6), bound = Font::systemFontOfSize(largest);
  EXPECT_EQ(huge->pointSize(), 1e6);
  EXPECT_EQ(huge->lineHeight(), bound->lineHeight());
  EXPECT_EQ(huge->ascender(), bound->ascender());
}

}  // namespace
}  // namespace os::text
