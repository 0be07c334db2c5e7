#include "os/text/StringDrawing.h"

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <limits>

#include "os/text/TextSystem.h"

namespace os::text {
namespace {

using graphics::Rect;
using graphics::Size;

Attributes font(double size) { return {{kFontAttributeName, Font::systemFontOfSize(size)}}; }

TEST(Font, MetricsAndKinds) {
  FontPtr f = Font::systemFontOfSize(17);
  EXPECT_EQ(f->pointSize(), 17);
  EXPECT_GT(f->ascender(), 10);
  EXPECT_LT(f->descender(), 0);
  EXPECT_GE(f->lineHeight(), f->ascender() - f->descender() - 0.01);
  EXPECT_GT(f->capHeight(), f->xHeight());
  FontPtr big = Font::systemFontOfSize(34);
  EXPECT_NEAR(big->lineHeight() / f->lineHeight(), 2.0, 0.05);
  EXPECT_EQ(Font::systemFontOfSize(17), f);  // the same font object
  EXPECT_EQ(Font::boldSystemFontOfSize(12)->weight(), kFontWeightBold);
  EXPECT_EQ(Font::systemFontOfSize(12, kFontWeightMedium)->fontName(), ".SFUI-Medium");
  FontPtr named = Font::fontWithName("PingFangSC-Semibold", 14);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->fontName(), "PingFangSC-Semibold");
  EXPECT_EQ(named->weight(), kFontWeightSemibold);
  EXPECT_FALSE(Font::fontWithName("", 14));
  EXPECT_EQ(Font::preferredFontForTextStyle(kFontTextStyleHeadline)->pointSize(), 17);
  EXPECT_EQ(Font::preferredFontForTextStyle(kFontTextStyleHeadline)->weight(), kFontWeightSemibold);
  EXPECT_EQ(Font::preferredFontForTextStyle(kFontTextStyleCaption2)->pointSize(), 11);
}

TEST(Font, TheBundledFontIsTheOneUsed) {
  std::lock_guard<std::recursive_mutex> lock(detail::textMutex());
  PangoFontDescription* d =
      pango_font_description_from_string(Font::systemFontOfSize(15)->pangoDescription().c_str());
  PangoFont* pf = pango_context_load_font(detail::sharedContext(), d);
  ASSERT_TRUE(pf);
  PangoFontDescription* got = pango_font_describe(pf);
  EXPECT_STREQ(pango_font_description_get_family(got), "WenQuanYi Micro Hei");
  pango_font_description_free(got);
  g_object_unref(pf);
  pango_font_description_free(d);
}

TEST(StringDrawing, LongerTextIsNeverNarrower) {
  std::string text;
  double last = 0;
  for (const char* piece : {"W", "i", "d", "e", "r", " ", "t", "e", "x", "t", "中", "文"}) {
    text += piece;
    Size s = sizeWithAttributes(text, font(15));
    EXPECT_GE(s.width, last) << text;
    last = s.width;
  }
  EXPECT_GT(last, 0);
}

TEST(StringDrawing, NarrowerWrappingNeverGivesFewerLines) {
  AttributedString s(
      "The quick brown fox jumps over the lazy dog while the game loads its next level. "
      "敏捷的棕色狐狸跳过了懒狗。",
      font(14));
  std::size_t lastLines = 0;
  double lastHeight = 0;
  for (double width = 600; width >= 30; width -= 30) {
    std::size_t lines = numberOfLines(s, width);
    EXPECT_GE(lines, lastLines) << width;
    Rect r = boundingRectWithSize(s, {width, 0}, kStringDrawingUsesLineFragmentOrigin);
    EXPECT_LE(r.size.width, width + 0.01);
    EXPECT_GE(r.size.height, lastHeight - 0.01);
    lastLines = lines;
    lastHeight = r.size.height;
  }
  EXPECT_GT(lastLines, 3u);
  // Without the line-fragment option the text stays one line.
  Rect one = boundingRectWithSize(s, {60, 0}, 0);
  EXPECT_NEAR(one.size.height,
              numberOfLines(s, 0) == 1 ? Font::systemFontOfSize(14)->lineHeight() : 0, 2.0);
}

TEST(StringDrawing, CharacterAndWordWrappingAndHeightLimit) {
  ParagraphStyle byChar;
  byChar.lineBreakMode = LineBreakMode::ByCharWrapping;
  Attributes a = font(14);
  Attributes c = a;
  c[kParagraphStyleAttributeName] = byChar;
  std::string text = "alpha beta gamma delta epsilon zeta eta theta";
  AttributedString words(text, a), chars(text, c);
  // Breaking anywhere fills lines at least as well as breaking at words.
  EXPECT_LE(numberOfLines(chars, 100), numberOfLines(words, 100));
  // A height for two lines keeps two lines.
  double line = Font::systemFontOfSize(14)->lineHeight();
  Rect all = boundingRectWithSize(words, {100, 0}, kStringDrawingUsesLineFragmentOrigin);
  Rect two = boundingRectWithSize(words, {100, 2 * line + 1}, kStringDrawingUsesLineFragmentOrigin);
  EXPECT_GT(all.size.height, two.size.height);
  EXPECT_NEAR(two.size.height, 2 * line, 2.0);
  // The largest float as the height ("no limit", as callers pass it) and
  // infinity limit nothing.
  for (double none : {static_cast<double>(std::numeric_limits<float>::max()),
                      std::numeric_limits<double>::max(), HUGE_VAL}) {
    Rect r = boundingRectWithSize(words, {100, none}, kStringDrawingUsesLineFragmentOrigin);
    EXPECT_EQ(r.size.height, all.size.height) << none;
  }
  // Truncating modes keep one line per paragraph.
  ParagraphStyle tail;
  tail.lineBreakMode = LineBreakMode::ByTruncatingTail;
  Attributes t = a;
  t[kParagraphStyleAttributeName] = tail;
  EXPECT_EQ(numberOfLines(AttributedString(text, t), 100), 1u);
  // Line spacing adds between lines.
  ParagraphStyle spaced;
  spaced.lineSpacing = 10;
  Attributes sp = a;
  sp[kParagraphStyleAttributeName] = spaced;
  Rect spacedRect = boundingRectWithSize(AttributedString(text, sp), {100, 0},
                                         kStringDrawingUsesLineFragmentOrigin);
  EXPECT_GT(spacedRect.size.height, all.size.height + 9);
}

TEST(StringDrawing, LabelSizeThatFits) {
  AttributedString s("one two three four five six seven eight nine ten", font(17));
  Size unlimited = sizeThatFits(s, {0, 0}, 0);
  Size wrapped = sizeThatFits(s, {120, 0}, 0);
  Size twoLines = sizeThatFits(s, {120, 0}, 2);
  Size oneLine = sizeThatFits(s, {120, 0}, 1);
  EXPECT_LE(wrapped.width, 120);
  EXPECT_GT(wrapped.height, twoLines.height);
  EXPECT_GT(twoLines.height, oneLine.height);
  EXPECT_EQ(unlimited.height, oneLine.height);
  EXPECT_EQ(wrapped.width, std::ceil(wrapped.width));  // whole points
  EXPECT_EQ(sizeThatFits(AttributedString(""), {100, 0}, 0), (Size{0, 0}));
  // A line break ends a one-line label.
  Size first =
      sizeThatFits(AttributedString("short\na much longer second line", font(17)), {0, 0}, 1);
  EXPECT_EQ(first, sizeThatFits(AttributedString("short", font(17)), {0, 0}, 1));
}

TEST(StringDrawing, ChineseTextMeasuresWithTheBundledFont) {
  // The bundled font has CJK glyphs: each ideograph is about one em wide.
  Size s = sizeWithAttributes("游戏中心", font(20));
  EXPECT_NEAR(s.width, 80, 8);
  EXPECT_NEAR(s.height, Font::systemFontOfSize(20)->lineHeight(), 1.0);
  // And they are real glyphs, not boxes for missing characters.
  std::lock_guard<std::recursive_mutex> lock(detail::textMutex());
  PangoLayout* layout = pango_layout_new(detail::sharedContext());
  pango_layout_set_text(layout, "游戏中心", -1);
  PangoFontDescription* d =
      pango_font_description_from_string(Font::systemFontOfSize(20)->pangoDescription().c_str());
  pango_layout_set_font_description(layout, d);
  EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0);
  pango_font_description_free(d);
  g_object_unref(layout);
}

