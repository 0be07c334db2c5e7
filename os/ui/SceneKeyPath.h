// Key paths in scenes: a scene's "properties" may name a property of an
// object that the object holds ("layer.borderWidth", "layer.borderUIColor"),
// as the user-defined runtime attributes of an interface file do
// (setValue:forKeyPath:).
//
// Each step reads or writes by name through os/runtime (key-value coding).
// A step whose name the class does not declare also looks at the class's
// categories: a category that declares properties for a registered class
// (CALayer(MVColor)'s borderUIColor) registers them with os/runtime as a
// class of its own, named "Class(Category)", with no superclass and no
// factory, over the extended C++ type:
//
//   OS_RUNTIME_REGISTER(CALayer_MVColor) {
//     os::ui::registerClasses();  // CALayer keeps the C++ type
//     os::runtime::ClassBuilder<os::ui::Layer>(os::ui::categoryClassName("CALayer", "MVColor"), "")
//         .factory({})
//         .property("borderUIColor", &borderUIColor, &setBorderUIColor);
//   }
//
// Having no superclass, such a class is never taken for the class of an
// object (os::runtime::Class::of prefers the deepest class), and having no
// factory, a scene cannot make one. Main thread (scenes are loaded there);
// the lookups themselves are thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "os/base/Error.h"
#include "os/base/Value.h"
#include "os/runtime/Class.h"

namespace os::ui {

// "Class(Category)".
std::string categoryClassName(std::string_view className, std::string_view category);

// The property named key that a category of the class, or of one of its
// superclasses, declares (nearest class first); nullptr when none does.
const runtime::Property* categoryProperty(const runtime::Class& cls, std::string_view key);

// Reads along a dotted key path: every step but the last must answer an
// object. Nil and an error (kUnknownKey from os/runtime, or kSceneBadProperty
// for a step that is not an object) when the path does not lead anywhere.
Value valueForKeyPath(os::Object& object, std::string_view keyPath, ErrorPtr* error = nullptr);
// Writes the last step of a dotted key path on the object the other steps
// lead to. False and an error when the path does not lead to a property
// that takes the value; nothing changes then.
bool setValueForKeyPath(os::Object& object, std::string_view keyPath, const Value& value,
                        ErrorPtr* error = nullptr);

}  // namespace os::ui
