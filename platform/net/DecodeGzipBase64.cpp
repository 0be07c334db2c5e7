#include "platform/net/DecodeGzipBase64.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "os/base/Log.h"
#include "os/base/Strings.h"
#include "os/crypto/Base64.h"
#include "os/foundation/JSONSerialization.h"
#include "platform/net/DecodeGzipBase64Key.h"
#include "platform/net/rozLFCGzipUtillity.h"

namespace {

constexpr std::size_t kKeyLength = 64;
using KeyCodes = std::array<std::uint16_t, kKeyLength>;

// The key table's codes: the first UTF-16 unit of each entry. The table is a
// build constant, so its codes are worked out once (getArray itself still
// answers a new array on every call).
const KeyCodes& keyCodes() {
  static const KeyCodes codes = [] {
    const os::Value table = DecodeGzipBase64::getArray();
    KeyCodes result{};
    for (std::size_t i = 0; i < kKeyLength; ++i) {
      result[i] = static_cast<std::uint16_t>(os::unitAt(table[i].str(), 0));
    }
    return result;
  }();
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

// Whether every byte is below 0x80 (eight at a time); ASCII is valid UTF-8.
bool isASCII(const std::uint8_t* bytes, std::size_t size) {
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < size; ++i) {
    if (bytes[i] & 0x80) return false;
  }
  return true;
}

bool isValidUTF8(const os::Data& bytes) {
  return isASCII(bytes.data(), bytes.size()) ||
         os::isValidUTF8(
             std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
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

// The character of number `index` of the body: the number less its key code,
// kept to 16 bits.
char16_t unscramble(std::int32_t number, std::size_t index) {
  const std::int32_t difference = static_cast<std::int32_t>(static_cast<std::uint32_t>(number) -
                                                            keyCodes()[index % kKeyLength]);
  return static_cast<char16_t>(static_cast<std::uint16_t>(difference));
}

enum class Unscrambled { Done, NotBase64, NotASCII };

// Eight bytes from `p`, the first in the lowest byte.
std::uint64_t load8(const std::uint8_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

constexpr std::uint64_t kEachByte = 0x0101010101010101ull;

// The top bit of each byte of a word that is no ASCII digit. Each byte less
// '0' must be 0 to 9: adding 0x76 to its low seven bits sets its top bit
// when it is more than 9 (without carrying into the next byte), and a byte
// whose top bit is set already is no digit either.
std::uint64_t notDigits(std::uint64_t word) {
  const std::uint64_t values = word ^ (kEachByte * '0');
  return (((values & (kEachByte * 0x7f)) + kEachByte * 0x76) | values) & (kEachByte * 0x80);
}

// How many of a word's bytes, from the first, are ASCII digits (0 to 8).
unsigned leadingDigits(std::uint64_t word) {
  const std::uint64_t notDigit = notDigits(word);
  return notDigit == 0 ? 8 : static_cast<unsigned>(std::countr_zero(notDigit)) / 8;
}

// The value of a word's first `digits` bytes (1 to 8 ASCII digits), the
// first the most significant: the digits are moved to the top of the word,
// behind zeros, and pairs, fours and eights are combined by multiplication.
std::uint32_t digitsValue(std::uint64_t word, unsigned digits) {
  std::uint64_t v = (word ^ (kEachByte * '0')) << (8 * (8 - digits));
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000ff000000ffull) * (100 + (1000000ull << 32))) +
       (((v >> 16) & 0x000000ff000000ffull) * (1 + (10000ull << 32)))) >>
      32;
  return static_cast<std::uint32_t>(v);
}

// A part of `digits` plain digits (1 to 7) followed by its "_", as masks
// over the eight bytes read at its place. The check yields no width of its
// own, so a place worked out from a width that fits never waits for the
// bytes it checks.
struct PartWidth {
  explicit PartWidth(unsigned n)
      : digits(n),
        separatorBit(0x80ull << (8 * n)),
        checked((separatorBit << 1) - 1),
        separatorByte(std::uint64_t{0xff} << (8 * n)),
        separator(std::uint64_t{'_'} << (8 * n)) {}

  bool fits(std::uint64_t word) const {
    return (notDigits(word) & checked) == separatorBit && (word & separatorByte) == separator;
  }

