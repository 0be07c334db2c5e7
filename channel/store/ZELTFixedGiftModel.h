// ZELTFixedGiftModel: one gift of a store or gift reply: item id, count,
// name, binding flag, type and icon address. A model never filled (no
// name) stands for an empty gift slot.
#pragma once

#include <memory>

#include "channel/store/ZELTStoreModel.h"

class ZELTFixedGiftModel : public ZELTStoreModel {
 public:
  os::Value mid;     // item id, written into a gift pack's purchase remark
  os::Value amount;  // how many items the gift gives
  os::Value name;    // display name; nil for an empty slot
  os::Value bind;    // binding flag (held)
  os::Value type;    // item type (held)
  os::Value icon;    // address of the item's icon

  // A model filled from a gift dictionary.
  static std::shared_ptr<ZELTFixedGiftModel> modelWithDictionary(const os::Value& dictionary);

  std::string className() const override { return "ZELTFixedGiftModel"; }

 protected:
  std::vector<std::pair<const char*, os::Value*>> properties() override {
    return {{"mid", &mid},   {"amount", &amount}, {"name", &name},
            {"bind", &bind}, {"type", &type},     {"icon", &icon}};
  }
};
