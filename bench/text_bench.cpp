// Measuring and drawing a text through os/text next to a plain pango layout
// of the same text, font and width (pango_layout_set_text, set_width and
// get_pixel_extents, or pango_cairo_show_layout for drawing), in the shapes
// that cost pango most: a word without break opportunities, a text of only
// line breaks, a megabyte of mixed text (Chinese, Latin words, emoji
// sequences), 4,096 tabs (one line: tabs past the width take no room), a
// word at a width of one point (a line a letter), short paragraphs between
// U+2029 without a width, and a megabyte of mixed text as one line. 13
// points; 335 points wide (but where a case says otherwise), word wrapping
// (falling back to characters in a word wider than the line).
//
// Measuring answers the text's whole height (the single line's through
// boundingRect without line fragments, the peer's in single-paragraph mode).
// Drawing draws into a phone-sized context (335 × 667 points): os/text lays
// out only the lines that fit the rectangle (of the single line, the pieces
// that fit the context's width), the peer lays out the whole text and cairo
// clips.
//
// One line drawn alone with drawAtPoint, left to right and right to left
// side by side: 50,000 × (tab + "a") and 50,000 × (tab + U+05E9) into the
// phone-sized context. os/text lays out only the pieces the context's width
// shows (of the right-to-left line its end, on the left). No pango peer: one
// layout of either line takes about a minute. Beside it, the same lines
// between two short ones, clipped (a paragraph style that does not wrap),
// drawn with drawInRect and line fragments into a rectangle the context's
// size: os/text lays the long line out as far as the rectangle shows, as the
// line drawn alone.
//
// Before timing, each case's os/text line count and height are compared with
// the peer's; a mismatch stops the run. (os/text gives its font as an
// attribute of the text, the peer as the layout's font: an empty last line,
// after a final line break, is a point lower in os/text, where the
// attribute ends, as it always was.)
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

#include "os/graphics/Context.h"
#include "os/text/StringDrawing.h"
#include "os/text/TextSystem.h"

namespace {

using os::text::Attributes;
using os::text::Font;

constexpr double kWidth = 335, kFontSize = 13, kScreenHeight = 667;

std::string unbrokenWord() {
  std::string s;
  for (int i = 0; i < 4096; ++i) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}

std::string newlines() { return std::string(100000, '\n'); }

std::string mixed() {
  const std::string pieces[] = {"中文的文字排版",
                                "Latin words with spaces ",
                                "👨‍👩‍👧‍👦",
                                "🇨🇳🇯🇵",
                                "，标点。",
                                "e\u0301\u0301 ",
                                "\n"};
  std::string s;
  for (std::size_t i = 0; s.size() < 1000000; ++i) s += pieces[(i * 7 + i / 5) % 7];
  return s;
}

std::string repeated(const std::string& piece, std::size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += piece;
  return s;
}

struct Case {
  std::string text;
  double width = kWidth;  // 0: no limit
  bool singleLine = false;
};

const Case& caseOf(int which) {
  static const Case cases[] = {
      {unbrokenWord()},
      {newlines()},
      {mixed()},
      {std::string(4096, '\t') + "end"},
      {unbrokenWord(), 1},
      {repeated("short\u2029", 65536), 0},
      {[] {
         std::string s = mixed();
         std::replace(s.begin(), s.end(), '\n', ' ');
         return s;
       }(),
       0, true},
  };
  return cases[which];
}
constexpr int kCases = 7;

Attributes attributes() {
  return {{os::text::kFontAttributeName, Font::systemFontOfSize(kFontSize)}};
}

// The peer's layout, with os/text's own pango context and font (the same
// font map, resolution and font options).
PangoLayout* peerLayout(const Case& c) {
  PangoLayout* layout = pango_layout_new(os::text::detail::sharedContext());
  PangoFontDescription* d = pango_font_description_from_string(
      Font::systemFontOfSize(kFontSize)->pangoDescription().c_str());
  pango_layout_set_font_description(layout, d);
  pango_font_description_free(d);
  if (c.singleLine) pango_layout_set_single_paragraph_mode(layout, TRUE);
  if (c.width > 0 && !c.singleLine) {
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_width(layout, static_cast<int>(c.width * PANGO_SCALE));
  }
  pango_layout_set_text(layout, c.text.data(), static_cast<int>(c.text.size()));
  return layout;
}

double projectHeight(const Case& c) {
  return os::text::boundingRectWithSize(
             c.text, {c.width, 0},
             c.singleLine ? 0 : os::text::kStringDrawingUsesLineFragmentOrigin, attributes())
      .size.height;
}

void check(benchmark::State& state, int which) {
  static bool checked[kCases] = {};
  if (checked[which]) return;
  checked[which] = true;
  const Case& c = caseOf(which);
  std::lock_guard<std::recursive_mutex> lock(os::text::detail::textMutex());
  PangoLayout* layout = peerLayout(c);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  const auto peerLines = static_cast<std::size_t>(pango_layout_get_line_count(layout));
  g_object_unref(layout);
  const double peer = logical.height / static_cast<double>(PANGO_SCALE);
  const double project = projectHeight(c);
  const std::size_t projectLines =
      c.singleLine
          ? 1
          : os::text::numberOfLines(os::text::AttributedString(c.text, attributes()), c.width);
  if (std::abs(peer - project) > 2 || peerLines != projectLines) {
    state.SkipWithError(("os/text and pango differ: " + std::to_string(project) + " and " +
                         std::to_string(peer) + " points, " + std::to_string(projectLines) +
                         " and " + std::to_string(peerLines) + " lines")
                            .c_str());
  }
}

void BM_OSText_Measure(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  check(state, which);
  const Case& c = caseOf(which);
  for (auto _ : state) benchmark::DoNotOptimize(projectHeight(c));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.text.size()));
}