TEST(StringDrawing, DrawsTextIntoAContext) {
  auto ctx = graphics::Context::createImageContext({100, 30}, false, 2);
  AttributedString s("Hi 你好", {{kFontAttributeName, Font::systemFontOfSize(20)},
                                 {kForegroundColorAttributeName, graphics::Color::redColor()}});
  drawInRect(*ctx, s, Rect(0, 0, 100, 30));
  graphics::BitmapPtr img = ctx->makeImage();
  int inked = 0, redInk = 0;
  for (std::size_t y = 0; y < img->height(); ++y) {
    for (std::size_t x = 0; x < img->width(); ++x) {
      std::uint8_t p[4];
      img->pixelRGBA(x, y, p);
      if (p[3] > 128) {
        ++inked;
        if (p[0] > 200 && p[1] < 60) ++redInk;
      }
    }
  }
  EXPECT_GT(inked, 100);
  EXPECT_GT(redInk, inked / 2);
  // Nothing is drawn right of the measured width.
  double w =
      sizeWithAttributes("Hi 你好", {{kFontAttributeName, Font::systemFontOfSize(20)}}).width;
  for (std::size_t y = 0; y < img->height(); ++y) {
    for (std::size_t x = static_cast<std::size_t>((w + 2) * 2); x < img->width(); ++x) {
      std::uint8_t p[4];
      img->pixelRGBA(x, y, p);
      EXPECT_EQ(p[3], 0);
    }
  }
}

