/*
 * Compiles patterns with ICU and runs them over UTF-8 text. Pattern, text and template are first
 * checked and turned into ICU's UTF-16 strings, so match ranges count UTF-16 units and not bytes.
 * The compiled pattern is kept in the object, and each call makes its own matcher from it, so
 * calls share no search position. The first-match, first-range and counting calls all build on the
 * full search; whole-string matching and replacement drive a matcher themselves. Only compiling
 * reports an error; later failures give an empty, false or unchanged result.
 */
#include "os/foundation/RegularExpression.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace os::foundation {
namespace {

// Checks the bytes before converting, because fromUTF8 replaces malformed sequences with U+FFFD
// instead of failing, and a match could then be found in text the caller never passed. U8_NEXT
// moves i past one character and sets c negative when it is malformed.
std::optional<icu::UnicodeString> toUnicode(std::string_view s) {
  int32_t i = 0;
  auto length = static_cast<int32_t>(s.size());
  while (i < length) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, length, c);
    if (c < 0) return std::nullopt;
  }
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), length));
}

std::string toUTF8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace

struct RegularExpression::Impl {
  std::unique_ptr<icu::RegexPattern> pattern;
};

std::shared_ptr<RegularExpression> RegularExpression::regularExpressionWithPattern(
    std::string_view pattern, std::uint32_t options, ErrorPtr* error) {
  // Fills in the error only if the caller asked for one, and returns the null pointer so that each
  // failure path is a single return.
  auto fail = [&](const std::string& why) {
    if (error) {
      *error =
          Error::make(kCocoaErrorDomain, 2048,
                      Value::dict({{kLocalizedDescriptionKey,
                                    Value("The value “" + std::string(pattern) + "” is invalid.")},
                                   {"NSInvalidValue", Value(std::string(pattern))},
                                   {kLocalizedFailureReasonErrorKey, Value(why)}}));
    }
    return std::shared_ptr<RegularExpression>();
  };
  auto u = toUnicode(pattern);
  if (!u) return fail("the pattern is not valid UTF-8");
  // Options are mapped bit by bit to ICU flags. A bit with no line here has no effect on matching,
  // though options_ still records it.
  uint32_t flags = 0;
  if (options & kRegularExpressionCaseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
  if (options & kRegularExpressionAllowCommentsAndWhitespace) flags |= UREGEX_COMMENTS;
  if (options & kRegularExpressionIgnoreMetacharacters) flags |= UREGEX_LITERAL;
  if (options & kRegularExpressionDotMatchesLineSeparators) flags |= UREGEX_DOTALL;
  if (options & kRegularExpressionAnchorsMatchLines) flags |= UREGEX_MULTILINE;
  if (options & kRegularExpressionUseUnixLineSeparators) flags |= UREGEX_UNIX_LINES;
  if (options & kRegularExpressionUseUnicodeWordBoundaries) flags |= UREGEX_UWORD;
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  std::unique_ptr<icu::RegexPattern> compiled(
      icu::RegexPattern::compile(*u, flags, parseError, status));
  if (U_FAILURE(status) || !compiled) {
    return fail(std::string(u_errorName(status)) + " at offset " +
                std::to_string(parseError.offset));
  }
  std::shared_ptr<RegularExpression> re(new RegularExpression());
  re->impl_ = std::make_unique<Impl>();
  re->impl_->pattern = std::move(compiled);
  re->pattern_ = std::string(pattern);
  re->options_ = options;
  return re;
}

// Placed after Impl so that it is a complete type where the members are destroyed.
RegularExpression::~RegularExpression() = default;

// Counts explicit groups only, without group 0, the whole match: "(a)(b)" gives 2.
std::size_t RegularExpression::numberOfCaptureGroups() const {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(status));
  if (U_FAILURE(status)) return 0;
  return static_cast<std::size_t>(m->groupCount());
}

std::vector<TextCheckingResult> RegularExpression::matchesInString(
    std::string_view text, std::optional<Range16> range) const {
  std::vector<TextCheckingResult> results;
  auto u = toUnicode(text);
  if (!u) return results;
  auto length = static_cast<std::size_t>(u->length());
  Range16 r = range.value_or(Range16{0, length});
  // The order of tests matters: once location is known not to exceed length, the subtraction
  // cannot wrap, and adding location and length is never needed to check them. With 5 units, {3,
  // 3} is refused since 3 > 2, while the empty range {5, 0} passes.
  if (r.location == kNotFound || r.location > length || r.length > length - r.location)
    return results;
  UErrorCode status = U_ZERO_ERROR;
  // The matcher refers to the string rather than copying it, so u must live as long as m.
  std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(*u, status));
  if (U_FAILURE(status)) return results;
  // Takes a start and an end, not a length. By ICU's defaults ^ and $ match at the region's edges,
  // and lookaround does not see beyond them.
  m->region(static_cast<int64_t>(r.location), static_cast<int64_t>(r.location + r.length), status);
  if (U_FAILURE(status)) return results;
  // ICU steps forward after an empty match, so the loop ends. A failure part way also ends it, and
  // the matches found so far are returned.
  while (m->find(status) && U_SUCCESS(status)) {
    TextCheckingResult result;
    int32_t groups = m->groupCount();
    for (int32_t g = 0; g <= groups; ++g) {
      int32_t start = m->start(g, status);
      int32_t end = m->end(g, status);
      if (U_FAILURE(status)) return results;
      // A group that took no part reports -1. A default range is stored in its place to keep the
      // index equal to the group number: "(a)|(b)" on "b" has its match for group 2 at ranges[2].
      if (start < 0) {
        result.ranges.push_back(Range16{});
      } else {
        result.ranges.push_back(
            Range16{static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)});
      }
    }
    results.push_back(std::move(result));
  }
  return results;
}

