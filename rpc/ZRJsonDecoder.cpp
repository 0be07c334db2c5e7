/*
 * Turns parsed JSON into typed values by walking the declared properties of a target class. The
 * string and class-name entries end in decodeWithClass_fromJSONObject, which picks a route by
 * class; models go on to decodeObjectOfClass and setupObject, which runs a cached list of fill
 * steps and re-enters the dispatcher for nested models. The first failure is kept in failure_ and
 * makes the decoding calls after it answer nil, so a failed decoder must be replaced by a new one.
 * depth_ counts the models being filled at the moment and bounds the recursion.
 */
#include "rpc/ZRJsonDecoder.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_map>

#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/foundation/JSONSerialization.h"
#include "os/runtime/KeyValueCoding.h"
#include "rpc/ZRBoolean.h"
#include "rpc/ZRByte.h"
#include "rpc/ZRCharacter.h"
#include "rpc/ZRDouble.h"
#include "rpc/ZRFloat.h"
#include "rpc/ZRInteger.h"
#include "rpc/ZRJsonHelper.h"
#include "rpc/ZRLong.h"
#include "rpc/ZRShort.h"

using os::runtime::Class;
using os::runtime::Property;

namespace {

constexpr const char* kTypeNotMatched = "Property type not matched.";

const Class* classNamed(const char* name) { return Class::named(name); }

// The classes the dispatcher tests, looked up once.
struct KnownClasses {
  const Class* dictionary = classNamed("NSDictionary");
  const Class* array = classNamed("NSArray");
  const Class* string = classNamed("NSString");
  const Class* date = classNamed("NSDate");
  const Class* number = classNamed("NSNumber");
  const Class* zrBoolean = Class::of<ZRBoolean>();
  const Class* zrByte = Class::of<ZRByte>();
  const Class* zrCharacter = Class::of<ZRCharacter>();
  const Class* zrShort = Class::of<ZRShort>();
  const Class* zrInteger = Class::of<ZRInteger>();
  const Class* zrDouble = Class::of<ZRDouble>();
  const Class* zrFloat = Class::of<ZRFloat>();
  const Class* zrLong = Class::of<ZRLong>();
  const Class* zrNumber = Class::named("ZRNumber");
};

// Built on the first call and never refreshed: a class that is not registered by then stays null
// here, so registration has to come first.
const KnownClasses& known() {
  static const KnownClasses classes;
  return classes;
}

// The leading decimal integer of a text (blanks and a sign allowed), 0 when
// there is no digit; saturates beyond 64 bits.
std::int64_t leadingInteger(const std::string& text) {
  // strtoll stops at the first character that does not fit, so "12.9" gives 12.
  return std::strtoll(text.c_str(), nullptr, 10);
}

// The leading decimal floating-point number of a text (blanks, sign, digits,
// decimal point, exponent), 0 when nothing fits. Only decimal forms: "inf",
// "nan" and hexadecimal texts read as 0.
double leadingDouble(const std::string& text) {
  std::size_t i = 0, n = text.size();
  while (i < n && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  std::size_t start = i;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  }
  // A lone sign or point has no digits and reads as 0, while ".5" and "5." each have one and are
  // accepted.
  if (digits == 0) return 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t e = i + 1;
    if (e < n && (text[e] == '+' || text[e] == '-')) ++e;
    // The exponent counts only when a digit follows it; otherwise i stays before the "e", so "2e+"
    // reads as 2.
    if (e < n && std::isdigit(static_cast<unsigned char>(text[e]))) {
      while (e < n && std::isdigit(static_cast<unsigned char>(text[e]))) ++e;
      i = e;
    }
  }
  std::string number = text.substr(start, i - start);
  // "0x" cannot occur here: the scan above stops at the "x".
  return std::strtod(number.c_str(), nullptr);
}

