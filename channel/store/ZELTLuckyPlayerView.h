// ZELTLuckyPlayerView: the lucky-player, daily and activity gift pop-up the
// channel core opens when a gift timer ran out: the artwork of the gift's
// type, the server's title (hidden when blank) and a gift tile per gift,
// over a dimming cover. Its only button runs the close block (the core
// claims the gift or opens the activity hall), then removes the pop-up at
// once. The landscape class; ZELTVerticalLuckyPlayerView is its portrait
// twin. Main queue.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "channel/store/ZELTLuckyPlayerItem.h"
#include "channel/store/ZELTLuckyPlayerMetrics.h"
#include "channel/store/ZELTLuckyPlayerViewInterface.h"
#include "channel/store/ZELTStoreScreen.h"
#include "os/base/Value.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

class ZELTLuckyPlayerView : public ZELTStoreScreen, public ZELTLuckyPlayerViewInterface {
 public:
  static std::shared_ptr<ZELTLuckyPlayerView> make();
  ZELTLuckyPlayerView() : ZELTLuckyPlayerView(ZELTStoreLayout::Landscape) {}

  void setPlayerDic(const os::Value& playerDic) override { playerDic_ = playerDic; }
  const os::Value& playerDic() const { return playerDic_; }
  // Keeps the type and puts its artwork on the panel and the button.
  void setType(const std::string& type) override;
  const std::string& type() const { return type_; }
  void setCloseBlock(std::function<void()> closeBlock) override;
  // Cover, pop-up, title and tiles.
  void show() override;
  // The button: the close block, then removal.
  void closeClick();
  // Removal without the close block.
  void dissMiss();

  const std::shared_ptr<os::ui::ImageView>& backbg() const { return backbg_; }
  const std::shared_ptr<os::ui::Button>& closeBtn() const { return closeBtn_; }
  const std::shared_ptr<os::ui::Label>& titleLabel() const { return titleLabel_; }
  const std::vector<std::shared_ptr<ZELTFixedGiftModel>>& itemsArray() const { return itemsArray_; }
  const std::vector<std::shared_ptr<ZELTLuckyPlayerItem>>& tiles() const { return tiles_; }
  ZELTStoreLayout layout() const { return layout_; }

  std::string className() const override { return "ZELTLuckyPlayerView"; }

 protected:
  explicit ZELTLuckyPlayerView(ZELTStoreLayout layout);
  void build();

 private:
  ZELTStoreLayout layout_;
  ZELTLuckyPlayerMetrics metrics_;
  os::Value playerDic_;
  std::string type_;
  std::shared_ptr<os::ui::ImageView> backbg_;
  std::shared_ptr<os::ui::Button> closeBtn_;
  std::shared_ptr<os::ui::Label> titleLabel_;
  std::vector<std::shared_ptr<ZELTFixedGiftModel>> itemsArray_;
  std::vector<std::shared_ptr<ZELTLuckyPlayerItem>> tiles_;
};
