/*
 * Fills a category model through a table pairing each property name with its field, the rename
 * hook supplying the key to read; modelWithDictionary runs the same fill on a new model.
 */
#include "channel/store/ZELTPrivilegeModel.h"

#include <utility>
#include <vector>

void ZELTPrivilegeModel::setValuesForKeysWithDictionary(const os::Value& dictionary) {
  if (!dictionary.isDict()) return;
  const auto renamed = replacedKeyFromPropertyName();
  const std::vector<std::pair<std::string, os::Value*>> properties = {
      {"categoryid", &categoryid}, {"name", &name},  {"level", &level}, {"desc", &desc},
      {"is_get", &is_get},         {"items", &items}};
  for (const auto& [property, slot] : properties) {
    auto it = renamed.find(property);
    os::Value value = dictionary[it == renamed.end() ? property : it->second];
    // A missing or null entry leaves the field as it was, so refilling a model keeps its earlier
    // value there.
    if (!value.isNil() && !value.isNull()) *slot = std::move(value);
  }
}

std::shared_ptr<ZELTPrivilegeModel> ZELTPrivilegeModel::modelWithDictionary(
    const ZELTPrivilegeKind& kind, const os::Value& dictionary) {
  auto model = std::make_shared<ZELTPrivilegeModel>(kind);
  model->setValuesForKeysWithDictionary(dictionary);
  return model;
}
