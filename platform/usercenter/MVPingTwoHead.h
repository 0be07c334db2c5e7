// MVPingTwoHead: the review at the top of the review detail, from the nib
// "MVPingTwoHead" of ZURAR.bundle (UIView_Extension::ViewFromXib): avatar,
// name, time, the text at the width less 32 in 13 pt, the badges, the like
// count and button and the reward ribbon, drawn by the rules of
// MVPingViewParts. The page makes it as high as the model's headH: the text
// takes its lines, everything under it keeps to the bottom. The like
// button's action is doGoodBtnClick; a tap on the pay badge opens the title
// levels on myVC's navigation controller. Registered with os/runtime as
// "MVPingTwoHead". Main queue only.
#pragma once

#include <memory>

#include "os/ui/View.h"
#include "platform/usercenter/MVPingViewParts.h"

class MVPingTwoHead : public os::ui::View {
 public:
  std::weak_ptr<os::ui::ImageView> iconView, vipPic, payPic, goodPic, goldPic;
  std::weak_ptr<os::ui::Label> nameL, timeL, showL, goodL, goldL;
  std::weak_ptr<os::ui::LayoutConstraint> payPicLeft;
  std::weak_ptr<os::ui::Button> goodBtn;
  std::weak_ptr<os::ui::View> goldView;
  std::weak_ptr<os::ui::ViewController> myVC;

  using View::View;

  void awakeFromNib();
  const std::shared_ptr<MVPingModel>& model() const { return model_; }
  void setModel(std::shared_ptr<MVPingModel> model);
  void setMyVC(const std::shared_ptr<os::ui::ViewController>& vc) { myVC = vc; }
  void doGoodBtnClick();
  void goToWebVc();
  void layoutSubviews() override;

  std::string className() const override { return "MVPingTwoHead"; }

 private:
  friend struct MVPingViewParts;  // likeFrom reads the like part
  MVPingViewParts parts() const;
  std::shared_ptr<MVPingModel> model_;
};