  unsigned digits;
  std::uint64_t separatorBit;   // in notDigits: the separator is no digit
  std::uint64_t checked;        // the digits' and the separator's bytes
  std::uint64_t separatorByte;  // the separator's byte of the word
  std::uint64_t separator;      // and its value there
};

// The Base64 text of the numbers between the wrapper characters of an ASCII
// body, in one pass over the bytes. A part of up to seven plain digits
// (every part a server writes) is read eight bytes at a time; a part near
// the end, of up to nine digits, digit by digit; any other part goes through
// intValue. Ends early (NotBase64) at the first character outside ASCII,
// which no Base64 text holds, and hands a byte outside ASCII (NotASCII) back
// to the general path, which reads the text as UTF-8.
Unscrambled unscrambleASCII(const std::uint8_t* begin, const std::uint8_t* end,
                            std::string& base64) {
  const KeyCodes& key = keyCodes();
  // Every number takes a digit at least, and every one but the last a "_".
  base64.resize(static_cast<std::size_t>(end - begin) / 2 + 1);
  char* const first = base64.data();
  char* out = first;
  const std::uint8_t* p = begin;
  // A server writes numbers of one width (the key's codes are alike), so
  // the next part is taken to be as wide as the last one and checked: the
  // next part's place then does not wait for this part's bytes.
  PartWidth width(5);
  for (;;) {
    const std::uint8_t* q = p;
    std::uint32_t number = 0;
    bool read = false;
    if (end - p >= 8) {
      const std::uint64_t word = load8(p);
      if (width.fits(word)) {
        read = true;
      } else if (const unsigned digits = leadingDigits(word);
                 digits != 0 && digits != 8 && p[digits] == '_') {
        width = PartWidth(digits);
        read = true;
      }
      if (read) {
        number = digitsValue(word, width.digits);
        q = p + width.digits;
      }
    }
    if (!read) {
      while (q != end && q - p < 9 && static_cast<unsigned>(*q - '0') < 10) {
        number = number * 10 + static_cast<unsigned>(*q - '0');
        ++q;
      }
      if (q != end && *q != '_') {
        // White space, a sign, ten digits or more, or text after the digits.
        const std::uint8_t* partEnd = q;
        while (partEnd != end && *partEnd != '_') {
          if (*partEnd & 0x80) return Unscrambled::NotASCII;
          ++partEnd;
        }
        number = static_cast<std::uint32_t>(
            intValue(std::string_view(reinterpret_cast<const char*>(p), partEnd - p)));
        q = partEnd;
      }
    }
    const auto index = static_cast<std::size_t>(out - first);
    const auto unit =
        static_cast<std::uint16_t>(number - static_cast<std::uint32_t>(key[index % kKeyLength]));
    if (unit >= 0x80) return Unscrambled::NotBase64;
    *out++ = static_cast<char>(unit);
    if (q == end) {
      base64.resize(static_cast<std::size_t>(out - first));
      return Unscrambled::Done;
    }
    p = q + 1;
  }
}

// The general path for a body holding characters outside ASCII: the text is
// checked as UTF-8 and its wrapper characters (UTF-16 units) dropped.
std::optional<std::string> unscrambleUTF8(const os::Data& plain) {
  const std::string text = os::stringFromData(plain);
  if (!os::isValidUTF8(text)) return std::nullopt;
  std::string inner;
  const std::size_t length = os::length16(text);
  if (length >= 2) inner = os::substringWithRange(text, {1, length - 2});
  std::string base64;
  std::size_t index = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = inner.find('_', start);
    const std::string_view part = std::string_view(inner).substr(
        start, end == std::string::npos ? std::string::npos : end - start);
    // A lone surrogate can be no Base64 character; anything outside ASCII
    // fails the strict decoder.
    const char16_t unit = unscramble(intValue(part), index);
    if (unit >= 0x80) return std::nullopt;
    base64.push_back(static_cast<char>(unit));
    ++index;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return base64;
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
  const KeyCodes& key = keyCodes();
  // The Base64 text is ASCII: each byte is one UTF-16 unit, and a number is
  // at most 127 + 65535, five digits and its "_". The numbers are written
  // straight into the bytes to compress.
  std::optional<os::Data> text(std::in_place, base64.size() * 6 + 2);
  char* const first = reinterpret_cast<char*>(text->data());
  char* out = first;
  *out++ = 'x';
  for (std::size_t i = 0; i < base64.size(); ++i) {
    if (i != 0) *out++ = '_';
    const std::int32_t value = static_cast<std::int32_t>(static_cast<unsigned char>(base64[i])) +
                               static_cast<std::int32_t>(key[i % kKeyLength]);
    out = std::to_chars(out, first + text->size(), value).ptr;
  }
  *out++ = 'y';
  text->resize(static_cast<std::size_t>(out - first));
  return rozLFCGzipUtillity::gzipData(text);
}

os::Value DecodeGzipBase64::decodingJSON(const std::optional<os::Data>& body) {
  const std::optional<os::Data> plain = rozLFCGzipUtillity::uncompressZippedData(body);
  if (!plain || plain->empty()) return os::Value();
  // Drop the wrapper characters, whatever they are. In an ASCII body (the
  // usual case) they are its first and last bytes, and the text is valid
  // UTF-8 without a separate check.
  std::string base64;
  const std::uint8_t* const bytes = plain->data();
  const std::size_t size = plain->size();
  Unscrambled state = Unscrambled::NotASCII;
  if (!(bytes[0] & 0x80) && !(bytes[size - 1] & 0x80)) {
    state = size >= 2 ? unscrambleASCII(bytes + 1, bytes + size - 1, base64)
                      : unscrambleASCII(bytes, bytes, base64);
  }
  if (state == Unscrambled::NotBase64) return os::Value();
  if (state == Unscrambled::NotASCII) {
    std::optional<std::string> general = unscrambleUTF8(*plain);
    if (!general) return os::Value();
    base64 = std::move(*general);
  }
  auto decoded = os::crypto::base64Decode(base64);
  if (!decoded || !isValidUTF8(decoded.value())) return os::Value();
  return parseJSON(decoded.value());
}

os::Value DecodeGzipBase64::roz_decodingJSON(const std::optional<os::Data>& body) {
  const std::optional<os::Data> plain = rozLFCGzipUtillity::uncompressZippedData(body);
  if (!plain) return os::Value();
  return parseJSON(*plain);
}
