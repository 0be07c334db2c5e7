/*
 * Offers string operations on UTF-8 text whose positions and lengths count UTF-16 units. Functions
 * that cut or measure by unit go through decode and toUTF16, and results come back through
 * fromUTF16 and encode; plain searches work on the bytes and convert only the offsets. Malformed
 * input does not fail but reads as U+FFFD, one for each bad byte. Trimming, splitting and percent
 * escaping ask a CharacterSet about each code point or byte. ICU supplies case mapping, character
 * categories and grapheme boundaries. Apart from constants, the state kept between calls is one
 * break iterator per thread.
 */
#include "os/base/Strings.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

#include "os/base/Ascii.h"
#include "os/base/Describe.h"
#include "os/base/NoDestructor.h"

namespace os {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at s[i]; returns the code point and its byte length
// (an invalid sequence reads as U+FFFD of length 1).
char32_t decode(std::string_view s, std::size_t i, std::size_t* len) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) {
    *len = 1;
    return c;
  }
  std::size_t n;
  char32_t cp;
  // The smallest code point that needs n bytes; a smaller result means an overlong form.
  char32_t min;
  if ((c & 0xE0) == 0xC0) {
    n = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    // For E4 BB A4, cp starts as 4, becomes 0x13B with the second byte and 0x4EE4 with the third.
    n = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, cp = c & 0x07, min = 0x10000;
  } else {
    *len = 1;
    // A continuation byte without a lead, or a byte from 0xF8 up, cannot start a sequence.
    return kReplacement;
  }
  // Must precede the loop below, which would otherwise read past the end of a cut-off sequence.
  if (i + n > s.size()) {
    *len = 1;
    return kReplacement;
  }
  for (std::size_t k = 1; k < n; ++k) {
    // Length 1 makes the caller resume at the very next byte, so an ASCII character after a broken
    // lead byte is kept: E4 41 reads as U+FFFD, then "A".
    if ((b(i + k) & 0xC0) != 0x80) {
      *len = 1;
      return kReplacement;
    }
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Rejects overlong forms (C0 80 would be 0), values past the Unicode range (F4 90 80 80 would be
  // 0x110000) and surrogates, which are not characters of their own.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    *len = 1;
    return kReplacement;
  }
  *len = n;
  return cp;
}

// Expects a code point that is not a surrogate; fromUTF16 replaces lone ones before calling.
// U+1F600 takes the last branch and gives F0 9F 98 80.
void encode(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Start of the code point that ends at byte end (exclusive).
std::size_t previousStart(std::string_view s, std::size_t end) {
  // Needs end to be at least 1. It backs up over at most three continuation bytes, as no sequence
  // is longer than four.
  std::size_t i = end - 1;
  std::size_t limit = end >= 4 ? end - 4 : 0;
  while (i > limit && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  std::size_t len;
  decode(s, i, &len);
  // If the sequence found does not end exactly at end, the last byte stands alone. In "a" followed
  // by a stray 0x80, decoding from "a" ends one byte early, so the stray byte is its own code
  // point.
  return i + len == end ? i : end - 1;
}

// Converting with toUTF16 rather than ICU's own decoder gives malformed bytes the same U+FFFD
// treatment as elsewhere. ICU lengths are int32_t, so the text must fit that.
icu::UnicodeString toICU(std::string_view s) {
  std::u16string u = toUTF16(s);
  return icu::UnicodeString(u.data(), static_cast<int32_t>(u.size()));
}

std::string fromICU(const icu::UnicodeString& u) {
  return fromUTF16(std::u16string_view(u.getBuffer(), static_cast<std::size_t>(u.length())));
}

// Lets callers take substr without copying; the view is valid only while u lives.
std::u16string_view view16(const std::u16string& u) { return u; }

Range16 clampRange(std::size_t total, Range16 r) {
  if (r.location == kNotFound || r.location > total) r.location = total;
  // Compares with the units left instead of adding location and length, which could overflow. With
  // total 5, {3, 10} becomes {3, 2} and {9, 1} becomes {5, 0}.
  r.length = std::min(r.length, total - r.location);
  return r;
}

// Keeps a lone "/", so the root does not turn into an empty path: "//" gives "/" and "a//" gives
// "a".
std::string stripTrailingSlashes(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  return std::string(p);
}

}  // namespace

// --- UTF-8 / UTF-16 ---------------------------------------------------------

std::u16string toUTF16(std::string_view s) {
  std::u16string out;
  // Enough for any input: a code point never has more UTF-16 units than UTF-8 bytes.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len;
    char32_t cp = decode(s, i, &len);
    i += len;
    // Splits a code point beyond 16 bits into a surrogate pair: U+1F600 leaves 0xF600, whose upper
    // bits give D83D and lower ten bits DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string fromUTF16(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      // The low half was used up with the high one; without this step it would be read again as a
      // lone surrogate.
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    encode(c, out);
  }
  return out;
}

