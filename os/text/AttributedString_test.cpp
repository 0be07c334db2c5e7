/*
 * Checks AttributedString through its public calls: the tests build a string, edit or query it,
 * and compare the text, the values found and the ranges they cover. Positions count UTF-16 units,
 * and a range is written as location, then length. Runs split wherever one of the attributes
 * changes, while the range of a single attribute may span several runs.
 */
#include "os/text/AttributedString.h"

#include <gtest/gtest.h>

namespace os::text {
namespace {

using graphics::Color;

TEST(AttributedString, LengthCountsUTF16Units) {
  AttributedString s("a😀中");  // 1 + 2 + 1 units
  // The emoji lies above U+FFFF and takes a surrogate pair. The same text is 8 bytes of UTF-8, 1 +
  // 4 + 3, so a byte count would fail here.
  EXPECT_EQ(s.length(), 4u);
  EXPECT_EQ(s.string(), "a😀中");
  EXPECT_EQ(AttributedString().length(), 0u);
}

TEST(AttributedString, AddRemoveAndEffectiveRanges) {
  FontPtr font = Font::systemFontOfSize(15);
  AttributedString s("hello world", {{kFontAttributeName, font}});
  s.addAttribute(kForegroundColorAttributeName, Color::redColor(), {6, 5});
  s.addAttribute("ZELTTag", os::Value("link"), {0, 5});
  os::Range16 r;
  Attributes a = s.attributesAtIndex(7, &r);
  EXPECT_EQ(r, (os::Range16{6, 5}));
  ASSERT_TRUE(a[kForegroundColorAttributeName].color());
  EXPECT_EQ(*a[kForegroundColorAttributeName].color(), Color::redColor());
  EXPECT_EQ(a[kFontAttributeName].font(), font);
  // The font covers everything: one effective range.
  AttributeValue v = s.attributeAtIndex(kFontAttributeName, 3, &r);
  EXPECT_EQ(v.font(), font);
  EXPECT_EQ(r, (os::Range16{0, 11}));
  EXPECT_EQ(s.attributeAtIndex("ZELTTag", 2).value().str(), "link");
  EXPECT_TRUE(s.attributeAtIndex("ZELTTag", 5).isNil());
  // Both removals also span units that never had the attribute. Only the font is left, so the runs
  // {0, 5}, {5, 1} and {6, 5} become one.
  s.removeAttribute(kForegroundColorAttributeName, {0, 11});
  s.removeAttribute("ZELTTag", {0, 11});
  EXPECT_EQ(s.runs().size(), 1u);  // equal runs merge again
  EXPECT_TRUE(s.attributesAtIndex(20).empty());
}

TEST(AttributedString, EnumerateAttributeInARange) {
  AttributedString s("abcdefgh");
  s.addAttribute(kStrikethroughStyleAttributeName, 1, {2, 3});
  std::vector<std::pair<int, os::Range16>> seen;
  // Units 1 to 6 are visited and the attribute sits on 2 to 4. Gaps are reported too, with a nil
  // value recorded as -1, and the last piece is cut to the range: units 5 and 6, without 7.
  s.enumerateAttribute(kStrikethroughStyleAttributeName, {1, 6},
                       [&](const AttributeValue& v, os::Range16 r, bool*) {
                         seen.push_back({v.isNil() ? -1 : v.value().intValue(), r});
                       });
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], (std::pair<int, os::Range16>{-1, {1, 1}}));
  EXPECT_EQ(seen[1], (std::pair<int, os::Range16>{1, {2, 3}}));
  EXPECT_EQ(seen[2], (std::pair<int, os::Range16>{-1, {5, 2}}));
  int calls = 0;
  s.enumerateAttribute(kStrikethroughStyleAttributeName, {0, 8},
                       [&](const AttributeValue&, os::Range16, bool* stop) {
                         ++calls;
                         *stop = true;
                       });
  EXPECT_EQ(calls, 1);
  std::vector<os::Range16> reversed;
  s.enumerateAttribute(
      kStrikethroughStyleAttributeName, {0, 8},
      [&](const AttributeValue&, os::Range16 r, bool*) { reversed.push_back(r); }, true);
  EXPECT_EQ(reversed.front(), (os::Range16{5, 3}));
}

TEST(AttributedString, EditingKeepsRunsInStep) {
  ParagraphStyle ps;
  ps.lineSpacing = 4;
  ps.lineBreakMode = LineBreakMode::ByTruncatingTail;
  AttributedString s("hello", {{kParagraphStyleAttributeName, ps}});
  AttributedString tail(" world", {{kForegroundColorAttributeName, Color::blueColor()}});
  s.appendAttributedString(tail);
  EXPECT_EQ(s.string(), "hello world");
  EXPECT_EQ(s.attributeAtIndex(kParagraphStyleAttributeName, 0).paragraphStyle()->lineSpacing, 4);
  EXPECT_TRUE(s.attributeAtIndex(kForegroundColorAttributeName, 7).color());
  // Five units become three, so the run of " world" has to move from 5 to 3.
  s.replaceCharactersInRange({0, 5}, "HEY");  // takes the replaced characters' attributes
  EXPECT_EQ(s.string(), "HEY world");
  EXPECT_TRUE(s.attributeAtIndex(kParagraphStyleAttributeName, 1).paragraphStyle());
  s.deleteCharactersInRange({3, 6});
  EXPECT_EQ(s.string(), "HEY");
  EXPECT_EQ(s.runs().size(), 1u);
  // The range asks for 10 units from 2, but only 4 remain, so it is cut at the end of the text.
  AttributedString sub =
      AttributedString("abcdef", {{"k", 1}}).attributedSubstringFromRange({2, 10});
  EXPECT_EQ(sub.string(), "cdef");
  EXPECT_EQ(sub.attributeAtIndex("k", 0).value().intValue(), 1);
  EXPECT_TRUE(sub.isEqual(AttributedString("cdef", {{"k", 1}})));
}

TEST(AttributedString, ShadowsAreAttributeValuesComparedByValue) {
  Shadow a;
  a.shadowColor = Color::blackColor();
  a.shadowOffset = {-1, 1};
  a.shadowBlurRadius = 1;
  Shadow b = a;
  AttributedString s("×10");
  s.addAttribute(kShadowAttributeName, a, {0, s.length()});
  os::Range16 r;
  AttributeValue v = s.attributeAtIndex(kShadowAttributeName, 1, &r);
  ASSERT_TRUE(v.shadow());
  EXPECT_EQ(*v.shadow(), a);
  EXPECT_EQ(r, (os::Range16{0, 3}));
  // b is a separate copy, so equality has to come from the fields; a different blur radius alone
  // then breaks it.
  EXPECT_TRUE(v == AttributeValue(b));
  b.shadowBlurRadius = 2;
  EXPECT_FALSE(v == AttributeValue(b));
  EXPECT_FALSE(v == AttributeValue(os::Value("NSShadow")));
  EXPECT_FALSE(v.color());
  EXPECT_TRUE(v.value().isNil());
  // The platform's default shadow: a third of black, 3 points up, sharp.
  Shadow d;
  EXPECT_EQ(d.shadowColor, Color::colorWithWhite(0, 1.0 / 3.0));
  EXPECT_EQ(d.shadowOffset.height, -3);
  EXPECT_EQ(d.shadowBlurRadius, 0);
}

}  // namespace
}  // namespace os::text
