// ZELTTimeStoreModel: one gift pack of the time store's list. "is_all_fixed"
// is "1" for a custom pack (fixed gifts, then slots the player fills from
// the optional gifts) and "2" for a fixed pack (fixed gifts and the first
// "optional_num" optional gifts); "fixed_gift" and "optional_gift" are
// arrays of gift dictionaries. Values are held as the server gives them.
#pragma once

#include "channel/store/ZELTStoreModel.h"

class ZELTTimeStoreModel : public ZELTStoreModel {
 public:
  os::Value good_id;
  os::Value gift_name;
  os::Value gift_money;
  os::Value is_all_fixed;
  os::Value is_buy;
  os::Value optional_num;
  os::Value fixed_gift;
  os::Value optional_gift;

  // The most slots a pack is given: a count from the server beyond it would
  // only build views no one can see.
  static constexpr long kMaxOptionalCount = 100;
  // "optional_num" read as a decimal integer; 0 when it is none (or below 0),
  // at most kMaxOptionalCount.
  long optionalCount() const;

  std::string className() const override { return "ZELTTimeStoreModel"; }

 protected:
  std::vector<std::pair<const char*, os::Value*>> properties() override {
    return {{"good_id", &good_id},       {"gift_name", &gift_name},
            {"gift_money", &gift_money}, {"is_all_fixed", &is_all_fixed},
            {"is_buy", &is_buy},         {"optional_num", &optional_num},
            {"fixed_gift", &fixed_gift}, {"optional_gift", &optional_gift}};
  }
};