bool isValidUTF8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    char32_t cp = decode(s, i, &len);
    if (cp == kReplacement && len == 1) return false;
    i += len;
  }
  return true;
}

// Equals toUTF16(s).size() without building the string.
std::size_t length16(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++n, ++i;
      continue;
    }
    std::size_t len;
    char32_t cp = decode(s, i, &len);
    n += cp >= 0x10000 ? 2 : 1;
    i += len;
  }
  return n;
}

// Counts from the start of the text on each call, so the cost grows with i. For reading many units
// in a row, convert once with toUTF16.
char16_t unitAt(std::string_view s, std::size_t i) {
  std::size_t unit = 0;
  for (std::size_t b = 0; b < s.size();) {
    std::size_t len;
    char32_t cp = decode(s, b, &len);
    b += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      if (unit == i) return static_cast<char16_t>(0xD800 + (cp >> 10));
      if (unit + 1 == i) return static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
      unit += 2;
    } else {
      if (unit == i) return static_cast<char16_t>(cp);
      unit += 1;
    }
  }
  // Past the end; a U+0000 in the text gives the same result, so callers that must tell them apart
  // check length16.
  return 0;
}

std::string substringWithRange(std::string_view s, Range16 r) {
  std::u16string u = toUTF16(s);
  r = clampRange(u.size(), r);
  // A range that cuts a surrogate pair leaves a lone half, which fromUTF16 turns into U+FFFD.
  return fromUTF16(view16(u).substr(r.location, r.length));
}

std::string substringToIndex(std::string_view s, std::size_t to) {
  return substringWithRange(s, Range16{0, to});
}

std::string substringFromIndex(std::string_view s, std::size_t from) {
  // kNotFound serves as a length larger than any text; clampRange cuts it to what is left.
  return substringWithRange(s, Range16{from, kNotFound});
}

Range16 rangeOfString(std::string_view s, std::string_view needle, bool backwards) {
  // An empty needle counts as not found, although std::string_view::find would match it at 0.
  if (needle.empty() || needle.size() > s.size()) return Range16{};
  std::size_t pos = backwards ? s.rfind(needle) : s.find(needle);
  if (pos == std::string_view::npos) return Range16{};
  // Converts byte offsets to units: "ab" in "令牌ab" is found at byte 6, which is unit 2, giving {2,
  // 2}. A valid UTF-8 needle can match only at a code point boundary, so the prefix is never cut
  // inside a character.
  return Range16{length16(s.substr(0, pos)), length16(needle)};
}

bool containsString(std::string_view s, std::string_view needle) {
  return !needle.empty() && s.find(needle) != std::string_view::npos;
}

