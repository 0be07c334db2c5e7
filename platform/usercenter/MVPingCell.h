// MVPingCell: one review of the review list, from the nib "MVPingCell" of
// ZURAR.bundle: the card (bgView, shadowed), avatar, name, time, text, the
// badges, the like count and button, and the reward ribbon, drawn by the
// rules of MVPingViewParts. The like button's action is doGoodBtnClick; a
// tap on the pay badge opens the title levels on myVC's navigation
// controller. Registered with os/runtime as "MVPingCell". Main queue only.
#pragma once

#include <memory>

#include "os/ui/TableViewCell.h"
#include "platform/usercenter/MVPingViewParts.h"

class MVPingCell : public os::ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "MVPingCell";

  std::weak_ptr<os::ui::ImageView> iconView, vipPic, payPic, goodIcon, goldPicView;
  std::weak_ptr<os::ui::Label> nameL, timeL, showL, numberL, goldL;
  std::weak_ptr<os::ui::LayoutConstraint> payPicLeft;
  std::weak_ptr<os::ui::Button> goodBtn;
  std::weak_ptr<os::ui::View> goldView, bgView;
  std::weak_ptr<os::ui::ViewController> myVC;

  using TableViewCell::TableViewCell;

  void awakeFromNib();
  const std::shared_ptr<MVPingModel>& model() const { return model_; }
  void setModel(std::shared_ptr<MVPingModel> model);
  void setMyVC(const std::shared_ptr<os::ui::ViewController>& vc) { myVC = vc; }
  void doGoodBtnClick();
  void goToWebVc();
  void layoutSubviews() override;
  // The row's automatic height: down to the card's bottom and 8 below it.
  os::ui::Size sizeThatFits(os::ui::Size size) const override;

  std::string className() const override { return "MVPingCell"; }

 private:
  friend struct MVPingViewParts;  // likeFrom reads the like part
  static constexpr double kLikeRowGap = 8;
  static constexpr double kLikeRowHeight = 30;
  static constexpr double kCardBottomInset = 6;
  MVPingViewParts parts() const;
  // The text as high as its lines, the like row under it, the card around.
  void layoutCard();
  std::shared_ptr<MVPingModel> model_;
};
