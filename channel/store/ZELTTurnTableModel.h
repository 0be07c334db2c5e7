// ZELTTurnTableModel: one prize of a welfare turntable (a sector, the centre
// prize, the extra prize or a prize won), filled from its dictionary by
// key-value setting; unknown keys are ignored. Values are held as the server
// gives them and read formatted with "%@" ("(null)" when absent).
#pragma once

#include <memory>

#include "channel/store/ZELTStoreModel.h"

class ZELTTurnTableModel : public ZELTStoreModel {
 public:
  os::Value mid;
  os::Value amount;    // "×%@" on the sector, "%@*%@" in the pop-ups
  os::Value nums;      // the extra prize's goal of used super-welfare spins
  os::Value is_super;  // "0": a ring prize of the welfare turntable; other: its centre
  os::Value name;
  os::Value icon;  // picture address

  // A model filled from the dictionary (an empty one for anything else).
  static std::shared_ptr<ZELTTurnTableModel> modelWithDictionary(const os::Value& dictionary) {
    auto model = std::make_shared<ZELTTurnTableModel>();
    model->setValuesForKeysWithDictionary(dictionary);
    return model;
  }

  std::string className() const override { return "ZELTTurnTableModel"; }

 protected:
  std::vector<std::pair<const char*, os::Value*>> properties() override {
    return {{"mid", &mid},           {"amount", &amount}, {"nums", &nums},
            {"is_super", &is_super}, {"name", &name},     {"icon", &icon}};
  }
};