namespace {
// Returns ascending unit offsets, 0 first and u.size() last, so neighbouring entries enclose one
// user-visible character.
std::vector<std::size_t> graphemeBoundaries(const std::u16string& u) {
  std::vector<std::size_t> out{0};
  if (u.empty()) return out;
  // One iterator per thread: making one is far dearer than using it.
  thread_local std::unique_ptr<icu::BreakIterator> it = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // A failed creation leaves a null pointer, which stays for the life of the thread and selects
    // the fallback below.
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  if (!it) {
    // Without an iterator, each UTF-16 unit counts as a character of its own.
    for (std::size_t i = 1; i <= u.size(); ++i) out.push_back(i);
    return out;
  }
  // setText keeps a reference to this string, so it must live until the loop is done. The next
  // call sets a new text before it uses the iterator again.
  icu::UnicodeString text(u.data(), static_cast<int32_t>(u.size()));
  it->setText(text);
  it->first();
  for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) {
    out.push_back(static_cast<std::size_t>(b));
  }
  return out;
}
}  // namespace

Range16 rangeOfComposedCharacterSequenceAtIndex(std::string_view s, std::size_t i) {
  // A zero length is widened to one unit by the callee, so this finds the character that covers i.
  return rangeOfComposedCharacterSequencesForRange(s, Range16{i, 0});
}

Range16 rangeOfComposedCharacterSequencesForRange(std::string_view s, Range16 r) {
  std::u16string u = toUTF16(s);
  r = clampRange(u.size(), r);
  if (u.empty()) return Range16{0, 0};
  std::vector<std::size_t> b = graphemeBoundaries(u);
  std::size_t start = r.location;
  std::size_t end = r.location + std::max<std::size_t>(r.length, 1);
  if (start >= u.size()) return Range16{u.size(), 0};
  std::size_t lo = 0, hi = u.size();
  // Boundaries ascend, so lo ends as the last one at or before start and hi is the first at or
  // after end. For "e" with a combining accent, then "x", they are 0, 2, 3, and the range {1, 1}
  // grows to {0, 2}.
  for (std::size_t x : b) {
    if (x <= start) lo = x;
    if (x >= end) {
      hi = x;
      break;
    }
  }
  return Range16{lo, hi - lo};
}

std::size_t composedCharacterCount(std::string_view s) {
  std::u16string u = toUTF16(s);
  // There is one more boundary than there are characters; an empty text has just the 0 and counts
  // none.
  return graphemeBoundaries(u).size() - 1;
}

// --- Character sets -----------------------------------------------------------

CharacterSet CharacterSet::fromCharacters(std::string_view chars) {
  CharacterSet set;
  for (char c : chars) {
    unsigned char b = static_cast<unsigned char>(c);
    // ascii_ has bits for ASCII only, so bytes of longer UTF-8 sequences are skipped.
    if (b < 128) set.ascii_.set(b);
  }
  return set;
}

// The bits and the rule must both be set: contains uses the bits below 128 and the rule from there
// up.
CharacterSet CharacterSet::whitespace() {
  CharacterSet set = fromCharacters(" \t");
  set.rule_ = Rule::SpaceSeparators;
  return set;
}

CharacterSet CharacterSet::whitespaceAndNewline() {
  CharacterSet set = fromCharacters(" \t\n\v\f\r");
  set.rule_ = Rule::SpacesAndNewlines;
  return set;
}

CharacterSet CharacterSet::newline() {
  CharacterSet set = fromCharacters("\n\v\f\r");
  set.rule_ = Rule::Newlines;
  return set;
}

