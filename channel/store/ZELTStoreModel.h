// ZELTStoreModel: the base of the store's plain models (gift item, gift
// pack, level gift), filled from a server dictionary by key-value setting.
//
// Each property is a value named like the dictionary key that fills it and
// held as the dictionary gives it (a JSON number stays a number); readers
// format it with "%@", so an absent one reads "(null)". Keys that name no
// property are ignored; a value that is no dictionary sets nothing.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "os/base/Value.h"

class ZELTStoreModel : public os::Object {
 public:
  // setValuesForKeysWithDictionary:.
  void setValuesForKeysWithDictionary(const os::Value& dictionary);

 protected:
  // The model's properties: key and the member it fills, in declaration order.
  virtual std::vector<std::pair<const char*, os::Value*>> properties() = 0;
};
