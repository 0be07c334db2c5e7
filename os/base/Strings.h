// String operations with the platform's semantics over UTF-8 text: lengths,
// indexes and ranges in UTF-16 code units, composed-character boundaries,
// trimming, splitting, joining, replacing, case mapping, comparison, path
// helpers and percent-escaping.
//
// Where a UTF-16 index or range falls inside a surrogate pair, the half of the
// pair that is cut off cannot be kept in UTF-8 and becomes U+FFFD.
#pragma once

#include <bitset>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/base/Value.h"

namespace os {

// "Not found" location of a range (NSNotFound).
inline constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// A range in UTF-16 code units.
struct Range16 {
  std::size_t location = kNotFound;
  std::size_t length = 0;
  bool found() const { return location != kNotFound; }
  friend bool operator==(const Range16& a, const Range16& b) = default;
};

// --- UTF-8 / UTF-16 -------------------------------------------------------

// UTF-16 conversion; invalid UTF-8 sequences become U+FFFD.
std::u16string toUTF16(std::string_view s);
// Lone surrogates become U+FFFD.
std::string fromUTF16(std::u16string_view s);
bool isValidUTF8(std::string_view s);
// Appends the UTF-8 form of a code point (1 to 4 bytes) as it is: callers
// that may hold a surrogate or a value past U+10FFFF decide what to write
// instead.
inline void appendUTF8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    const char b[2] = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 2);
  } else if (cp < 0x10000) {
    const char b[3] = {static_cast<char>(0xE0 | (cp >> 12)),
                       static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                       static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 3);
  } else {
    const char b[4] = {
        static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
        static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 4);
  }
}

// Length in UTF-16 code units (NSString length).
std::size_t length16(std::string_view s);
// The UTF-16 code unit at index i (characterAtIndex:); 0 when out of range.
char16_t unitAt(std::string_view s, std::size_t i);
// Substrings by UTF-16 indexes; indexes and ranges are clamped to the string.
std::string substringWithRange(std::string_view s, Range16 r);
std::string substringToIndex(std::string_view s, std::size_t to);
std::string substringFromIndex(std::string_view s, std::size_t from);
// The first (or last, backwards) occurrence of needle, in UTF-16 units; not
// found for an empty needle.
Range16 rangeOfString(std::string_view s, std::string_view needle, bool backwards = false);
bool containsString(std::string_view s, std::string_view needle);
// The range of the user-perceived character (grapheme cluster: base letter with
// combining marks, emoji sequences, surrogate pairs) that holds UTF-16 index i.
Range16 rangeOfComposedCharacterSequenceAtIndex(std::string_view s, std::size_t i);
// The smallest range of whole composed characters that covers r.
Range16 rangeOfComposedCharacterSequencesForRange(std::string_view s, Range16 r);
// Number of composed characters (grapheme clusters).
std::size_t composedCharacterCount(std::string_view s);

// --- Character sets -------------------------------------------------------

// A set of Unicode characters: ASCII members are listed exactly, other
// characters follow a rule.
class CharacterSet {
 public:
  enum class Rule { None, All, SpaceSeparators, SpacesAndNewlines, Newlines, Alphanumerics };

  CharacterSet() = default;
  static CharacterSet fromCharacters(std::string_view asciiCharacters);
  // Space, tab and Unicode space separators.
  static CharacterSet whitespace();
  // whitespace() plus line and paragraph separators and U+000A-U+000D, U+0085.
  static CharacterSet whitespaceAndNewline();
  static CharacterSet newline();
  // Letters, marks and digits (Unicode).
  static CharacterSet alphanumeric();
  // The URL component sets (ASCII only, like the platform's).
  static CharacterSet URLQueryAllowed();
  static CharacterSet URLPathAllowed();
  static CharacterSet URLHostAllowed();
  static CharacterSet URLFragmentAllowed();
  static CharacterSet URLUserAllowed();
  static CharacterSet URLPasswordAllowed();

  bool contains(char32_t c) const;
  CharacterSet adding(std::string_view asciiCharacters) const;
  CharacterSet removing(std::string_view asciiCharacters) const;
  CharacterSet inverted() const;

 private:
  std::bitset<128> ascii_;
  Rule rule_ = Rule::None;
  bool invertRule_ = false;
};

// --- Trimming, splitting, joining, replacing -------------------------------

std::string stringByTrimmingCharactersInSet(std::string_view s, const CharacterSet& set);
// Trims white space (whitespaceCharacterSet).
std::string trimWhitespace(std::string_view s);
// Trims white space and newlines (whitespaceAndNewlineCharacterSet).
std::string trimWhitespaceAndNewlines(std::string_view s);
// Trims ASCII white space (" \t\n\v\f\r") only, as protocol texts (HTTP
// header values, cookie attributes) are trimmed.
std::string trimASCIIWhitespace(std::string_view s);

// componentsSeparatedByString: "" gives [""]; an empty separator gives [s].
std::vector<std::string> componentsSeparatedByString(std::string_view s, std::string_view sep);
std::vector<std::string> componentsSeparatedByCharactersInSet(std::string_view s,
                                                              const CharacterSet& set);
std::string componentsJoinedByString(const std::vector<std::string>& parts, std::string_view sep);
// Joins the "%@" descriptions of an array's elements (non-arrays give "").
std::string componentsJoinedByString(const Value& array, std::string_view sep);
// Every occurrence of target (left to right, not overlapping); an empty target
// changes nothing.
std::string stringByReplacingOccurrencesOfString(std::string_view s, std::string_view target,
                                                 std::string_view replacement);
// As on the platform, an empty prefix or suffix is never found.
bool hasPrefix(std::string_view s, std::string_view prefix);
bool hasSuffix(std::string_view s, std::string_view suffix);

// --- Case and comparison --------------------------------------------------

std::string lowercaseASCII(std::string_view s);
std::string uppercaseASCII(std::string_view s);
// Full Unicode case mapping (ICU, root locale): "ß" uppercases to "SS".
std::string lowercaseString(std::string_view s);
std::string uppercaseString(std::string_view s);
// Ordinal comparison by UTF-16 code units (NSLiteralSearch): -1, 0 or 1.
int compare(std::string_view a, std::string_view b);
// Comparison after full case folding: -1, 0 or 1.
int caseInsensitiveCompare(std::string_view a, std::string_view b);

// --- Paths ----------------------------------------------------------------

// "a/b.tar.gz" -> "gz"; "" when the last component has no dot or only a
// leading one.
std::string pathExtension(std::string_view path);
// "/a/b/" -> "b"; "/" -> "/".
std::string lastPathComponent(std::string_view path);
// Joins with one "/" (trailing slashes of the result removed, except "/").
std::string stringByAppendingPathComponent(std::string_view path, std::string_view component);
// "a/b.txt" + "gz" -> "a/b.txt.gz"
std::string stringByAppendingPathExtension(std::string_view path, std::string_view ext);
std::string stringByDeletingPathExtension(std::string_view path);
std::string stringByDeletingLastPathComponent(std::string_view path);

// --- Percent escaping -----------------------------------------------------

// Escapes (uppercase "%XX") every UTF-8 byte that is not an ASCII member of
// allowed.
std::string stringByAddingPercentEncodingWithAllowedCharacters(std::string_view s,
                                                               const CharacterSet& allowed);
// Decodes "%XX" escapes; nullopt for a malformed escape or when the decoded
// bytes are not valid UTF-8.
std::optional<std::string> stringByRemovingPercentEncoding(std::string_view s);

}  // namespace os
