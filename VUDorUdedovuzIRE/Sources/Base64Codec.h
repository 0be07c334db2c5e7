// Base64Codec: the security SDK's Base64 codec, standard alphabet and the
// URL- and file-name-safe one (RFC 4648), over os::crypto's encoder and
// strict decoder. ZURAVBase64Codec, ASSSecurityBase64Codec and
// VadUzuRCryptoBase64Codec are this one codec under the names their users
// know it by.
//
// Rules on top of os::crypto:
// - An absent result means no result at all: empty input, and input that
//   decodes to no bytes, give absent in both directions.
// - Decoding: a zero byte ends the input; the bytes 160 and 255 count as
//   white space like 9 to 13 and 32, and white space anywhere is skipped.
//   The standard decoder requires "=" padding, the URL-safe one takes it or
//   leaves it; a wrong "=", a lone last character or non-zero leftover bits
//   fail the whole decode, as does any character outside the alphabet.
// - Standard encoding always pads; URL-safe encoding pads when asked.
// - Text entry points take ASCII only (anything else gives absent).
// Stateless; every operation is safe on any thread. Nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "os/base/Data.h"

class Base64Codec {
 public:
  // --- standard alphabet, padding always written / required ---
  static std::optional<os::Data> encodeData(const os::Data& data);
  static std::optional<os::Data> encodeBytes(const void* bytes, std::size_t length);
  static std::optional<std::string> stringByEncodingData(const os::Data& data);
  static std::optional<std::string> stringByEncodingBytes(const void* bytes, std::size_t length);
  static std::optional<os::Data> decodeData(const os::Data& data);
  static std::optional<os::Data> decodeBytes(const void* bytes, std::size_t length);
  static std::optional<os::Data> decodeString(std::string_view text);

  // --- URL-safe alphabet, padding as asked / optional ---
  static std::optional<os::Data> webSafeEncodeData(const os::Data& data, bool padded);
  static std::optional<os::Data> webSafeEncodeBytes(const void* bytes, std::size_t length,
                                                    bool padded);
  static std::optional<std::string> stringByWebSafeEncodingData(const os::Data& data, bool padded);
  static std::optional<std::string> stringByWebSafeEncodingBytes(const void* bytes,
                                                                 std::size_t length, bool padded);
  static std::optional<os::Data> webSafeDecodeData(const os::Data& data);
  static std::optional<os::Data> webSafeDecodeBytes(const void* bytes, std::size_t length);
  static std::optional<os::Data> webSafeDecodeString(std::string_view text);

 private:
  static std::optional<std::string> encode(const void* bytes, std::size_t length, bool webSafe,
                                           bool padded);
  static std::optional<os::Data> decode(const void* bytes, std::size_t length, bool webSafe);
  static bool isASCII(std::string_view text);
};
