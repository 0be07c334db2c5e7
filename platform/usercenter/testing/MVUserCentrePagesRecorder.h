// MVUserCentrePagesRecorder: recording user-centre pages for tests. Every
// maker answers a new plain controller and records the call ("welfare",
// "strategy", "userMsg", "order", "subName <iconUrl>", "coupon",
// "bill isPtb=<0|1> isStars=<0|1>"); the blocks handed over are kept, so a
// test can play the page (a read message, a logout from the sub-accounts).
//
// Install with MVUserCentrePages::install(recorder); remove with
// install(nullptr). Header only; main queue only.
#pragma once

#include <string>
#include <vector>

#include "platform/usercenter/MVUserCentrePages.h"

class MVUserCentrePagesRecorder : public MVUserCentrePages {
 public:
  const std::vector<std::string>& calls() const { return calls_; }
  // The controller the last maker answered.
  const os::ui::ViewControllerPtr& lastMade() const { return lastMade_; }
  const std::function<void()>& refreshBlock() const { return refreshBlock_; }
  const std::function<void()>& subNameLogoutBlock() const { return logoutBlock_; }

  os::ui::ViewControllerPtr makeWelfareVC() override { return made("welfare"); }
  os::ui::ViewControllerPtr makeStrategyVC() override { return made("strategy"); }
  os::ui::ViewControllerPtr makeUserMsgVC(std::function<void()> refreshBlock) override {
    refreshBlock_ = std::move(refreshBlock);
    return made("userMsg");
  }
  os::ui::ViewControllerPtr makeOrderVC() override { return made("order"); }
  os::ui::ViewControllerPtr makeSubNameVC(const std::string& iconUrl,
                                          std::function<void()> logoutBlock) override {
    logoutBlock_ = std::move(logoutBlock);
    return made("subName " + iconUrl);
  }
  os::ui::ViewControllerPtr makeCouponVC() override { return made("coupon"); }
  os::ui::ViewControllerPtr makeBillVC(bool isPtb, bool isStars) override {
    return made(std::string("bill isPtb=") + (isPtb ? "1" : "0") +
                " isStars=" + (isStars ? "1" : "0"));
  }

 private:
  os::ui::ViewControllerPtr made(std::string call) {
    calls_.push_back(std::move(call));
    lastMade_ = std::make_shared<os::ui::ViewController>();
    return lastMade_;
  }

  std::vector<std::string> calls_;
  os::ui::ViewControllerPtr lastMade_;
  std::function<void()> refreshBlock_;
  std::function<void()> logoutBlock_;
};
