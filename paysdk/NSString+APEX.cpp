/*
 * Turns text into JSON values, URL escapes, random identifiers and order fields. The functions
 * keep no state between calls apart from a constant character set built on first use. Both parsers
 * answer nil for a value that is not a string before they touch its text.
 */
#include "os/base/Strings.h"
#include "os/crypto/Random.h"
#include "os/foundation/JSONSerialization.h"
#include "paysdk/NSString+APEX.h"

namespace {

constexpr std::string_view kRandomAlphabet = "0123456789abcdefghijklmnopqrstuvwxyz";

const os::CharacterSet& unreservedCharacters() {
  static const os::CharacterSet set = os::CharacterSet::fromCharacters(
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
  return set;
}

}  // namespace

os::Value NSStringAPEX::objectWithString(const os::Value& string) {
  if (!string.isString()) return os::Value();
  const std::string& text = string.str();
  return os::foundation::JSONSerialization::JSONObjectWithData(
      os::Data(text.begin(), text.end()), os::foundation::kJSONReadingMutableContainers);
}

std::string NSStringAPEX::urlStrWithUnencode(std::string_view string) {
  return os::stringByAddingPercentEncodingWithAllowedCharacters(string, unreservedCharacters());
}

std::string NSStringAPEX::randomNumWithCount(std::size_t count) {
  std::string out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The bound is the alphabet's length, 36, so the index runs from 0 to 35 and cannot pass the
    // end.
    out.push_back(kRandomAlphabet[os::crypto::randomUniform(kRandomAlphabet.size())]);
  }
  return out;
}

os::Value NSStringAPEX::parseOrder(const os::Value& orderStr) {
  if (!orderStr.isString()) return os::Value();
  os::MutableDict fields;
  for (const std::string& part : os::componentsSeparatedByString(orderStr.str(), "&")) {
    std::vector<std::string> pieces = os::componentsSeparatedByString(part, "=");
    // A part without "=" yields one piece, so this check must come before pieces[1] is read.
    if (pieces.size() <= 1) continue;
    std::string value = os::stringByReplacingOccurrencesOfString(pieces[1], "\"", "");
    // Tested after the quotes are gone, so d="" counts as empty and is left out.
    if (pieces[0].empty() || value.empty()) continue;
    fields.set(pieces[0], os::Value(std::move(value)));
  }
  return fields.value();
}
