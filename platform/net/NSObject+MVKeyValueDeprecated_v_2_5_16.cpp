/*
 * Adapts an older set of conversion calls to the current ones and holds no conversion logic or
 * state of its own. A call without an error argument is a plain forward. A call with one runs the
 * conversion first, then goes through copyError, which reads the error slot that the conversion
 * left on a class. That order matters, because each conversion clears the slot on entry: read
 * earlier, it would describe some previous call. Instance operations look the class up from the
 * object, while class operations use the class they were given.
 */
#include "platform/net/NSObject+MVKeyValueDeprecated_v_2_5_16.h"

using Current = NSObject_MVKeyValue;
using Older = NSObject_MVKeyValueDeprecated_v_2_5_16;
using os::Value;

namespace {

// Overwrites *error on success too: the slot is then empty, so a caller's stale error becomes
// nullptr. A null cls has no slot to read and gives nullptr as well. With a null error pointer
// nothing is looked up.
void copyError(const os::runtime::Class* cls, os::ErrorPtr* error) {
  if (error) *error = cls ? Current::mk_error(*cls) : nullptr;
}

// Finds the class from the value itself, so the error comes from the same class whose slot an
// instance conversion of that value uses.
void copyError(const Value& object, os::ErrorPtr* error) {
  copyError(os::runtime::Class::of(object), error);
}

}  // namespace

os::Object& Older::setKeyValues(os::Object& object, const Value& keyValues) {
  return Current::mk_setKeyValues(object, keyValues);
}
// ErrorPtr in the parameter list resolves to the struct's alias because it follows the qualified
// name Older::. The return type comes before that name and cannot use those aliases unqualified.
os::Object& Older::setKeyValues(os::Object& object, const Value& keyValues, ErrorPtr* error) {
  Current::mk_setKeyValues(object, keyValues);
  copyError(os::runtime::Class::of(object), error);
  // The reference returned is the one passed in, so chained calls keep working on the same object,
  // filled in place.
  return object;
}
os::Object& Older::setKeyValues(os::Object& object, const Value& keyValues, Context* context) {
  return Current::mk_setKeyValues(object, keyValues, context);
}
os::Object& Older::setKeyValues(os::Object& object, const Value& keyValues, Context* context,
                                ErrorPtr* error) {
  // The context goes to the conversion only; the error lookup depends on the object's class alone.
  Current::mk_setKeyValues(object, keyValues, context);
  copyError(os::runtime::Class::of(object), error);
  return object;
}
// The flag stays on the class after this call, so it affects later dictionary-making through the
// older and the current names alike.
void Older::referenceReplacedKeyWhenCreatingKeyValues(const Class& cls, bool reference) {
  Current::mk_referenceReplacedKeyWhenCreatingKeyValues(cls, reference);
}

Value Older::keyValues(const Value& object) { return Current::mk_keyValues(object); }
Value Older::keyValuesWithError(const Value& object, ErrorPtr* error) {
  // The result is held in a local so that the error can be read between the conversion and the
  // return. For a Foundation value such as a text, out is that text unchanged and *error is the
  // "not a model class" error, so a non-nil result does not prove success.
  Value out = Current::mk_keyValues(object);
  copyError(object, error);
  return out;
}
Value Older::keyValuesWithKeys(const Value& object, const MVNameList& keys) {
  return Current::mk_keyValuesWithKeys(object, keys);
}
Value Older::keyValuesWithKeys(const Value& object, const MVNameList& keys, ErrorPtr* error) {
  Value out = Current::mk_keyValuesWithKeys(object, keys);
  copyError(object, error);
  return out;
}
Value Older::keyValuesWithIgnoredKeys(const Value& object, const MVNameList& ignoredKeys) {
  return Current::mk_keyValuesWithIgnoredKeys(object, ignoredKeys);
}
Value Older::keyValuesWithIgnoredKeys(const Value& object, const MVNameList& ignoredKeys,
                                      ErrorPtr* error) {
  Value out = Current::mk_keyValuesWithIgnoredKeys(object, ignoredKeys);
  copyError(object, error);
  return out;
}

