/*
 * Converts the JSON values of a scene into colors, geometry, fonts and images, and a font back
 * into a value. The readers accept several spellings of the same thing and report one they cannot
 * read with an empty optional or a null pointer, leaving the reaction to the caller. Numbers must
 * be real JSON numbers; a string such as "12" is not converted.
 */
#include "os/ui/SceneValues.h"

#include <array>
#include <cctype>
#include <map>

namespace os::ui::scene {

namespace {

std::optional<double> number(const Value& v) {
  if (!v.isNumber()) return std::nullopt;
  return v.doubleValue();
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // The cast to unsigned char matters because tolower is undefined for negative values, which a
  // plain char can hold.
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Expects a string that starts with '#', as colorFrom has checked. Six digits are red, green and
// blue with alpha left at 1, and eight add alpha at the end: "#FF8000" gives 1.0, 128/255 (about
// 0.502), 0 and alpha 1.
std::optional<Color> hexColor(const std::string& s) {
  std::string h = s.substr(1);
  if (h.size() != 6 && h.size() != 8) return std::nullopt;
  double parts[4] = {0, 0, 0, 1};
  for (std::size_t i = 0; i < h.size() / 2; ++i) {
    int hi = hexDigit(h[2 * i]);
    int lo = hexDigit(h[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    parts[i] = (hi * 16 + lo) / 255.0;
  }
  return Color::colorWithRed(parts[0], parts[1], parts[2], parts[3]);
}

// [a, b, c, d] or a dictionary with the four keys.
std::optional<std::array<double, 4>> four(const Value& v, const char* k0, const char* k1,
                                          const char* k2, const char* k3) {
  // Either all four numbers are there or the result is empty; no missing one is filled in with
  // zero. List items are taken in the order of the keys, and extra dictionary keys are ignored.
  std::array<double, 4> out{};
  if (v.isArray() && v.count() == 4) {
    for (std::size_t i = 0; i < 4; ++i) {
      auto n = number(v[i]);
      if (!n) return std::nullopt;
      out[i] = *n;
    }
    return out;
  }
  if (v.isDict()) {
    const char* keys[4] = {k0, k1, k2, k3};
    for (std::size_t i = 0; i < 4; ++i) {
      auto n = number(v[keys[i]]);
      if (!n) return std::nullopt;
      out[i] = *n;
    }
    return out;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Color> colorFrom(const Value& v) {
  if (v.isString()) {
    const std::string& s = v.str();
    if (!s.empty() && s[0] == '#') return hexColor(s);
    static const std::map<std::string, Color> names = {
        {"white", Color::whiteColor()},       {"black", Color::blackColor()},
        {"clear", Color::clearColor()},       {"red", Color::redColor()},
        {"green", Color::greenColor()},       {"blue", Color::blueColor()},
        {"gray", Color::grayColor()},         {"lightGray", Color::lightGrayColor()},
        {"darkGray", Color::darkGrayColor()}, {"yellow", Color::yellowColor()},
        {"orange", Color::orangeColor()},
    };
    auto it = names.find(s);
    if (it != names.end()) return it->second;
    return std::nullopt;
  }
  if (v.isArray() && (v.count() == 3 || v.count() == 4)) {
    // Three items leave alpha at 1. The numbers are passed on unscaled, so they are fractions like
    // the ones hexColor produces: [1, 0.5, 0] is an opaque orange.
    double c[4] = {0, 0, 0, 1};
    for (std::size_t i = 0; i < v.count(); ++i) {
      auto n = number(v[i]);
      if (!n) return std::nullopt;
      c[i] = *n;
    }
    return Color::colorWithRed(c[0], c[1], c[2], c[3]);
  }
  if (v.isDict() && v.contains("white")) {
    // A missing alpha means 1, but one that is present and not a number makes the whole color
    // unreadable.
    auto a = v.contains("alpha") ? number(v["alpha"]) : std::optional<double>(1.0);
    auto w = number(v["white"]);
    if (!w || !a) return std::nullopt;
    return Color::colorWithWhite(*w, *a);
  }
  return std::nullopt;
}

std::optional<Rect> rectFrom(const Value& v) {
  auto f = four(v, "x", "y", "width", "height");
  if (!f) return std::nullopt;
  return Rect((*f)[0], (*f)[1], (*f)[2], (*f)[3]);
}

std::optional<Size> sizeFrom(const Value& v) {
  if (v.isArray() && v.count() == 2 && v[0].isNumber() && v[1].isNumber()) {
    return Size{v[0].doubleValue(), v[1].doubleValue()};
  }
  if (v.isDict() && v["width"].isNumber() && v["height"].isNumber()) {
    return Size{v["width"].doubleValue(), v["height"].doubleValue()};
  }
  return std::nullopt;
}

std::optional<EdgeInsets> insetsFrom(const Value& v) {
  // The list form follows this order, so [1, 2, 3, 4] is top 1, left 2, bottom 3, right 4.
  auto f = four(v, "top", "left", "bottom", "right");
  if (!f) return std::nullopt;
  return EdgeInsets{(*f)[0], (*f)[1], (*f)[2], (*f)[3]};
}

// A bare number is a system font of that size. In a dictionary "size" is required, and "name"
// takes precedence, so a "weight" beside it is not read.
text::FontPtr fontFrom(const Value& v) {
  if (v.isNumber()) return text::Font::systemFontOfSize(v.doubleValue());
  if (!v.isDict() || !v["size"].isNumber()) return nullptr;
  double size = v["size"].doubleValue();
  if (v["name"].isString()) return text::Font::fontWithName(v["name"].str(), size);
  double weight = text::kFontWeightRegular;
  Value w = v["weight"];
  if (w.isNumber()) {
    weight = w.doubleValue();
  } else if (w.isString()) {
    static const std::map<std::string, double> weights = {
        {"ultraLight", text::kFontWeightUltraLight},
        {"thin", text::kFontWeightThin},
        {"light", text::kFontWeightLight},
        {"regular", text::kFontWeightRegular},
        {"medium", text::kFontWeightMedium},
        {"semibold", text::kFontWeightSemibold},
        {"bold", text::kFontWeightBold},
    };
    auto it = weights.find(w.str());
    // An unknown weight name refuses the font, while a missing weight, or one that is neither
    // number nor string, stays regular.
    if (it == weights.end()) return nullptr;
    weight = it->second;
  }
  return text::Font::systemFontOfSize(size, weight);
}

ImagePtr imageFrom(const Value& v) {
  // A value that already holds an image, such as one resolved from an "@image" tag, is used
  // directly; a string is looked up by name.
  if (auto img = v.objectAs<graphics::Image>()) return img;
  if (v.isString()) return graphics::Image::imageNamed(v.str());
  return nullptr;
}

// The keys are ones fontFrom reads. Since "name" is among them, reading the result back goes by
// name and size, not by weight.
Value toValue(const text::FontPtr& font) {
  if (!font) return Value();
  return Value::dict(
      {{"name", font->fontName()}, {"size", font->pointSize()}, {"weight", font->weight()}});
}

}  // namespace os::ui::scene
