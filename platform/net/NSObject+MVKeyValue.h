// NSObject(MVKeyValue): dictionary-to-model conversion in both directions,
// over the metadata of NSObject(Property) and NSObject(MVClass).
//
// Class operations take the model class first; instance operations take the
// object (a model, or any value) first. Every entry point clears the last
// error of the class it works for, and records there what went wrong (an
// error whose domain is the message text, code 250, no user info); nothing is
// thrown and nothing is logged. A write os/runtime refuses (a value of the
// wrong kind for a property), or an index below 0 while building a
// dictionary, records the refusal's text and costs only that property.
//
// Filling an object (mk_setKeyValues), per property in the order of
// NSObject_Property::properties, skipping names outside the allowed total or
// in the ignored total:
//   1. raw value: the first key-path alternative that ends in a value;
//   2. value filter (NSObject_Property::mk_getNewValueFromObject): a
//      different value than the raw one is written as it is;
//   3. nil or NSNull leaves the property unchanged;
//   4. NSMutableArray / NSMutableDictionary properties get mutable copies;
//   5. a model-typed property gets a nested model of its class; a property
//      with an element class an array of that class (NSURL elements: URLs
//      of the texts); an NSString property the text of a number or URL; a
//      text becomes a URL (NSURL), a decimal number (NSDecimalNumber), or a
//      number read in the POSIX locale ("12.5" is 12.5 everywhere), with
//      "yes"/"true"/"no"/"false" (any case) for booleans; a value that is not
//      of the property's class becomes nil;
//   6. written when not nil.
// Then the instance method "mk_keyValuesDidFinishConvertingToObject" runs
// when the class has it.
//
// Making a dictionary (mk_keyValuesWithKeys), per property (allowed,
// ignored, keys, ignored keys filtering): nested models become dictionaries,
// arrays arrays of dictionaries (nested arrays too), URLs of NSURL properties
// their text. With the class's key-reference flag (yes unless the class or an
// ancestor below NSObject sets no) each value is stored along the first
// key-path alternative of the property ("a.b" nests dictionaries, "list[2]"
// pads an array with NSNull); without it under the property name. Then the
// instance method "mk_objectDidFinishConvertingToKeyValues" runs.
//
// Nesting is bounded: conversions more than kMaxNestingDepth levels deep (a
// model that refers to itself, a reply nested beyond reason) stop there with
// the error kTooDeepError on the class.
//
// Threads: the metadata is shared under the mapping lock; conversions of
// distinct objects may run on several threads. The platform converts on the
// main queue.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/base/Data.h"
#include "os/base/Error.h"
#include "os/base/Value.h"
#include "os/runtime/Class.h"
#include "os/runtime/ManagedObject.h"
#include "platform/net/NSObject+MVClass.h"

struct NSObject_MVKeyValue {
  using Class = os::runtime::Class;
  using Context = os::runtime::ManagedObjectContext;

  static constexpr std::int64_t kErrorCode = 250;
  static constexpr const char* kNotADictionaryError = "keyValues参数不是一个字典";
  static constexpr const char* kNotAnArrayError = "keyValuesArray参数不是一个数组";
  static constexpr const char* kNoFilenameError = "filename参数为nil";
  static constexpr const char* kNoFileError = "file参数为nil";
  static constexpr const char* kNotAModelClassError = "不是自定义的模型类";
  static constexpr const char* kNotAnObjectArrayError = "objectArray参数不是一个数组";
  static constexpr const char* kTooDeepError = "model nesting too deep";
  static constexpr int kMaxNestingDepth = 200;

  // --- class operations ----------------------------------------------------
  // A new model filled from a dictionary (or a JSON text or data of one);
  // nil when it is none. With a context, a managed-object class is inserted
  // into it by its entity name (the last "."-separated part of its name).
  static os::Value mk_objectWithKeyValues(const Class& cls, const os::Value& keyValues,
                                          Context* context = nullptr);
  // The main bundle's resource of that name (no type) / the property-list
  // file at the path, read as a dictionary.
  static os::Value mk_objectWithFilename(const Class& cls, std::string_view filename);
  static os::Value mk_objectWithFile(const Class& cls, std::string_view path);
  // An array of models from an array (or a JSON text of one): elements that
  // are arrays become nested arrays, elements that give no model (not a
  // dictionary) are dropped. A Foundation class gets a mutable copy.
  static os::Value mk_objectArrayWithKeyValuesArray(const Class& cls,
                                                    const os::Value& keyValuesArray,
                                                    Context* context = nullptr);
  static os::Value mk_objectArrayWithFilename(const Class& cls, std::string_view filename);
  static os::Value mk_objectArrayWithFile(const Class& cls, std::string_view path);
  // Dictionaries of the models of an array (nil when it is no array).
  static os::Value mk_keyValuesArrayWithObjectArray(const Class& cls, const os::Value& objectArray);
  static os::Value mk_keyValuesArrayWithObjectArray_keys(const Class& cls,
                                                         const os::Value& objectArray,
                                                         const MVNameList& keys);
  static os::Value mk_keyValuesArrayWithObjectArray_ignoredKeys(const Class& cls,
                                                                const os::Value& objectArray,
                                                                const MVNameList& ignoredKeys);
  static os::Value mk_keyValuesArrayWithObjectArray_keys_ignoredKeys(const Class& cls,
                                                                     const os::Value& objectArray,
                                                                     const MVNameList& keys,
                                                                     const MVNameList& ignoredKeys);

  // The last error of the class (nullptr when none).
  static os::ErrorPtr mk_error(const Class& cls);
  static void setMj_error(const Class& cls, os::ErrorPtr error);
  static void mk_referenceReplacedKeyWhenCreatingKeyValues(const Class& cls, bool reference);
  static bool mk_isReferenceReplacedKeyWhenCreatingKeyValues(const Class& cls);

  // --- instance operations ---------------------------------------------------
  // Fills the object; answers it.
  static os::Object& mk_setKeyValues(os::Object& object, const os::Value& keyValues,
                                     Context* context = nullptr);
  // A mutable dictionary of the model; a Foundation value comes back as it
  // is (with kNotAModelClassError on its class).
  static os::Value mk_keyValues(const os::Value& object);
  static os::Value mk_keyValuesWithKeys(const os::Value& object, const MVNameList& keys);
  static os::Value mk_keyValuesWithIgnoredKeys(const os::Value& object,
                                               const MVNameList& ignoredKeys);
  static os::Value mk_keyValuesWithKeys(const os::Value& object, const MVNameList& keys,
                                        const MVNameList& ignoredKeys);
  // Text: the JSON value of its UTF-8 bytes (nil when it does not parse);
  // data: the JSON value of it; anything else: mk_keyValues.
  static os::Value mk_JSONObject(const os::Value& object);
  // Text: its bytes; data: itself; anything else: the JSON of mk_JSONObject,
  // where a value JSON cannot hold (a date, a URL inside an array, NaN) is
  // written as its "%@" text. nullopt when the top level is no array or
  // dictionary.
  static std::optional<os::Data> mk_JSONData(const os::Value& object);
  // Text: itself; data: decoded as UTF-8; anything else: mk_JSONData as text.
  static std::optional<std::string> mk_JSONString(const os::Value& object);

  // Settings keys (os/runtime class settings).
  static constexpr const char* kErrorKey = "MVError";
  static constexpr const char* kReferenceReplacedKeyKey = "MVReferenceReplacedKey";
};
