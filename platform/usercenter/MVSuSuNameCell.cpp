/*
 * Fills one row from its model and folds or unfolds it. setModel writes the labels and hands the
 * model's isShow to setBtnIsShow, which turns that flag into button state, spacing and hidden
 * titles. A tap runs the other way: doBtnClick flips the state, redraws, stores the flag and then
 * calls doRefreshBlock. Each outlet is weak and is locked before use, so a missing view is
 * skipped.
 */
#include "platform/usercenter/MVSuSuNameCell.h"

#include "os/base/Describe.h"
#include "os/runtime/ClassBuilder.h"
#include "platform/ui/UIColor+XTExtention.h"
#include "platform/ui/UIImage+MVColor.h"
#include "platform/usercenter/MVValueText.h"

OS_RUNTIME_REGISTER(MVSuSuNameCell) {
  using C = MVSuSuNameCell;
  os::runtime::ClassBuilder<C>("MVSuSuNameCell", "UITableViewCell")
      .property("titlesView", &C::titlesView)
      .property("nameL", &C::nameL)
      .property("lastL", &C::lastL)
      .property("bgView", &C::bgView)
      .property("btn", &C::btn)
      .property("roleL", &C::roleL)
      .property("levelL", &C::levelL)
      .property("serverL", &C::serverL)
      .property("btnBottom", &C::btnBottom)
      .method("awakeFromNib", [](C& c) { c.awakeFromNib(); })
      .method("doBtnClick:", [](C& c) { c.doBtnClick(); });
}

void MVSuSuNameCell::awakeFromNib() {
  if (auto view = bgView.lock()) {
    view->layer()->setBorderWidth(1);
    view->layer()->setBorderColor(UIColor_XTExtention::colorWithHexString(kBorderColor));
  }
  auto button = btn.lock();
  auto arrow = UIImage_MVColor::sdkImageNamed("mv_login_subArrow.png");
  // The same picture turned to the right serves the selected (expanded) state; the image of the
  // normal state is not touched here.
  if (button && arrow) {
    button->setImage(os::graphics::Image::imageWithCGImage(arrow->CGImage(), arrow->scale(),
                                                           os::graphics::ImageOrientation::Right),
                     os::ui::kControlStateSelected);
  }
}

void MVSuSuNameCell::setModel(std::shared_ptr<MVSuSubNameModel> model) {
  model_ = std::move(model);
  if (!model_) return;
  if (auto l = nameL.lock()) {
    l->setText(mvuc::textOf(model_->nickname));
  }
  if (auto l = lastL.lock()) l->setHidden(!model_->isLast());
  if (auto l = roleL.lock()) l->setText("角色名：" + mvuc::textOf(model_->rolename));
  if (auto l = levelL.lock()) l->setText("等级：" + mvuc::textOf(model_->rolelevel));
  if (auto l = serverL.lock()) l->setText("区服：" + mvuc::textOf(model_->zonename));
  setBtnIsShow(model_->isShow);
}

void MVSuSuNameCell::setBtnIsShow(bool show) {
  if (auto button = btn.lock()) button->setSelected(show);
  // The 30 points between 40 and 10 match the gap between the row heights of 96 and 66.
  if (auto bottom = btnBottom.lock()) bottom->setConstant(show ? 40 : 10);
  if (auto titles = titlesView.lock()) titles->setHidden(!show);
}

void MVSuSuNameCell::doBtnClick() {
  auto button = btn.lock();
  // Without a button the model's flag is flipped instead; with neither, the row counts as folded
  // and show becomes true.
  const bool show = button ? !button->isSelected() : !(model_ && model_->isShow);
  setBtnIsShow(show);
  // Must come before doRefreshBlock: the reload it starts takes both row height and folding from
  // the model.
  if (model_) model_->isShow = show;
  if (doRefreshBlock) doRefreshBlock(indexPath);
}
