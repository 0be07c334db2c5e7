// ZELTInfiniterModel: one good of the resource hall's goods list, filled from
// its dictionary by key-value setting. The server's "id" fills listid (the
// model's own name for it); other unknown keys are ignored. Values are held
// as the server gives them; the goods card formats them with "%@".
#pragma once

#include "channel/store/ZELTStoreModel.h"

class ZELTInfiniterModel : public ZELTStoreModel {
 public:
  os::Value listid;  // "id": sent as "good_id"
  os::Value title;
  os::Value content;
  os::Value money;
  os::Value prop_img;
  os::Value game_coin;
  os::Value welfare_nums;
  os::Value super_welfare_nums;
  os::Value is_buy;           // "0" not bought, "1" bought
  os::Value is_coin;          // "0" claimable, "1" claimed, other: not offered
  os::Value is_welfare;       // as is_coin
  os::Value is_superwelfare;  // as is_coin

  // The server key that fills listid (mk_replacedKeyFromPropertyName).
  static constexpr const char* kListIdKey = "id";

  std::string className() const override { return "ZELTInfiniterModel"; }

 protected:
  std::vector<std::pair<const char*, os::Value*>> properties() override {
    return {{kListIdKey, &listid},
            {"title", &title},
            {"content", &content},
            {"money", &money},
            {"prop_img", &prop_img},
            {"game_coin", &game_coin},
            {"welfare_nums", &welfare_nums},
            {"super_welfare_nums", &super_welfare_nums},
            {"is_buy", &is_buy},
            {"is_coin", &is_coin},
            {"is_welfare", &is_welfare},
            {"is_superwelfare", &is_superwelfare}};
  }
};