void BM_Pango_Measure(benchmark::State& state) {
  const Case& c = caseOf(static_cast<int>(state.range(0)));
  std::lock_guard<std::recursive_mutex> lock(os::text::detail::textMutex());
  for (auto _ : state) {
    PangoLayout* layout = peerLayout(c);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    benchmark::DoNotOptimize(logical.height);
    g_object_unref(layout);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.text.size()));
}

void BM_OSText_Draw(benchmark::State& state) {
  const Case& c = caseOf(static_cast<int>(state.range(0)));
  const os::text::AttributedString attributed(c.text, attributes());
  auto ctx = os::graphics::Context::createImageContext({kWidth, kScreenHeight}, false, 1);
  for (auto _ : state) {
    if (c.singleLine) {
      os::text::drawAtPoint(*ctx, attributed, {0, 0});
    } else {
      os::text::drawInRect(*ctx, attributed, {0, 0, c.width, kScreenHeight});
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.text.size()));
}

void BM_Pango_Draw(benchmark::State& state) {
  const Case& c = caseOf(static_cast<int>(state.range(0)));
  auto ctx = os::graphics::Context::createImageContext({kWidth, kScreenHeight}, false, 1);
  std::lock_guard<std::recursive_mutex> lock(os::text::detail::textMutex());
  for (auto _ : state) {
    ctx->prepareForDirectDrawing();
    cairo_t* cr = ctx->cairo();
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, kWidth, kScreenHeight);
    cairo_clip(cr);
    cairo_move_to(cr, 0, 0);
    PangoLayout* layout = peerLayout(c);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    cairo_restore(cr);
    ctx->finishDirectDrawing();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.text.size()));
}

void BM_OSText_DrawOneLine(benchmark::State& state) {
  const bool rightToLeft = state.range(0) == 1;
  std::string text;
  for (int i = 0; i < 50000; ++i) text += rightToLeft ? "\t\u05e9" : "\ta";
  const os::text::AttributedString attributed(text, attributes());
  auto ctx = os::graphics::Context::createImageContext({kWidth, kScreenHeight}, false, 1);
  for (auto _ : state) os::text::drawAtPoint(*ctx, attributed, {0, 0});
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_OSText_DrawClippedLines(benchmark::State& state) {
  const bool rightToLeft = state.range(0) == 1;
  std::string text = "first\n";
  for (int i = 0; i < 50000; ++i) text += rightToLeft ? "\t\u05e9" : "\ta";
  text += "\nlast";
  os::text::ParagraphStyle clipped;
  clipped.lineBreakMode = os::text::LineBreakMode::ByClipping;
  const os::text::AttributedString attributed(
      text, {{os::text::kFontAttributeName, Font::systemFontOfSize(kFontSize)},
             {os::text::kParagraphStyleAttributeName, clipped}});
  auto ctx = os::graphics::Context::createImageContext({kWidth, kScreenHeight}, false, 1);
  for (auto _ : state) {
    os::text::drawInRect(*ctx, attributed, {0, 0, kWidth, kScreenHeight},
                         os::text::kStringDrawingUsesLineFragmentOrigin);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// 0: a 4,096-unit word, 1: 100,000 line breaks, 2: 1 MB of mixed text, 3:
// 4,096 tabs, 4: the word at a width of one point, 5: 64 KiB of short
// paragraphs between U+2029 without a width, 6: 1 MB of mixed text as one
// line.
BENCHMARK(BM_OSText_Measure)->DenseRange(0, kCases - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pango_Measure)->DenseRange(0, kCases - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OSText_Draw)->DenseRange(0, kCases - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pango_Draw)->DenseRange(0, kCases - 1)->Unit(benchmark::kMillisecond);
// 0: left to right, 1: right to left.
BENCHMARK(BM_OSText_DrawOneLine)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OSText_DrawClippedLines)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace
