// ZELTTimePopView: the time-store reminder banner (300 x 75): the animated
// "timepopbg.gif" of ZELTLight.bundle as its background, the countdown label
// the channel core writes, and a close image whose tap runs the close block.
// The close image's tap is taken by its own recognizer, so a recognizer the
// core puts on the whole banner does not see it. Main queue.
#pragma once

#include <functional>
#include <memory>

#include "channel/ZELTGIFAnimatedImageView.h"
#include "channel/store/ZELTTimePopViewInterface.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/View.h"

class ZELTTimePopView : public os::ui::View, public ZELTTimePopViewInterface {
 public:
  // The banner with its parts (views are made with make(): a view adds
  // subviews only once something holds it).
  static std::shared_ptr<ZELTTimePopView> make(const os::ui::Rect& frame = os::ui::Rect());
  explicit ZELTTimePopView(const os::ui::Rect& frame = os::ui::Rect());

  std::shared_ptr<os::ui::View> view() override;
  std::shared_ptr<os::ui::Label> lastTimeLabel() override { return lastTimeLabel_; }
  void setCloseBlock(std::function<void()> closeBlock) override {
    closeBlock_ = std::move(closeBlock);
  }
  // The close image's action: the close block, when set.
  void addPopGestureRecognizer();

  const std::shared_ptr<ZELTGIFAnimatedImageView>& popBg() const { return popBg_; }
  const std::shared_ptr<os::ui::ImageView>& closeImage() const { return closeImage_; }

  std::string className() const override { return "ZELTTimePopView"; }

 private:
  void build();

  std::shared_ptr<ZELTGIFAnimatedImageView> popBg_;
  std::shared_ptr<os::ui::Label> lastTimeLabel_;
  std::shared_ptr<os::ui::ImageView> closeImage_;
  std::function<void()> closeBlock_;
};
