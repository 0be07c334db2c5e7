// ZELTPrivilegeModel: one privilege category of a GM or VIP list (the
// category model of ZELTGMModel and ZELTVIPModel): id, name, level, text,
// claimed flag and items, held as the dictionary gives them. The key "id"
// fills categoryid (the rename hook says so for the model mapping too);
// other keys that name no property are ignored, and a null value reads as
// absent.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "channel/store/ZELTPrivilegeKind.h"
#include "os/base/Value.h"

class ZELTPrivilegeModel : public os::Object {
 public:
  explicit ZELTPrivilegeModel(const ZELTPrivilegeKind& kind) : kind_(&kind) {}

  os::Value categoryid;  // "id"
  os::Value name;
  os::Value level;
  os::Value desc;
  os::Value is_get;
  os::Value items;

  // setValuesForKeysWithDictionary: (a value that is no dictionary sets
  // nothing).
  void setValuesForKeysWithDictionary(const os::Value& dictionary);
  // A model filled from a category dictionary.
  static std::shared_ptr<ZELTPrivilegeModel> modelWithDictionary(const ZELTPrivilegeKind& kind,
                                                                 const os::Value& dictionary);
  // The model mapping's rename hook: property name -> dictionary key.
  static std::map<std::string, std::string> replacedKeyFromPropertyName() {
    return {{"categoryid", "id"}};
  }

  std::string className() const override { return kind_->modelClass; }

 private:
  const ZELTPrivilegeKind* kind_;
};