CharacterSet CharacterSet::alphanumeric() {
  CharacterSet set =
      fromCharacters("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  set.rule_ = Rule::Alphanumerics;
  return set;
}

namespace {
constexpr std::string_view kASCIIAlnum =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
}

// "%" is missing, so a literal one is escaped as "%25". "&", "=" and "+" are allowed, so escaping
// a single query value needs them removed from the set first.
CharacterSet CharacterSet::URLQueryAllowed() {
  return fromCharacters(kASCIIAlnum).adding("!$&'()*+,-./:;=?@_~");
}
CharacterSet CharacterSet::URLFragmentAllowed() {
  return fromCharacters(kASCIIAlnum).adding("!$&'()*+,-./:;=?@_~");
}
// Has no "?", which would start the query, and no ";".
CharacterSet CharacterSet::URLPathAllowed() {
  return fromCharacters(kASCIIAlnum).adding("!$&'()*+,-./:=@_~");
}
// The brackets are there for IPv6 literals; "/", "?" and "@" would end the host part.
CharacterSet CharacterSet::URLHostAllowed() {
  return fromCharacters(kASCIIAlnum).adding("!$&'()*+,-.:;=[]_~");
}
// Leaves out ":", "@" and "/", which separate the user name from the parts around it.
CharacterSet CharacterSet::URLUserAllowed() {
  return fromCharacters(kASCIIAlnum).adding("!$&'()*+,-.;=_~");
}
CharacterSet CharacterSet::URLPasswordAllowed() {
  return fromCharacters(kASCIIAlnum).adding("!$&'()*+,-.;=_~");
}

bool CharacterSet::contains(char32_t c) const {
  // Returns before invertRule_ is looked at, because inverted() has already flipped these bits.
  if (c < 128) return ascii_.test(c);
  bool in = false;
  switch (rule_) {
    case Rule::None:
      in = false;
      break;
    case Rule::All:
      in = true;
      break;
    case Rule::Newlines:
      in = c == 0x85 || c == 0x2028 || c == 0x2029;
      break;
    // Covers, for example, the ideographic space U+3000.
    case Rule::SpaceSeparators:
      in = u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
      break;
    case Rule::SpacesAndNewlines:
      in = c == 0x85 || c == 0x2028 || c == 0x2029 ||
           u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
      break;
    // Letters, combining marks and numbers of any script, by Unicode general category.
    case Rule::Alphanumerics:
      in =
          (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
      break;
  }
  // Acts as an exclusive or: with invertRule_ set, the answer of the rule is reversed.
  return in != invertRule_;
}

// Changes a copy, and only its ASCII part; other characters in chars have no effect. On an
// inverted set it still adds, since the bits are stored already flipped.
CharacterSet CharacterSet::adding(std::string_view chars) const {
  CharacterSet set = *this;
  for (char c : chars) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 128) set.ascii_.set(b);
  }
  return set;
}

CharacterSet CharacterSet::removing(std::string_view chars) const {
  CharacterSet set = *this;
  for (char c : chars) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 128) set.ascii_.reset(b);
  }
  return set;
}

CharacterSet CharacterSet::inverted() const {
  CharacterSet set = *this;
  // Both halves must change together, or ASCII and the other characters would follow opposite
  // rules. Inverting twice gives the first set back.
  set.ascii_.flip();
  set.invertRule_ = !invertRule_;
  return set;
}

// --- Trimming, splitting, joining, replacing ----------------------------------

std::string stringByTrimmingCharactersInSet(std::string_view s, const CharacterSet& set) {
  std::size_t begin = 0, end = s.size();
  while (begin < end) {
    std::size_t len;
    char32_t cp = decode(s, begin, &len);
    if (!set.contains(cp)) break;
    begin += len;
  }
  // Works backwards by whole code points, so a multi-byte character is kept or dropped as one. The
  // bound begin makes a text consisting only of set members come out empty.
  while (end > begin) {
    std::size_t start = previousStart(s, end);
    std::size_t len;
    char32_t cp = decode(s, start, &len);
    if (!set.contains(cp)) break;
    end = start;
  }
  return std::string(s.substr(begin, end - begin));
}

std::string trimWhitespace(std::string_view s) {
  // Built once, on the first call, and only read afterwards.
  static const NoDestructor<CharacterSet> set(CharacterSet::whitespace());
  return stringByTrimmingCharactersInSet(s, *set);
}

std::string trimWhitespaceAndNewlines(std::string_view s) {
  static const NoDestructor<CharacterSet> set(CharacterSet::whitespaceAndNewline());
  return stringByTrimmingCharactersInSet(s, *set);
}

