// os::foundation::JSONFullReader: JSONSerialization's reader of every text
// (private to os/foundation; everyone else reads through
// JSONSerialization::JSONObjectWithData, which gives the usual texts to
// JSONFastReader first). Reading is done by RapidJSON's events.
//
// Text is UTF-8 (a byte-order mark is skipped) or UTF-16 with a mark. Objects
// become dictionaries (immutable, or mutable with
// kJSONReadingMutableContainers; key order kept, a repeated key keeps its
// first place and its last value), arrays arrays, strings strings,
// true/false Booleans, null the null object; a number without fraction or
// exponent that fits a signed 64-bit integer is Int, else one that fits an
// unsigned one is UInt, else Double. The top level must be an array or an
// object unless kJSONReadingFragmentsAllowed is given. Anything malformed, or
// nested more than kMaxDepth containers deep, answers nil with an error
// (NSCocoaErrorDomain 3840) whose description says what and where.
#pragma once

#include <cstdint>

#include "os/base/Data.h"
#include "os/base/Error.h"
#include "os/base/Value.h"

namespace os::foundation {

class JSONFullReader {
 public:
  static constexpr int kMaxDepth = 512;

  static Value read(const Data& data, std::uint32_t options, ErrorPtr* error);
};

}  // namespace os::foundation
