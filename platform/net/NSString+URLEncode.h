// NSString(URLEncode): the platform layer's text helpers: MD5, trimming,
// escaping, validators, the ZURAR.bundle paths, the order number, the Unix
// time, the user-centre query text and two layout helpers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "os/base/Value.h"
#include "os/foundation/Bundle.h"
#include "os/text/AttributedString.h"
#include "os/text/Font.h"

struct NSString_URLEncode {
  // MD5 of the UTF-8 bytes up to the first NUL, 32 lower-case hex digits.
  static std::string md5String(const std::string& text);
  // Each byte as "%02x"; "" for a count of 0 or less.
  static std::string stringFromBytes(const unsigned char* bytes, std::int32_t length);
  // Percent-escaped per byte of the GB 18030 encoding; letters, digits,
  // "-", "." and "_" stay.
  static std::string URLEncodedString(const std::string& text);
  // The text as one query component: everything but ASCII letters, digits
  // and "-._~" percent-escaped (UTF-8 bytes), so plain values stay as they
  // are and "&", "=", "#", "+" and spaces cannot split or end a value.
  static std::string queryComponent(const std::string& text);
  // A setting or reply value as one query component: a text or a number
  // (not a Boolean) as its "%@" text; a missing value, the null object or
  // any other kind as the empty component (never "(null)" or "<null>").
  static std::string queryComponent(const os::Value& value);

  static std::string trimmedWhitespaceString(const std::string& text);
  static std::string trimmedWhitespaceAndNewlineString(const std::string& text);
  static bool isEmptyOrWhitespace(const std::string& text);

  static bool isTelephone(const std::string& text);
  static bool isEmail(const std::string& text);
  static bool isWeakPswd(const std::string& text);
  static bool isURL(const std::string& text);
  // Non-nil, non-empty and only "0123456789.".
  static bool isNumber(const os::Value& text);

  static bool isSignWithUserName(const std::string& signature, const std::string& userName,
                                 const std::string& appKey, const std::string& sinceTime);
  // "?gid=..&gameid=..&sid=..&username=..&logintime=..&sign=..&device=ios"
  // from ShareVale; values escaped as query components, signed raw.
  static std::string getWebViewURLArgument();
  // The same for a given time (seconds since 1970).
  static std::string getWebViewURLArgumentAt(double now);

  static std::string getImagePath(const std::string& name);
  static std::string getBundlePath();
  static std::shared_ptr<os::foundation::Bundle> getSdkBundle();

  static std::string getOrderNumber();
  static std::string getNowTimeTimestamp();

  // Height of the text in the system font of the size within the width,
  // rounded up; nil or "" measures "无", a size of 0 or less means 13, a
  // negative width 0.
  static double getHeightWithText(const os::Value& text, double width, double fontSize);
  // The text with its first character in the font; "" gives an empty text.
  static os::text::AttributedString getPriceAttribute(const std::string& text,
                                                      const os::text::FontPtr& font);
};
