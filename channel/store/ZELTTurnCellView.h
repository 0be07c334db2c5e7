// ZELTTurnCellView: one sector of a welfare turntable's ring, 80 x 133: the
// prize picture, its amount ("×%@" with a dark shadow) and the highlight
// button on top, which draws "turnablechoose" only while selected (the
// sector is lit) and shows the prize's name in a tip when tapped. The hall
// places, turns and lights the sector. Main queue.
//
// A tap first takes every tip this sector has shown off the screen, then
// puts a new one on the sector's parent (the wheel), at the button's window
// origin moved by (-160, -20) in landscape or (-20, -160) in portrait (the
// status bar decides), and 1.0 s later removes every tip again, so an
// earlier tap's timer also takes newer tips away.
#pragma once

#include <memory>
#include <vector>

#include "channel/store/ZELTTurnTableModel.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/View.h"

class ZELTTurnCellView : public os::ui::View {
 public:
  static constexpr double kWidth = 80, kHeight = 133;
  // How long a tip stays after the tap that showed it.
  static constexpr double kTipLifetime = 1.0;

  // A sector with its subviews (views are made with make(): a view adds
  // subviews only once something holds it).
  static std::shared_ptr<ZELTTurnCellView> make(const os::ui::Rect& frame);
  explicit ZELTTurnCellView(const os::ui::Rect& frame);

  // Shows the prize: picture (read in the background) and amount.
  void setModel(std::shared_ptr<ZELTTurnTableModel> model);
  const std::shared_ptr<ZELTTurnTableModel>& model() const { return model_; }

  std::shared_ptr<os::ui::ImageView> icon();
  std::shared_ptr<os::ui::Label> num();
  const std::shared_ptr<os::ui::Button>& selectBtn() const { return selectBtn_; }
  std::vector<std::shared_ptr<os::ui::Label>>& tipsArray() { return tipsArray_; }

  // The highlight button's action.
  void tapCellView(os::ui::Control& sender);
  // Takes every tip shown so far off the screen.
  void removeTips();

  std::string className() const override { return "ZELTTurnCellView"; }

 private:
  void commonInit();

  std::shared_ptr<ZELTTurnTableModel> model_;
  std::shared_ptr<os::ui::ImageView> icon_;
  std::shared_ptr<os::ui::Label> num_;
  std::shared_ptr<os::ui::Button> selectBtn_;
  std::vector<std::shared_ptr<os::ui::Label>> tipsArray_;
};
