// MMPTools: screen and window lookup, colours from hex text, solid-colour
// images, JSON conversions and URL escaping shared by the payment SDK's views
// and gateway. No state. The window, screen and image operations belong on
// the main thread; the JSON and escaping operations may run anywhere.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "os/base/Data.h"
#include "os/base/Value.h"
#include "os/graphics/Color.h"
#include "os/graphics/Image.h"
#include "os/ui/Types.h"

namespace os::ui {
class Window;
}

class MMPTools {
 public:
  // The main screen's bounds in portrait order: a landscape size has its
  // sides exchanged (the new height is the old width cut to a whole number).
  static os::ui::Rect screenRect();
  // The application's first window when it is shown and exactly as large as
  // the screen, else the application's key window.
  static std::shared_ptr<os::ui::Window> keyWindow();
  // "#rrggbb" (7 characters; the first is not examined) as an opaque colour;
  // nil for any other length.
  static std::optional<os::graphics::Color> colorWithHexStr(std::string_view string);
  // The unsigned hexadecimal number at the start of the text (0 when there is
  // none) divided by 255.
  static double floatWithHexStr(std::string_view string);
  // An image of the size (scale 1, not opaque) filled with the colour.
  static os::graphics::ImagePtr imageWithColor(const os::graphics::Color& color, os::ui::Size size);
  // The JSON value of the text's UTF-8 bytes; nil for an empty text.
  static os::Value dictFromStr(std::string_view string);
  // The JSON value (any top-level type, immutable containers) of a data
  // value; nil when it does not parse or the argument is not data.
  static os::Value dictFromData(const os::Value& data);
  // Compact JSON bytes of a dictionary; nil for anything else.
  static std::optional<os::Data> dataFromDict(const os::Value& dict);
  // The escaping of NSStringAPEX::urlStrWithUnencode.
  static std::string urlEncode(std::string_view string);
};
