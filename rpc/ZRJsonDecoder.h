// ZRJsonDecoder: builds the RPC client's typed results from parsed JSON
// values by looking at the declared properties of the target class: model
// objects (registered classes with a factory), lists and maps of a given
// element class, dates (from milliseconds since 1970), texts and ZRNumbers.
//
// Decoding never throws. Where the mapping meets a value it cannot take
// (text that is not JSON, a map expected and something else given, a class
// that cannot be made) it records a failure (name and reason as the
// platform's exception would carry them), stops, and every later call of the
// same decoder answers nil; callers check failure().
//
// Properties are matched by their exact names. A member of the wrong kind
// leaves its property unset: lists or maps for scalars, texts for Booleans
// and "@" objects, class names that name no class. A text property takes a
// JSON text, or a number as its decimal text. The null object is written to
// object properties that take it; scalars keep their value.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/base/Value.h"
#include "os/runtime/Class.h"
#include "os/runtime/Property.h"

class ZRJsonDecoder {
 public:
  struct Failure {
    std::string name;    // "NSGenericException", "NSClassCastExpcetion", ...
    std::string reason;  // "The specified string is not a valid JSON string", ...
  };

  static ZRJsonDecoder decoder() { return ZRJsonDecoder(); }

  // Parses the text (UTF-8) and decodes it; nil for no class or no text.
  os::Value decodeWithClass_fromJSONString(const os::runtime::Class* cls,
                                           const os::runtime::Class* elementClass,
                                           std::string_view json);
  // The RPC client's entry: "B" is ZRBoolean, @"Name" and Name name a class;
  // a name that names no class gives nil.
  os::Value decodeWithClassName(std::string_view className, const os::runtime::Class* elementClass,
                                const os::Value& json);
  // The dispatcher.
  os::Value decodeWithClass_fromJSONObject(const os::runtime::Class* cls,
                                           const os::runtime::Class* elementClass,
                                           const os::Value& json);
  // A list of the elements that decode to something (nil when json is not a list).
  os::Value decodeArrayWithElementClass(const os::runtime::Class* elementClass,
                                        const os::Value& json);
  // A map of the members that decode to something; a failure when json is
  // not a map.
  os::Value decodeDictionaryWithElementClass(const os::runtime::Class* elementClass,
                                             const os::Value& json);
  // A new instance of the class filled from the map.
  os::Value decodeObjectOfClass(const os::runtime::Class& cls, const os::Value& json);
  // Fills the object's properties, the superclasses' first.
  void setupObject(os::Object& object, const os::runtime::Class& cls, const os::Value& json);
  void setProperty(const os::runtime::Property& property, os::Object& object,
                   const os::Value& json);

  // Typed setters for callers: a number (a text as its 32-bit integer
  // reading), a text, a date from seconds since 1970. Another kind records
  // the failure "Property type not matched." and answers false.
  bool setNumberValue(const os::Value& value, std::string_view property, os::Object& object);
  bool setStringValue(const os::Value& value, std::string_view property, os::Object& object);
  bool setDateValue(const os::Value& value, std::string_view property, os::Object& object);

  bool failed() const { return failure_.has_value(); }
  const std::optional<Failure>& failure() const { return failure_; }

  // Models nested deeper than this are not filled further (their members
  // stay unset), so a reply cannot exhaust the stack.
  static constexpr int kMaxDepth = 200;

 private:
  // How filling meets one property, worked out once per class (per thread)
  // instead of once per object: the class chain, the declared properties and
  // their type codes and class names are the same for every object.
  struct FillStep {
    enum class Kind {
      ReadOnly,  // never written
      Unset,     // left unset whatever the member (structures, pointers)
      Scalar,    // a one-character type code
      Text,      // an NSString object
      Named,     // an object of another named class
      Other,     // lists, maps, unresolved classes: setProperty each time
    };
    const os::runtime::Property* property = nullptr;
    Kind kind = Kind::Other;
    char code = 0;  // Scalar
    // Named: the class once it is registered (classes are never removed).
    mutable const os::runtime::Class* cls = nullptr;
  };
  struct FillPlan {
    std::vector<FillStep> steps;  // the superclasses' properties first
  };
  // The plan of a class; a plan that may still change (a superclass not
  // registered yet) is built into `uncached` and not kept.
  static const FillPlan& fillPlan(const os::runtime::Class& cls,
                                  std::unique_ptr<FillPlan>& uncached);
  static FillStep stepFor(const os::runtime::Property& property);
  void fill(const FillStep& step, os::Object& object, const os::DictStorage& members,
            const os::Value& json);
  os::Value fail(std::string name, std::string reason);

  std::optional<Failure> failure_;
  int depth_ = 0;
};
