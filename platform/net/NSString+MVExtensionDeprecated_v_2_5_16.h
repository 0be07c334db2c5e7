// NSString(MVExtensionDeprecated_v_2_5_16): the older names of the text
// operations, each forwarding to NSString_MVExtension's mk_ operation.
#pragma once

#include <string>
#include <string_view>

#include "os/base/URL.h"

struct NSString_MVExtensionDeprecated_v_2_5_16 {
  static std::string underlineFromCamel(std::string_view text);
  static std::string camelFromUnderline(std::string_view text);
  static std::string firstCharLower(std::string_view text);
  static std::string firstCharUpper(std::string_view text);
  static bool isPureInt(std::string_view text);
  static os::URLPtr url(std::string_view text);
};
