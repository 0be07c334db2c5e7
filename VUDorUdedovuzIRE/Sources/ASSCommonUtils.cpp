#include "VUDorUdedovuzIRE/Sources/ASSCommonUtils.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "VUDorUdedovuzIRE/Sources/ASSFoldedOrder.h"
#include "VUDorUdedovuzIRE/Sources/ASSSecurityBase64Codec.h"
#include "VUDorUdedovuzIRE/Sources/VadUzuRAES.h"
#include "os/base/Describe.h"
#include "os/base/TimeZone.h"
#include "os/crypto/Digest.h"
#include "os/crypto/Hex.h"

namespace {

constexpr std::size_t kGzipChunk = 16384;

std::string_view upToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

}  // namespace

os::Value ASSCommonUtils::getValueFromDictionary(const os::Value& dictionary, std::string_view key,
                                                 const os::Value& defaultValue) {
  if (!dictionary.isDict()) return defaultValue;
  os::Value value = dictionary[key];
  return value.isString() ? value : defaultValue;
}

std::string ASSCommonUtils::getValueFromDictionary(const os::Value& dictionary,
                                                   std::string_view key,
                                                   const std::string& defaultValue) {
  if (!dictionary.isDict()) return defaultValue;
  os::Value value = dictionary[key];
  return value.isString() ? value.str() : defaultValue;
}

std::string ASSCommonUtils::getValueFromProperty(const std::optional<std::string>& value) {
  return value.value_or("");
}

bool ASSCommonUtils::isBlankString(const std::optional<std::string>& text) {
  if (!text) return true;
  return text->find_first_not_of(' ') == std::string::npos;
}

bool ASSCommonUtils::isBlankString(const std::string& text) {
  return text.find_first_not_of(' ') == std::string::npos;
}

bool ASSCommonUtils::isBlankString(const os::Value& text) {
  if (!text.isString()) return true;
  return isBlankString(std::optional<std::string>(text.str()));
}

std::string ASSCommonUtils::stringFromSortedDictionary(const os::Value& dictionary) {
  if (!dictionary.isDict()) return "";
  std::vector<std::string> keys = dictionary.keys();
  std::stable_sort(keys.begin(), keys.end(), assLessFolded);
  std::string text;
  for (const std::string& key : keys) {
    const os::Value value = dictionary[key];
    text += key + "=" + (value.isString() ? value.str() : os::describe(value)) + "&";
  }
  return text;
}

std::string ASSCommonUtils::sha1FromString(std::string_view text) {
  const std::string_view bytes = upToNul(text);
  return os::crypto::hexString(os::crypto::sha1(os::crypto::ByteView(bytes)));
}

std::optional<std::string> ASSCommonUtils::md5FromString(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return os::crypto::md5Hex(os::crypto::ByteView(upToNul(*text)));
}

std::optional<std::string> ASSCommonUtils::encryptWithAESandBASE64(
    const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto encrypted = aesEncryptWithKeyString(os::dataFromString(*text), kVadUzuRStorageKey);
  if (!encrypted) return std::nullopt;
  return ASSSecurityBase64Codec::stringByEncodingData(*encrypted);
}

std::optional<std::string> ASSCommonUtils::decryptStringWithBASE64andAES(
    const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto decoded = ASSSecurityBase64Codec::decodeString(*text);
  if (!decoded) return std::nullopt;
  auto plain = aesDecryptWithKeyString(decoded, kVadUzuRStorageKey);
  if (!plain || plain->empty()) return std::nullopt;
  return os::stringFromData(*plain);
}

std::optional<std::string> ASSCommonUtils::gzipAndBase64String(std::string_view text) {
  return encodeBase64Data(formatDataForServer(gzipData(os::dataFromString(text))));
}

std::optional<os::Data> ASSCommonUtils::gzipData(const std::optional<os::Data>& data) {
  if (!data || data->empty()) return std::nullopt;
  if (data->size() > UINT32_MAX) return std::nullopt;
  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::nullopt;
  os::Data out(kGzipChunk);
  stream.next_in = const_cast<Bytef*>(data->data());
  stream.avail_in = static_cast<uInt>(data->size());
  int status = Z_OK;
  while (status == Z_OK || status == Z_BUF_ERROR) {
    if (stream.total_out >= out.size()) out.resize(out.size() + kGzipChunk);
    stream.next_out = out.data() + stream.total_out;
    stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
    status = deflate(&stream, Z_FINISH);
    if (status == Z_BUF_ERROR && stream.avail_out != 0) break;  // no progress possible
  }
  const bool ok = status == Z_STREAM_END;
  const std::size_t produced = stream.total_out;
  deflateEnd(&stream);
  if (!ok) return std::nullopt;
  out.resize(produced);
  return out;
}

std::optional<os::Data> ASSCommonUtils::formatDataForServer(const std::optional<os::Data>& data) {
  if (!data) return std::nullopt;
  os::Data out = os::dataFromString("gzip");
  out.insert(out.end(), data->begin(), data->end());
  return out;
}

std::optional<std::string> ASSCommonUtils::encodeBase64Data(const std::optional<os::Data>& data) {
  if (!data || data->empty()) return std::nullopt;
  return ASSSecurityBase64Codec::stringByWebSafeEncodingData(*data, true);
}

std::optional<std::string> ASSCommonUtils::encodeBase64(const os::Data& data) {
  return ASSSecurityBase64Codec::stringByEncodingData(data);
}

ASSLocalTime ASSLocalTime::at(double secondsSince1970) {
  auto zone = os::TimeZone::systemTimeZone();
  const int offset = zone ? zone->secondsFromGMT(os::Date{secondsSince1970}) : 0;
  const std::time_t local = static_cast<std::time_t>(std::floor(secondsSince1970)) + offset;
  std::tm fields{};
  gmtime_r(&local, &fields);
  return {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
          fields.tm_hour,        fields.tm_min,     fields.tm_sec};
}