std::string trimASCIIWhitespace(std::string_view s) {
  // Bytes can be tested without decoding, since no byte of a multi-byte sequence is below 0x80. A
  // non-ASCII space such as U+3000 stays.
  auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  std::size_t b = 0, e = s.size();
  while (b < e && space(s[b])) ++b;
  while (e > b && space(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::vector<std::string> componentsSeparatedByString(std::string_view s, std::string_view sep) {
  std::vector<std::string> out;
  // An empty separator would be found at start again and again, and the loop would not end.
  if (sep.empty()) {
    out.emplace_back(s);
    return out;
  }
  std::size_t start = 0;
  for (;;) {
    std::size_t pos = s.find(sep, start);
    if (pos == std::string_view::npos) break;
    out.emplace_back(s.substr(start, pos - start));
    start = pos + sep.size();
  }
  // The rest after the last separator, even if empty: "a,,b" gives "a", "", "b", and an empty text
  // gives one empty piece.
  out.emplace_back(s.substr(start));
  return out;
}

std::vector<std::string> componentsSeparatedByCharactersInSet(std::string_view s,
                                                              const CharacterSet& set) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len;
    char32_t cp = decode(s, i, &len);
    if (set.contains(cp)) {
      out.emplace_back(s.substr(start, i - start));
      // Skips the separator by its own byte length, as it may take more than one byte.
      start = i + len;
    }
    i += len;
  }
  out.emplace_back(s.substr(start));
  return out;
}

std::string componentsJoinedByString(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out.append(sep);
    out.append(parts[i]);
  }
  return out;
}

std::string componentsJoinedByString(const Value& array, std::string_view sep) {
  std::string out;
  // A value that is not an array is treated as an empty one and gives "".
  std::vector<Value> items = array.isArray() ? array.items() : std::vector<Value>{};
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out.append(sep);
    out.append(describe(items[i]));
  }
  return out;
}

std::string stringByReplacingOccurrencesOfString(std::string_view s, std::string_view target,
                                                 std::string_view replacement) {
  // An empty target would match without moving forward, so the text is returned unchanged.
  if (target.empty()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  std::size_t start = 0;
  for (;;) {
    std::size_t pos = s.find(target, start);
    if (pos == std::string_view::npos) break;
    out.append(s.substr(start, pos - start));
    out.append(replacement);
    // The search goes on in the source, after the match, so a replacement that contains the target
    // is not replaced again. Replacing "aa" with "b" in "aaa" gives "ba".
    start = pos + target.size();
  }
  out.append(s.substr(start));
  return out;
}

bool hasPrefix(std::string_view s, std::string_view prefix) {
  // An empty prefix answers false. substr shortens to what is there, so a text shorter than the
  // prefix just compares unequal.
  return !prefix.empty() && s.substr(0, prefix.size()) == prefix;
}

bool hasSuffix(std::string_view s, std::string_view suffix) {
  // The size check must come before the subtraction, which would wrap around for a shorter text.
  return !suffix.empty() && s.size() >= suffix.size() &&
         s.substr(s.size() - suffix.size()) == suffix;
}

// --- Case and comparison ------------------------------------------------------

std::string lowercaseASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // Bytes outside A-Z stay as they are, so multi-byte characters are not damaged and the length
    // does not change.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string uppercaseASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string lowercaseString(std::string_view s) {
  icu::UnicodeString u = toICU(s);
  // The root locale keeps the result independent of the user's language; Turkish rules, for one,
  // map "I" differently.
  u.toLower(icu::Locale::getRoot());
  return fromICU(u);
}

std::string uppercaseString(std::string_view s) {
  icu::UnicodeString u = toICU(s);
  // The length can change: "ß" becomes "SS".
  u.toUpper(icu::Locale::getRoot());
  return fromICU(u);
}