// Converting a double outside float's range is undefined in C++, so such values become infinity of
// the same sign before the cast.
float toFloat(double d) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (d > kMax) return std::numeric_limits<float>::infinity();
  if (d < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

// A text's number for a one-character type code; nil for a code without one.
os::Value numberFromText(char code, const os::Value& text) {
  switch (code) {
    case 'c':
      // Narrow first, then widen: the text "200" becomes the 8-bit value -56 and is carried as a
      // 64-bit -56.
      return os::Value(static_cast<std::int64_t>(static_cast<std::int8_t>(text.intValue())));
    case 'C':
      return os::Value(static_cast<std::uint64_t>(static_cast<std::uint8_t>(text.intValue())));
    case 's':
      return os::Value(static_cast<std::int64_t>(static_cast<std::int16_t>(text.intValue())));
    case 'S':
      return os::Value(static_cast<std::uint64_t>(static_cast<std::uint16_t>(text.intValue())));
    case 'i':
    case 'l':
      // The code l is read as 32 bits, the same as i; only q and Q take the 64-bit path.
      return os::Value(static_cast<std::int64_t>(text.intValue()));
    case 'I':
    case 'L':
      // Going through uint32_t keeps the widening unsigned: "-1" becomes 4294967295, not a 64-bit
      // value with all bits set.
      return os::Value(static_cast<std::uint64_t>(static_cast<std::uint32_t>(text.intValue())));
    case 'q':
      return os::Value(leadingInteger(text.str()));
    case 'Q':
      return os::Value(static_cast<std::uint64_t>(leadingInteger(text.str())));
    case 'f':
      return os::Value(toFloat(leadingDouble(text.str())));
    case 'd':
      return os::Value(leadingDouble(text.str()));
    default:
      // B has no case, so a text leaves a Boolean property unset: callers skip the write on nil.
      return os::Value();
  }
}

}  // namespace

// Keeps only the first failure, so the root cause survives when outer calls fail too. The nil
// result lets callers record and return in one statement.
os::Value ZRJsonDecoder::fail(std::string name, std::string reason) {
  if (!failure_) failure_ = Failure{std::move(name), std::move(reason)};
  return os::Value();
}

os::Value ZRJsonDecoder::decodeWithClass_fromJSONString(const Class* cls, const Class* elementClass,
                                                        std::string_view json) {
  // A missing class or empty text is answered with nil but is not a failure, so callers can't tell
  // it from a decoded nil by failed().
  if (failed() || !cls || json.empty()) return os::Value();
  os::ErrorPtr error;
  os::Value parsed = os::foundation::JSONSerialization::JSONObjectWithData(
      os::Data(json.begin(), json.end()), 0, &error);
  if (parsed.isNil()) {
    os::log("-JSONValue failed. Error is: %@", error ? os::Value(error) : os::Value());
    return fail("NSGenericException", "The specified string is not a valid JSON string");
  }
  os::log("dict:%@", parsed);
  return decodeWithClass_fromJSONObject(cls, elementClass, parsed);
}

// Resolves the name to a class and hands over to the dispatcher, which answers nil for the null
// class of an unknown name.
os::Value ZRJsonDecoder::decodeWithClassName(std::string_view className, const Class* elementClass,
                                             const os::Value& json) {
  if (failed()) return os::Value();
  const Class* cls = nullptr;
  if (className == "B") {
    cls = known().zrBoolean;
  } else {
    // Strips @"Name" to Name: @"RTPoint" has 10 characters, so 7 are taken from index 2. The
    // minimum of 3 keeps the two-character @" from matching and making the length wrap below zero.
    if (className.size() >= 3 && className.substr(0, 2) == "@\"" && className.back() == '"') {
      className = className.substr(2, className.size() - 3);
    }
    cls = Class::named(className);
  }
  return decodeWithClass_fromJSONObject(cls, elementClass, json);
}

