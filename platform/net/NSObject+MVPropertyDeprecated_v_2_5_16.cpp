#include "platform/net/NSObject+MVPropertyDeprecated_v_2_5_16.h"

using Older = NSObject_MVPropertyDeprecated_v_2_5_16;

void Older::enumerateProperties(const Class& cls, const NSObject_Property::PropertyBlock& block) {
  NSObject_Property::mk_enumerateProperties(cls, block);
}
void Older::setupNewValueFromOldValue(const Class& cls,
                                      const NSObject_Property::NewValueBlock& block) {
  NSObject_Property::mk_setupNewValueFromOldValue(cls, block);
}
os::Value Older::getNewValueFromObject(os::Object& object, const os::Value& oldValue,
                                       const MVProperty& property) {
  return NSObject_Property::mk_getNewValueFromObject(object, oldValue, property);
}
void Older::setupReplacedKeyFromPropertyName(const Class& cls,
                                             const NSObject_Property::DictionaryBlock& block) {
  NSObject_Property::mk_setupReplacedKeyFromPropertyName(cls, block);
}
void Older::setupReplacedKeyFromPropertyName121(const Class& cls,
                                                const NSObject_Property::ReplacedKeyBlock& block) {
  NSObject_Property::mk_setupReplacedKeyFromPropertyName121(cls, block);
}
void Older::setupObjectClassInArray(const Class& cls,
                                    const NSObject_Property::DictionaryBlock& block) {
  NSObject_Property::mk_setupObjectClassInArray(cls, block);
}