Value Older::keyValuesArrayWithObjectArray(const Class& cls, const Value& array) {
  return Current::mk_keyValuesArrayWithObjectArray(cls, array);
}
Value Older::keyValuesArrayWithObjectArray(const Class& cls, const Value& array, ErrorPtr* error) {
  Value out = Current::mk_keyValuesArrayWithObjectArray(cls, array);
  // The error is read from cls, whatever classes the array's elements have.
  copyError(&cls, error);
  return out;
}
Value Older::keyValuesArrayWithObjectArray_keys(const Class& cls, const Value& array,
                                                const MVNameList& keys, ErrorPtr* error) {
  Value out = Current::mk_keyValuesArrayWithObjectArray_keys(cls, array, keys);
  copyError(&cls, error);
  return out;
}
Value Older::keyValuesArrayWithObjectArray_ignoredKeys(const Class& cls, const Value& array,
                                                       const MVNameList& ignoredKeys,
                                                       ErrorPtr* error) {
  Value out = Current::mk_keyValuesArrayWithObjectArray_ignoredKeys(cls, array, ignoredKeys);
  copyError(&cls, error);
  return out;
}

Value Older::objectWithKeyValues(const Class& cls, const Value& keyValues) {
  // Leaves the context at its default of nullptr, so nothing is inserted into a managed-object
  // context.
  return Current::mk_objectWithKeyValues(cls, keyValues);
}
Value Older::objectWithKeyValues(const Class& cls, const Value& keyValues, ErrorPtr* error) {
  Value out = Current::mk_objectWithKeyValues(cls, keyValues);
  copyError(&cls, error);
  return out;
}
Value Older::objectWithKeyValues(const Class& cls, const Value& keyValues, Context* context) {
  return Current::mk_objectWithKeyValues(cls, keyValues, context);
}
Value Older::objectWithKeyValues(const Class& cls, const Value& keyValues, Context* context,
                                 ErrorPtr* error) {
  // One slot per class serves both kinds of call, so the error is fetched the same way with or
  // without a context.
  Value out = Current::mk_objectWithKeyValues(cls, keyValues, context);
  copyError(&cls, error);
  return out;
}
Value Older::objectWithFilename(const Class& cls, std::string_view filename, ErrorPtr* error) {
  Value out = Current::mk_objectWithFilename(cls, filename);
  copyError(&cls, error);
  return out;
}
Value Older::objectWithFile(const Class& cls, std::string_view path, ErrorPtr* error) {
  Value out = Current::mk_objectWithFile(cls, path);
  copyError(&cls, error);
  return out;
}
Value Older::objectArrayWithKeyValuesArray(const Class& cls, const Value& array) {
  return Current::mk_objectArrayWithKeyValuesArray(cls, array);
}
Value Older::objectArrayWithKeyValuesArray(const Class& cls, const Value& array, ErrorPtr* error) {
  Value out = Current::mk_objectArrayWithKeyValuesArray(cls, array);
  copyError(&cls, error);
  return out;
}
Value Older::objectArrayWithKeyValuesArray(const Class& cls, const Value& array, Context* context) {
  return Current::mk_objectArrayWithKeyValuesArray(cls, array, context);
}
Value Older::objectArrayWithKeyValuesArray(const Class& cls, const Value& array, Context* context,
                                           ErrorPtr* error) {
  Value out = Current::mk_objectArrayWithKeyValuesArray(cls, array, context);
  copyError(&cls, error);
  return out;
}
Value Older::objectArrayWithFilename(const Class& cls, std::string_view filename, ErrorPtr* error) {
  // The error slot is the model class's here too, so a failure to find or read the resource is
  // looked for on cls.
  Value out = Current::mk_objectArrayWithFilename(cls, filename);
  copyError(&cls, error);
  return out;
}
Value Older::objectArrayWithFile(const Class& cls, std::string_view path, ErrorPtr* error) {
  Value out = Current::mk_objectArrayWithFile(cls, path);
  copyError(&cls, error);
  return out;
}

std::optional<os::Data> Older::JSONData(const Value& object) {
  // The JSON calls are plain forwards with no error form; failure shows in the result, as nullopt
  // here and in JSONString.
  return Current::mk_JSONData(object);
}
Value Older::JSONObject(const Value& object) { return Current::mk_JSONObject(object); }
std::optional<std::string> Older::JSONString(const Value& object) {
  return Current::mk_JSONString(object);
}