// Dictionary, array and string are matched by class identity, dates and ZRNumbers by inheritance,
// and what is left is treated as a model. Only nil stops here; the JSON null goes on, and for a
// model it gives an instance whose writable properties are offered null.
os::Value ZRJsonDecoder::decodeWithClass_fromJSONObject(const Class* cls, const Class* elementClass,
                                                        const os::Value& json) {
  if (failed() || !cls || json.isNil()) return os::Value();
  const KnownClasses& k = known();
  if (cls == k.dictionary) {
    // Without an element class the JSON value is passed through unchanged, whatever its kind.
    return elementClass ? decodeDictionaryWithElementClass(elementClass, json) : json;
  }
  if (cls == k.array) return decodeArrayWithElementClass(elementClass, json);
  if (cls == k.string) return json;
  if (k.date && cls->isSubclassOf(*k.date)) {
    // JSON numbers are milliseconds and os::Date takes seconds, so 1500 becomes 1.5.
    if (json.isNumber()) return os::Value(os::Date{json.doubleValue() / 1000.0});
    return json.isDate() ? json : os::Value();
  }
  // These must be caught before decodeObjectOfClass, which would fill them as models by their
  // declared properties. The factories judge the kind of value themselves.
  if (k.zrNumber && cls->isSubclassOf(*k.zrNumber)) {
    if (cls->isSubclassOf(*k.zrBoolean)) return ZRBoolean::booleanWithObject(json);
    if (cls->isSubclassOf(*k.zrByte)) return ZRByte::byteWithObject(json);
    if (cls->isSubclassOf(*k.zrCharacter)) return ZRCharacter::characterWithObject(json);
    if (cls->isSubclassOf(*k.zrShort)) return ZRShort::shortWithObject(json);
    if (cls->isSubclassOf(*k.zrInteger)) return ZRInteger::integerWithObject(json);
    if (cls->isSubclassOf(*k.zrDouble)) return ZRDouble::doubleWithObject(json);
    if (cls->isSubclassOf(*k.zrFloat)) return ZRFloat::floatWithObject(json);
    if (cls->isSubclassOf(*k.zrLong)) return ZRLong::longWithObject(json);
  }
  return decodeObjectOfClass(*cls, json);
}

os::Value ZRJsonDecoder::decodeArrayWithElementClass(const Class* elementClass,
                                                     const os::Value& json) {
  if (failed() || !json.isArray()) return os::Value();
  std::vector<os::Value> items;
  // Without an element class nothing is copied, and the result is an empty list rather than nil.
  if (elementClass) {
    items.reserve(json.count());
    for (const os::Value& element : json.items()) {
      // The element class reaches one level only: elements are decoded with no element class of
      // their own.
      os::Value decoded = decodeWithClass_fromJSONObject(elementClass, nullptr, element);
      if (failed()) return os::Value();
      // Elements that decode to nil are dropped, so positions can shift: with NSDate, [1000, "x",
      // 2000] gives two dates.
      if (!decoded.isNil()) items.push_back(std::move(decoded));
    }
  }
  return os::MutableArray(std::move(items)).value();
}

os::Value ZRJsonDecoder::decodeDictionaryWithElementClass(const Class* elementClass,
                                                          const os::Value& json) {
  if (failed()) return os::Value();
  if (!json.isDict()) {
    return fail("NSClassCastExpcetion",
                "The parameter 'object' MUST be a subclass of NSDictionary.");
  }
  os::MutableDict out;
  json.forEach([&](const std::string& key, const os::Value& member) {
    os::Value decoded = decodeWithClass_fromJSONObject(elementClass, nullptr, member);
    // Returning false ends the walk; the lambda can't leave the method itself, so failed() is
    // tested again below.
    if (failed()) return false;
    if (!decoded.isNil()) out.set(key, std::move(decoded));
    return true;
  });
  return failed() ? os::Value() : out.value();
}

os::Value ZRJsonDecoder::decodeObjectOfClass(const Class& cls, const os::Value& json) {
  if (failed()) return os::Value();
  if (json.isNil()) return fail("NSInvalidArgumentException", "The parameter json is nil.");
  // A JSON number already is an NSNumber, so it is returned before an instance would be created.
  if (&cls == known().number && json.isNumber()) return json;
  std::shared_ptr<os::Object> object = cls.createInstance();
  if (!object) {
    return fail("NSMallocException",
                os::format("The class \"%@\" cannot be initialized.", cls.name()));
  }
  setupObject(*object, cls, json);
  // A failure in a nested member discards the whole object, so callers don't receive a half-filled
  // model.
  if (failed()) return os::Value();
  return os::Value(object);
}

