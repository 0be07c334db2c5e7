/*
 * Fills a model from a server dictionary through the key and member pairs its subclass lists.
 */
#include "channel/store/ZELTStoreModel.h"

void ZELTStoreModel::setValuesForKeysWithDictionary(const os::Value& dictionary) {
  if (!dictionary.isDict()) return;
  for (auto& [key, slot] : properties()) {
    os::Value value = dictionary[key];
    // A nil entry leaves the member as it was, so a second fill merges over the first.
    if (!value.isNil()) *slot = std::move(value);
  }
}
