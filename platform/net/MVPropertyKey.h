// MVPropertyKey: one step of a key path ("data", "list", "[0]" of
// "data.list[0].name").
#pragma once

#include <cstdint>
#include <string>

#include "os/base/Value.h"

enum MVPropertyKeyType : std::int32_t {
  MVPropertyKeyTypeDictionary = 0,  // a dictionary key
  MVPropertyKeyTypeArray = 1,       // an array index, written as decimal text
};

class MVPropertyKey {
 public:
  MVPropertyKey(std::string name, MVPropertyKeyType type);

  const std::string& name() const { return name_; }
  MVPropertyKeyType type() const { return type_; }
  // An index step's index: the integer value of the name (intValue, so a
  // name that is no number reads 0).
  std::int64_t index() const { return index_; }

  // The object's value for this step: a dictionary key on a dictionary gives
  // its entry; an index on an array gives the element when the index is at
  // least 0 and below the count; anything else (another kind of container, an
  // index out of range, nil) gives nil.
  os::Value valueInObject(const os::Value& object) const;

 private:
  std::string name_;
  MVPropertyKeyType type_;
  std::int64_t index_ = 0;
};
