// Property types of os/ui for the class registry (os/runtime): geometry,
// colours and fonts read and written by name, as scene files and key-value
// coding need them. Geometry boxes to arrays ([x, y], [w, h], [x, y, w, h],
// [top, left, bottom, right]) and unboxes from arrays, dictionaries
// ({"x":..., "width":...}) or the platform's texts ("{{0, 0}, {10, 20}}");
// colours box to [r, g, b, a] and unbox from arrays, dictionaries or "#RRGGBB[AA]";
// fonts box to {"name", "size"} and unbox from such a dictionary or a size.
#pragma once

#include <optional>

#include "os/runtime/Property.h"
#include "os/text/Font.h"
#include "os/ui/Types.h"

namespace os::ui {
// Numbers of a geometry value in any of the accepted forms (empty when none).
std::vector<double> numbersFromValue(const Value& v, std::initializer_list<const char*> keys);
}  // namespace os::ui

namespace os::runtime {

template <>
struct PropertyTraits<graphics::Point> {
  static TypeInfo type() {
    TypeInfo t = TypeInfo::of(TypeKind::Struct);
    t.structEncoding = "{CGPoint=dd}";
    return t;
  }
  static Value box(const graphics::Point& p) { return ui::toValue(p); }
  static bool unbox(const Value& in, graphics::Point& out) {
    auto n = ui::numbersFromValue(in, {"x", "y"});
    if (n.size() != 2) return false;
    out = {n[0], n[1]};
    return true;
  }
};

template <>
struct PropertyTraits<graphics::Size> {
  static TypeInfo type() {
    TypeInfo t = TypeInfo::of(TypeKind::Struct);
    t.structEncoding = "{CGSize=dd}";
    return t;
  }
  static Value box(const graphics::Size& s) { return ui::toValue(s); }
  static bool unbox(const Value& in, graphics::Size& out) {
    auto n = ui::numbersFromValue(in, {"width", "height"});
    if (n.size() != 2) return false;
    out = {n[0], n[1]};
    return true;
  }
};

template <>
struct PropertyTraits<graphics::Rect> {
  static TypeInfo type() {
    TypeInfo t = TypeInfo::of(TypeKind::Struct);
    t.structEncoding = "{CGRect={CGPoint=dd}{CGSize=dd}}";
    return t;
  }
  static Value box(const graphics::Rect& r) { return ui::toValue(r); }
  static bool unbox(const Value& in, graphics::Rect& out) {
    auto n = ui::numbersFromValue(in, {"x", "y", "width", "height"});
    if (n.size() != 4) return false;
    out = graphics::Rect(n[0], n[1], n[2], n[3]);
    return true;
  }
};

template <>
struct PropertyTraits<graphics::EdgeInsets> {
  static TypeInfo type() {
    TypeInfo t = TypeInfo::of(TypeKind::Struct);
    t.structEncoding = "{UIEdgeInsets=dddd}";
    return t;
  }
  static Value box(const graphics::EdgeInsets& e) {
    return Value::array({e.top, e.left, e.bottom, e.right});
  }
  static bool unbox(const Value& in, graphics::EdgeInsets& out) {
    auto n = ui::numbersFromValue(in, {"top", "left", "bottom", "right"});
    if (n.size() != 4) return false;
    out = {n[0], n[1], n[2], n[3]};
    return true;
  }
};

template <>
struct PropertyTraits<graphics::AffineTransform> {
  static TypeInfo type() {
    TypeInfo t = TypeInfo::of(TypeKind::Struct);
    t.structEncoding = "{CGAffineTransform=dddddd}";
    return t;
  }
  static Value box(const graphics::AffineTransform& t) { return ui::toValue(t); }
  static bool unbox(const Value& in, graphics::AffineTransform& out) {
    auto n = ui::numbersFromValue(in, {"a", "b", "c", "d", "tx", "ty"});
    if (n.size() != 6) return false;
    out = {n[0], n[1], n[2], n[3], n[4], n[5]};
    return true;
  }
};

template <>
struct PropertyTraits<graphics::Color> {
  static TypeInfo type() {
    TypeInfo t = TypeInfo::of(TypeKind::Object);
    t.className = "UIColor";
    return t;
  }
  static Value box(const graphics::Color& c) { return ui::toValue(c); }
  static bool unbox(const Value& in, graphics::Color& out) {
    if (!(in.isArray() || in.isDict() || in.isString())) return false;
    out = ui::colorFromValue(in);
    return true;
  }
};

// An optional colour: nil clears it.
template <>
struct PropertyTraits<std::optional<graphics::Color>> {
  static TypeInfo type() { return PropertyTraits<graphics::Color>::type(); }
  static Value box(const std::optional<graphics::Color>& c) {
    return c ? ui::toValue(*c) : Value();
  }
  static bool unbox(const Value& in, std::optional<graphics::Color>& out) {
    if (in.isNilOrNull()) {
      out.reset();
      return true;
    }
    graphics::Color c;
    if (!PropertyTraits<graphics::Color>::unbox(in, c)) return false;
    out = c;
    return true;
  }
};

template <>
struct PropertyTraits<text::FontPtr> {
  static TypeInfo type() {
    TypeInfo t = TypeInfo::of(TypeKind::Object);
    t.className = "UIFont";
    return t;
  }
  static Value box(const text::FontPtr& f) {
    if (!f) return Value();
    return Value::dict({{"name", Value(f->fontName())}, {"size", Value(f->pointSize())}});
  }
  static bool unbox(const Value& in, text::FontPtr& out) {
    if (in.isNilOrNull()) {
      out.reset();
      return true;
    }
    if (in.isNumber()) {
      out = text::Font::systemFontOfSize(in.doubleValue());
      return true;
    }
    if (!in.isDict()) return false;
    double size = in["size"].doubleValue();
    std::string name = in["name"].str();
    if (name.empty()) {
      out = in["bold"].boolValue() ? text::Font::boldSystemFontOfSize(size)
                                   : text::Font::systemFontOfSize(size, in["weight"].doubleValue());
    } else {
      out = text::Font::fontWithName(name, size);
    }
    return out != nullptr;
  }
};

}  // namespace os::runtime
