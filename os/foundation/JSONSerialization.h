// os::foundation::JSONSerialization: the platform's JSON reading and writing
// (NSJSONSerialization), separate from the system's own JSON codec. Reading
// takes the usual text (UTF-8 objects and arrays of plain members) straight
// into values (JSONFastReader) and gives everything else to RapidJSON
// (JSONFullReader); the two build the same values for the same text and
// options.
//
// Reading: objects become dictionaries (key order kept, a repeated key keeps
// its last value), arrays arrays, strings strings, true/false Booleans, null
// the null object; a number without fraction or exponent that fits a signed
// 64-bit integer is Int, else one that fits an unsigned one is UInt, else
// Double. Text is UTF-8 (a byte-order mark is skipped) or UTF-16 with a mark.
// The top level must be an array or an object unless fragments are allowed.
// Anything malformed answers nil with an error (NSCocoaErrorDomain 3840) whose
// description says what and where; nothing crashes, however deep or broken.
//
// Writing: arrays, dictionaries, strings, numbers (finite), Booleans and the
// null object; "/" is escaped as "\/" unless asked not to. Anything else
// (dates, data, URLs, nil, NaN...) answers nullopt with an error
// (NSCocoaErrorDomain 3851).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "os/base/Data.h"
#include "os/base/Error.h"
#include "os/base/Value.h"

namespace os::foundation {

enum JSONReadingOptions : std::uint32_t {
  kJSONReadingMutableContainers = 1 << 0,
  // Strings are immutable values here; accepted and changes nothing.
  kJSONReadingMutableLeaves = 1 << 1,
  kJSONReadingFragmentsAllowed = 1 << 2,
};

enum JSONWritingOptions : std::uint32_t {
  kJSONWritingPrettyPrinted = 1 << 0,
  kJSONWritingSortedKeys = 1 << 1,
  kJSONWritingFragmentsAllowed = 1 << 2,
  kJSONWritingWithoutEscapingSlashes = 1 << 3,
};

inline constexpr std::int64_t kJSONReadCorruptError = 3840;
inline constexpr std::int64_t kJSONWriteInvalidError = 3851;

class JSONSerialization {
 public:
  static Value JSONObjectWithData(const Data& data, std::uint32_t options = 0,
                                  ErrorPtr* error = nullptr);
  // The same for text held elsewhere (read where it lies: the usual text
  // is not copied first).
  static Value JSONObjectWithBytes(const std::uint8_t* bytes, std::size_t size,
                                   std::uint32_t options = 0, ErrorPtr* error = nullptr);
  static std::optional<Data> dataWithJSONObject(const Value& object, std::uint32_t options = 0,
                                                ErrorPtr* error = nullptr);
  // Whether dataWithJSONObject would write it without options: an array or
  // dictionary of the writable kinds.
  static bool isValidJSONObject(const Value& object);
};

}  // namespace os::foundation
