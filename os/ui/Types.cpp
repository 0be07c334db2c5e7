/*
 * Converts geometry and colours to and from the generic Value form, writing plain number arrays
 * and reading back arrays and, for most types, keyed dictionaries. The typed readers report no
 * error and fall back to a default or to whatever the elements convert to. numbersFromValue is
 * strict instead: it returns exactly as many numbers as there are keys, or nothing, so its caller
 * can tell bad input from zeros.
 */
#include "os/ui/Types.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include "os/ui/PropertyTypes.h"

namespace os::ui {

namespace {
double at(const Value& v, std::size_t i) { return v[i].doubleValue(); }
}  // namespace

Value toValue(Point p) { return Value::array({p.x, p.y}); }
Value toValue(Size s) { return Value::array({s.width, s.height}); }
Value toValue(const Rect& r) {
  return Value::array({r.origin.x, r.origin.y, r.size.width, r.size.height});
}
Value toValue(const AffineTransform& t) { return Value::array({t.a, t.b, t.c, t.d, t.tx, t.ty}); }
Value toValue(const Color& c) {
  // A pattern has no single set of components, so it is written as fully transparent black.
  if (c.model() == Color::Model::Pattern) return Value::array({0.0, 0.0, 0.0, 0.0});
  return Value::array({c.red(), c.green(), c.blue(), c.alpha()});
}

Point pointFromValue(const Value& v) {
  if (v.isDict()) return {v["x"].doubleValue(), v["y"].doubleValue()};
  return {at(v, 0), at(v, 1)};
}

Size sizeFromValue(const Value& v) {
  if (v.isDict()) return {v["width"].doubleValue(), v["height"].doubleValue()};
  return {at(v, 0), at(v, 1)};
}

Rect rectFromValue(const Value& v) {
  if (v.isDict()) {
    return Rect(v["x"].doubleValue(), v["y"].doubleValue(), v["width"].doubleValue(),
                v["height"].doubleValue());
  }
  return Rect(at(v, 0), at(v, 1), at(v, 2), at(v, 3));
}

AffineTransform transformFromValue(const Value& v) {
  // Fewer than six entries give the identity rather than a partly filled matrix; entries past the
  // sixth are ignored.
  if (!v.isArray() || v.count() < 6) return graphics::identity();
  return AffineTransform{at(v, 0), at(v, 1), at(v, 2), at(v, 3), at(v, 4), at(v, 5)};
}

Color colorFromValue(const Value& v) {
  if (v.isArray()) {
    // Two entries mean white and alpha: [0.5, 1] is an opaque mid grey, not a red and a green.
    if (v.count() == 2) return Color::colorWithWhite(at(v, 0), at(v, 1));
    double a = v.count() >= 4 ? at(v, 3) : 1.0;
    return Color::colorWithRed(at(v, 0), at(v, 1), at(v, 2), a);
  }
  if (v.isDict()) {
    double a = v.contains("alpha") ? v["alpha"].doubleValue() : 1.0;
    if (v.contains("white")) return Color::colorWithWhite(v["white"].doubleValue(), a);
    return Color::colorWithRed(v["red"].doubleValue(), v["green"].doubleValue(),
                               v["blue"].doubleValue(), a);
  }
  if (v.isString()) {
    std::string s = v.str();
    if (!s.empty() && s[0] == '#') s.erase(0, 1);
    if (s.size() == 6 || s.size() == 8) {
      char* end = nullptr;
      unsigned long n = std::strtoul(s.c_str(), &end, 16);
      // The digits must reach the end of the string; stopping early at another character ends in
      // the clear colour below.
      if (end && *end == '\0') {
        // Six digits get an opaque alpha byte: FF8000 becomes FF8000FF, so red is 255/255, green
        // 128/255, blue 0 and alpha 1.
        if (s.size() == 6) n = (n << 8) | 0xFF;
        return Color::colorWithRed(((n >> 24) & 0xFF) / 255.0, ((n >> 16) & 0xFF) / 255.0,
                                   ((n >> 8) & 0xFF) / 255.0, (n & 0xFF) / 255.0);
      }
    }
  }
  return Color::clearColor();
}

std::vector<double> numbersFromValue(const Value& v, std::initializer_list<const char*> keys) {
  std::vector<double> out;
  if (v.isArray()) {
    for (auto& item : v.items()) {
      if (!item.isNumber()) return {};
      out.push_back(item.doubleValue());
    }
  } else if (v.isDict()) {
    for (const char* k : keys) {
      Value item = v[k];
      if (!item.isNumber()) return {};
      out.push_back(item.doubleValue());
    }
  } else if (v.isString()) {
    // "{{0, 0}, {10, 20}}" and the like: every number in order.
    const std::string& s = v.str();
    std::size_t i = 0;
    while (i < s.size()) {
      char c = s[i];
      if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.') {
        char* end = nullptr;
        double d = std::strtod(s.c_str() + i, &end);
        // A lone sign or dot is no number; without this exit the index would stay put and the loop
        // would never end.
        if (end == s.c_str() + i) return {};
        out.push_back(d);
        i = static_cast<std::size_t>(end - s.c_str());
      } else if (c == '{' || c == '}' || c == ',' || c == ' ') {
        ++i;
      } else {
        return {};
      }
    }
  } else if (v.isNumber() && keys.size() == 1) {
    out.push_back(v.doubleValue());
  }
  // With four keys, "{{0, 0}, {10, 20}}" gives 0, 0, 10, 20; the same text read with two keys
  // gives nothing.
  if (out.size() != keys.size()) return {};
  return out;
}

}  // namespace os::ui