int compare(std::string_view a, std::string_view b) {
  // Compares UTF-16 units because byte order differs: U+1F600 starts with D83D and sorts before
  // U+FF01, while its UTF-8 form starts with F0 and would sort after EF.
  std::u16string x = toUTF16(a), y = toUTF16(b);
  int c = x.compare(y);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int caseInsensitiveCompare(std::string_view a, std::string_view b) {
  icu::UnicodeString x = toICU(a), y = toICU(b);
  // Folding matches more than lower-casing does: "ß" folds to "ss" and so equals "SS".
  x.foldCase(U_FOLD_CASE_DEFAULT);
  y.foldCase(U_FOLD_CASE_DEFAULT);
  int c = x.compare(y);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// --- Paths --------------------------------------------------------------------

std::string lastPathComponent(std::string_view path) {
  std::string p = stripTrailingSlashes(path);
  // The root is its own last component; cutting after its slash would give "".
  if (p == "/") return p;
  std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string pathExtension(std::string_view path) {
  std::string last = lastPathComponent(path);
  std::size_t dot = last.rfind('.');
  // No extension for a name whose only dot comes first (".profile") or whose last dot ends it
  // ("a."). "x.tar.gz" gives only "gz".
  if (dot == std::string::npos || dot == 0 || dot + 1 == last.size()) return "";
  return last.substr(dot + 1);
}

std::string stringByAppendingPathComponent(std::string_view path, std::string_view component) {
  std::string joined;
  if (path.empty()) {
    joined = std::string(component);
  } else if (component.empty()) {
    joined = std::string(path);
  } else {
    joined = std::string(path) + "/" + std::string(component);
  }
  std::string out;
  out.reserve(joined.size());
  for (char c : joined) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  return stripTrailingSlashes(out);
}

std::string stringByAppendingPathExtension(std::string_view path, std::string_view ext) {
  return stripTrailingSlashes(path) + "." + std::string(ext);
}

std::string stringByDeletingPathExtension(std::string_view path) {
  std::string p = stripTrailingSlashes(path);
  std::string ext = pathExtension(p);
  if (ext.empty()) return p;
  // The extra 1 is the dot: "a.txt" keeps 5 - 3 - 1 = 1 character.
  return p.substr(0, p.size() - ext.size() - 1);
}

std::string stringByDeletingLastPathComponent(std::string_view path) {
  std::string p = stripTrailingSlashes(path);
  if (p == "/") return p;
  std::size_t slash = p.rfind('/');
  if (slash == std::string::npos) return "";
  // The parent of "/a" is the root; the general case below would return an empty string.
  if (slash == 0) return "/";
  // Strips again for doubled slashes: "/a//b" is first cut to "/a/", then to "/a".
  return stripTrailingSlashes(p.substr(0, slash));
}

// --- Percent escaping ---------------------------------------------------------

std::string stringByAddingPercentEncodingWithAllowedCharacters(std::string_view s,
                                                               const CharacterSet& allowed) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    unsigned char b = static_cast<unsigned char>(c);
    // Bytes from 128 up are escaped whatever the set's rule says, as a single byte of a sequence
    // is not a code point: "令" gives "%E4%BB%A4".
    if (b < 128 && allowed.contains(b)) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(hex[b >> 4]);
      out.push_back(hex[b & 15]);
    }
  }
  return out;
}

std::optional<std::string> stringByRemovingPercentEncoding(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out.push_back(s[i]);
      continue;
    }
    // A "%" needs two more characters; "%4" at the end makes the whole result nullopt.
    if (i + 2 >= s.size()) return std::nullopt;
    int hi = ascii::hexValue(s[i + 1]), lo = ascii::hexValue(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  // Checked on the finished bytes, because one character may come from several escapes. "%FF"
  // alone is not UTF-8 and gives nullopt. A "+" is left as it is.
  if (!isValidUTF8(out)) return std::nullopt;
  return out;
}

}  // namespace os