// Text is drawn within the width it measures, bold text too. The set's
// Chinese face has no bold: its bold is drawn emboldened from the regular
// face (each glyph's ink wider by a 24th of its em), and its advances are as
// much wider, as a bold face's are: a right-aligned bold label's last glyph
// ends at its frame's edge, not past it.
TEST(StringDrawing, TextIsDrawnWithinTheWidthItMeasures) {
  // A pixel's alpha (of 255) seen as drawn: an antialiased edge leaves a few
  // 255ths a pixel past a glyph's outline.
  constexpr std::uint8_t kSeenAlpha = 8;
  struct Case {
    const char* text;
    FontPtr font;
    double scale;
  };
  const Case cases[] = {
      {"每种礼包限购1次", Font::boldSystemFontOfSize(9), 1},
      {"每种礼包限购1次", Font::boldSystemFontOfSize(12), 1},
      {"每种礼包限购1次", Font::boldSystemFontOfSize(13), 3},
      {"中文粗体", Font::boldSystemFontOfSize(40), 1},
      {"中文粗体", Font::boldSystemFontOfSize(40), 2},
      {"限购", Font::boldSystemFontOfSize(200), 1},
      {"Bold WWW", Font::boldSystemFontOfSize(15), 3},
      {"中文", Font::systemFontOfSize(40), 2},
      {"Bold WWW", Font::boldSystemFontOfSize(40), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.text << " " << c.font->pointSize() << " pt, "
                                      << c.font->fontName() << ", scale " << c.scale);
    const Attributes attributes = {{kFontAttributeName, c.font}};
    const double width = sizeWithAttributes(c.text, attributes).width;
    const double margin = 10;
    auto ctx = graphics::Context::createImageContext(
        {std::ceil(width) + 2 * margin, c.font->lineHeight() + 2 * margin}, false, c.scale);
    drawAtPoint(*ctx, AttributedString(c.text, attributes), {margin, margin});
    graphics::BitmapPtr img = ctx->makeImage();
    long first = -1, last = -1;
    for (std::size_t x = 0; x < img->width(); ++x) {
      for (std::size_t y = 0; y < img->height(); ++y) {
        std::uint8_t p[4];
        img->pixelRGBA(x, y, p);
        if (p[3] < kSeenAlpha) continue;
        if (first < 0) first = static_cast<long>(x);
        last = static_cast<long>(x);
        break;
      }
    }
    ASSERT_GE(first, 0);
    // Ink in a pixel column means ink right of its left edge (and left of
    // its right edge); cairo places each glyph on a whole pixel, up to half
    // a pixel from its place.
    EXPECT_LT(static_cast<double>(last), (margin + width) * c.scale + 0.5);
    EXPECT_GT(static_cast<double>(first + 1), margin * c.scale - 0.5);
  }
}

