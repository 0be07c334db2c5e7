// Appearance (the platform's appearance proxies): defaults a class sets for
// all its instances, optionally only for instances inside a view of given
// container classes (appearanceWhenContainedIn).
//
//   Appearance::appearance("UINavigationBar").set("barTintColor", Color::whiteColor());
//   Appearance::appearanceWhenContainedIn("UIActivityIndicatorView", {"MVProgressHUD"})
//       .set("color", Color::redColor());
//   auto preset = Appearance::appearanceWhenContainedIn("UIActivityIndicatorView",
//                                                       {"MVProgressHUD"}).get<Color>("color");
//
// Values are stored by property name with their C++ type and read back with
// the same type. A class's own explicitly set values always win: the classes
// of os/ui that follow appearance (navigation bars, tab bars, bar button
// items) read a default only where the instance has no value of its own.
// applyTo() writes every stored os::Value / colour default through os/runtime's
// properties by name, for classes that take their defaults when they are
// made or shown.
#pragma once

#include <any>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/base/Value.h"

namespace os::ui {

class View;

class Appearance {
 public:
  // The defaults of the class with that name (the platform's class name,
  // "UINavigationBar", or a registered class of the system).
  static Appearance& appearance(std::string_view className);
  // The defaults for instances inside a view (or a controller's view) of any
  // of the container classes.
  static Appearance& appearanceWhenContainedIn(std::string_view className,
                                               std::vector<std::string> containerClasses);

  template <typename T>
  void set(std::string key, T value) {
    values_[std::move(key)] = std::any(std::move(value));
  }
  // The stored value when present and of type T.
  template <typename T>
  std::optional<T> get(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (const T* p = std::any_cast<T>(&it->second)) return *p;
    return std::nullopt;
  }
  bool has(std::string_view key) const { return values_.find(key) != values_.end(); }
  void remove(std::string_view key);
  std::vector<std::string> keys() const;

  // The default of key for an object of the class chain (most derived name
  // first) placed in context (its superviews are searched for containers;
  // nullptr: no container). Contained-in defaults win over plain ones, a
  // subclass's over its superclass's.
  template <typename T>
  static std::optional<T> lookup(const std::vector<std::string>& classChain, const View* context,
                                 std::string_view key) {
    for (const Appearance* a : candidates(classChain, context)) {
      if (auto v = a->get<T>(key)) return v;
    }
    return std::nullopt;
  }
  // The class names of an object, most derived first: its registered class
  // chain (os/runtime) with its className() in front.
  static std::vector<std::string> classChain(const os::Object& object);

  // Writes every default stored as an os::Value (or colour) for the object's
  // classes through its registered properties; keys the object has no
  // settable property for are skipped. Answers the keys written.
  static std::vector<std::string> applyTo(os::Object& object, const View* context);

  // Forgets every default (between tests).
  static void resetAll();

 private:
  static std::vector<const Appearance*> candidates(const std::vector<std::string>& classChain,
                                                   const View* context);
  std::map<std::string, std::any, std::less<>> values_;
};

}  // namespace os::ui
