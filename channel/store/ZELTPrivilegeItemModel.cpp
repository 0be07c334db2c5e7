/*
 * Fills an item model from a dictionary by walking a table that pairs each key with the address of
 * the field it sets. Values are kept as they come, with no conversion to text or number, so
 * readers convert them when they need to.
 */
#include "channel/store/ZELTPrivilegeItemModel.h"

#include <utility>
#include <vector>

void ZELTPrivilegeItemModel::setValuesForKeysWithDictionary(const os::Value& dictionary) {
  if (!dictionary.isDict()) return;
  // A key missing from this table is never read, so a new field needs an entry here as well as in
  // the class.
  const std::vector<std::pair<const char*, os::Value*>> properties = {{"mid", &mid},
                                                                      {"amount", &amount},
                                                                      {"name", &name},
                                                                      {"bind", &bind},
                                                                      {"type", &type},
                                                                      {"icon", &icon},
                                                                      {"prop_id", &prop_id},
                                                                      {"prop_name", &prop_name},
                                                                      {"prop_icon", &prop_icon},
                                                                      {"prop_desc", &prop_desc},
                                                                      {"level", &level},
                                                                      {"desc", &desc},
                                                                      {"categoryid", &categoryid}};
  for (const auto& [key, slot] : properties) {
    os::Value value = dictionary[key];
    // A nil or null value leaves the field as it was, so filling a model a second time overwrites
    // but never clears.
    if (!value.isNil() && !value.isNull()) *slot = std::move(value);
  }
}

// Gives a model even when the value is not a dictionary; its fields are then simply unset, so
// callers need no null check.
std::shared_ptr<ZELTPrivilegeItemModel> ZELTPrivilegeItemModel::modelWithDictionary(
    const ZELTPrivilegeKind& kind, const os::Value& dictionary) {
  auto model = std::make_shared<ZELTPrivilegeItemModel>(kind);
  model->setValuesForKeysWithDictionary(dictionary);
  return model;
}
