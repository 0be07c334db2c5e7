// os::foundation::RegularExpression: ICU regular expressions with the
// platform's syntax and options (NSRegularExpression). Ranges are in UTF-16
// code units over the UTF-8 text given, as the platform counts them
// (os::Range16; os::substringWithRange reads a range's text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/base/Error.h"
#include "os/base/Strings.h"

namespace os::foundation {

// One match: range 0 is the whole match, 1..n the capture groups.
struct TextCheckingResult {
  std::vector<Range16> ranges;  // not found for a group that took no part
  Range16 range() const { return ranges.empty() ? Range16{} : ranges[0]; }
  std::size_t numberOfRanges() const { return ranges.size(); }
  Range16 rangeAtIndex(std::size_t i) const { return i < ranges.size() ? ranges[i] : Range16{}; }
};

enum RegularExpressionOptions : std::uint32_t {
  kRegularExpressionCaseInsensitive = 1 << 0,
  kRegularExpressionAllowCommentsAndWhitespace = 1 << 1,
  kRegularExpressionIgnoreMetacharacters = 1 << 2,
  kRegularExpressionDotMatchesLineSeparators = 1 << 3,
  kRegularExpressionAnchorsMatchLines = 1 << 4,
  kRegularExpressionUseUnixLineSeparators = 1 << 5,
  kRegularExpressionUseUnicodeWordBoundaries = 1 << 6,
};

class RegularExpression {
 public:
  // nullptr with *error (NSCocoaErrorDomain 2048) for an invalid pattern.
  static std::shared_ptr<RegularExpression> regularExpressionWithPattern(std::string_view pattern,
                                                                         std::uint32_t options = 0,
                                                                         ErrorPtr* error = nullptr);
  ~RegularExpression();

  const std::string& pattern() const { return pattern_; }
  std::uint32_t options() const { return options_; }
  std::size_t numberOfCaptureGroups() const;

  // Matches within range (default: the whole text). Texts that are not
  // valid UTF-8 have no matches.
  std::vector<TextCheckingResult> matchesInString(
      std::string_view text, std::optional<Range16> range = std::nullopt) const;
  std::optional<TextCheckingResult> firstMatchInString(
      std::string_view text, std::optional<Range16> range = std::nullopt) const;
  Range16 rangeOfFirstMatchInString(std::string_view text,
                                    std::optional<Range16> range = std::nullopt) const;
  std::size_t numberOfMatchesInString(std::string_view text,
                                      std::optional<Range16> range = std::nullopt) const;
  // Whether the whole text matches (a "SELF MATCHES" predicate).
  bool matchesEntireString(std::string_view text) const;
  // Replaces every match with the template ("$0", "$1".., "\\$" for a "$").
  std::string stringByReplacingMatchesInString(std::string_view text, std::string_view templ,
                                               std::optional<Range16> range = std::nullopt) const;

 private:
  RegularExpression() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string pattern_;
  std::uint32_t options_ = 0;
};

}  // namespace os::foundation
