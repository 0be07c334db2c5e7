/*
 * Gathers text helpers: percent-encoding, digests, checks of user input, the signed query string
 * of a web page, resource paths, order numbers and text measuring. The operations keep no state of
 * their own; getWebViewURLArgumentAt reads the user and game from ShareVale, and the path helpers
 * read the main bundle. The query string is built by encoding each stored value with
 * queryComponent and signing the unencoded user name through md5String.
 */
#include <cfloat>
#include <cmath>
#include <cstring>

#include "os/base/Date.h"
#include "os/base/Describe.h"
#include "os/base/Strings.h"
#include "os/crypto/Digest.h"
#include "os/crypto/Random.h"
#include "os/foundation/RegularExpression.h"
#include "os/foundation/StringEncoding.h"
#include "os/text/StringDrawing.h"
#include "platform/net/NSString+URLEncode.h"
#include "platform/net/ShareVale.h"

namespace {

// The pattern has to cover the whole text, even one without ^ and $. A pattern that gives no
// expression counts as no match.
bool matches(const char* pattern, const std::string& text) {
  auto expression = os::foundation::RegularExpression::regularExpressionWithPattern(pattern);
  return expression && expression->matchesEntireString(text);
}

const char* kEmailPattern =
    R"RE((?:[a-z0-9!#$%\&'*+/=?\^_`{|}~-]+(?:\.[a-z0-9!#$%\&'*+/=?\^_`{|}~-]+)*|"(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21\x23-\x5b\x5d-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])*")@(?:(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?|\[(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?|[a-z0-9-]*[a-z0-9]:(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21-\x5a\x53-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])+)\]))RE";

// The fixed app key of the user-centre signature.
constexpr const char* kWebViewAppKey = "bemk@!tav";

}  // namespace

std::string NSString_URLEncode::queryComponent(const std::string& text) {
  static const os::CharacterSet kUnreserved = os::CharacterSet::fromCharacters(
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
  return os::stringByAddingPercentEncodingWithAllowedCharacters(text, kUnreserved);
}

std::string NSString_URLEncode::md5String(const std::string& text) {
  // Measures by strlen, so the digest covers the text up to its first zero byte: "ab", zero, "c"
  // digests as "ab".
  return os::crypto::md5Hex(std::string_view(text.c_str(), std::strlen(text.c_str())));
}

// The caller must supply at least length bytes; zero or a negative length gives an empty text.
// Every byte yields two digits, so 0x0f becomes "0f".
std::string NSString_URLEncode::stringFromBytes(const unsigned char* bytes, std::int32_t length) {
  std::string out;
  static const char* hex = "0123456789abcdef";
  for (std::int32_t i = 0; i < length; ++i) {
    out.push_back(hex[bytes[i] >> 4]);
    out.push_back(hex[bytes[i] & 15]);
  }
  return out;
}

// Works on UTF-16 units but encodes whole characters: 中 has the GB 18030 bytes D6 D0 and becomes
// "%D6%D0". A receiver has to decode the result as GB 18030, unlike that of queryComponent.
std::string NSString_URLEncode::URLEncodedString(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  const std::u16string units = os::toUTF16(text);
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    // The range test comes first, so isalnum only ever gets ASCII values.
    if (unit < 0x80 && (std::isalnum(static_cast<unsigned char>(unit)) || unit == '-' ||
                        unit == '.' || unit == '_')) {
      out.push_back(static_cast<char>(unit));
      continue;
    }
    // One character (a surrogate pair whole) in GB 18030, byte by byte.
    std::size_t count = (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size()) ? 2 : 1;
    const std::string character = os::fromUTF16(units.substr(i, count));
    // Skips the second half of a pair; the loop's own step covers the first.
    i += count - 1;
    auto bytes = os::foundation::encodeString(character, os::foundation::StringEncoding::GB18030);
    // A character without an encoding is dropped and the rest of the text goes on.
    if (!bytes) continue;
    for (std::uint8_t b : *bytes) {
      out.push_back('%');
      out.push_back(hex[b >> 4]);
      out.push_back(hex[b & 15]);
    }
  }
  return out;
}

std::string NSString_URLEncode::trimmedWhitespaceString(const std::string& text) {
  return os::trimWhitespace(text);
}

std::string NSString_URLEncode::trimmedWhitespaceAndNewlineString(const std::string& text) {
  return os::trimWhitespaceAndNewlines(text);
}

bool NSString_URLEncode::isEmptyOrWhitespace(const std::string& text) {
  return text.empty() || trimmedWhitespaceString(text).empty();
}

bool NSString_URLEncode::isTelephone(const std::string& text) {
  // One match is enough. "01012345678" passes by the last pattern as 0, 10 and eight digits; with
  // a hyphen after 010 it matches none, as separators are not accepted.
  for (const char* pattern :
       {R"(^1(3[0-9]|5[0-35-9]|8[025-9])\d{8}$)", R"(^1(34[0-8]|(3[5-9]|5[017-9]|8[278])\d)\d{7}$)",
        R"(^1(3[0-2]|5[256]|8[56])\d{8}$)", R"(^1((33|53|8[09])[0-9]|349)\d{7}$)",
        R"(^0(10|2[0-5789]|\d{3})\d{7,8}$)"}) {
    if (matches(pattern, text)) return true;
  }
  return false;
}

bool NSString_URLEncode::isEmail(const std::string& text) {
  // The pattern lists only lower-case letters, so the text is lowered first and capitals in an
  // address don't matter.
  return matches(kEmailPattern, os::lowercaseASCII(text));
}

bool NSString_URLEncode::isWeakPswd(const std::string& text) {
  // True for 6 to 20 characters with at least one digit and one ASCII letter: "abc123" matches,
  // "abcdef" does not. The lookaheads consume nothing, which lets the length be counted over the
  // whole text.
  return matches(R"(^(?=.*\d.*)(?=.*[a-zA-Z].*).{6,20}$)", text);
}

