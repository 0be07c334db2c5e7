// DecodeGzipBase64: the scrambled body codec of the platform API.
//
// A scrambled body is, from outside in: a gzip stream of a UTF-8 text "x",
// numbers joined by "_", "y"; number i is the UTF-16 code of character i of
// a Base64 text plus the code of entry (i mod 64) of the codec key table; the
// Base64 text is that of the compact JSON of the parameters. Requests break
// their Base64 text into 64-character lines with CR LF (each of which takes a
// number and a key position); replies must carry one line, as the decoder
// takes only the Base64 alphabet and "=".
//
// Every operation is stateless and may run on any thread.
#pragma once

#include <optional>
#include <string>

#include "os/base/Data.h"
#include "os/base/Value.h"

class DecodeGzipBase64 {
 public:
  // The scrambled body of a JSON-writable object; nullopt (logged) when it
  // cannot be written as JSON or compressed.
  static std::optional<os::Data> codingJSON(const os::Value& object);
  // The object of a scrambled body (gzip or zlib); nil when the body is not
  // in the format, nil with a log line when its final text is no JSON.
  static os::Value decodingJSON(const std::optional<os::Data>& body);
  // JSON straight from a gzip or zlib body, with no unscrambling.
  static os::Value roz_decodingJSON(const std::optional<os::Data>& body);
  // The codec key table: a new array of 64 one-character texts.
  static os::Value getArray();
  // Each UTF-16 unit of the text as a one-character text, in order.
  static os::Value getArrayFromStr(const std::string& text);
};
