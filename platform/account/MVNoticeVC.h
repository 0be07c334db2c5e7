// MVNoticeVC: the platform's login notice over the login window (scene
// "MVNoticeVC" of the storyboard "MVUserShow"): a read-only text view and a
// close button that hands the controller to noticeHiddenBlock (its owner
// takes the notice away; without a block nothing happens). Registered with
// os/runtime as "MVNoticeVC". Main queue only.
#pragma once

#include <functional>
#include <memory>

#include "os/ui/TextView.h"
#include "os/ui/ViewController.h"

class MVNoticeVC : public os::ui::ViewController {
 public:
  std::weak_ptr<os::ui::TextView> textView;
  std::function<void(MVNoticeVC& notice)> noticeHiddenBlock;

  void viewDidLoad() override;
  void doCloseBtnClick();

  std::string className() const override { return "MVNoticeVC"; }
};