bool NSString_URLEncode::isURL(const std::string& text) {
  return matches(R"([a-zA-z]+://[^\s]*)", text);
}

bool NSString_URLEncode::isNumber(const os::Value& text) {
  if (!text.isString() || text.str().empty()) return false;
  // Looks at the characters alone, not at their arrangement; a sign or a space makes it false.
  return text.str().find_first_not_of("0123456789.") == std::string::npos;
}

bool NSString_URLEncode::isSignWithUserName(const std::string& signature,
                                            const std::string& userName, const std::string& appKey,
                                            const std::string& sinceTime) {
  // The order and spelling of these fields must stay in step with the signature built in
  // getWebViewURLArgumentAt, or the two digests differ.
  return signature ==
         md5String(os::format("username=%@&appkey=%@&logintime=%@", userName, appKey, sinceTime));
}

// Numbers are encoded by their description. Any other kind, nil included, gives an empty text, so
// the query keeps the field with nothing after "=".
std::string NSString_URLEncode::queryComponent(const os::Value& value) {
  if (value.isString()) return queryComponent(value.str());
  const bool number = value.isInt() || value.isUInt() || value.isDouble();
  return number ? queryComponent(os::describe(value)) : std::string();
}

std::string NSString_URLEncode::getWebViewURLArgument() {
  return getWebViewURLArgumentAt(os::Date::now().timeIntervalSince1970);
}

std::string NSString_URLEncode::getWebViewURLArgumentAt(double now) {
  auto& store = ShareVale::sharedInstance();
  const os::Value userName = store.userName();
  // The signature covers the user name before encoding, while the query carries it encoded. The
  // time is formatted with the same "%.0f" in both places, so the signed seconds and the sent ones
  // are the same text.
  const std::string sign = md5String(os::format("username=%@&appkey=", userName) + kWebViewAppKey +
                                     os::format("&logintime=%.0f", now));
  const std::string gameID = NSString_URLEncode::queryComponent(store.gameID());
  return os::format("?gid=%@&gameid=%@&sid=%@&username=%@&logintime=%.0f&sign=%@&device=ios",
                    gameID, gameID, NSString_URLEncode::queryComponent(store.sid()),
                    NSString_URLEncode::queryComponent(userName), now, sign);
}

// The lookup only decides whether the resource bundle exists. The result is a relative name such
// as "ZURAR.bundle/icon.png", not the path found, and without the bundle it is the name alone.
std::string NSString_URLEncode::getImagePath(const std::string& name) {
  auto bundle = os::foundation::Bundle::mainBundle();
  const std::string path = bundle ? bundle->pathForResource("ZURAR", "bundle") : "";
  if (path.empty()) return name;
  return os::format("%@.bundle/%@", "ZURAR", name);
}

// Falls back in steps: the resource bundle, then the main bundle's own path, then an empty text
// when there is no main bundle. getSdkBundle opens whatever comes out.
std::string NSString_URLEncode::getBundlePath() {
  auto bundle = os::foundation::Bundle::mainBundle();
  if (!bundle) return "";
  const std::string path = bundle->pathForResource("ZURAR", "bundle");
  return path.empty() ? bundle->bundlePath() : path;
}

std::shared_ptr<os::foundation::Bundle> NSString_URLEncode::getSdkBundle() {
  return os::foundation::Bundle::bundleWithPath(getBundlePath());
}

std::string NSString_URLEncode::getOrderNumber() {
  const double milliseconds = std::round(os::Date::now().timeIntervalSince1970 * 1000);
  const std::uint32_t random = os::crypto::random32() + 1000u;  // wraps at 2^32
  // The random part is 0 to 9999 without padding, so the length varies: 1700000000000 with 42
  // gives "170000000000042".
  return os::format("%.f%ld", milliseconds, static_cast<long>(random % 10000));
}

std::string NSString_URLEncode::getNowTimeTimestamp() {
  return os::format("%0.f", os::Date::now().timeIntervalSince1970);
}

double NSString_URLEncode::getHeightWithText(const os::Value& text, double width, double fontSize) {
  std::string measured = text.isString() ? text.str() : "";
  // An empty text, or a value that is no text, is measured as one character, so it still gets the
  // height of a drawn line.
  if (measured.empty()) measured = "无";
  if (fontSize <= 0) fontSize = 13;
  if (width < 0) width = 0;
  os::text::Attributes attributes;
  attributes[os::text::kFontAttributeName] = os::text::Font::systemFontOfSize(fontSize);
  // The height limit is practically endless, which leaves the width alone to decide where lines
  // break.
  const auto rect =
      os::text::boundingRectWithSize(measured, {width, static_cast<double>(FLT_MAX)},
                                     os::text::kStringDrawingUsesLineFragmentOrigin, attributes);
  // Narrowing to float first removes tiny excesses: 20.000000001 becomes 20 and stays 20, where a
  // direct ceil would give 21.
  return std::ceil(static_cast<float>(rect.size.height));
}

os::text::AttributedString NSString_URLEncode::getPriceAttribute(const std::string& text,
                                                                 const os::text::FontPtr& font) {
  os::text::AttributedString attributed(text);
  // Leaves early because an empty text has no character at index 0 to ask about.
  if (attributed.length() == 0) return attributed;
  // Takes the whole composed character, so a surrogate pair or a combining mark is not split. For
  // "¥12" the font reaches only the sign; with no font the text stays unstyled.
  const os::Range16 first = os::rangeOfComposedCharacterSequenceAtIndex(text, 0);
  if (font) attributed.addAttribute(os::text::kFontAttributeName, font, {0, first.length});
  return attributed;
}
