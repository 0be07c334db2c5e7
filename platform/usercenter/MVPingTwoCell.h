// MVPingTwoCell: one reply of the review detail, from the nib
// "MVPingTwoCell" of ZURAR.bundle: avatar, name, time, text and the badges,
// drawn by the rules of MVPingViewParts (no like part, no ribbon). A tap on
// the pay badge opens the title levels on myVC's navigation controller.
// Registered with os/runtime as "MVPingTwoCell". Main queue only.
#pragma once

#include <memory>

#include "os/ui/TableViewCell.h"
#include "platform/usercenter/MVPingViewParts.h"

class MVPingTwoCell : public os::ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "MVPingTwoCell";

  std::weak_ptr<os::ui::ImageView> iconView, vipPic, payPic;
  std::weak_ptr<os::ui::Label> nameL, timeL, showL;
  std::weak_ptr<os::ui::LayoutConstraint> payPicLeft;
  std::weak_ptr<os::ui::ViewController> myVC;

  using TableViewCell::TableViewCell;

  void awakeFromNib();
  const std::shared_ptr<MVPingModel>& model() const { return model_; }
  void setModel(std::shared_ptr<MVPingModel> model);
  void setMyVC(const std::shared_ptr<os::ui::ViewController>& vc) { myVC = vc; }
  void goToWebVc();
  void layoutSubviews() override;
  // The row's automatic height: the text's lines and 12 below.
  os::ui::Size sizeThatFits(os::ui::Size size) const override;

  std::string className() const override { return "MVPingTwoCell"; }

 private:
  static constexpr double kBottomInset = 12;
  MVPingViewParts parts() const;
  void layoutText();
  std::shared_ptr<MVPingModel> model_;
};
