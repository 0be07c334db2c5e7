// ASSCommonUtils: small shared operations of the security SDK: dictionary
// reads with defaults, the blank test, the sorted key=value& text and its
// SHA-1, MD5, the stored-item encryption and the upload encoding
// ("gzip" + gzip member, web-safe Base64 with padding).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "os/base/Data.h"
#include "os/base/Value.h"

class ASSCommonUtils {
 public:
  // The value under the key when it is a string, else the default.
  static os::Value getValueFromDictionary(const os::Value& dictionary, std::string_view key,
                                          const os::Value& defaultValue);
  static std::string getValueFromDictionary(const os::Value& dictionary, std::string_view key,
                                            const std::string& defaultValue);
  static std::string getValueFromProperty(const std::optional<std::string>& value);
  // Absent, empty or only U+0020 spaces.
  static bool isBlankString(const std::optional<std::string>& text);
  static bool isBlankString(const os::Value& text);
  static bool isBlankString(const std::string& text);
  // "k=v&" over the keys sorted case-insensitively (ASCII folding).
  static std::string stringFromSortedDictionary(const os::Value& dictionary);
  static std::string sha1FromString(std::string_view text);
  static std::optional<std::string> md5FromString(const std::optional<std::string>& text);

  static std::optional<std::string> encryptWithAESandBASE64(const std::optional<std::string>& text);
  static std::optional<std::string> decryptStringWithBASE64andAES(
      const std::optional<std::string>& text);

  static std::optional<std::string> gzipAndBase64String(std::string_view text);
  static std::optional<os::Data> gzipData(const std::optional<os::Data>& data);
  static std::optional<os::Data> formatDataForServer(const std::optional<os::Data>& data);
  static std::optional<std::string> encodeBase64Data(const std::optional<os::Data>& data);
  static std::optional<std::string> encodeBase64(const os::Data& data);
};

// Calendar fields of a moment (seconds since 1970) in the device's time zone.
struct ASSLocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  static ASSLocalTime at(double secondsSince1970);
};
