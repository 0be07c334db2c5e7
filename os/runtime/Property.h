// os::runtime::Property: one declared property of a registered class, with its
// type code and typed access by name.
//
// A property has a name, a type (TypeKind plus, for objects, the class name),
// the platform's type encoding ("i", "Q", "B", "@\"NSString\"", ...) and an
// attribute text (T@"NSString",C,N,V_name). Reading boxes the C++ value into an
// os::Value; writing unboxes a Value and refuses one of the wrong kind (it
// answers false and an error, and leaves the property unchanged).
//
// Which C++ member types map to which codes is decided by PropertyTraits<V>:
//   bool                         "B"  Bool
//   signed integers, enums       "c" "s" "i" "q" by width (8/16/32/64 bits)
//   unsigned integers            "C" "S" "I" "Q"
//   float, double                "f" "d"
//   std::string                  @"NSString"
//   os::Value                    "@" (any object), or @"Name" when declared with a class
//   std::shared_ptr<U>           @"U's registered name" (strong)
//   std::weak_ptr<U>             @"U's registered name" (weak, e.g. outlets)
//   os::runtime::Selector        ":"
//   raw pointers                 "^v" (listed, but not readable or writable by name)
// Another layer can give its own value types (geometry structures, ...) a code
// by specialising PropertyTraits (kind Struct, its encoding, box and unbox).
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "os/base/Error.h"
#include "os/base/Value.h"

namespace os::runtime {

class Class;

enum class TypeKind {
  Object,  // an object of a named class (the class may be unknown: then like Id)
  Id,      // any object (os::Value)
  Bool,
  Int8,
  Int16,
  Int32,
  Int64,
  UInt8,
  UInt16,
  UInt32,
  UInt64,
  Float,
  Double,
  Selector,
  Pointer,
  Struct,  // a value type described by its own encoding
};

// Name of a kind for messages ("int32", "object", ...).
const char* kindName(TypeKind kind);
bool isIntegerKind(TypeKind kind);
// Booleans, integers and floating-point kinds.
bool isNumberKind(TypeKind kind);

// A selector-typed property: the name of an operation ("buttonTapped:").
// Boxed as a string; an empty name is nil.
struct Selector {
  std::string name;
  friend bool operator==(const Selector&, const Selector&) = default;
};

// Static description of a property's type.
struct TypeInfo {
  TypeKind kind = TypeKind::Id;
  // Encoding of a Struct kind (other kinds derive theirs from the kind).
  std::string structEncoding;
  // Object kind: the declared class name, when known statically (NSString).
  std::string className;
  // Object kind: the C++ class, resolved to its registered name on demand.
  const std::type_info* objectType = nullptr;
  bool weak = false;  // a weak reference (attribute "W")
  bool copy = false;  // a copied value (attribute "C")

