// MVGiftCell: one gift pack of the gift-code list, from the nib
// "MVGiftCell" of ZURAR.bundle. Claimed ("status" true): "复制" on light
// grey, "礼包码：<code>" and the usage text; the button puts exactly the
// code on the general pasteboard and, 0.1 s later, toasts "复制成功" in the
// top window. Not claimed: "领取" on "#6137E7", the description and
// "有效期至：<end_time>"; the button claims the pack ("Card/receive"),
// toasts its "b" in the top window and, when "a" is not 0, asks the page
// to reload (doRefrsh); a failure toasts "服务器错误", and, unless the claim
// provably never reached the server (it may have been carried out), asks
// the page to reload too, so the pack is offered again only when the list
// still says it is not claimed; so does a 2xx that is no answer (no status
// "a" that reads as a number, as "{}" or {"a":"abc"}), without a toast. Registered with
// os/runtime as "MVGiftCell". Main queue only.
#pragma once

#include <functional>
#include <memory>

#include "os/base/Value.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/TableViewCell.h"

class MVGiftCell : public os::ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "MVGiftCell";
  static constexpr double kCopyToastDelay = 0.1;

  std::weak_ptr<os::ui::Label> nameL, showL, timeL;
  std::weak_ptr<os::ui::Button> btn;
  std::function<void()> doRefrsh;

  using TableViewCell::TableViewCell;

  const os::Value& dic() const { return dic_; }
  void setDic(const os::Value& dic);
  void doBtnClick();

  std::string className() const override { return "MVGiftCell"; }

 private:
  os::Value dic_;
};
