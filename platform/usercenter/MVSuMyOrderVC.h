// MVSuMyOrderVC: "我的预约", the games the player booked
// ("Sdkhome/mybookinglist"), pushed by MVSuOrderVC. Main queue only.
#pragma once

#include "platform/usercenter/MVSuOrderListVC.h"

class MVSuMyOrderVC : public MVSuOrderListVC {
 public:
  MVSuMyOrderVC();

  std::string className() const override { return "MVSuMyOrderVC"; }
};
