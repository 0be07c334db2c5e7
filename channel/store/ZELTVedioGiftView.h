// ZELTVedioGiftView: the free-video reward pop-up: "恭喜获得", a gift tile per
// gift, "一键领取" and a close button. Either button claims the gifts
// ("freevideogift/get" over plain HTTP; an accepted reply is logged, a
// refusal or a failure shows its text in the HUD when it comes), runs the
// close block (the trailer player closes, and with it the voucher box and
// the activity hall) and removes the pop-up. No twin: its size follows the
// status-bar orientation at build. Main queue.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "channel/store/ZELTLuckyPlayerItem.h"
#include "channel/store/ZELTStoreScreen.h"
#include "os/base/Value.h"
#include "os/ui/Button.h"

class ZELTVedioGiftView : public ZELTStoreScreen {
 public:
  static std::shared_ptr<ZELTVedioGiftView> make();
  ZELTVedioGiftView();

  // The gift dictionaries (an array; anything else shows no tile).
  void setDicArray(const os::Value& dicArray);
  const os::Value& dicArray() const { return dicArray_; }
  const os::Value& itemsArray() const { return itemsArray_; }
  void setUserInfo(const std::string& userInfo) { userInfo_ = userInfo; }
  const std::string& userInfo() const { return userInfo_; }
  void setCloseBlock(std::function<void()> closeBlock) {
    setScreenCloseBlock(std::move(closeBlock));
  }

  // Cover, pop-up, tiles.
  void show();
  // Both buttons: claim, close block, removal.
  void closeClick();
  // Removal without claim or close block.
  void dissMiss();

  const std::shared_ptr<os::ui::View>& backbg() const { return backbg_; }
  const std::shared_ptr<os::ui::Button>& getBtn() const { return getBtn_; }
  const std::vector<std::shared_ptr<ZELTLuckyPlayerItem>>& tiles() const { return tiles_; }
  std::string className() const override { return "ZELTVedioGiftView"; }

 private:
  void build();

  bool portrait_ = false;
  double width_ = 0, height_ = 0;
  os::Value dicArray_, itemsArray_ = os::Value::array({});
  std::string userInfo_;
  std::shared_ptr<os::ui::View> backbg_;
  std::shared_ptr<os::ui::Button> getBtn_;
  std::vector<std::shared_ptr<ZELTLuckyPlayerItem>> tiles_;
};
