// ZELTTurnOneGiftPopView: the result of a one-spin: the prize picture over
// "onegifticonbg", its "name*amount" on a label sized to the text (at most
// 218 wide), a get button and a close button, both closing. 256 x 200 in the
// middle of the key window over a dimming cover; the key window is made key
// and visible first. Closing runs the close block (none is needed), then
// removes the pop-up in the next main-queue turn. Main queue.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "channel/store/ZELTStoreScreen.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

class ZELTTurnOneGiftPopView : public ZELTStoreScreen {
 public:
  static constexpr double kWidth = 256, kHeight = 200;
  static constexpr double kBackgroundWidth = 228;

  static std::shared_ptr<ZELTTurnOneGiftPopView> make();
  ZELTTurnOneGiftPopView();

  void setCloseBlock(std::function<void()> closeBlock) {
    setScreenCloseBlock(std::move(closeBlock));
  }
  // Keeps the text and sizes the name label to it.
  void setName(const std::string& name);
  const std::string& name() const { return name_; }
  // Keeps the address and reads the picture into iconImg (a failed read
  // leaves it without any image).
  void setIconUrl(const std::string& iconUrl);
  const std::string& iconUrl() const { return iconUrl_; }
  void show();

  void closeClick();
  void giftgetBtnClick() { closeClick(); }

  std::shared_ptr<os::ui::ImageView> iconImg();
  std::shared_ptr<os::ui::Label> nameLabel();

  std::string className() const override { return "ZELTTurnOneGiftPopView"; }

 private:
  void build();

  std::string name_, iconUrl_;
  std::shared_ptr<os::ui::ImageView> iconImg_;
  std::shared_ptr<os::ui::Label> nameLabel_;
};
