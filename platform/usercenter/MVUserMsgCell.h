// MVUserMsgCell: one message of the message centre, from the nib
// "MVUserMsgCell" of ZURAR.bundle: title, time, summary, and the unread dot
// (hidden once the message is read). Registered with os/runtime as
// "MVUserMsgCell". Main queue only.
#pragma once

#include <memory>

#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TableViewCell.h"
#include "platform/usercenter/MVUserMsgModel.h"

class MVUserMsgCell : public os::ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "MVUserMsgCell";

  std::weak_ptr<os::ui::ImageView> iconView;
  std::weak_ptr<os::ui::Label> nameL, timeL, showL;
  std::weak_ptr<os::ui::View> pointView;

  using TableViewCell::TableViewCell;

  const std::shared_ptr<MVUserMsgModel>& model() const { return model_; }
  void setModel(std::shared_ptr<MVUserMsgModel> model);

  std::string className() const override { return "MVUserMsgCell"; }

 private:
  std::shared_ptr<MVUserMsgModel> model_;
};