  static TypeInfo of(TypeKind kind) {
    TypeInfo t;
    t.kind = kind;
    return t;
  }
};

// Error domain and codes of refused reads and writes.
inline constexpr const char* kRuntimeErrorDomain = "OSRuntimeErrorDomain";
enum RuntimeErrorCode : std::int64_t {
  kUnknownKey = 1,         // the class has no property of that name
  kTypeMismatch = 2,       // the value is of a kind the property cannot hold
  kReadOnly = 3,           // the property has no setter
  kNotKeyValueCoding = 4,  // raw pointers are listed but not read or written by name
  kWrongObject = 5,        // the object is not an instance of the property's class
};

// ---------------------------------------------------------------------------
// PropertyTraits<V>: type information, boxing and unboxing of one C++ type.
// A specialisation provides
//   static TypeInfo type();
//   static os::Value box(const V& v);
//   static bool unbox(const os::Value& in, V& out);  // false: wrong kind
template <typename V, typename Enable = void>
struct PropertyTraits;  // no definition: the type has no type code

namespace detail {

// Converts a number value to the integer type I: integers wrap to the width
// (as a boxed number's charValue/shortValue do), doubles saturate (NaN is 0).
template <typename I>
I integerFromNumber(const Value& v) {
  if (v.isBool()) return static_cast<I>(v.asBool() ? 1 : 0);
  if (v.isInt()) return static_cast<I>(v.asInt());
  if (v.isUInt()) return static_cast<I>(v.asUInt());
  double d = v.asDouble();
  if (std::isnan(d)) return 0;
  constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
  // 2^bits (or 2^(bits-1)) is exact as a double; values at or above it saturate.
  constexpr double hi = std::is_signed_v<I>
                            ? -lo
                            : 2.0 * (static_cast<double>(std::numeric_limits<I>::max() / 2) + 1);
  if (d <= lo) return std::numeric_limits<I>::min();
  if (d >= hi) return std::numeric_limits<I>::max();
  return static_cast<I>(d);
}

template <typename I>
constexpr TypeKind kindOfInteger() {
  if constexpr (std::is_signed_v<I>) {
    if constexpr (sizeof(I) == 1) return TypeKind::Int8;
    if constexpr (sizeof(I) == 2) return TypeKind::Int16;
    if constexpr (sizeof(I) == 4) return TypeKind::Int32;
    if constexpr (sizeof(I) == 8) return TypeKind::Int64;
  } else {
    if constexpr (sizeof(I) == 1) return TypeKind::UInt8;
    if constexpr (sizeof(I) == 2) return TypeKind::UInt16;
    if constexpr (sizeof(I) == 4) return TypeKind::UInt32;
    if constexpr (sizeof(I) == 8) return TypeKind::UInt64;
  }
}

}  // namespace detail

template <>
struct PropertyTraits<bool> {
  static TypeInfo type() { return TypeInfo::of(TypeKind::Bool); }
  static Value box(bool v) { return Value(v); }
  static bool unbox(const Value& in, bool& out) {
    if (!in.isNumber()) return false;
    out = in.boolValue();
    return true;
  }
};

// Integers of every width, and enumerations as their underlying integer.
template <typename I>
struct PropertyTraits<
    I, std::enable_if_t<(std::is_integral_v<I> && !std::is_same_v<I, bool>) || std::is_enum_v<I>>> {
  using Raw = std::conditional_t<std::is_enum_v<I>, std::underlying_type<I>, std::type_identity<I>>;
  using U = typename Raw::type;
  static_assert(sizeof(U) <= 8, "integers wider than 64 bits have no type code");
  static TypeInfo type() { return TypeInfo::of(detail::kindOfInteger<U>()); }
  static Value box(I v) {
    if constexpr (std::is_signed_v<U>) {
      return Value(static_cast<std::int64_t>(static_cast<U>(v)));
    } else {
      return Value(static_cast<std::uint64_t>(static_cast<U>(v)));
    }
  }
  static bool unbox(const Value& in, I& out) {
    if (!in.isNumber()) return false;
    out = static_cast<I>(detail::integerFromNumber<U>(in));
    return true;
  }
};

template <>
struct PropertyTraits<double> {
  static TypeInfo type() { return TypeInfo::of(TypeKind::Double); }
  static Value box(double v) { return Value(v); }
  static bool unbox(const Value& in, double& out) {
    if (!in.isNumber()) return false;
    out = in.doubleValue();
    return true;
  }
};

template <>
struct PropertyTraits<float> {
  static TypeInfo type() { return TypeInfo::of(TypeKind::Float); }
  static Value box(float v) { return Value(v); }
  static bool unbox(const Value& in, float& out) {
    if (!in.isNumber()) return false;
    double d = in.doubleValue();
    constexpr double maxFloat = std::numeric_limits<float>::max();
    // Out of the float range the conversion is undefined: go to infinity.
    if (d > maxFloat) {
      out = std::numeric_limits<float>::infinity();
    } else if (d < -maxFloat) {
      out = -std::numeric_limits<float>::infinity();
    } else {
      out = static_cast<float>(d);
    }
    return true;
  }
};

// A string property (NSString, copied). Nil empties it.
template <>
struct PropertyTraits<std::string> {
  static TypeInfo type() {
    TypeInfo t = TypeInfo::of(TypeKind::Object);
    t.className = "NSString";
    t.copy = true;
    return t;
  }
  static Value box(const std::string& v) { return Value(v); }
  static bool unbox(const Value& in, std::string& out) {
    if (in.isNil()) {
      out.clear();
      return true;
    }
    if (!in.isString()) return false;
    out = in.str();
    return true;
  }
};

// Any object ("@"). Declared with a class name (ClassBuilder's property with
// a class argument) it is an object of that class and takes only its values.
template <>
struct PropertyTraits<Value> {
  static TypeInfo type() { return TypeInfo::of(TypeKind::Id); }
  static Value box(const Value& v) { return v; }
  static bool unbox(const Value& in, Value& out) {
    out = in;
    return true;
  }
};

template <typename U>
struct PropertyTraits<std::shared_ptr<U>, std::enable_if_t<std::is_base_of_v<os::Object, U>>> {
  static TypeInfo type() {
    TypeInfo t = TypeInfo::of(TypeKind::Object);
    t.objectType = &typeid(U);
    return t;
  }
  static Value box(const std::shared_ptr<U>& v) {
    if (!v) return Value();
    return Value(std::const_pointer_cast<std::remove_const_t<U>>(v));
  }
  static bool unbox(const Value& in, std::shared_ptr<U>& out) {
    if (in.isNil()) {
      out.reset();
      return true;
    }
    auto object = std::dynamic_pointer_cast<U>(in.object());
    if (!object) return false;
    out = std::move(object);
    return true;
  }
};

template <typename U>
struct PropertyTraits<std::weak_ptr<U>, std::enable_if_t<std::is_base_of_v<os::Object, U>>> {
  static TypeInfo type() {
    TypeInfo t = PropertyTraits<std::shared_ptr<U>>::type();
    t.weak = true;
    return t;
  }
  static Value box(const std::weak_ptr<U>& v) {
    return PropertyTraits<std::shared_ptr<U>>::box(v.lock());
  }
  static bool unbox(const Value& in, std::weak_ptr<U>& out) {
    std::shared_ptr<U> strong;
    if (!PropertyTraits<std::shared_ptr<U>>::unbox(in, strong)) return false;
    out = strong;
    return true;
  }
};

template <>
struct PropertyTraits<Selector> {
  static TypeInfo type() { return TypeInfo::of(TypeKind::Selector); }
  static Value box(const Selector& v) { return v.name.empty() ? Value() : Value(v.name); }
  static bool unbox(const Value& in, Selector& out) {
    if (in.isNil()) {
      out.name.clear();
      return true;
    }
    if (!in.isString()) return false;
    out.name = in.str();
    return true;
  }
};

// Raw pointers: listed with their code, never boxed.
template <typename P>
struct PropertyTraits<P*> {
  static TypeInfo type() { return TypeInfo::of(TypeKind::Pointer); }
  static Value box(P*) { return Value(); }
  static bool unbox(const Value&, P*&) { return false; }
};

// ---------------------------------------------------------------------------

class Property {
 public:
  // Reads the property of an object; nullopt when the object is not an
  // instance of the declaring C++ class.
  using Getter = std::function<std::optional<Value>(os::Object&)>;
  enum class SetResult { Ok, TypeMismatch, WrongObject };
  using Setter = std::function<SetResult(os::Object&, const Value&)>;

