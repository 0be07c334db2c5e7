// ZELTLevelModel: one level gift of the level store's list. Values are held
// as the server gives them; "items" is a JSON array text of gift
// dictionaries, "lost_time" the seconds left to buy, "is_buy" "1" when bought
// and "0" while on sale with a countdown.
#pragma once

#include "channel/store/ZELTStoreModel.h"

class ZELTLevelModel : public ZELTStoreModel {
 public:
  os::Value good_id;
  os::Value good_name;
  os::Value is_buy;
  os::Value items;
  os::Value lost_time;
  os::Value money;

  std::string className() const override { return "ZELTLevelModel"; }

 protected:
  std::vector<std::pair<const char*, os::Value*>> properties() override {
    return {{"good_id", &good_id}, {"good_name", &good_name}, {"is_buy", &is_buy},
            {"items", &items},     {"lost_time", &lost_time}, {"money", &money}};
  }
};
