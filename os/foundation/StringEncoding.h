// Text encodings over ICU (NSString's encoding conversions). Texts are
// UTF-8 in memory; these convert them to and from the bytes of another
// encoding. A conversion that cannot be made (bytes that are not valid in the
// source encoding, characters the target cannot hold) answers nullopt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "os/base/Data.h"

namespace os::foundation {

// The platform's encoding numbers.
enum class StringEncoding : std::uint32_t {
  ASCII = 1,
  // 7-bit ASCII in which every other UTF-16 code unit is written "\u" and
  // four hexadecimal digits (upper case when writing, either case when
  // reading) and a backslash is written "\\". Reading fails on bytes above
  // 0x7F, on a backslash followed by anything else, and on escapes that leave
  // an unpaired surrogate (a UTF-8 text cannot hold one).
  NonLossyASCII = 7,
  UTF8 = 4,
  ISOLatin1 = 5,
  UTF16 = 10,  // with a byte-order mark when writing (big-endian); reading honours a mark
  UTF16BigEndian = 0x90000100,
  UTF16LittleEndian = 0x94000100,
  GB18030 = 0x80000632,
};

// allowLossy: characters the target cannot hold become '?' instead of failing.
std::optional<Data> encodeString(std::string_view utf8, StringEncoding encoding,
                                 bool allowLossy = false);
std::optional<std::string> decodeString(const Data& bytes, StringEncoding encoding);

// By IANA character-set name, case-insensitively ("utf-8", "UTF-16LE",
// "gb18030", "GBK" (read as GB 18030, its superset), "us-ascii",
// "iso-8859-1", ...); nullopt for names not listed above.
std::optional<StringEncoding> encodingForIANAName(std::string_view name);
// The IANA name of an encoding ("utf-8", "utf-16be", "gb18030", ...); ""
// for the non-lossy ASCII form, which has none.
std::string ianaNameForEncoding(StringEncoding encoding);

}  // namespace os::foundation
