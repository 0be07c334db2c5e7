// ZELTNotOpenView: the pop-up saying that the resource store has nothing to
// offer: a full-screen picture with the resource store's logo and a close
// button, over a dimming cover. One class for both orientations: it reads
// the status-bar orientation and the notch when it is built (a notch moves
// the picture 32 points in from the top in portrait, from the left in
// landscape). It keeps no data and has no close block; the close button
// removes it at once. Main queue.
#pragma once

#include <memory>

#include "channel/store/ZELTNotOpenViewInterface.h"
#include "channel/store/ZELTStoreScreen.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"

class ZELTNotOpenView : public ZELTStoreScreen, public ZELTNotOpenViewInterface {
 public:
  static std::shared_ptr<ZELTNotOpenView> make();
  ZELTNotOpenView();

  // Cover, then the pop-up over the whole screen.
  void show() override;
  // The close button.
  void closeClick();

  const std::shared_ptr<os::ui::ImageView>& backImage() const { return backImage_; }
  const std::shared_ptr<os::ui::ImageView>& logo() const { return logo_; }
  const std::shared_ptr<os::ui::Button>& closeBtn() const { return closeBtn_; }

  std::string className() const override { return "ZELTNotOpenView"; }

 private:
  void build();

  std::shared_ptr<os::ui::ImageView> backImage_, logo_;
  std::shared_ptr<os::ui::Button> closeBtn_;
};
