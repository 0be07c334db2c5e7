// Reading numbers out of text the way the platform's string objects do
// (intValue, integerValue, doubleValue, boolValue), always in the "C" locale.
#pragma once

#include <cstdint>
#include <string_view>

namespace os {

// Leading white space, an optional sign, then leading decimal digits; 0 when
// there are none; clamped to the type's range on overflow.
int intValueOf(std::string_view s);
std::int64_t integerValueOf(std::string_view s);
// Leading white space, then the longest prefix that reads as a decimal
// floating-point number (with optional exponent); 0 when none.
double doubleValueOf(std::string_view s);
// YES on "Y", "y", "T", "t" or a digit 1-9 after optional white space, sign
// and leading zeros; NO otherwise.
bool boolValueOf(std::string_view s);

}  // namespace os
