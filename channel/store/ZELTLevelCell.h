// ZELTLevelCell: a row of the level store: the gift's name, the countdown of
// the time left to buy it (written by the controller), a strip of gift chips
// and a buy button with the price. ZELTVerLevelCell is its portrait twin.
//
// Buying (toCharge) signs super_user_id, game_id, service_id, super_role_id,
// good_id, random and the store key and POSTs "charge/levelorder" with nine
// fields. The reply is handled on the session's queue: "200" posts
// ZELTLEVELPAYNotification with the store order notice of the gift the tap
// was for; anything else shows the server's "msg" in the error HUD. There is
// no guard against repeated taps. Main queue, except the reply.
#pragma once

#include <memory>
#include <string>

#include "channel/store/ZELTLevelModel.h"
#include "channel/store/ZELTLevelStoreMetrics.h"
#include "os/base/Value.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/TableViewCell.h"

class ZELTLevelCell : public os::ui::TableViewCell {
 public:
  ZELTLevelCell(os::ui::TableViewCellStyle style, std::string reuseIdentifier)
      : ZELTLevelCell(ZELTStoreLayout::Landscape, style, std::move(reuseIdentifier)) {}

  void setUserInfo(std::string userInfo) { userInfo_ = std::move(userInfo); }
  const std::string& userInfo() const { return userInfo_; }
  // Shows the gift (price, bought state, name, chips); the countdown label is
  // left as it is.
  void setModel(std::shared_ptr<ZELTLevelModel> model);
  const std::shared_ptr<ZELTLevelModel>& model() const { return model_; }
  // The buy button's action.
  void toCharge();

  std::shared_ptr<os::ui::Label> nameLabel();
  const std::shared_ptr<os::ui::Label>& timeLabel() const { return timeLabel_; }
  std::shared_ptr<os::ui::Button> buyBtn();
  std::shared_ptr<os::ui::View> fixView();
  // The gift dictionaries of the last model's "items".
  const os::Value& itemsArray() const { return itemsArray_; }

  ZELTStoreLayout layout() const { return layout_; }
  std::string className() const override { return "ZELTLevelCell"; }

 protected:
  ZELTLevelCell(ZELTStoreLayout layout, os::ui::TableViewCellStyle style,
                std::string reuseIdentifier);

 private:
  void setupUI();

  ZELTStoreLayout layout_;
  ZELTLevelStoreMetrics metrics_;
  std::string userInfo_;
  std::shared_ptr<ZELTLevelModel> model_;
  os::Value itemsArray_;
  std::shared_ptr<os::ui::Label> nameLabel_, timeLabel_;
  std::shared_ptr<os::ui::Button> buyBtn_;
  std::shared_ptr<os::ui::View> fixView_;
};