// Works out the route of one property ahead of time. What is not sorted here keeps the default
// kind Other, which sends it through setProperty for each object.
ZRJsonDecoder::FillStep ZRJsonDecoder::stepFor(const Property& property) {
  FillStep step;
  step.property = &property;
  if (property.isReadOnly()) {
    step.kind = FillStep::Kind::ReadOnly;
  } else if (property.kind() == os::runtime::TypeKind::Object) {
    // A class name that is empty now may be registered later, and lists and
    // maps ask the object for their element class: those go the long way.
    const std::string className = property.className();
    if (className == "NSString") {
      step.kind = FillStep::Kind::Text;
    } else if (!className.empty() && className != "NSArray" && className != "NSDictionary") {
      step.kind = FillStep::Kind::Named;
      // May be null when the class is not registered yet; fill() then tries again.
      step.cls = Class::named(className);
    }
  } else {
    std::string type = ZRJsonHelper::typeStringForProperty(property);
    if (type.size() == 1) {
      step.kind = FillStep::Kind::Scalar;
      step.code = type[0];
    } else {
      // A type code of more than one character is no plain scalar, so the property is skipped for
      // good.
      step.kind = FillStep::Kind::Unset;
    }
  }
  return step;
}

// The returned plan is owned either by this thread's map or by the caller's uncached pointer, so
// uncached must outlive the use of the reference.
const ZRJsonDecoder::FillPlan& ZRJsonDecoder::fillPlan(const Class& cls,
                                                       std::unique_ptr<FillPlan>& uncached) {
  // Per thread, so reading it takes no lock; classes live until the process
  // ends, so their addresses are safe keys.
  thread_local std::unordered_map<const Class*, std::unique_ptr<FillPlan>> plans;
  if (auto it = plans.find(&cls); it != plans.end()) return *it->second;
  auto plan = std::make_unique<FillPlan>();
  std::vector<const Class*> chain = cls.chain();  // cls up to the root
  // The chain starts at cls, so it is walked backwards: RTDerived yields first and count from
  // RTBase, then second.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if ((*it)->superclass() == nullptr) continue;  // the root class declares nothing to fill
    for (const Property* property : (*it)->declaredProperties()) {
      plan->steps.push_back(stepFor(*property));
    }
  }
  // A chain that stops below a superclass not registered yet grows once it
  // is: such a plan serves this object only.
  if (!chain.back()->superclassName().empty()) {
    uncached = std::move(plan);
    return *uncached;
  }
  // Nested decodes may add plans while an outer plan is being walked. Each plan has its own heap
  // allocation, so growth of the map does not move it.
  return *plans.emplace(&cls, std::move(plan)).first->second;
}

void ZRJsonDecoder::setupObject(os::Object& object, const Class& cls, const os::Value& json) {
  if (failed()) return;
  // Not a failure: 200 nested models are filled, and a 201st is created but keeps its initial
  // values.
  if (depth_ >= kMaxDepth) return;
  ++depth_;
  std::unique_ptr<FillPlan> uncached;
  const FillPlan& plan = fillPlan(cls, uncached);
  if (json.isNull()) {
    // Object properties take the null object; scalars and texts refuse it.
    for (const FillStep& step : plan.steps) {
      if (step.kind != FillStep::Kind::ReadOnly) step.property->set(object, json);
    }
  } else if (json.isDict()) {
    // Fetched once for all steps; the shared pointer keeps the members alive while nested decodes
    // run.
    std::shared_ptr<os::DictStorage> members = json.dictStorage();
    for (const FillStep& step : plan.steps) {
      fill(step, object, *members, json);
      // Leaves the loop instead of returning, so that depth_ is still lowered below.
      if (failed()) break;
    }
  }
  --depth_;
}

void ZRJsonDecoder::fill(const FillStep& step, os::Object& object, const os::DictStorage& members,
                         const os::Value& json) {
  const Property& property = *step.property;
  switch (step.kind) {
    case FillStep::Kind::ReadOnly:
    case FillStep::Kind::Unset:
      return;
    case FillStep::Kind::Other:
      // Passes the whole map, not the member, because setProperty does its own lookup by name.
      setProperty(property, object, json);
      return;
    default:
      break;
  }
  const os::Value* found = members.find(property.name());
  // A missing or null member keeps the property's present value, unlike a null in place of the
  // whole object, which is offered to the properties.
  if (!found || found->isNull()) return;
  const os::Value& value = *found;
  switch (step.kind) {
    case FillStep::Kind::Scalar:
      if (value.isNumber()) {
        property.set(object, value);
      } else if (value.isString()) {
        os::Value number = numberFromText(step.code, value);
        if (!number.isNil()) property.set(object, number);
      }
      return;
    case FillStep::Kind::Text:
      // The dispatcher answers a text class with the value itself.
      property.set(object, value.isNumber() ? os::Value(os::describe(value)) : value);
      return;
    case FillStep::Kind::Named: {
      // Classes are never unregistered: once found, the class is kept.
      if (!step.cls) step.cls = Class::named(property.className());
      if (!step.cls) return;
      os::Value decoded = decodeWithClass_fromJSONObject(step.cls, nullptr, value);
      // A nil result that is not a failure, such as a text given for an NSDate, is still passed to
      // set.
      if (!failed()) property.set(object, decoded);
      return;
    }
    default:
      setProperty(property, object, json);
      return;
  }
}

