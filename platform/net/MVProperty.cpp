/*
 * Turns a runtime property record into a mapping object, splits text keys into steps, and reads or
 * writes the property on an object by name. setProperty has to run before a value is read or
 * written, since both consult the type it sets. Key paths and array element classes are filed by
 * class name under the mapping lock. setOriginKey parses the text and hands the result to
 * setPorpertyKeys, which replaces what that class had before.
 */
#include "platform/net/MVProperty.h"

#include <map>
#include <mutex>

#include "os/base/NoDestructor.h"
#include "os/base/Strings.h"
#include "os/runtime/KeyValueCoding.h"
#include "platform/net/MVMappingLock.h"

std::shared_ptr<MVProperty> MVProperty::cachedPropertyWithProperty(
    const os::runtime::Property& property) {
  static os::NoDestructor<std::map<const os::runtime::Property*, std::shared_ptr<MVProperty>>>
      properties;
  std::lock_guard lock(mv_mapping::lock());
  // operator[] inserts an empty pointer for a new record, so the null test below marks the first
  // request. The key is the record's address, so two records with the same name stay apart.
  auto& slot = (*properties)[&property];
  if (!slot) {
    slot = std::make_shared<MVProperty>();
    slot->setProperty(property);
  }
  return slot;
}

void MVProperty::setProperty(const os::runtime::Property& property) {
  property_ = &property;
  name_ = property.name();
  const std::string attributes = property.attributes();
  std::string code;
  if (attributes.size() > 1) {
    const std::size_t comma = attributes.find(',');
    // For T@"NSString",C the comma is at index 12, so 11 characters are taken from index 1, giving
    // @"NSString" with its quotes.
    code = comma == std::string::npos ? attributes.substr(1) : attributes.substr(1, comma - 1);
  }
  type_ = MVPropertyType::cachedTypeWithCode(code);
}

const os::runtime::Class* MVProperty::srcClass() const {
  std::lock_guard lock(mv_mapping::lock());
  return srcClass_;
}

void MVProperty::setSrcClass(const os::runtime::Class* cls) {
  std::lock_guard lock(mv_mapping::lock());
  srcClass_ = cls;
}

os::Value MVProperty::valueForObject(os::Object& object) const {
  if (type_->isKVCDisabled()) return os::Value::null();
  return os::runtime::valueForKey(object, name_);
}

bool MVProperty::setValue(const os::Value& value, os::Object& object, os::ErrorPtr* error) const {
  if (value.isNil() || type_->isKVCDisabled()) return true;
  return os::runtime::setValueForKey(object, name_, value, error);
}

std::vector<MVPropertyKey> MVProperty::propertyKeysWithStringKey(std::string_view key) {
  std::vector<MVPropertyKey> steps;
  if (key.empty()) return steps;
  for (const std::string& part : os::componentsSeparatedByString(key, ".")) {
    const std::size_t bracket = part.find('[');
    if (bracket == std::string::npos) {
      steps.emplace_back(part, MVPropertyKeyTypeDictionary);
      continue;
    }
    if (bracket > 0) steps.emplace_back(part.substr(0, bracket), MVPropertyKeyTypeDictionary);
    std::string rest = part.substr(bracket);
    std::erase(rest, '[');
    std::vector<std::string> pieces = os::componentsSeparatedByString(rest, "]");
    // "[1][2]" without its "[" is "1]2]", which splits into "1", "2" and "". The last piece is
    // whatever follows the final "]", so the loop stops before it; that is also how the "b" of
    // "[1]b" is dropped.
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
      steps.emplace_back(pieces[i], MVPropertyKeyTypeArray);
    }
  }
  return steps;
}

void MVProperty::setOriginKey(const os::Value& key, const os::runtime::Class& cls) {
  KeyPaths keys;
  if (key.isString()) {
    auto steps = propertyKeysWithStringKey(key.str());
    if (!steps.empty()) keys.push_back(std::move(steps));
  } else if (key.isArray()) {
    for (const os::Value& alternative : key.items()) {
      if (!alternative.isString()) continue;
      auto steps = propertyKeysWithStringKey(alternative.str());
      if (!steps.empty()) keys.push_back(std::move(steps));
    }
  } else {
    // A value of another kind leaves the alternatives already stored for the class as they were.
    return;
  }
  setPorpertyKeys(std::move(keys), cls);
}

void MVProperty::setPorpertyKeys(KeyPaths keys, const os::runtime::Class& cls) {
  if (keys.empty()) return;
  std::lock_guard lock(mv_mapping::lock());
  // A new constant list replaces the old one instead of being edited in place, so a caller that
  // still holds the pointer from propertyKeysForClass goes on reading its own list after the lock
  // is released.
  propertyKeysDict_[cls.name()] = std::make_shared<const KeyPaths>(std::move(keys));
}

std::shared_ptr<const MVProperty::KeyPaths> MVProperty::propertyKeysForClass(
    const os::runtime::Class& cls) const {
  std::lock_guard lock(mv_mapping::lock());
  auto it = propertyKeysDict_.find(cls.name());
  return it == propertyKeysDict_.end() ? nullptr : it->second;
}

void MVProperty::setObjectClassInArray(const os::runtime::Class* elementClass,
                                       const os::runtime::Class& cls) {
  if (!elementClass) return;
  std::lock_guard lock(mv_mapping::lock());
  objectClassInArrayDict_[cls.name()] = elementClass;
}

const os::runtime::Class* MVProperty::objectClassInArrayForClass(
    const os::runtime::Class& cls) const {
  std::lock_guard lock(mv_mapping::lock());
  auto it = objectClassInArrayDict_.find(cls.name());
  return it == objectClassInArrayDict_.end() ? nullptr : it->second;
}
