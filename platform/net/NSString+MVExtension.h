// NSString(MVExtension): the text operations of the model mapping. Each
// returns the text itself when it is empty.
#pragma once

#include <string>
#include <string_view>

#include "os/base/URL.h"

struct NSString_MVExtension {
  // Every byte is lower-cased (ASCII); a byte that changed gets "_" before
  // it: userName gives user_name, URLString gives _u_r_l_string.
  static std::string mk_underlineFromCamel(std::string_view text);
  // Split on "_"; the first part stays, every later non-empty part gets its
  // first character upper-cased; joined: user_name gives userName, _id Id.
  static std::string mk_camelFromUnderline(std::string_view text);
  static std::string mk_firstCharLower(std::string_view text);
  static std::string mk_firstCharUpper(std::string_view text);
  // One integer read from the text (white space before it skipped) and
  // nothing after: 12 yes, 12a no, empty text no.
  static bool mk_isPureInt(std::string_view text);
  // The text percent-escaped as UTF-8, leaving ASCII letters, digits and
  // !$&'()*+,-./:;=?@_~%#[] as they are, made into a URL (nullptr when that
  // is no valid URL).
  static os::URLPtr mk_url(std::string_view text);
};
