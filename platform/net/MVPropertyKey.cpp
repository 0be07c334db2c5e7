/*
 * Resolves one key-path step against a value, answering nil on a mismatch so that a chain of steps
 * can run on unchecked.
 */
#include "platform/net/MVPropertyKey.h"

#include "os/base/Number.h"

MVPropertyKey::MVPropertyKey(std::string name, MVPropertyKeyType type)
    : name_(std::move(name)), type_(type) {
  if (type_ == MVPropertyKeyTypeArray) index_ = os::intValueOf(name_);
}

os::Value MVPropertyKey::valueInObject(const os::Value& object) const {
  if (type_ == MVPropertyKeyTypeDictionary) {
    return object.isDict() ? object[name_] : os::Value();
  }
  // The sign is tested before the cast, so the unsigned comparison sees no negative index.
  if (!object.isArray() || index_ < 0 || static_cast<std::uint64_t>(index_) >= object.count()) {
    return os::Value();
  }
  return object[static_cast<std::size_t>(index_)];
}
