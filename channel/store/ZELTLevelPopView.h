// ZELTLevelPopView: the level-up offer: an advertising picture (played when
// its address contains ".gif"), a row of gift tiles, a "前往" button that runs
// the close block (the channel core opens the level store) and a close
// button that only removes the pop-up. One class for both orientations,
// 326 x 326 in the middle of the screen over a dimming cover. Main queue.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "channel/ZELTGIFAnimatedImageView.h"
#include "channel/store/ZELTLevelPopViewInterface.h"
#include "channel/store/ZELTStoreScreen.h"
#include "os/base/Value.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"

class ZELTLevelPopView : public ZELTStoreScreen, public ZELTLevelPopViewInterface {
 public:
  // The pop-up with its fixed parts (views are made with make(): a view
  // adds subviews only once something holds it).
  static std::shared_ptr<ZELTLevelPopView> make();
  ZELTLevelPopView();

  void setAdPic(const std::string& adPic) override { adPic_ = adPic; }
  const std::string& adPic() const { return adPic_; }
  // Keeps the text and parses the gifts from it (none when it is no JSON
  // array).
  void setItems(const std::string& items) override;
  const std::string& items() const { return items_; }
  const os::Value& itemsArray() const { return itemsArray_; }
  void setCloseBlock(std::function<void()> closeBlock) override;
  // Cover, pop-up, then the picture (read in the background) and the tiles.
  void show() override;

  // "前往": the close block, then removal.
  void popClick();
  // The close button: removal without the block.
  void dissMiss();

  const std::shared_ptr<os::ui::ImageView>& backbg() const { return backbg_; }
  const std::shared_ptr<os::ui::ImageView>& mainImg() const { return mainImg_; }
  const std::shared_ptr<ZELTGIFAnimatedImageView>& adImge() const { return adImge_; }
  const std::shared_ptr<os::ui::ImageView>& icon() const { return icon_; }

  std::string className() const override { return "ZELTLevelPopView"; }

 private:
  void build();
  void addTile(std::size_t index, const os::Value& gift);

  std::string adPic_, items_;
  os::Value itemsArray_ = os::Value::array({});
  std::shared_ptr<os::ui::ImageView> backbg_, mainImg_, icon_;
  std::shared_ptr<ZELTGIFAnimatedImageView> adImge_;
};
