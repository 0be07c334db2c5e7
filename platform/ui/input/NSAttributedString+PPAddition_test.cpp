/*
 * Checks the plain text of marked and unmarked runs, and the setting and removing of the mark. The
 * tests share mixed(), a nine-unit text with two backed runs: one whose backing string equals its
 * characters and one whose string differs, so a wrong replacement shows. Ranges are given in
 * UTF-16 units while the expected texts are UTF-8.
 */
#include <gtest/gtest.h>

#include "platform/ui/input/NSAttributedString+PPAddition.h"
#include "platform/ui/input/NSMutableAttributedString+PPAddition.h"
#include "platform/ui/input/PPTextBackedString.h"

namespace {

using os::text::AttributedString;
using Add = NSAttributedString_PPAddition;
using MutableAdd = NSMutableAttributedString_PPAddition;

// Four bytes in UTF-8 but a surrogate pair, two units, in UTF-16, so it adds 2 to a length.
const char* kAngryFace = "\xF0\x9F\x98\xA0";  // U+1F620

// "ab" + an emoji run backed by itself + "cd" + a run "[x]" backed by "X".
AttributedString mixed() {
  AttributedString text("ab");
  AttributedString emoji(kAngryFace);
  MutableAdd::pp_setTextBackedString(emoji, PPTextBackedString::stringWithString(kAngryFace),
                                     Add::pp_rangeOfAll(emoji));
  text.appendAttributedString(emoji);
  text.appendAttributedString(AttributedString("cd"));
  AttributedString other("[x]");
  // Three units are marked but the backing string has one character, so using the run's length for
  // the output would show up.
  MutableAdd::pp_setTextBackedString(other, PPTextBackedString::stringWithString("X"), {0, 3});
  text.appendAttributedString(other);
  return text;
}

TEST(NSAttributedStringPPAddition, PlainTextReplacesBackedRunsByTheirStrings) {
  AttributedString text = mixed();
  ASSERT_EQ(text.length(), 9u);  // a b <pair> c d [ x ]
  EXPECT_EQ(Add::pp_rangeOfAll(text), (os::Range16{0, 9}));
  struct Case {
    os::Range16 range;
    std::optional<std::string> plain;
  };
  const Case cases[] = {
      {{0, 9}, std::string("ab") + kAngryFace + "cdX"},
      {{0, 4}, std::string("ab") + kAngryFace},
      {{2, 2}, std::string(kAngryFace)},
      {{6, 3}, std::string("X")},  // exactly the run backed by another string
      {{4, 2}, std::string("cd")},
      {{3, 0}, std::string()},  // empty, not none
      {{0, os::kNotFound}, std::nullopt},
      {{os::kNotFound, 2}, std::nullopt},
      {{7, 10}, std::string("X")},  // cut at the end
      {{20, 1}, std::string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.range.location) + "," + std::to_string(c.range.length));
    EXPECT_EQ(Add::pp_plainTextForRange(text, c.range), c.plain);
  }
}

TEST(NSAttributedStringPPAddition, ARunWhoseValueHoldsNoStringKeepsItsCharacters) {
  AttributedString text("abc");
  // The object is present but has no string, so the branch for the run's own characters is taken.
  MutableAdd::pp_setTextBackedString(text, PPTextBackedString::stringWithString(std::nullopt),
                                     {1, 1});
  EXPECT_EQ(Add::pp_plainTextForRange(text, {0, 3}), "abc");
  // Another value under the key is not a backing string.
  text.addAttribute(PPTextBackedStringAttributeName, os::text::AttributeValue("Z"), {0, 1});
  EXPECT_EQ(Add::pp_plainTextForRange(text, {0, 3}), "abc");
}

TEST(NSAttributedStringPPAddition, NoValueRemovesTheAttribute) {
  AttributedString text = mixed();
  // One call covers both marked runs and the unmarked text between them; the characters stay, so
  // "[x]" reads as itself again.
  MutableAdd::pp_setTextBackedString(text, nullptr, {0, 9});
  for (std::size_t i = 0; i < text.length(); ++i) {
    EXPECT_TRUE(text.attributeAtIndex(PPTextBackedStringAttributeName, i).isNil()) << i;
  }
  EXPECT_EQ(Add::pp_plainTextForRange(text, {0, 9}), std::string("ab") + kAngryFace + "cd[x]");
}

}  // namespace