// Counts the pixels of a drawing: inked (alpha over 128), and among them dark
// ones (every colour channel under 80).
struct Ink {
  int inked = 0, dark = 0;
  long darkX = 0, darkY = 0;  // sums of the dark pixels' coordinates
};
Ink inkOf(const graphics::BitmapPtr& img) {
  Ink ink;
  for (std::size_t y = 0; y < img->height(); ++y) {
    for (std::size_t x = 0; x < img->width(); ++x) {
      std::uint8_t p[4];
      img->pixelRGBA(x, y, p);
      if (p[3] <= 128) continue;
      ++ink.inked;
      if (p[0] < 80 && p[1] < 80 && p[2] < 80) {
        ++ink.dark;
        ink.darkX += static_cast<long>(x);
        ink.darkY += static_cast<long>(y);
      }
    }
  }
  return ink;
}

TEST(StringDrawing, AShadowIsDrawnUnderTheGlyphsAtItsOffset) {
  const Attributes white = {{kFontAttributeName, Font::boldSystemFontOfSize(20)},
                            {kForegroundColorAttributeName, graphics::Color::whiteColor()}};
  auto draw = [&](const AttributedString& s) {
    auto ctx = graphics::Context::createImageContext({80, 30}, false, 2);
    drawInRect(*ctx, s, Rect(10, 0, 70, 30));
    return inkOf(ctx->makeImage());
  };
  const Ink plain = draw(AttributedString("×88", white));
  EXPECT_GT(plain.inked, 100);
  EXPECT_EQ(plain.dark, 0);

  Shadow sharp;
  sharp.shadowColor = graphics::Color::blackColor();
  sharp.shadowOffset = {-3, 3};
  sharp.shadowBlurRadius = 0;
  Attributes shadowed = white;
  shadowed[kShadowAttributeName] = sharp;
  const Ink left = draw(AttributedString("×88", shadowed));
  EXPECT_GT(left.dark, 50);
  // The white glyphs stay on top of their shadow.
  EXPECT_NEAR(left.inked - left.dark, plain.inked, plain.inked / 4);
  sharp.shadowOffset = {3, -3};
  shadowed[kShadowAttributeName] = sharp;
  const Ink right = draw(AttributedString("×88", shadowed));
  // The shadow lies left and below for (-3, 3), right and above for (3, -3).
  EXPECT_LT(left.darkX / left.dark + 4, right.darkX / right.dark);
  EXPECT_GT(left.darkY / left.dark, right.darkY / right.dark + 4);

  // A blurred shadow spreads wider than the sharp one; only the runs that
  // carry it cast it.
  Shadow soft = sharp;
  soft.shadowBlurRadius = 3;
  shadowed[kShadowAttributeName] = soft;
  AttributedString partly("×88", white);
  partly.addAttribute(kShadowAttributeName, soft, {0, 1});
  const Ink blurred = draw(AttributedString("×88", shadowed));
  const Ink first = draw(partly);
  EXPECT_GT(blurred.dark, 0);
  EXPECT_GT(first.dark, 0);
  EXPECT_LT(first.dark, blurred.dark);
  // Measuring ignores the shadow.
  EXPECT_EQ(sizeWithAttributes("×88", white), sizeWithAttributes("×88", shadowed));

  // A blur past the largest image a shadow is drawn in casts none (its size
  // in pixels is past an int's too); the text is drawn all the same.
  for (double blur : {1e5, 1e12, 1e300, std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(blur);
    Shadow vast = sharp;
    vast.shadowBlurRadius = blur;
    shadowed[kShadowAttributeName] = vast;
    const Ink drawn = draw(AttributedString("×88", shadowed));
    EXPECT_EQ(drawn.dark, 0);
    EXPECT_NEAR(drawn.inked, plain.inked, plain.inked / 4);
  }
}

}  // namespace
}  // namespace os::text
