/*
 * Runs compiled patterns over short literal texts and checks whole-text matching, groups, ranges,
 * options, replacement and rejected patterns. The tests that need a valid pattern build it through
 * the helper re, while the last one calls the factory itself to see its error. Expected ranges are
 * counted in UTF-16 units, and substringWithRange turns a range back into text.
 */
#include "os/foundation/RegularExpression.h"

#include <gtest/gtest.h>

namespace os::foundation {
namespace {

// Uses EXPECT because a gtest ASSERT cannot stand in a function that returns a value. A pattern
// that does not compile is reported but still comes back null, and callers use the result
// unchecked, so pass only valid patterns.
std::shared_ptr<RegularExpression> re(const char* pattern, std::uint32_t options = 0) {
  ErrorPtr error;
  auto r = RegularExpression::regularExpressionWithPattern(pattern, options, &error);
  EXPECT_TRUE(r) << pattern << ": " << (error ? error->description() : "");
  return r;
}

TEST(RegularExpression, WholeTextMatchLikeAMatchesPredicate) {
  auto isURL = re("[a-zA-z]+://[^\\s]*");
  const std::pair<const char*, bool> cases[] = {
      {"https://example.com/pay?x=1", true},
      {"weixin://app/pay", true},
      {"a_b://x", true},  // "A-z" admits the punctuation between Z and a
      {"https://exa mple.com", false},
      {" https://example.com", false},
      {"example.com", false},
      {"", false},
      {"1http://x", false},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(isURL->matchesEntireString(text), expected) << text;
}

TEST(RegularExpression, FirstAndAllMatchesWithGroups) {
  std::string text = "a={1};bb={two};c={x}y}";
  // The lookahead needs "}" followed by ";" or the end, without consuming either. In "c={x}y}" the
  // lazy group therefore runs past the first brace, which has "y" after it, and yields "x}y".
  auto pairs = re("(\\w+)=\\{(.+?)(?=\\}(;|$))");
  auto matches = pairs->matchesInString(text);
  ASSERT_EQ(matches.size(), 3u);
  EXPECT_EQ(substringWithRange(text, matches[0].rangeAtIndex(1)), "a");
  EXPECT_EQ(substringWithRange(text, matches[0].rangeAtIndex(2)), "1");
  EXPECT_EQ(substringWithRange(text, matches[1].rangeAtIndex(1)), "bb");
  EXPECT_EQ(substringWithRange(text, matches[1].rangeAtIndex(2)), "two");
  EXPECT_EQ(substringWithRange(text, matches[2].rangeAtIndex(2)), "x}y");
  // The whole match plus three groups, as the group inside the lookahead counts too.
  EXPECT_EQ(matches[0].numberOfRanges(), 4u);

  auto braces = re("\\{.*?\\}");
  EXPECT_EQ(substringWithRange("pre {\"a\":1} {b}",
                               braces->rangeOfFirstMatchInString("pre {\"a\":1} {b}")),
            "{\"a\":1}");
  EXPECT_FALSE(braces->rangeOfFirstMatchInString("no braces").found());
  EXPECT_FALSE(braces->firstMatchInString("no braces"));

  // Group 1 keeps its slot although only the second branch matched, so group 2 is still found at
  // index 2.
  auto optional = re("(a)|(b)");
  auto m = optional->firstMatchInString("b");
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->rangeAtIndex(1).found()) << "a group that took no part";
  EXPECT_EQ(m->rangeAtIndex(2), (Range16{0, 1}));
}

TEST(RegularExpression, RangesAreInUTF16Units) {
  // Unit offsets: the two CJK characters are 0 and 1, the first emoji 2-3, "ab" 4-5, the second
  // emoji 6-7, "ab" 8-9. The search range {5, 5} below starts after the first "a" and so leaves
  // one match.
  std::string text = "中文😀ab😀ab";
  auto ab = re("ab");
  auto matches = ab->matchesInString(text);
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].range(), (Range16{4, 2}));  // 2 CJK units + 2 surrogate units
  EXPECT_EQ(matches[1].range(), (Range16{8, 2}));
  // A search range limits the matches.
  EXPECT_EQ(ab->numberOfMatchesInString(text, Range16{5, 5}), 1u);
  EXPECT_EQ(ab->numberOfMatchesInString(text, Range16{50, 1}), 0u) << "a range outside the text";
  // The literal is split because "a" and "b" are hexadecimal digits and would otherwise extend the
  // \xff escape.
  EXPECT_EQ(ab->numberOfMatchesInString(std::string("\xff"
                                                    "ab")),
            0u)
      << "invalid UTF-8 has no matches";
}

TEST(RegularExpression, OptionsAndReplacement) {
  EXPECT_EQ(re("HELLO", kRegularExpressionCaseInsensitive)->numberOfMatchesInString("hello Hello"),
            2u);
  EXPECT_EQ(re("^line$")->numberOfMatchesInString("line\nline"), 0u);
  EXPECT_EQ(
      re("^line$", kRegularExpressionAnchorsMatchLines)->numberOfMatchesInString("line\nline"), 2u);
  EXPECT_EQ(re("a.b")->numberOfMatchesInString("a\nb"), 0u);
  EXPECT_EQ(re("a.b", kRegularExpressionDotMatchesLineSeparators)->numberOfMatchesInString("a\nb"),
            1u);
  // Read as a regular expression this would match "axb" as well and count 2.
  EXPECT_EQ(re("a.b", kRegularExpressionIgnoreMetacharacters)->numberOfMatchesInString("a.b axb"),
            1u);

  // The pattern takes the "&" after the value with it, so deleting the match leaves one separator
  // between "x=1" and "y=2".
  std::string order = "x=1&vedize_exterface_invoke_assign_sign=abc&y=2";
  EXPECT_EQ(
      re("vedize_exterface_invoke_assign_sign=(.+?)&")->stringByReplacingMatchesInString(order, ""),
      "x=1&y=2");
  EXPECT_EQ(re("(\\w+)@(\\w+)")->stringByReplacingMatchesInString("ann@host bob@box", "$2:$1 \\$"),
            "host:ann $ box:bob $");
  // The range covers only "cb". The "b" at index 1 stays, and the text before the range is kept in
  // the result.
  EXPECT_EQ(re("b")->stringByReplacingMatchesInString("abcb", "X", Range16{2, 2}), "abcX");
}

TEST(RegularExpression, InvalidPatternsGiveAnError) {
  for (const char* pattern : {"(", "[a-", "*x", "a{2,1}", "\\"}) {
    // Declared inside the loop so that an error left by one pattern cannot satisfy the check for
    // the next.
    ErrorPtr error;
    EXPECT_FALSE(RegularExpression::regularExpressionWithPattern(pattern, 0, &error)) << pattern;
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), kCocoaErrorDomain);
    EXPECT_EQ(error->code(), 2048);
  }
}

}  // namespace
}  // namespace os::foundation
