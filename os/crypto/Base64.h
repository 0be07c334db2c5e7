// Base64 (RFC 4648): the standard alphabet and the URL- and file-name-safe
// one, with "=" padding, optional line breaks, and a strict decoder that says
// what it refuses.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "os/base/Data.h"
#include "os/crypto/ByteView.h"
#include "os/crypto/Result.h"

namespace os::crypto {

enum class Base64Alphabet {
  Standard,  // "+" and "/" for 62 and 63
  URLSafe,   // "-" and "_"
};

struct Base64EncodeOptions {
  Base64Alphabet alphabet = Base64Alphabet::Standard;
  bool padding = true;
  // 0: one line. Otherwise a line ending after every lineLength characters
  // except at the very end (the platform offers 64 and 76).
  std::size_t lineLength = 0;
  std::string_view lineEnding = "\r\n";
};

std::string base64Encode(ByteView bytes, const Base64EncodeOptions& options = {});

enum class Base64Padding {
  Required,  // the last group must be completed with "=" (the platform's decoder)
  Optional,  // a last group without "=" is accepted; "=" present must still be right
};

enum class Base64Skip {
  Nothing,     // any character outside the alphabet fails the decoding, CR and LF too
  WhiteSpace,  // space, tab, CR, LF, vertical tab and form feed are skipped
  Unknown,     // every character outside the alphabet and "=" is skipped
};

struct Base64DecodeOptions {
  Base64Alphabet alphabet = Base64Alphabet::Standard;
  Base64Padding padding = Base64Padding::Required;
  Base64Skip skip = Base64Skip::Nothing;
};

// Decodes text; empty text gives empty data. Refused, with a text naming the
// character and its offset where there is one: a character outside the
// alphabet (unless skipped), a lone character in the last group, missing or
// surplus "=", anything but "=" (and skipped characters) after padding
// starts, and a last character whose unused low bits are not zero.
Result<Data> base64Decode(std::string_view text, const Base64DecodeOptions& options = {});

}  // namespace os::crypto
