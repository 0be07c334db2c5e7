// MVProperty: one declared property of a model class, as the model mapping
// sees it. One shared instance per os/runtime property record, made on first
// request and kept until the process ends (a property that a subclass
// declares again is a separate record and a separate instance).
//
// Besides the record, its name and its classified type, it keeps, per class
// name, the key-path alternatives that feed it and the element class of its
// array, so one property declared in a superclass maps differently for each
// subclass. Those tables are read and written under the mapping lock.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "os/base/Error.h"
#include "os/base/Value.h"
#include "os/runtime/Class.h"
#include "os/runtime/Property.h"
#include "platform/net/MVPropertyKey.h"
#include "platform/net/MVPropertyType.h"

class MVProperty : public os::Object {
 public:
  // Key-path alternatives: each a list of steps, tried in order.
  using KeyPaths = std::vector<std::vector<MVPropertyKey>>;

  static std::shared_ptr<MVProperty> cachedPropertyWithProperty(
      const os::runtime::Property& property);

  // Stores the record, its name, and the type of its code: the attribute
  // text from its second character up to its first "," (all of it after the
  // first character when there is no ",").
  void setProperty(const os::runtime::Property& property);

  const os::runtime::Property* property() const { return property_; }
  const std::string& name() const { return name_; }
  const MVPropertyType* type() const { return type_; }
  const os::runtime::Class* srcClass() const;
  void setSrcClass(const os::runtime::Class* cls);

  // The object's value by name; NSNull for a KVC-disabled type.
  os::Value valueForObject(os::Object& object) const;
  // Writes the value by name (key-value coding). Nil is not written, nor is
  // a KVC-disabled type; both answer true. A write os/runtime refuses answers
  // false with *error saying why.
  bool setValue(const os::Value& value, os::Object& object, os::ErrorPtr* error = nullptr) const;

  // The steps of a text key: split on "."; a part without "[" is a
  // dictionary key; in a part with "[" the text before the first "[" (when
  // not empty) is a dictionary key and every "[n]" after it an index.
  // "data.list[0].name" gives data, list, [0], name; "[3]" gives [3]; the
  // "b" of "a[1]b" is not used. Empty text gives no steps.
  static std::vector<MVPropertyKey> propertyKeysWithStringKey(std::string_view key);

  // A text key stores one alternative (when it has a step); a list of texts
  // one per element that has a step (when there is at least one); any other
  // value stores nothing.
  void setOriginKey(const os::Value& key, const os::runtime::Class& cls);
  void setPorpertyKeys(KeyPaths keys, const os::runtime::Class& cls);
  // The alternatives stored for the class, or nullptr.
  std::shared_ptr<const KeyPaths> propertyKeysForClass(const os::runtime::Class& cls) const;
  void setObjectClassInArray(const os::runtime::Class* elementClass, const os::runtime::Class& cls);
  const os::runtime::Class* objectClassInArrayForClass(const os::runtime::Class& cls) const;

  std::string className() const override { return "MVProperty"; }
  std::string description() const override { return name_; }

 private:
  const os::runtime::Property* property_ = nullptr;
  std::string name_;
  const MVPropertyType* type_ = nullptr;
  const os::runtime::Class* srcClass_ = nullptr;
  std::unordered_map<std::string, std::shared_ptr<const KeyPaths>> propertyKeysDict_;
  std::unordered_map<std::string, const os::runtime::Class*> objectClassInArrayDict_;
};
