// ZELTDataFormat: the small value tests and conversions of the channel layer:
// blank tests for server values, JSON text to containers, reserved-character
// escaping, the three-byte character test, the "random" and "sign" pieces of
// signed requests, the notch-screen test and the pixel size of an image.
//
// It also owns the channel's log form of arrays and dictionaries: an array
// prints "(\n\t<element>,\n...)", a dictionary "{\n\t<key> = <value>;\n...}\n",
// each element by its own "%@" text, so the Chinese texts of server replies
// stay readable in log lines. The form is the process-wide collection
// description; it is installed as soon as this class is linked in, and
// installLogDescriptions() installs it again (after a test has replaced it).
//
// Every operation is stateless and safe from any thread, except isBangsScreen
// (main queue: it reads the application's windows) and getImageSizeWithURL
// (blocks its thread while it reads).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "os/base/Value.h"
#include "os/graphics/Geometry.h"

class ZELTDataFormat {
 public:
  // YES for nil, the null object, "", "NULL", "(null)" and a text of white
  // space and line breaks only. Other values are judged by their "%@" text.
  static bool isBlankString(const os::Value& value);
  // NO only for a dictionary with at least one entry.
  static bool isBlankDictionary(const os::Value& value);
  // NO only for an array with at least one element.
  static bool isBlankArr(const os::Value& value);
  // YES from iOS 11 on when the application's first window has a bottom
  // safe-area inset above 0.
  static bool isBangsScreen();

  // The parsed JSON (mutable containers), or nil for nil, a non-text or a
  // parse error (logged as "json解析失败：%@"). The top level is not checked:
  // either call answers whatever the text holds.
  static os::Value dictionaryWithJsonString(const os::Value& jsonString);
  static os::Value arrayWithJsonString(const os::Value& jsonString);

  // The text with the 29 reserved characters  ?!@#$^&%*+,:;='"`<>()[]{}/\|
  // and the space written as %XX; everything else unchanged.
  static std::string urlEncodeStr(std::string_view text);
  // YES when any character takes three bytes in UTF-8 (U+0800 to U+FFFF).
  static bool isHasChineseChar(std::string_view text);

  // The longest server text shown to the player, in UTF-16 units.
  static constexpr std::size_t kShownServerTextLength = 256;
  // A text that came from a server as it may be shown to the player: a text
  // longer than kShownServerTextLength UTF-16 units is cut to that many and
  // "…" is appended; a character outside the basic plane (two units) is kept
  // or left out whole. Shorter texts are returned unchanged.
  static std::string serverTextForDisplay(std::string_view text);

  // A server value as a screen shows it: os::displayText (a text cut to
  // os::kDisplayTextMaxUnits UTF-16 units, a number as its decimal text,
  // anything else, missing or the null object included, as the empty text,
  // never "(null)" or a printed description).
  static std::string displayText(const os::Value& value);

  // "random": five decimal digits, 10000 to 99999.
  static std::string ZELTMD5GetRandomStr();
  // MD5 of the text's UTF-8 bytes as 32 lower-case hex digits.
  static std::string ZELTMD5WithNSString(std::string_view text);

  // Pixel size of the image at a URL (a URL value or a text); reads the whole
  // resource (over the network for a web address). Zero when unreadable.
  // Orientations 2, 3, 6 and 7 swap width and height.
  static os::graphics::Size getImageSizeWithURL(const os::Value& url);

  // The log forms of an array and a dictionary (see above).
  static std::string arrayLogDescription(const os::Value& array);
  static std::string dictionaryLogDescription(const os::Value& dictionary);
  // Installs both as the process's collection description.
  static void installLogDescriptions();
};
