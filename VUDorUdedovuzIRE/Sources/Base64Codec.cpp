/*
 * Turns bytes into Base64 text and back through two private workers, encode and decode, which hold
 * the argument checks and choose the os::crypto options. The public entry points only fix the
 * alphabet and padding, unpack a container into pointer and length, or turn the resulting text
 * into data. A change in either worker therefore reaches both the standard and the URL-safe
 * families. The text entry points add an ASCII check before decoding.
 */
#include "VUDorUdedovuzIRE/Sources/Base64Codec.h"

#include "os/crypto/Base64.h"

namespace {

// White space the codec skips beyond what os::crypto skips (9 to 13, 32).
constexpr std::uint8_t kNoBreakSpace = 160;
constexpr std::uint8_t kByte255 = 255;

}  // namespace

std::optional<std::string> Base64Codec::encode(const void* bytes, std::size_t length, bool webSafe,
                                               bool padded) {
  // Covers an empty container too, whatever its data pointer is, so the callers need no check of
  // their own.
  if (bytes == nullptr || length == 0) return std::nullopt;
  os::crypto::Base64EncodeOptions options;
  options.alphabet =
      webSafe ? os::crypto::Base64Alphabet::URLSafe : os::crypto::Base64Alphabet::Standard;
  // The byte 0xfb gives "+w==" with the standard alphabet and padding, and "-w" when URL-safe and
  // unpadded.
  options.padding = padded;
  std::string text = os::crypto::base64Encode(
      os::crypto::ByteView(static_cast<const std::uint8_t*>(bytes), length), options);
  if (text.empty()) return std::nullopt;
  return text;
}

// Cleans the input into a local text first, because os::crypto's own white space skipping does not
// cover 160 and 255. Input of nothing but skipped bytes ends up absent.
std::optional<os::Data> Base64Codec::decode(const void* bytes, std::size_t length, bool webSafe) {
  if (bytes == nullptr || length == 0) return std::nullopt;
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  // A zero byte ends the input; 160 and 255 are white space here too.
  std::string text;
  text.reserve(length);
  // The length test must stay first, since the input need not end in a zero byte. Stopping at a
  // zero also drops padding behind it: "YQ", zero, "==" is decoded as "YQ", which the URL-safe
  // form accepts and the standard form refuses.
  for (std::size_t i = 0; i < length && p[i] != 0; ++i) {
    if (p[i] == kNoBreakSpace || p[i] == kByte255) continue;
    text.push_back(static_cast<char>(p[i]));
  }
  os::crypto::Base64DecodeOptions options;
  options.alphabet =
      webSafe ? os::crypto::Base64Alphabet::URLSafe : os::crypto::Base64Alphabet::Standard;
  options.padding =
      webSafe ? os::crypto::Base64Padding::Optional : os::crypto::Base64Padding::Required;
  options.skip = os::crypto::Base64Skip::WhiteSpace;
  auto decoded = os::crypto::base64Decode(text, options);
  // Failure and an empty result are merged here, so callers cannot tell bad input from input that
  // held no bytes.
  if (!decoded || decoded->empty()) return std::nullopt;
  return std::move(decoded).value();
}

bool Base64Codec::isASCII(std::string_view text) {
  // The unsigned type matters: where plain char is signed, bytes from 0x80 up would be negative
  // and pass the test below.
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

std::optional<os::Data> Base64Codec::encodeData(const os::Data& data) {
  return encodeBytes(data.data(), data.size());
}

std::optional<os::Data> Base64Codec::encodeBytes(const void* bytes, std::size_t length) {
  auto text = encode(bytes, length, false, true);
  if (!text) return std::nullopt;
  return os::dataFromString(*text);
}

std::optional<std::string> Base64Codec::stringByEncodingData(const os::Data& data) {
  return encode(data.data(), data.size(), false, true);
}

std::optional<std::string> Base64Codec::stringByEncodingBytes(const void* bytes,
                                                              std::size_t length) {
  return encode(bytes, length, false, true);
}

std::optional<os::Data> Base64Codec::decodeData(const os::Data& data) {
  return decode(data.data(), data.size(), false);
}

std::optional<os::Data> Base64Codec::decodeBytes(const void* bytes, std::size_t length) {
  return decode(bytes, length, false);
}

std::optional<os::Data> Base64Codec::decodeString(std::string_view text) {
  // Must run before decode, which would otherwise skip 160 and 255 as white space. Empty text
  // passes this check and is turned away by decode's length test.
  if (!isASCII(text)) return std::nullopt;
  return decode(text.data(), text.size(), false);
}

std::optional<os::Data> Base64Codec::webSafeEncodeData(const os::Data& data, bool padded) {
  return webSafeEncodeBytes(data.data(), data.size(), padded);
}

std::optional<os::Data> Base64Codec::webSafeEncodeBytes(const void* bytes, std::size_t length,
                                                        bool padded) {
  auto text = encode(bytes, length, true, padded);
  if (!text) return std::nullopt;
  return os::dataFromString(*text);
}

std::optional<std::string> Base64Codec::stringByWebSafeEncodingData(const os::Data& data,
                                                                    bool padded) {
  return encode(data.data(), data.size(), true, padded);
}

std::optional<std::string> Base64Codec::stringByWebSafeEncodingBytes(const void* bytes,
                                                                     std::size_t length,
                                                                     bool padded) {
  return encode(bytes, length, true, padded);
}

std::optional<os::Data> Base64Codec::webSafeDecodeData(const os::Data& data) {
  return decode(data.data(), data.size(), true);
}

std::optional<os::Data> Base64Codec::webSafeDecodeBytes(const void* bytes, std::size_t length) {
  return decode(bytes, length, true);
}

std::optional<os::Data> Base64Codec::webSafeDecodeString(std::string_view text) {
  if (!isASCII(text)) return std::nullopt;
  return decode(text.data(), text.size(), true);
}