  Property(std::string name, TypeInfo type, Getter getter, Setter setter);

  const std::string& name() const { return name_; }
  const TypeInfo& type() const { return type_; }
  TypeKind kind() const { return type_.kind; }
  bool isReadOnly() const { return !setter_; }
  bool isWeak() const { return type_.weak; }
  // Raw pointers cannot be read or written by name.
  bool isKeyValueCodable() const { return type_.kind != TypeKind::Pointer; }

  // The declared class name of an object property ("NSString", "Person"), ""
  // for other kinds and for objects of an unregistered C++ class.
  std::string className() const;
  // The class named by className(), or nullptr.
  const Class* propertyClass() const;
  // The platform type encoding: "c" "s" "i" "q" "C" "S" "I" "Q" "f" "d" "B"
  // ":" "^v" "@" "@\"Name\"" or the struct's encoding.
  std::string typeEncoding() const;
  // The attribute text: T<encoding>[,R][,C|,&|,W],N,V_<name>.
  std::string attributes() const;
  // The class that declares the property (set when its class is registered).
  const Class* declaringClass() const { return declaringClass_; }

  // Reads the property; nil and an error when the object is of another class
  // or the property is a raw pointer.
  Value get(os::Object& object, ErrorPtr* error = nullptr) const;
  // Writes the property; false and an error when it is read-only, a raw
  // pointer, the object is of another class, or the value is of a kind the
  // property cannot hold (numbers for numeric kinds, strings for strings and
  // selectors, instances of the declared class for objects; nil clears
  // objects, strings and selectors but is refused by numbers).
  bool set(os::Object& object, const Value& value, ErrorPtr* error = nullptr) const;

 private:
  friend class Class;
  std::string name_;
  TypeInfo type_;
  Getter getter_;
  Setter setter_;
  const Class* declaringClass_ = nullptr;
};

}  // namespace os::runtime
