// NSObject(MVKeyValueDeprecated_v_2_5_16): the older names of the
// conversions, each forwarding to NSObject_MVKeyValue's mk_ operation of the
// same shape. An error form then stores the last error of the class (the
// object's class for instance operations, the receiver for class operations)
// into *error when error is not nullptr.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/net/NSObject+MVKeyValue.h"

// Static functions only, so the struct is never instantiated and keeps nothing between calls.
// Where two overloads differ only in their last pointer, its type picks between error and context:
// a literal nullptr there fits both equally and does not compile, so pass a typed pointer or leave
// the argument out.
struct NSObject_MVKeyValueDeprecated_v_2_5_16 {
  using Class = os::runtime::Class;
  using Context = os::runtime::ManagedObjectContext;
  using ErrorPtr = os::ErrorPtr;

  static os::Object& setKeyValues(os::Object& object, const os::Value& keyValues);
  // A non-null *error does not mean that the object is untouched. If one of five properties
  // refuses its value, the other four can still be written and the refusal is what the caller
  // sees.
  static os::Object& setKeyValues(os::Object& object, const os::Value& keyValues, ErrorPtr* error);
  static os::Object& setKeyValues(os::Object& object, const os::Value& keyValues, Context* context);
  static os::Object& setKeyValues(os::Object& object, const os::Value& keyValues, Context* context,
                                  ErrorPtr* error);
  // Example: a property "city" mapped to the key path "address.city" is stored as a dictionary
  // "address" holding "city" when the flag is yes, and directly under "city" when it is no.
  static void referenceReplacedKeyWhenCreatingKeyValues(const Class& cls, bool reference);

  static os::Value keyValues(const os::Value& object);
  // Has a name of its own, unlike the other error forms, which overload the plain name.
  static os::Value keyValuesWithError(const os::Value& object, ErrorPtr* error);
  static os::Value keyValuesWithKeys(const os::Value& object, const MVNameList& keys);
  // The third argument is the error here, while the third argument of the current
  // mk_keyValuesWithKeys is a list of ignored keys. The older names offer no call that takes both
  // lists.
  static os::Value keyValuesWithKeys(const os::Value& object, const MVNameList& keys,
                                     ErrorPtr* error);
  static os::Value keyValuesWithIgnoredKeys(const os::Value& object, const MVNameList& ignoredKeys);
  static os::Value keyValuesWithIgnoredKeys(const os::Value& object, const MVNameList& ignoredKeys,
                                            ErrorPtr* error);

  static os::Value keyValuesArrayWithObjectArray(const Class& cls, const os::Value& array);
  // The error has no default because the form without it is a separate overload; a default would
  // make a call with two arguments ambiguous.
  static os::Value keyValuesArrayWithObjectArray(const Class& cls, const os::Value& array,
                                                 ErrorPtr* error);
  // Declared once, with no shorter overload beside it, so the error can default to nullptr.
  static os::Value keyValuesArrayWithObjectArray_keys(const Class& cls, const os::Value& array,
                                                      const MVNameList& keys,
                                                      ErrorPtr* error = nullptr);
  static os::Value keyValuesArrayWithObjectArray_ignoredKeys(const Class& cls,
                                                             const os::Value& array,
                                                             const MVNameList& ignoredKeys,
                                                             ErrorPtr* error = nullptr);

  static os::Value objectWithKeyValues(const Class& cls, const os::Value& keyValues);
  static os::Value objectWithKeyValues(const Class& cls, const os::Value& keyValues,
                                       ErrorPtr* error);
  // For a managed-object class the entity name is the last part of the class name: "App.User" is
  // inserted as "User".
  static os::Value objectWithKeyValues(const Class& cls, const os::Value& keyValues,
                                       Context* context);
  static os::Value objectWithKeyValues(const Class& cls, const os::Value& keyValues,
                                       Context* context, ErrorPtr* error);
  static os::Value objectWithFilename(const Class& cls, std::string_view filename,
                                      ErrorPtr* error = nullptr);
  static os::Value objectWithFile(const Class& cls, std::string_view path,
                                  ErrorPtr* error = nullptr);
  static os::Value objectArrayWithKeyValuesArray(const Class& cls, const os::Value& array);
  // The result can be shorter than the input: two dictionaries and a number give two models, so
  // positions need not match the source array.
  static os::Value objectArrayWithKeyValuesArray(const Class& cls, const os::Value& array,
                                                 ErrorPtr* error);
  static os::Value objectArrayWithKeyValuesArray(const Class& cls, const os::Value& array,
                                                 Context* context);
  static os::Value objectArrayWithKeyValuesArray(const Class& cls, const os::Value& array,
                                                 Context* context, ErrorPtr* error);
  // Takes a resource name in the main bundle, whereas objectArrayWithFile takes a path. Neither
  // accepts a context.
  static os::Value objectArrayWithFilename(const Class& cls, std::string_view filename,
                                           ErrorPtr* error = nullptr);
  static os::Value objectArrayWithFile(const Class& cls, std::string_view path,
                                       ErrorPtr* error = nullptr);

  static std::optional<os::Data> JSONData(const os::Value& object);
  // Text is parsed here but handed back as it is by JSONString, so malformed text gives nil from
  // this call and comes back unchanged from that one.
  static os::Value JSONObject(const os::Value& object);
  static std::optional<std::string> JSONString(const os::Value& object);
};