// The one-property form of fill(), taking the enclosing JSON map and working out the route on each
// call. The two must follow the same rules, since fill() handles only the kinds that can be
// settled ahead.
void ZRJsonDecoder::setProperty(const Property& property, os::Object& object,
                                const os::Value& json) {
  if (failed() || property.isReadOnly()) return;
  const std::string& name = property.name();
  if (json.isNull()) {
    property.set(object, json);  // object properties take it; scalars and texts refuse it
    return;
  }
  if (!json.isDict()) return;
  os::Value value = json[name];
  if (value.isNilOrNull()) return;

  // Objects of a named class: the type code is @"Name"; the name is read
  // from the declaration directly rather than from the code's text.
  if (property.kind() == os::runtime::TypeKind::Object) {
    const std::string className = property.className();
    if (className.empty()) return;
    const KnownClasses& k = known();
    if (className == "NSArray" || className == "NSDictionary") {
      // The element class comes from the object itself, by property name, so it can't be stored in
      // the shared plan.
      const Class* elementClass = ZRJsonHelper::elementClassForContainer(name, object);
      if (!elementClass) return;
      os::Value decoded = className == "NSArray"
                              ? decodeArrayWithElementClass(elementClass, value)
                              : decodeDictionaryWithElementClass(elementClass, value);
      if (!failed()) property.set(object, decoded);
      return;
    }
    const Class* cls = className == "NSString" ? k.string : Class::named(className);
    if (!cls) return;
    // The dispatcher returns any value unchanged for NSString, so a number has to be turned into
    // text before it.
    if (cls == k.string && value.isNumber()) {
      property.set(object, os::Value(os::describe(value)));
      return;
    }
    os::Value decoded = decodeWithClass_fromJSONObject(cls, nullptr, value);
    if (!failed()) property.set(object, decoded);
    return;
  }

  std::string type = ZRJsonHelper::typeStringForProperty(property);
  if (type.size() != 1) return;  // structures, pointers: left unset
  if (value.isNumber()) {
    property.set(object, value);
  } else if (value.isString()) {
    os::Value number = numberFromText(type[0], value);
    if (!number.isNil()) property.set(object, number);
  }
}

// The three typed setters don't test failed() first, so they still write after an earlier failure.
// A nil or null value counts as a wrong kind, and the failure it records also stops later decoding
// with this decoder.
bool ZRJsonDecoder::setNumberValue(const os::Value& value, std::string_view property,
                                   os::Object& object) {
  if (value.isNumber()) return os::runtime::setValueForKey(object, property, value);
  if (value.isString()) {
    return os::runtime::setValueForKey(object, property,
                                       os::Value(static_cast<std::int64_t>(value.intValue())));
  }
  fail("NSGenericException", kTypeNotMatched);
  return false;
}

bool ZRJsonDecoder::setStringValue(const os::Value& value, std::string_view property,
                                   os::Object& object) {
  if (value.isString()) return os::runtime::setValueForKey(object, property, value);
  fail("NSGenericException", kTypeNotMatched);
  return false;
}

bool ZRJsonDecoder::setDateValue(const os::Value& value, std::string_view property,
                                 os::Object& object) {
  if (value.isNumber()) {
    // Seconds are taken as they are, with no division: 1500 means 1500 seconds here but 1.5 in the
    // dispatcher.
    return os::runtime::setValueForKey(object, property, os::Value(os::Date{value.doubleValue()}));
  }
  fail("NSGenericException", kTypeNotMatched);
  return false;
}
