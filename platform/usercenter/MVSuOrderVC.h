// MVSuOrderVC: "游戏预约", the games open for booking
// ("Sdkhome/bookinglist"), pushed by the Mine page; its navigation button
// "我的预约" pushes a new MVSuMyOrderVC. Main queue only.
#pragma once

#include <memory>

#include "os/ui/Button.h"
#include "platform/usercenter/MVSuOrderListVC.h"

class MVSuOrderVC : public MVSuOrderListVC {
 public:
  MVSuOrderVC();

  void viewDidLoad() override;
  // Made on first use: 80 × 25, "我的预约", 14 pt medium "#333333".
  std::shared_ptr<os::ui::Button> navBtn();
  void goToMyOrderVc();

  std::string className() const override { return "MVSuOrderVC"; }

 private:
  std::shared_ptr<os::ui::Button> navBtn_;
};
