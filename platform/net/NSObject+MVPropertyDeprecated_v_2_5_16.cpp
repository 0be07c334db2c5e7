/*
 * Passes each older property operation on to the mk_ operation in NSObject_Property, with
 * arguments and results unchanged. No state is kept here: a setup made through an older name lands
 * in the same class settings and empties the same cache as the newer one. Calls under both names
 * can therefore be mixed, and the last setup for a class replaces the one before.
 */
#include "platform/net/NSObject+MVPropertyDeprecated_v_2_5_16.h"

using OlderProperty = NSObject_MVPropertyDeprecated_v_2_5_16;

void OlderProperty::enumerateProperties(const Class& cls,
                                        const NSObject_Property::PropertyBlock& block) {
  NSObject_Property::mk_enumerateProperties(cls, block);
}
void OlderProperty::setupNewValueFromOldValue(const Class& cls,
                                              const NSObject_Property::NewValueBlock& block) {
  NSObject_Property::mk_setupNewValueFromOldValue(cls, block);
}
// The filter is chosen by the object's own class, and the old value comes back when that class has
// none.
os::Value OlderProperty::getNewValueFromObject(os::Object& object, const os::Value& oldValue,
                                               const MVProperty& property) {
  return NSObject_Property::mk_getNewValueFromObject(object, oldValue, property);
}
void OlderProperty::setupReplacedKeyFromPropertyName(
    const Class& cls, const NSObject_Property::DictionaryBlock& block) {
  NSObject_Property::mk_setupReplacedKeyFromPropertyName(cls, block);
}
void OlderProperty::setupReplacedKeyFromPropertyName121(
    const Class& cls, const NSObject_Property::ReplacedKeyBlock& block) {
  NSObject_Property::mk_setupReplacedKeyFromPropertyName121(cls, block);
}
void OlderProperty::setupObjectClassInArray(const Class& cls,
                                            const NSObject_Property::DictionaryBlock& block) {
  NSObject_Property::mk_setupObjectClassInArray(cls, block);
}
