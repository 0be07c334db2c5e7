#include "platform/net/DecodeGzipBase64.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "os/base/Log.h"
#include "os/base/Strings.h"
#include "os/crypto/Base64.h"
#include "os/foundation/JSONSerialization.h"
#include "platform/net/DecodeGzipBase64Key.h"
#include "platform/net/rozLFCGzipUtillity.h"

namespace {

// The key table's codes: the first UTF-16 unit of each entry.
std::vector<std::uint16_t> keyCodes() {
  const os::Value table = DecodeGzipBase64::getArray();
  std::vector<std::uint16_t> codes;
  codes.reserve(table.count());
  for (std::size_t i = 0; i < table.count(); ++i) {
    codes.push_back(static_cast<std::uint16_t>(os::unitAt(table[i].str(), 0)));
  }
  return codes;
}

// The leading decimal integer of a part (after optional white space and
// sign); 0 when there is none. Saturates like the platform's intValue.
std::int32_t intValue(std::string_view part) {
  std::size_t i = 0;
  while (i < part.size() && (part[i] == ' ' || part[i] == '\t' || part[i] == '\n' ||
                             part[i] == '\r' || part[i] == '\v' || part[i] == '\f')) {
    ++i;
  }
  bool negative = false;
  if (i < part.size() && (part[i] == '+' || part[i] == '-')) negative = part[i++] == '-';
  std::int64_t value = 0;
  for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i) {
    value = value * 10 + (part[i] - '0');
    if (value > INT32_MAX) value = static_cast<std::int64_t>(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

os::Value parseJSON(const os::Data& bytes) {
  os::ErrorPtr error;
  os::Value object = os::foundation::JSONSerialization::JSONObjectWithData(
      bytes, os::foundation::kJSONReadingMutableLeaves, &error);
  if (object.isNil()) {
    os::log("JSON序列化失败----%@", error ? error->description() : std::string("(null)"));
  }
  return object;
}

}  // namespace

os::Value DecodeGzipBase64::getArray() {
  using namespace DecodeGzipBase64Key;
  return os::Value::array({k00, k01, k02, k03, k04, k05, k06, k07, k08, k09, k10, k11, k12,
                           k13, k14, k15, k16, k17, k18, k19, k20, k21, k22, k23, k24, k25,
                           k26, k27, k28, k29, k30, k31, k32, k33, k34, k35, k36, k37, k38,
                           k39, k40, k41, k42, k43, k44, k45, k46, k47, k48, k49, k50, k51,
                           k52, k53, k54, k55, k56, k57, k58, k59, k60, k61, k62, k63});
}

os::Value DecodeGzipBase64::getArrayFromStr(const std::string& text) {
  const std::u16string units = os::toUTF16(text);
  std::vector<os::Value> characters;
  characters.reserve(units.size());
  for (char16_t unit : units) characters.emplace_back(os::fromUTF16(std::u16string(1, unit)));
  return os::Value::array(std::move(characters));
}

std::optional<os::Data> DecodeGzipBase64::codingJSON(const os::Value& object) {
  os::ErrorPtr error;
  auto json = os::foundation::JSONSerialization::dataWithJSONObject(object, 0, &error);
  if (!json) {
    os::log("JSON序列化失败----%@", error ? error->description() : std::string("(null)"));
    return std::nullopt;
  }
  os::crypto::Base64EncodeOptions options;
  options.lineLength = 64;
  options.lineEnding = "\r\n";
  const std::string base64 = os::crypto::base64Encode(*json, options);
  const std::vector<std::uint16_t> key = keyCodes();
  std::string text;
  text.reserve(base64.size() * 4 + 2);
  text.push_back('x');
  // The Base64 text is ASCII: each byte is one UTF-16 unit.
  for (std::size_t i = 0; i < base64.size(); ++i) {
    if (i != 0) text.push_back('_');
    const std::int32_t value = static_cast<std::int32_t>(static_cast<unsigned char>(base64[i])) +
                               static_cast<std::int32_t>(key[i % key.size()]);
    text += std::to_string(value);
  }
  text.push_back('y');
  return rozLFCGzipUtillity::gzipData(os::dataFromString(text));
}

os::Value DecodeGzipBase64::decodingJSON(const std::optional<os::Data>& body) {
  const std::optional<os::Data> plain = rozLFCGzipUtillity::uncompressZippedData(body);
  if (!plain || plain->empty()) return os::Value();
  const std::string text = os::stringFromData(*plain);
  if (!os::isValidUTF8(text)) return os::Value();
  // Drop the wrapper characters, whatever they are (UTF-16 units); plain
  // ASCII ends, the usual case, are cut without converting the text.
  std::string inner;
  if (static_cast<unsigned char>(text.front()) < 0x80 &&
      static_cast<unsigned char>(text.back()) < 0x80) {
    if (text.size() >= 2) inner = text.substr(1, text.size() - 2);
  } else {
    const std::size_t length = os::length16(text);
    if (length >= 2) inner = os::substringWithRange(text, {1, length - 2});
  }
  const std::vector<std::uint16_t> key = keyCodes();
  std::u16string unscrambled;
  unscrambled.reserve(inner.size() / 3 + 1);
  std::size_t index = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = inner.find('_', start);
    const std::string_view part = std::string_view(inner).substr(
        start, end == std::string::npos ? std::string::npos : end - start);
    const std::int32_t difference = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(intValue(part)) - key[index % key.size()]);
    unscrambled.push_back(static_cast<char16_t>(static_cast<std::uint16_t>(difference)));
    ++index;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // A lone surrogate can be no Base64 character; anything outside ASCII
  // fails the strict decoder below.
  std::string base64;
  base64.reserve(unscrambled.size());
  for (char16_t unit : unscrambled) {
    if (unit >= 0x80) return os::Value();
    base64.push_back(static_cast<char>(unit));
  }
  auto decoded = os::crypto::base64Decode(base64);
  if (!decoded) return os::Value();
  const std::string json = os::stringFromData(decoded.value());
  if (!os::isValidUTF8(json)) return os::Value();
  return parseJSON(decoded.value());
}

os::Value DecodeGzipBase64::roz_decodingJSON(const std::optional<os::Data>& body) {
  const std::optional<os::Data> plain = rozLFCGzipUtillity::uncompressZippedData(body);
  if (!plain) return os::Value();
  return parseJSON(*plain);
}