// Collects all matches and keeps the first, so it costs as much as the full search.
std::optional<TextCheckingResult> RegularExpression::firstMatchInString(
    std::string_view text, std::optional<Range16> range) const {
  auto all = matchesInString(text, range);
  if (all.empty()) return std::nullopt;
  return all.front();
}

// Invalid UTF-8 and a range outside the text also end up as kNotFound, just like no match.
Range16 RegularExpression::rangeOfFirstMatchInString(std::string_view text,
                                                     std::optional<Range16> range) const {
  auto first = firstMatchInString(text, range);
  return first ? first->range() : Range16{kNotFound, 0};
}

std::size_t RegularExpression::numberOfMatchesInString(std::string_view text,
                                                       std::optional<Range16> range) const {
  return matchesInString(text, range).size();
}

// Not the same as comparing the first match with the text: "a|ab" first finds "a" in "ab", but
// matches() goes on to try the second branch and succeeds.
bool RegularExpression::matchesEntireString(std::string_view text) const {
  auto u = toUnicode(text);
  if (!u) return false;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(*u, status));
  if (U_FAILURE(status)) return false;
  bool matched = m->matches(status);
  return U_SUCCESS(status) && matched;
}

std::string RegularExpression::stringByReplacingMatchesInString(
    std::string_view text, std::string_view templ, std::optional<Range16> range) const {
  auto u = toUnicode(text);
  auto t = toUnicode(templ);
  if (!u || !t) return std::string(text);
  auto length = static_cast<std::size_t>(u->length());
  Range16 r = range.value_or(Range16{0, length});
  if (r.location == kNotFound || r.location > length || r.length > length - r.location)
    return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(*u, status));
  if (U_FAILURE(status)) return std::string(text);
  m->region(static_cast<int64_t>(r.location), static_cast<int64_t>(r.location + r.length), status);
  icu::UnicodeString out;
  // Text before the range stays as it is.
  out.append(*u, 0, static_cast<int32_t>(r.location));
  // End of the text already copied. For the pattern "(b)", the template "<$1>" and the text "abc",
  // "a" is copied, "<b>" added, last becomes 2, and "c" follows after the loop.
  int32_t last = static_cast<int32_t>(r.location);
  while (U_SUCCESS(status) && m->find(status) && U_SUCCESS(status)) {
    int32_t start = m->start(status);
    out.append(*u, last, start - last);
    // Expand the template with this match's groups.
    icu::UnicodeString replaced;
    {
      for (int32_t i = 0; i < t->length(); ++i) {
        UChar c = t->charAt(i);
        // A backslash makes the next character literal, so \$1 yields "$1"; one at the very end is
        // copied as it is.
        if (c == u'\\' && i + 1 < t->length()) {
          replaced.append(t->charAt(++i));
        } else if (c == u'$' && i + 1 < t->length() && t->charAt(i + 1) >= u'0' &&
                   t->charAt(i + 1) <= u'9') {
          int32_t group = 0;
          int32_t j = i + 1;
          // Take digits while the group number stays valid.
          while (j < t->length() && t->charAt(j) >= u'0' && t->charAt(j) <= u'9') {
            // The first digit is always taken, further ones only while the group exists. With one
            // group, "$12" is group 1 followed by a literal 2, while "$5" names no group and
            // expands to nothing.
            int32_t next = group * 10 + (t->charAt(j) - u'0');
            if (next > m->groupCount() && j > i + 1) break;
            group = next;
            ++j;
          }
          if (group <= m->groupCount()) {
            int32_t gs = m->start(group, status);
            int32_t ge = m->end(group, status);
            if (gs >= 0) replaced.append(*u, gs, ge - gs);
          }
          // Steps back to the last digit used, since the loop's ++i then moves to the first
          // character after it.
          i = j - 1;
        } else {
          replaced.append(c);
        }
      }
    }
    out.append(replaced);
    last = m->end(status);
  }
  // Copies the rest of the range and the text after it. When nothing matched, last is still the
  // range's start, so the whole text comes back unchanged.
  out.append(*u, last, u->length() - last);
  return toUTF8(out);
}

}  // namespace os::foundation
