/*
 * Small helpers that need no state of their own: the screen size in portrait form, the window to
 * show things in, colours from hex text, one-colour images, and conversions between JSON text,
 * data and values. The screen and window helpers read the running application on each call. Most
 * input that cannot be converted gives nil or nullopt, but the hex reader gives 0 when it finds no
 * digit.
 */
#include "paysdk/MMPTools.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>

#include "os/base/Strings.h"
#include "os/foundation/JSONSerialization.h"
#include "os/graphics/Context.h"
#include "os/graphics/ImageContext.h"
#include "os/ui/Application.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"
#include "paysdk/NSString+APEX.h"

os::ui::Rect MMPTools::screenRect() {
  os::ui::Rect rect = os::ui::Screen::mainScreen().bounds();
  // The shorter side always becomes the width. Only a swapped height is cut to a whole number:
  // 1024.5 by 768 becomes 768 by 1024, while a portrait size is returned untouched.
  if (rect.size.width > rect.size.height) {
    double width = rect.size.width;
    rect.size.width = rect.size.height;
    rect.size.height = std::trunc(width);
  }
  return rect;
}

std::shared_ptr<os::ui::Window> MMPTools::keyWindow() {
  auto& app = os::ui::Application::sharedInstance();
  auto windows = app.windows();
  if (!windows.empty()) {
    const auto& first = windows.front();
    os::ui::Size screen = os::ui::Screen::mainScreen().bounds().size;
    os::ui::Size size = first->bounds().size;
    // The first window is taken only when it is visible and exactly as large as the screen;
    // otherwise the application's own key window is the answer, which may differ from the first.
    if (!first->isHidden() && size.width == screen.width && size.height == screen.height) {
      return first;
    }
  }
  return app.keyWindow();
}

std::optional<os::graphics::Color> MMPTools::colorWithHexStr(std::string_view string) {
  // The form is one leading character, which is skipped unread, and three pairs of digits:
  // "#FF8000" gives red 1, green 128 / 255 (about 0.502) and blue 0, with full opacity.
  if (string.size() != 7) return std::nullopt;
  std::string text = os::lowercaseASCII(string);
  double red = floatWithHexStr(std::string_view(text).substr(1, 2));
  double green = floatWithHexStr(std::string_view(text).substr(3, 2));
  double blue = floatWithHexStr(std::string_view(text).substr(5, 2));
  return os::graphics::Color::colorWithRed(red, green, blue, 1);
}

// Reads hex digits up to the first other character and scales them so that "ff" gives 1. Longer
// numbers give more than 1.
double MMPTools::floatWithHexStr(std::string_view string) {
  std::size_t i = 0;
  while (i < string.size() && std::isspace(static_cast<unsigned char>(string[i]))) ++i;
  if (i + 1 < string.size() && string[i] == '0' && (string[i + 1] == 'x' || string[i + 1] == 'X')) {
    i += 2;
  }
  std::uint64_t value = 0;
  for (; i < string.size() && std::isxdigit(static_cast<unsigned char>(string[i])); ++i) {
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(string[i])));
    value = value * 16 + static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    // The scan saturates like the platform's 32-bit hex scanner.
    if (value > std::numeric_limits<std::uint32_t>::max()) {
      // Limiting the value after each digit also keeps the next step, value * 16 + 15, far below
      // the 64-bit limit, however long the text is.
      value = std::numeric_limits<std::uint32_t>::max();
    }
  }
  return static_cast<double>(value) / 255.0;
}

os::graphics::ImagePtr MMPTools::imageWithColor(const os::graphics::Color& color,
                                                os::ui::Size size) {
  os::graphics::beginImageContextWithOptions(size, false, 1);
  if (auto context = os::graphics::getCurrentContext()) {
    context->setFillColor(color);
    context->fillRect(os::ui::Rect(0, 0, size.width, size.height));
  }
  // The image has to be fetched before the context is ended, and the end call must run on every
  // path to match the begin above.
  os::graphics::ImagePtr image = os::graphics::getImageFromCurrentImageContext();
  os::graphics::endImageContext();
  return image;
}

os::Value MMPTools::dictFromStr(std::string_view string) {
  if (string.empty()) return os::Value();
  return dictFromData(os::Value(os::Data(string.begin(), string.end())));
}

os::Value MMPTools::dictFromData(const os::Value& data) {
  // The type is checked before data.data() is read, so nil or a value of another type gives nil.
  if (!data.isData()) return os::Value();
  return os::foundation::JSONSerialization::JSONObjectWithData(data.data());
}

std::optional<os::Data> MMPTools::dataFromDict(const os::Value& dict) {
  if (!dict.isDict()) return std::nullopt;
  return os::foundation::JSONSerialization::dataWithJSONObject(dict);
}

std::string MMPTools::urlEncode(std::string_view string) {
  return NSStringAPEX::urlStrWithUnencode(string);
}
