// Measuring and drawing a text through os/text next to a plain pango layout
// of the same text, font and width (pango_layout_set_text, set_width and
// get_pixel_extents, or pango_cairo_show_layout for drawing), in the shapes
// that cost pango most: a word without break opportunities, a text of only
// line breaks, and a megabyte of mixed text (Chinese, Latin words, emoji
// sequences). 335 points wide, 13 points, word wrapping (falling back to
// characters in a word wider than the line).
//
// Measuring answers the text's whole height. Drawing draws into a
// phone-sized context (335 × 667 points): os/text lays out only the lines
// that fit the rectangle, the peer lays out the whole text and cairo clips.
//
// Before timing, each case's os/text line count and height are compared with
// the peer's; a mismatch stops the run. (os/text gives its font as an
// attribute of the text, the peer as the layout's font: an empty last line,
// after a final line break, is a point lower in os/text, where the
// attribute ends, as it always was.)
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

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

const std::string& textOf(int which) {
  static const std::string texts[] = {unbrokenWord(), newlines(), mixed()};
  return texts[which];
}

Attributes attributes() {
  return {{os::text::kFontAttributeName, Font::systemFontOfSize(kFontSize)}};
}

// The peer's layout, with os/text's own pango context and font (the same
// font map, resolution and font options).
PangoLayout* peerLayout(const std::string& text) {
  PangoLayout* layout = pango_layout_new(os::text::detail::sharedContext());
  PangoFontDescription* d = pango_font_description_from_string(
      Font::systemFontOfSize(kFontSize)->pangoDescription().c_str());
  pango_layout_set_font_description(layout, d);
  pango_font_description_free(d);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_width(layout, static_cast<int>(kWidth * PANGO_SCALE));
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  return layout;
}

double projectHeight(const std::string& text) {
  return os::text::boundingRectWithSize(
             text, {kWidth, 0}, os::text::kStringDrawingUsesLineFragmentOrigin, attributes())
      .size.height;
}

void check(benchmark::State& state, int which) {
  static bool checked[3] = {};
  if (checked[which]) return;
  checked[which] = true;
  std::lock_guard<std::recursive_mutex> lock(os::text::detail::textMutex());
  PangoLayout* layout = peerLayout(textOf(which));
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  const auto peerLines = static_cast<std::size_t>(pango_layout_get_line_count(layout));
  g_object_unref(layout);
  const double peer = logical.height / static_cast<double>(PANGO_SCALE);
  const double project = projectHeight(textOf(which));
  const std::size_t projectLines =
      os::text::numberOfLines(os::text::AttributedString(textOf(which), attributes()), kWidth);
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
  const std::string& text = textOf(which);
  for (auto _ : state) benchmark::DoNotOptimize(projectHeight(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Pango_Measure(benchmark::State& state) {
  const std::string& text = textOf(static_cast<int>(state.range(0)));
  std::lock_guard<std::recursive_mutex> lock(os::text::detail::textMutex());
  for (auto _ : state) {
    PangoLayout* layout = peerLayout(text);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    benchmark::DoNotOptimize(logical.height);
    g_object_unref(layout);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_OSText_Draw(benchmark::State& state) {
  const std::string& text = textOf(static_cast<int>(state.range(0)));
  const os::text::AttributedString attributed(text, attributes());
  auto ctx = os::graphics::Context::createImageContext({kWidth, kScreenHeight}, false, 1);
  for (auto _ : state) {
    os::text::drawInRect(*ctx, attributed, {0, 0, kWidth, kScreenHeight});
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Pango_Draw(benchmark::State& state) {
  const std::string& text = textOf(static_cast<int>(state.range(0)));
  auto ctx = os::graphics::Context::createImageContext({kWidth, kScreenHeight}, false, 1);
  std::lock_guard<std::recursive_mutex> lock(os::text::detail::textMutex());
  for (auto _ : state) {
    ctx->prepareForDirectDrawing();
    cairo_t* cr = ctx->cairo();
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, kWidth, kScreenHeight);
    cairo_clip(cr);
    cairo_move_to(cr, 0, 0);
    PangoLayout* layout = peerLayout(text);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    cairo_restore(cr);
    ctx->finishDirectDrawing();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// 0: a 4,096-unit word, 1: 100,000 line breaks, 2: 1 MB of mixed text.
BENCHMARK(BM_OSText_Measure)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pango_Measure)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OSText_Draw)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pango_Draw)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
