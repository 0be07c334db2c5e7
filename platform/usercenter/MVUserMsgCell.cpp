/*
 * Fills one message row from its model and exposes the row's views to the runtime by name.
 */
#include "platform/usercenter/MVUserMsgCell.h"

#include "os/base/Describe.h"
#include "os/runtime/ClassBuilder.h"
#include "platform/usercenter/MVValueText.h"

OS_RUNTIME_REGISTER(MVUserMsgCell) {
  using C = MVUserMsgCell;
  os::runtime::ClassBuilder<C>("MVUserMsgCell", "UITableViewCell")
      .property("iconView", &C::iconView)
      .property("nameL", &C::nameL)
      .property("timeL", &C::timeL)
      .property("showL", &C::showL)
      .property("pointView", &C::pointView);
}

namespace {

using mvuc::textOf;

}  // namespace

void MVUserMsgCell::setModel(std::shared_ptr<MVUserMsgModel> model) {
  model_ = std::move(model);
  // A null model is stored but leaves the labels and the dot as they were.
  if (!model_) return;
  // The views are held weakly, so each is locked first and skipped when absent.
  if (auto l = nameL.lock()) l->setText(textOf(model_->title));
  if (auto l = timeL.lock()) l->setText(textOf(model_->addtime));
  if (auto l = showL.lock()) l->setText(textOf(model_->content));
  if (auto dot = pointView.lock()) dot->setHidden(model_->isRead());
}
