// NSObject(Property): the properties of a model class as the mapping uses
// them, the key that feeds each, the element class of array properties, and
// the value filter.
//
// Property list of a class (computed once per class, cached until a key or
// element-class setup): the class's own declared properties in declaration
// order, then its superclass's, and so on up to (not including) the first
// Foundation class. Each entry carries the key-path alternatives and the
// element class resolved for this class.
//
// Key of a property for a class (propertyKey), first answer wins, where
// "none or equal" means the key found so far is nil or the name itself:
//   1. class hook "mk_replacedKeyFromPropertyName121:" (name -> key);
//   2. class hook "replacedKeyFromPropertyName121:" (replaces 1);
//   3. still nil: key-replacing blocks attached along the class chain;
//   4. none or equal: class hook "mk_replacedKeyFromPropertyName" (dict);
//   5. none or equal: class hook "replacedKeyFromPropertyName" (dict);
//   6. none or equal: replaced-key dictionaries attached along the chain,
//      until one gives a key other than the name;
//   7. still nil: the name.
// A key is a text (a key path, "data.list[0].name") or an array of texts
// (alternatives tried in order).
//
// Element class (propertyObjectClassInArray): class hook
// "mk_objectClassInArray" (dict), replaced by "objectClassInArray" when the
// class has it, else dictionaries attached along the chain; an entry is a
// class value or a class name (a name of no class gives none).
//
// Value filter (mk_getNewValueFromObject): the object's instance method
// "mk_newValueFromOldValue:property:", else the class hook
// "newValueFromOldValue:property:", else the first value-filter block
// attached along the chain, else the old value. Hooks receive (old value,
// the MVProperty as an object value).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/base/Value.h"
#include "os/runtime/Class.h"
#include "os/runtime/Property.h"
#include "platform/net/MVProperty.h"

struct NSObject_Property {
  using Class = os::runtime::Class;

  // One property of a class's list, with what the list resolved for it.
  struct ClassProperty {
    std::shared_ptr<MVProperty> property;
    std::shared_ptr<const MVProperty::KeyPaths> keys;  // nullptr: no key
    const Class* objectClassInArray = nullptr;
    // The record that reading and writing by name reaches on instances of
    // the class (the subclass's when it declares the name again).
    const os::runtime::Property* accessor = nullptr;
  };
  using PropertyList = std::vector<ClassProperty>;

  using PropertyBlock = std::function<void(const MVProperty& property, bool& stop)>;
  using DictionaryBlock = std::function<os::Value()>;
  using ReplacedKeyBlock = std::function<os::Value(const std::string& propertyName)>;
  using NewValueBlock = std::function<os::Value(os::Object& object, const os::Value& oldValue,
                                                const MVProperty& property)>;

  // The cached list of the class (never nullptr).
  static std::shared_ptr<const PropertyList> properties(const Class& cls);
  static void mk_enumerateProperties(const Class& cls, const PropertyBlock& block);

  // Nil for an empty name.
  static os::Value propertyKey(const Class& cls, const std::string& propertyName);
  static const Class* propertyObjectClassInArray(const Class& cls, const std::string& propertyName);

  // Run the block now and attach its dictionary (property name -> key, or
  // -> class or class name) to the class; then empty every property list.
  static void mk_setupReplacedKeyFromPropertyName(const Class& cls, const DictionaryBlock& block);
  static void mk_setupObjectClassInArray(const Class& cls, const DictionaryBlock& block);
  // Attach the block (name -> key) to the class; then empty every list.
  static void mk_setupReplacedKeyFromPropertyName121(const Class& cls,
                                                     const ReplacedKeyBlock& block);
  // Attach the value filter to the class.
  static void mk_setupNewValueFromOldValue(const Class& cls, const NewValueBlock& block);

  static os::Value mk_getNewValueFromObject(os::Object& object, const os::Value& oldValue,
                                            const MVProperty& property);

  // The value filter of a class, found once and then applied to the values
  // of many properties (as mk_getNewValueFromObject applies it).
  class NewValueFilter {
   public:
    bool empty() const { return kind_ == None; }
    os::Value apply(os::Object& object, const os::Value& oldValue,
                    const MVProperty& property) const;

   private:
    friend struct NSObject_Property;
    enum Kind { None, InstanceMethod, ClassHook, Block } kind_ = None;
    const Class* cls_ = nullptr;
    std::shared_ptr<NewValueBlock> block_;
  };
  static NewValueFilter newValueFilter(const Class& cls);

  // Settings keys (os/runtime class settings).
  static constexpr const char* kReplacedKeyFromPropertyNameKey = "MVReplacedKeyFromPropertyName";
  static constexpr const char* kReplacedKeyFromPropertyName121Key =
      "MVReplacedKeyFromPropertyName121";
  static constexpr const char* kObjectClassInArrayKey = "MVObjectClassInArray";
  static constexpr const char* kNewValueFromOldValueKey = "MVNewValueFromOldValue";
};
