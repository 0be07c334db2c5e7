// Parse, serialize, parse again: any document the codec accepts must be
// written back (compact or pretty, with or without escaping) as text that
// parses strictly to an equal value; rejected input must come with an error.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "game/ZELTJSON.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void checkError(const os::ErrorPtr& error) {
  check(error != nullptr);
  check(error->domain() == "ZJErrorDomain" && error->code() == -1);
  check(!error->localizedDescription().empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // First byte: parse options (low four bits) and serialize options (high bits).
  const ZJParseOptionFlags parseOptions = data[0] & 15;
  const ZJSerializeOptionFlags serializeOptions =
      ((data[0] >> 4) & 1 ? ZJSerializeOptionPretty : 0) |
      ((data[0] >> 5) & 1 ? ZJSerializeOptionEscapeUnicode : 0) |
      ((data[0] >> 6) & 1 ? ZJSerializeOptionEscapeForwardSlashes : 0);
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  os::ErrorPtr error;
  os::Value value = objectFromJSONStringWithParseOptions(text, parseOptions, &error);
  if (value.isNil()) {
    checkError(error);
    return 0;
  }
  check(error == nullptr);
  check(value.isArray() || value.isDict());

  // The same document through a long-lived decoder and as mutable containers.
  // (One decoder per option set, so its string cache spans many inputs.)
  static std::shared_ptr<JSONDecoder> decoders[16];
  auto& decoder = decoders[parseOptions];
  if (!decoder) decoder = JSONDecoder::decoderWithParseOptions(parseOptions);
  check(decoder->objectWithUTF8String(text.data(), text.size()).isEqual(value));
  os::Value mutableValue = mutableObjectFromJSONStringWithParseOptions(text, parseOptions);
  check(mutableValue.isMutableContainer() && mutableValue.isEqual(value));

  for (ZJSerializeOptionFlags options : {ZJSerializeOptionNone, serializeOptions}) {
    os::Value json = JSONStringWithOptions(value, options, &error);
    check(json.isString());
    os::Value back = objectFromJSONStringWithParseOptions(json.str(), 0, &error);
    check(back.isEqual(value));
    // Serializing the round-tripped value gives the same text.
    os::Value again = JSONStringWithOptions(back, options, nullptr);
    check(again.isString() && again.str() == json.str());
  }
  os::Value data2 = JSONDataWithOptions(mutableValue, serializeOptions, nullptr);
  check(data2.isData());
  return 0;
}
