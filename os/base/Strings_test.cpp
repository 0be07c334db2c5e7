/*
 * Checks the string helpers on small literals, comparing each result with an exact expected value.
 * The literals are UTF-8, yet expected indexes, lengths and ranges count UTF-16 code units, so a
 * position after a non-ASCII character differs from its byte offset. The tests run from encoding
 * through ranges, editing, case mapping and paths to percent-escaping and character sets. They
 * share only the constant kMixed, so they do not depend on running order.
 */
#include "os/base/Strings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace os {
namespace {

// "a😀b中" : a(1) 😀(2 units) b(1) 中(1)
const std::string kMixed =
    "a\xF0\x9F\x98\x80"
    "b\xE4\xB8\xAD";

TEST(StringsTest, UTF16LengthsAndUnits) {
  EXPECT_EQ(length16(""), 0u);
  EXPECT_EQ(length16("abc"), 3u);
  EXPECT_EQ(length16("中文"), 2u);
  EXPECT_EQ(length16(kMixed), 5u);
  EXPECT_EQ(length16("\xFF"), 1u);  // an invalid byte counts as one U+FFFD
  // U+1F600 minus 0x10000 is 0xF600; its upper ten bits, 0x3D, give 0xD83D and its lower ten,
  // 0x200, give 0xDE00.
  EXPECT_EQ(unitAt(kMixed, 1), 0xD83D);
  EXPECT_EQ(unitAt(kMixed, 2), 0xDE00);
  EXPECT_EQ(unitAt(kMixed, 4), 0x4E2D);
  // Index 5 equals the length, so it is the first one out of range.
  EXPECT_EQ(unitAt(kMixed, 5), 0);
  EXPECT_EQ(toUTF16(kMixed).size(), 5u);
  EXPECT_EQ(fromUTF16(toUTF16(kMixed)), kMixed);
  // The hex escape ends at "x", which is no hex digit, so the literal is a lone high surrogate
  // followed by a letter.
  EXPECT_EQ(fromUTF16(u"\xD800x"), "\xEF\xBF\xBDx");
  EXPECT_TRUE(isValidUTF8(kMixed));
  EXPECT_FALSE(isValidUTF8("\xC0\xAF"));      // overlong
  EXPECT_FALSE(isValidUTF8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(isValidUTF8("\xE4\xB8"));      // truncated
}

TEST(StringsTest, AppendUTF8WritesEachLengthAtItsBoundaries) {
  // The values sit on the edges where the byte count changes. For 0x7FF, 0xC0 | 0x1F gives DF and
  // 0x80 | 0x3F gives BF, the largest two-byte form.
  const std::pair<char32_t, const char*> cases[] = {
      {U'A', "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x4E2D, "中"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& [cp, utf8] : cases) {
    // Starting from a non-empty string proves that existing text survives the append.
    std::string out = "x";
    appendUTF8(out, cp);
    // The cast prints the failing code point as a number; C++20 streams reject char32_t.
    EXPECT_EQ(out, std::string("x") + utf8) << static_cast<unsigned>(cp);
  }
}

TEST(StringsTest, SubstringsAndRanges) {
  // Units 1 and 2 are both halves of the emoji, so it comes back whole.
  EXPECT_EQ(substringWithRange(kMixed, {1, 2}), "\xF0\x9F\x98\x80");
  EXPECT_EQ(substringToIndex(kMixed, 1), "a");
  EXPECT_EQ(substringFromIndex(kMixed, 3), "b中");
  // A start past the end is clamped to the length, which leaves nothing.
  EXPECT_EQ(substringFromIndex(kMixed, 99), "");
  EXPECT_EQ(substringWithRange("abc", {1, 99}), "bc");
  // Cutting a surrogate pair leaves a replacement character.
  EXPECT_EQ(substringToIndex(kMixed, 2), "a\xEF\xBF\xBD");

  // "b" is at byte 5 but at unit 3, since the four-byte emoji takes two units.
  EXPECT_EQ(rangeOfString(kMixed, "b"), (Range16{3, 1}));
  EXPECT_EQ(rangeOfString(kMixed, "中"), (Range16{4, 1}));
  EXPECT_FALSE(rangeOfString(kMixed, "z").found());
  EXPECT_FALSE(rangeOfString(kMixed, "").found());
  // A backwards search still reports its location from the start of the string.
  EXPECT_EQ(rangeOfString("abab", "ab", true), (Range16{2, 2}));
  EXPECT_TRUE(containsString("hello", "ell"));
  // An empty needle is not contained, unlike with std::string::find, which matches it at 0.
  EXPECT_FALSE(containsString("hello", ""));
}

TEST(StringsTest, ComposedCharacters) {
  // e + combining acute, a flag (two regional indicators), a family emoji (ZWJ).
  const std::string text =
      "e\xCC\x81"
      "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3"
      "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"
      "x";
  // The clusters start at units 0, 2, 6 and 11. The family takes five units: two surrogate pairs
  // and the joiner between them.
  EXPECT_EQ(length16(text), 2u + 4u + 5u + 1u);
  EXPECT_EQ(composedCharacterCount(text), 4u);
  // Unit 1 is the combining accent, so the range reaches back to its base letter.
  EXPECT_EQ(rangeOfComposedCharacterSequenceAtIndex(text, 1), (Range16{0, 2}));
  EXPECT_EQ(rangeOfComposedCharacterSequenceAtIndex(text, 3), (Range16{2, 4}));
  EXPECT_EQ(rangeOfComposedCharacterSequenceAtIndex(text, 7), (Range16{6, 5}));
  EXPECT_EQ(rangeOfComposedCharacterSequenceAtIndex(text, 11), (Range16{11, 1}));
  // Units 1 and 2 are the accent and the first half of the flag; covering both clusters widens the
  // range to units 0 through 5.
  EXPECT_EQ(rangeOfComposedCharacterSequencesForRange(text, {1, 2}), (Range16{0, 6}));
  // The result has location 0, not kNotFound, so found() is true even for empty text.
  EXPECT_EQ(rangeOfComposedCharacterSequenceAtIndex("", 0), (Range16{0, 0}));
}

TEST(StringsTest, TrimSplitJoinReplace) {
  EXPECT_EQ(trimASCIIWhitespace(" \t\r\n\v\fa b\r\n"), "a b");
  EXPECT_EQ(trimASCIIWhitespace("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");  // NBSP is kept
  EXPECT_EQ(trimASCIIWhitespace("   "), "");
  EXPECT_EQ(trimWhitespace("  \t a b \t"), "a b");
  // The newline is outside this set and stops the trimming at once, which also protects the spaces
  // behind it.
  EXPECT_EQ(trimWhitespace("\n a \n"), "\n a \n");
  // The last three bytes are U+3000, a Unicode space separator, so trimming must work on
  // characters, not bytes.
  EXPECT_EQ(trimWhitespaceAndNewlines("\r\n a b \n\xE3\x80\x80"), "a b");
  EXPECT_EQ(trimWhitespaceAndNewlines(" \n "), "");
  EXPECT_EQ(stringByTrimmingCharactersInSet("--x-y--", CharacterSet::fromCharacters("-")), "x-y");
  EXPECT_EQ(stringByTrimmingCharactersInSet("中a中", CharacterSet::fromCharacters("a")), "中a中");

  using V = std::vector<std::string>;
  // Neighbouring separators produce an empty part: three commas always give four parts.
  EXPECT_EQ(componentsSeparatedByString("a,b,,c", ","), (V{"a", "b", "", "c"}));
  EXPECT_EQ(componentsSeparatedByString("", ","), (V{""}));
  EXPECT_EQ(componentsSeparatedByString("abc", ""), (V{"abc"}));
  EXPECT_EQ(componentsSeparatedByString("a::b::", "::"), (V{"a", "b", ""}));
  EXPECT_EQ(componentsSeparatedByCharactersInSet("a b\tc", CharacterSet::whitespace()),
            (V{"a", "b", "c"}));
  EXPECT_EQ(componentsJoinedByString(V{"a", "b", "c"}, "&"), "a&b&c");
  EXPECT_EQ(componentsJoinedByString(V{}, "&"), "");
  EXPECT_EQ(componentsJoinedByString(Value::array({1, "x", 2.5}), ","), "1,x,2.5");
  // Matching from the left replaces units 0 and 1 and leaves the last "a"; matching from the right
  // would give "ab".
  EXPECT_EQ(stringByReplacingOccurrencesOfString("aaa", "aa", "b"), "ba");
  EXPECT_EQ(stringByReplacingOccurrencesOfString("a.b.c", ".", ""), "abc");
  EXPECT_EQ(stringByReplacingOccurrencesOfString("abc", "", "x"), "abc");
  EXPECT_TRUE(hasPrefix("https://x", "https"));
  EXPECT_FALSE(hasPrefix("abc", ""));
  EXPECT_FALSE(hasPrefix("ab", "abc"));
  EXPECT_TRUE(hasSuffix("file.png", ".png"));
  EXPECT_FALSE(hasSuffix("abc", ""));
  EXPECT_FALSE(hasSuffix("c", "abc"));
}

TEST(StringsTest, CaseMappingAndComparison) {
  EXPECT_EQ(lowercaseASCII("AbC-Ä"), "abc-Ä");
  EXPECT_EQ(uppercaseASCII("abc-ä"), "ABC-ä");
  // U+0130 lowercases to "i" plus combining U+0307, so case mapping can change the length.
  EXPECT_EQ(lowercaseString("ÄBC İ"), "äbc i\xCC\x87");
  EXPECT_EQ(uppercaseString("straße"), "STRASSE");
  EXPECT_EQ(uppercaseString("ǆ"), "Ǆ");
  EXPECT_EQ(compare("a", "b"), -1);
  EXPECT_EQ(compare("b", "a"), 1);
  EXPECT_EQ(compare("abc", "abc"), 0);
  // "B" is 0x42 and "a" is 0x61, so capitals sort before small letters.
  EXPECT_EQ(compare("B", "a"), -1);  // ordinal, not alphabetical
  EXPECT_EQ(compare("ab", "abc"), -1);
  // UTF-16 order: a supplementary character (surrogates D800-DFFF) sorts
  // before U+FF01, unlike code point or UTF-8 byte order.
  EXPECT_EQ(compare("\xF0\x9F\x98\x80", "\xEF\xBC\x81"), -1);
  EXPECT_EQ(caseInsensitiveCompare("HeLLo", "hello"), 0);
  // Full folding turns "ß" into "ss", so strings of different lengths can be equal.
  EXPECT_EQ(caseInsensitiveCompare("STRASSE", "straße"), 0);
  EXPECT_EQ(caseInsensitiveCompare("a", "B"), -1);
}

TEST(StringsTest, Paths) {
  struct Case {
    const char* path;
    const char* ext;
    const char* last;
    const char* noExt;
    const char* parent;
  };
  // Rows cover the edges: a dot in a directory name, a leading dot and a trailing dot all yield no
  // extension, and a path without a slash has an empty parent, while the parent of "/top" is "/".
  const Case cases[] = {
      {"/a/b/file.txt", "txt", "file.txt", "/a/b/file", "/a/b"},
      {"archive.tar.gz", "gz", "archive.tar.gz", "archive.tar", ""},
      {"/a/b/", "", "b", "/a/b", "/a"},
      {"/", "", "/", "/", "/"},
      {"", "", "", "", ""},
      {".hidden", "", ".hidden", ".hidden", ""},
      {"/dir.d/file", "", "file", "/dir.d/file", "/dir.d"},
      {"name.", "", "name.", "name.", ""},
      {"/top", "", "top", "/top", "/"},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, since all rows share the same checks.
    SCOPED_TRACE(c.path);
    EXPECT_EQ(pathExtension(c.path), c.ext);
    EXPECT_EQ(lastPathComponent(c.path), c.last);
    EXPECT_EQ(stringByDeletingPathExtension(c.path), c.noExt);
    EXPECT_EQ(stringByDeletingLastPathComponent(c.path), c.parent);
  }
  EXPECT_EQ(stringByAppendingPathComponent("/a", "b"), "/a/b");
  // Slashes on both sides of the joint collapse into one.
  EXPECT_EQ(stringByAppendingPathComponent("/a/", "/b/"), "/a/b");
  // An empty base adds no slash, which would turn a relative path into an absolute one.
  EXPECT_EQ(stringByAppendingPathComponent("", "b"), "b");
  EXPECT_EQ(stringByAppendingPathComponent("/", "b"), "/b");
  EXPECT_EQ(stringByAppendingPathComponent("a", ""), "a");
  EXPECT_EQ(stringByAppendingPathExtension("/a/b", "png"), "/a/b.png");
}

TEST(StringsTest, PercentEscaping) {
  const auto query = CharacterSet::URLQueryAllowed();
  EXPECT_EQ(stringByAddingPercentEncodingWithAllowedCharacters("a b&c=d/?中", query),
            "a%20b&c=d/?%E4%B8%AD");
  // A form value: the query set without the characters that split pairs.
  const auto value = query.removing("&=+?/");
  EXPECT_EQ(stringByAddingPercentEncodingWithAllowedCharacters("a+b&c=d/e", value),
            "a%2Bb%26c%3Dd%2Fe");
  // The inverted set allows the space but not the letters, so "x" (0x78) and "y" (0x79) are
  // escaped instead.
  EXPECT_EQ(stringByAddingPercentEncodingWithAllowedCharacters(
                "x y", CharacterSet::alphanumeric().inverted()),
            "%78 %79");
  EXPECT_EQ(
      stringByAddingPercentEncodingWithAllowedCharacters("[::1]", CharacterSet::URLHostAllowed()),
      "[::1]");
  EXPECT_EQ(
      stringByAddingPercentEncodingWithAllowedCharacters("a;b?", CharacterSet::URLPathAllowed()),
      "a%3Bb%3F");

  // Hex digits of either case are accepted, and "+" stays a plus instead of becoming a space as in
  // form decoding.
  EXPECT_EQ(stringByRemovingPercentEncoding("a%20b%E4%b8%ad+"),
            std::optional<std::string>("a b中+"));
  EXPECT_EQ(stringByRemovingPercentEncoding("plain"), std::optional<std::string>("plain"));
  EXPECT_FALSE(stringByRemovingPercentEncoding("bad%2"));
  EXPECT_FALSE(stringByRemovingPercentEncoding("bad%zz"));
  EXPECT_FALSE(stringByRemovingPercentEncoding("%"));
  EXPECT_FALSE(stringByRemovingPercentEncoding("%FF"));  // not UTF-8
}

TEST(StringsTest, CharacterSets) {
  EXPECT_TRUE(CharacterSet::whitespace().contains(0x3000));
  EXPECT_FALSE(CharacterSet::whitespace().contains('\n'));
  EXPECT_TRUE(CharacterSet::whitespaceAndNewline().contains(0x2028));
  EXPECT_TRUE(CharacterSet::newline().contains('\r'));
  EXPECT_TRUE(CharacterSet::alphanumeric().contains(0x4E2D));
  EXPECT_FALSE(CharacterSet::alphanumeric().contains('-'));
  // Inversion must flip the rule for non-ASCII characters as well as the ASCII table.
  EXPECT_FALSE(CharacterSet::alphanumeric().inverted().contains(0x4E2D));
  EXPECT_TRUE(CharacterSet::URLQueryAllowed().inverted().contains(0x4E2D));
  EXPECT_FALSE(CharacterSet::URLQueryAllowed().contains(0x4E2D));
}

}  // namespace
}  // namespace os
