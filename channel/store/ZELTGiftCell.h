// ZELTGiftCell: a row of the time store: the pack's name, its gifts as a
// strip of chips and a buy button. ZELTVerticalGiftCell is its portrait twin.
//
// Custom pack ("is_all_fixed" "1"): the fixed gifts, a plus picture after
// them when there are any, then "optional_num" empty slots. A slot tap opens
// the chooser with the pool (the optional gifts in no slot); the pick goes
// into the slot, and a gift it replaces goes back to the pool. Fixed pack
// ("2"): the fixed gifts and the first "optional_num" optional gifts (as
// many as there are). Any other pack: no chips. Each configuration empties
// the picks and the fixed pack's list and dismisses an open chooser.
//
// Buying (toCharge) builds the remark "good_id|gift ids…" padded with "|0" to
// five fields, signs super_user_id, game_id, service_id, super_role_id,
// good_id, remark, random and the store key and POSTs "charge/order" with
// ten fields. The reply is handled on the session's queue: "200" posts
// ZELTGIFTPAYNotification with the store order notice of the pack the tap
// was for (the server's remark); anything else shows the server's "msg" in
// the error HUD. Main queue, except the reply.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "channel/store/ZELTFixBtn.h"
#include "channel/store/ZELTFixedGiftModel.h"
#include "channel/store/ZELTOptionalGiftView.h"
#include "channel/store/ZELTTimeStoreMetrics.h"
#include "channel/store/ZELTTimeStoreModel.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TableViewCell.h"

class ZELTGiftCell : public os::ui::TableViewCell {
 public:
  using Gifts = std::vector<std::shared_ptr<ZELTFixedGiftModel>>;

  ZELTGiftCell(os::ui::TableViewCellStyle style, std::string reuseIdentifier)
      : ZELTGiftCell(ZELTStoreLayout::Landscape, style, std::move(reuseIdentifier)) {}
  ~ZELTGiftCell() override;

  void setUserInfo(std::string userInfo) { userInfo_ = std::move(userInfo); }
  const std::string& userInfo() const { return userInfo_; }
  void setModel(std::shared_ptr<ZELTTimeStoreModel> model);
  const std::shared_ptr<ZELTTimeStoreModel>& model() const { return model_; }
  // A slot chip's action: opens the chooser (not with an empty pool).
  void clickFixBtn(ZELTFixBtn& slot);
  // The buy button's action.
  void toCharge();

  const std::shared_ptr<os::ui::Label>& nameLabel() const { return nameLabel_; }
  const std::shared_ptr<os::ui::ImageView>& fixImage() const { return fixImage_; }
  const std::shared_ptr<os::ui::Button>& buyBtn() const { return buyBtn_; }
  const std::shared_ptr<os::ui::View>& fixView() const { return fixView_; }
  bool showPlus() const { return showPlus_; }
  const Gifts& giftModelArray() const { return giftModelArray_; }
  const Gifts& chooseModelArray() const { return chooseModelArray_; }
  const Gifts& fixDataArray() const { return fixDataArray_; }
  const std::shared_ptr<ZELTOptionalGiftView>& alert() const { return alert_; }

  ZELTStoreLayout layout() const { return layout_; }
  std::string className() const override { return "ZELTGiftCell"; }

 protected:
  ZELTGiftCell(ZELTStoreLayout layout, os::ui::TableViewCellStyle style,
               std::string reuseIdentifier);

 private:
  std::shared_ptr<ZELTFixBtn> addChip(double x, const std::shared_ptr<ZELTFixedGiftModel>& model);
  void choose(ZELTFixBtn& slot, const std::shared_ptr<ZELTFixedGiftModel>& picked);
  // "good_id|gift ids…" unpadded, or nullopt when a custom pack still has
  // empty slots.
  std::optional<std::string> remark() const;

  ZELTStoreLayout layout_;
  ZELTTimeStoreMetrics metrics_;
  std::string userInfo_;
  std::shared_ptr<ZELTTimeStoreModel> model_;
  std::shared_ptr<os::ui::Label> nameLabel_;
  std::shared_ptr<os::ui::ImageView> fixImage_;
  std::shared_ptr<os::ui::Button> buyBtn_;
  std::shared_ptr<os::ui::View> fixView_;
  bool showPlus_ = false;
  Gifts giftModelArray_, chooseModelArray_, fixDataArray_;
  std::shared_ptr<ZELTOptionalGiftView> alert_;
};
