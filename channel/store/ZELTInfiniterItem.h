// ZELTInfiniterItem: a goods card of the resource hall: background, game
// coin line, icon, title and description (each refitted to its text), and
// either a buy button ("%@元购买") or up to three claim buttons (game coin,
// welfare-turntable spins, super-welfare-turntable spins).
// ZELTVerInfiniterItem is its portrait twin.
//
// Buying (buyBtnClick) signs super_user_id, game_id, service_id,
// super_role_id, good_id, random and the store key and POSTs
// "charge/resorder" with nine fields. The reply is handled on the session's
// queue: "200" posts ZELTResourcePAYNotification with the store order notice
// of the good the tap was for (the card shows no HUD of its own); anything
// else shows the server's "msg" in the error HUD.
//
// Claiming GETs "infiniteres/getcoin", "getwelfare" or "getsuperwelfare"
// for the good; "200" shows the success HUD "领取成功", turns the button to
// claimed and, for the spins, calls the hall's reload block. A refusal shows
// "msg" and leaves the button as it was. Every tap sends its request. A
// claim whose outcome is unknown (ZELTClaim) holds the button off and loads
// the goods list again ("infiniteres/goodsnew"): the card is filled from the
// good's new entry (the button claimed, or offered again); without one the
// button is offered again as it was. Main queue, except the purchase reply.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "channel/store/ZELTInfiniterItemMetrics.h"
#include "channel/store/ZELTInfiniterModel.h"
#include "os/base/Value.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/View.h"

class ZELTInfiniterItem : public os::ui::View {
 public:
  // Claim kinds of getInfiniteresWithType.
  static constexpr const char* kCoin = "coin";
  static constexpr const char* kWelfare = "welfare";
  static constexpr const char* kSuper = "super";

  static std::shared_ptr<ZELTInfiniterItem> make();
  ZELTInfiniterItem() : ZELTInfiniterItem(ZELTStoreLayout::Landscape) {}

  void setUserInfo(std::string userInfo) { userInfo_ = std::move(userInfo); }
  const std::string& userInfo() const { return userInfo_; }
  // Keeps the model and fills the card (texts, refit, buttons, icon).
  void setModel(std::shared_ptr<ZELTInfiniterModel> model);
  const std::shared_ptr<ZELTInfiniterModel>& model() const { return model_; }
  void setWelfareBlock(std::function<void()> block) { welfareBlock_ = std::move(block); }
  void setSuperwelfareBlock(std::function<void()> block) { superwelfareBlock_ = std::move(block); }

  void buyBtnClick();
  void coinBtnClick();
  void welfareBtnClick();
  void superwelfareBtnClick();
  // The claim request of the kind; done runs with an accepted reply.
  void getInfiniteresWithType(const std::string& type,
                              std::function<void(const os::Value& reply)> done);
  // The claim state of the kind loaded again after an unknown outcome.
  void reloadClaimState(const std::string& type);

  const std::shared_ptr<os::ui::ImageView>& backbg() const { return backbg_; }
  const std::shared_ptr<os::ui::Label>& gameCoin() const { return gameCoin_; }
  const std::shared_ptr<os::ui::ImageView>& prop_img() const { return prop_img_; }
  const std::shared_ptr<os::ui::Label>& title() const { return title_; }
  const std::shared_ptr<os::ui::Label>& contentLabel() const { return contentLabel_; }
  const std::shared_ptr<os::ui::Button>& buyBtn() const { return buyBtn_; }
  const std::shared_ptr<os::ui::Button>& coinBtn() const { return coinBtn_; }
  const std::shared_ptr<os::ui::Button>& welfareBtn() const { return welfareBtn_; }
  const std::shared_ptr<os::ui::Button>& superwelfareBtn() const { return superwelfareBtn_; }

  ZELTStoreLayout layout() const { return layout_; }
  const ZELTInfiniterItemMetrics& metrics() const { return metrics_; }
  std::string className() const override { return "ZELTInfiniterItem"; }

 protected:
  explicit ZELTInfiniterItem(ZELTStoreLayout layout);
  void p_setUI();

 private:
  std::shared_ptr<os::ui::Button> cardButton(const os::ui::Rect& frame,
                                             void (ZELTInfiniterItem::*action)());
  // Shows a claim button by its flag: "0" claimable, "1" claimed, other hidden.
  static void showClaim(const std::shared_ptr<os::ui::Button>& button, const std::string& title,
                        const os::Value& flag);
  // A claim button once its claim was accepted.
  static void markClaimed(const std::shared_ptr<os::ui::Button>& button);

  ZELTStoreLayout layout_;
  ZELTInfiniterItemMetrics metrics_;
  std::string userInfo_;
  std::shared_ptr<ZELTInfiniterModel> model_;
  std::function<void()> welfareBlock_, superwelfareBlock_;
  std::shared_ptr<os::ui::ImageView> backbg_, prop_img_;
  std::shared_ptr<os::ui::Label> gameCoin_, title_, contentLabel_;
  std::shared_ptr<os::ui::Button> buyBtn_, coinBtn_, welfareBtn_, superwelfareBtn_;
};
