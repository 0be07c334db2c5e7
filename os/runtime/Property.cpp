/*
 * Describes a property's type as text and moves its value through the stored getter and setter.
 * The descriptions build on each other: the class name goes into the type encoding, and the
 * encoding into the attribute string and the error messages. Reading and writing first check that
 * the property can be reached by name, then let the stored function judge the object or value;
 * refusals set an error code, and success clears the caller's error.
 */
#include "os/runtime/Property.h"

#include <utility>

#include "os/runtime/Class.h"

namespace os::runtime {

const char* kindName(TypeKind kind) {
  switch (kind) {
    case TypeKind::Object:
      return "object";
    case TypeKind::Id:
      return "id";
    case TypeKind::Bool:
      return "bool";
    case TypeKind::Int8:
      return "int8";
    case TypeKind::Int16:
      return "int16";
    case TypeKind::Int32:
      return "int32";
    case TypeKind::Int64:
      return "int64";
    case TypeKind::UInt8:
      return "uint8";
    case TypeKind::UInt16:
      return "uint16";
    case TypeKind::UInt32:
      return "uint32";
    case TypeKind::UInt64:
      return "uint64";
    case TypeKind::Float:
      return "float";
    case TypeKind::Double:
      return "double";
    case TypeKind::Selector:
      return "selector";
    case TypeKind::Pointer:
      return "pointer";
    case TypeKind::Struct:
      return "struct";
  }
  // The switch has no default, so a compiler with switch warnings enabled can point out a kind
  // that was left out; a value outside the enumeration ends here.
  return "?";
}

bool isIntegerKind(TypeKind kind) {
  switch (kind) {
    case TypeKind::Int8:
    case TypeKind::Int16:
    case TypeKind::Int32:
    case TypeKind::Int64:
    case TypeKind::UInt8:
    case TypeKind::UInt16:
    case TypeKind::UInt32:
    case TypeKind::UInt64:
      return true;
    default:
      return false;
  }
}

// Bool counts as a number here but not as an integer in isIntegerKind.
bool isNumberKind(TypeKind kind) {
  return isIntegerKind(kind) || kind == TypeKind::Bool || kind == TypeKind::Float ||
         kind == TypeKind::Double;
}

Property::Property(std::string name, TypeInfo type, Getter getter, Setter setter)
    : name_(std::move(name)),
      type_(std::move(type)),
      getter_(std::move(getter)),
      setter_(std::move(setter)) {}

std::string Property::className() const {
  if (type_.kind != TypeKind::Object) return "";
  // A name given explicitly wins and is returned as it is, whether or not such a class is
  // registered.
  if (!type_.className.empty()) return type_.className;
  if (type_.objectType) {
    // Looked up on each call rather than in the constructor, so a class registered after the
    // property was made is still found.
    if (const Class* c = Class::forType(*type_.objectType)) return c->name();
  }
  return "";
}

// Can be null while className() is not empty: an explicit name is plain text there, but here it
// has to be found in the registry.
const Class* Property::propertyClass() const {
  if (type_.kind != TypeKind::Object) return nullptr;
  if (!type_.className.empty()) return Class::named(type_.className);
  return type_.objectType ? Class::forType(*type_.objectType) : nullptr;
}

std::string Property::typeEncoding() const {
  // The letters follow Objective-C type encodings, where the integer codes are lower case for
  // signed and upper case for unsigned, such as q for Int64 and Q for UInt64.
  switch (type_.kind) {
    case TypeKind::Object: {
      std::string name = className();
      // With the class name NSString this gives @"NSString"; with no known class it is a bare @,
      // the same as for Id.
      return name.empty() ? "@" : "@\"" + name + "\"";
    }
    case TypeKind::Id:
      return "@";
    case TypeKind::Bool:
      return "B";
    case TypeKind::Int8:
      return "c";
    case TypeKind::Int16:
      return "s";
    case TypeKind::Int32:
      return "i";
    case TypeKind::Int64:
      return "q";
    case TypeKind::UInt8:
      return "C";
    case TypeKind::UInt16:
      return "S";
    case TypeKind::UInt32:
      return "I";
    case TypeKind::UInt64:
      return "Q";
    case TypeKind::Float:
      return "f";
    case TypeKind::Double:
      return "d";
    case TypeKind::Selector:
      return ":";
    case TypeKind::Pointer:
      return "^v";
    case TypeKind::Struct:
      return type_.structEncoding;
  }
  return "";
}

// Builds the attribute string in the platform's format. A writable, copied NSString property named
// title gives T@"NSString",C,N,V_title, and a read-only Int32 named age gives Ti,R,N,V_age.
std::string Property::attributes() const {
  std::string out = "T";
  out += typeEncoding();
  if (isReadOnly()) out += ",R";
  // At most one ownership mark is written. Copy is tested before weak, and the strong mark is left
  // to object kinds, so a plain number gets none.
  if (type_.copy) {
    out += ",C";
  } else if (type_.weak) {
    out += ",W";
  } else if (type_.kind == TypeKind::Object || type_.kind == TypeKind::Id) {
    out += ",&";
  }
  // These parts are always added, and the variable name is formed from the property name, not
  // taken from the C++ member.
  out += ",N,V_" + name_;
  return out;
}

namespace {

void fail(ErrorPtr* error, RuntimeErrorCode code, std::string text) {
  if (error) *error = Error::withDescription(kRuntimeErrorDomain, code, std::move(text));
}

std::string objectName(const os::Object& object) {
  const Class* c = Class::of(object);
  // An object without a class entry is named by its own className().
  return c ? c->name() : object.className();
}

}  // namespace

Value Property::get(os::Object& object, ErrorPtr* error) const {
  if (!isKeyValueCodable()) {
    fail(error, kNotKeyValueCoding,
         "the property \"" + name_ + "\" of type " + typeEncoding() + " cannot be read by name");
    return Value();
  }
  // An empty optional means that the value could not be read from this object. A nil value comes
  // in a filled optional and is a successful read.
  std::optional<Value> v = getter_ ? getter_(object) : std::nullopt;
  if (!v) {
    fail(error, kWrongObject,
         "an object of class " + objectName(object) + " has no property \"" + name_ + "\"");
    return Value();
  }
  if (error) error->reset();
  return *std::move(v);
}

bool Property::set(os::Object& object, const Value& value, ErrorPtr* error) const {
  if (!isKeyValueCodable()) {
    fail(error, kNotKeyValueCoding,
         "the property \"" + name_ + "\" of type " + typeEncoding() + " cannot be set by name");
    return false;
  }
  // Has to come before the switch, which calls setter_ without testing that there is one.
  if (isReadOnly()) {
    fail(error, kReadOnly, "the property \"" + name_ + "\" is read-only");
    return false;
  }
  switch (setter_(object, value)) {
    case SetResult::Ok:
      if (error) error->reset();
      return true;
    case SetResult::WrongObject:
      fail(error, kWrongObject,
           "an object of class " + objectName(object) + " has no property \"" + name_ + "\"");
      return false;
    case SetResult::TypeMismatch:
      // Only a type mismatch goes on past the switch, to the message that names the given value's
      // class.
      break;
  }
  const Class* valueClass = Class::of(value);
  // Nil is named first so that the message says nil instead of a class. If an Int32 property age
  // refuses nil, the text ends in: of type i to nil.
  std::string given = value.isNil() ? "nil" : valueClass ? valueClass->name() : "?";
  fail(error, kTypeMismatch,
       "cannot set the property \"" + name_ + "\" of type " + typeEncoding() + " to " + given);
  return false;
}

}  // namespace os::runtime
