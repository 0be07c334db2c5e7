// ZELTPrivilegeItemModel: one item of a privilege category (the item model
// of ZELTGMItemModel and ZELTVIPItemModel), held as the dictionary gives it.
// level, desc and categoryid are not in the item's dictionary: the grid
// copies them from the item's category when the item is selected. Keys that
// name no property are ignored; a null value reads as absent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "channel/store/ZELTPrivilegeKind.h"
#include "os/base/Value.h"

class ZELTPrivilegeItemModel : public os::Object {
 public:
  explicit ZELTPrivilegeItemModel(const ZELTPrivilegeKind& kind) : kind_(&kind) {}

  os::Value mid;
  os::Value amount;  // count, shown by the tile
  os::Value name;    // shown by the tile and the description box
  os::Value bind;
  os::Value type;
  os::Value icon;  // icon address
  os::Value prop_id;
  os::Value prop_name;
  os::Value prop_icon;
  os::Value prop_desc;   // the item's description
  os::Value level;       // of its category: sent by the claim
  os::Value desc;        // of its category: its text
  os::Value categoryid;  // of its category: marked by the claimed update
  // The grid that made it (its token), so a claim's notice reaches only the
  // grid whose tile was claimed. Set by the grid; 0 for none.
  std::uint64_t grid = 0;

  void setValuesForKeysWithDictionary(const os::Value& dictionary);
  static std::shared_ptr<ZELTPrivilegeItemModel> modelWithDictionary(const ZELTPrivilegeKind& kind,
                                                                     const os::Value& dictionary);

  std::string className() const override { return kind_->itemModelClass; }

 private:
  const ZELTPrivilegeKind* kind_;
};
