// NSObject(MVPropertyDeprecated_v_2_5_16): the older names of the property
// operations, each forwarding to NSObject_Property's mk_ operation.
#pragma once

#include "platform/net/NSObject+Property.h"

// Has static functions only and keeps no state, so no instance is needed.
struct NSObject_MVPropertyDeprecated_v_2_5_16 {
  using Class = os::runtime::Class;
  static void enumerateProperties(const Class& cls, const NSObject_Property::PropertyBlock& block);
  static void setupNewValueFromOldValue(const Class& cls,
                                        const NSObject_Property::NewValueBlock& block);
  // Returns the value to store, which is the old value itself when no filter applies.
  static os::Value getNewValueFromObject(os::Object& object, const os::Value& oldValue,
                                         const MVProperty& property);
  // The block runs once, during this call, and the dictionary it returns is what is kept.
  static void setupReplacedKeyFromPropertyName(const Class& cls,
                                               const NSObject_Property::DictionaryBlock& block);
  // Here the block itself is kept and runs later, once for each property name looked up.
  static void setupReplacedKeyFromPropertyName121(const Class& cls,
                                                  const NSObject_Property::ReplacedKeyBlock& block);
  static void setupObjectClassInArray(const Class& cls,
                                      const NSObject_Property::DictionaryBlock& block);
};
