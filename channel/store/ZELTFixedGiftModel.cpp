/*
 * Creates a gift model and fills its declared properties from a gift dictionary.
 */
#include "channel/store/ZELTFixedGiftModel.h"

std::shared_ptr<ZELTFixedGiftModel> ZELTFixedGiftModel::modelWithDictionary(
    const os::Value& dictionary) {
  auto model = std::make_shared<ZELTFixedGiftModel>();
  model->setValuesForKeysWithDictionary(dictionary);
  return model;
}
