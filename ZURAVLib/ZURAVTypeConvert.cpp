#include "ZURAVLib/ZURAVTypeConvert.h"

#include "os/crypto/Base64.h"

namespace {
constexpr std::size_t kLineLength = 64;
}

std::string ZURAVTypeConvert::newBase64Encode(const void* bytes, std::size_t length,
                                              bool separateLines, std::size_t* outLength) {
  std::string text;
  if (bytes != nullptr && length > 0) {
    os::crypto::Base64EncodeOptions options;
    options.lineLength = separateLines ? kLineLength : 0;
    options.lineEnding = "\r\n";
    text = os::crypto::base64Encode(
        os::crypto::ByteView(static_cast<const std::uint8_t*>(bytes), length), options);
  }
  if (outLength) *outLength = text.size();
  return text;
}

std::optional<std::string> ZURAVTypeConvert::NSData2Base64(const std::optional<os::Data>& data) {
  if (!data || data->empty()) return std::nullopt;
  return newBase64Encode(data->data(), data->size(), true, nullptr);
}
