// MVSuSuNameCell: one sub-account row, from the nib "MVSuSuNameCell" of
// ZURAR.bundle: the name, "上次登录" for the last one used, and an expand
// button that shows the role's name, level and server. Expanding flips the
// button, stores isShow in the model and asks the page to reload the row
// (doRefreshBlock); the row is 96 high expanded, 66 folded. Registered with
// os/runtime as "MVSuSuNameCell". Main queue only.
#pragma once

#include <functional>
#include <memory>

#include "os/ui/Button.h"
#include "os/ui/IndexPath.h"
#include "os/ui/Label.h"
#include "os/ui/LayoutConstraint.h"
#include "os/ui/TableViewCell.h"
#include "platform/usercenter/MVSuSubNameModel.h"

class MVSuSuNameCell : public os::ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "MVSuSuNameCell";
  static constexpr const char* kBorderColor = "#6137E7";

  std::weak_ptr<os::ui::View> titlesView, bgView;
  std::weak_ptr<os::ui::Label> nameL, lastL, roleL, levelL, serverL;
  std::weak_ptr<os::ui::Button> btn;
  std::weak_ptr<os::ui::LayoutConstraint> btnBottom;
  os::ui::IndexPath indexPath;
  std::function<void(const os::ui::IndexPath&)> doRefreshBlock;

  using TableViewCell::TableViewCell;

  void awakeFromNib();
  const std::shared_ptr<MVSuSubNameModel>& model() const { return model_; }
  void setModel(std::shared_ptr<MVSuSubNameModel> model);
  void doBtnClick();
  void setBtnIsShow(bool show);

  std::string className() const override { return "MVSuSuNameCell"; }

 private:
  std::shared_ptr<MVSuSubNameModel> model_;
};
