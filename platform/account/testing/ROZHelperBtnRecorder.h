// ROZHelperBtnRecorder: a recording floating button for tests. It records
// every call in order ("show", "hide", "setFailedBlock", "setLoginData",
// "startTimer", "cancelTimer"), keeps the failed relay and the login record
// it was given, and plays the user centre's logout as the real button does:
// the kept relay with ("注销", "-9"), then the timer cancelled and cleared.
//
// Install with ROZHelperBtnInterface::install(recorder); remove with
// install(nullptr). Header only; main queue only.
#pragma once

#include <string>
#include <vector>

#include "platform/account/ROZHelperBtnInterface.h"

class ROZHelperBtnRecorder : public ROZHelperBtnInterface {
 public:
  // --- records ---------------------------------------------------------------------
  const std::vector<std::string>& calls() const { return calls_; }
  bool isVisible() const { return visible_; }
  bool timerRunning() const { return timerRunning_; }
  int timersStarted() const { return timersStarted_; }
  const MVmsSDK::LoginFailedRelay& failedBlock() const { return failedBlock_; }
  const std::shared_ptr<LoginResult>& loginData() const { return loginData_; }

  // --- playing the button -------------------------------------------------------------
  // The user centre's logout: the kept relay (when there is one) with
  // ("注销", "-9"), then the timer cancelled and cleared. Answers whether a
  // relay was called.
  bool logoutFromUserCenter() {
    const bool called = static_cast<bool>(failedBlock_);
    if (called) failedBlock_(os::Value("注销"), os::Value("-9"));
    if (timerRunning_) {
      timerRunning_ = false;
      calls_.push_back("cancelTimer");
    }
    return called;
  }
  // The heartbeat's stop reply: the timer is cancelled but kept.
  void stopTimerKeepingIt() { timerStoppedButKept_ = true; }

  // --- ROZHelperBtnInterface ----------------------------------------------------------
  void show() override {
    visible_ = true;
    calls_.push_back("show");
  }
  void hide() override {
    visible_ = false;
    calls_.push_back("hide");
  }
  void setFailedBlock(MVmsSDK::LoginFailedRelay failedBlock) override {
    failedBlock_ = std::move(failedBlock);
    calls_.push_back("setFailedBlock");
  }
  void setLoginData(std::shared_ptr<LoginResult> loginData) override {
    loginData_ = std::move(loginData);
    calls_.push_back("setLoginData");
  }
  void startTimer() override {
    timerRunning_ = true;
    timerStoppedButKept_ = false;
    ++timersStarted_;
    calls_.push_back("startTimer");
  }
  bool hasTimer() const override { return timerRunning_ || timerStoppedButKept_; }
  void cancelTimer() override {
    timerRunning_ = false;
    timerStoppedButKept_ = false;
    calls_.push_back("cancelTimer");
  }

 private:
  std::vector<std::string> calls_;
  bool visible_ = false;
  bool timerRunning_ = false;
  bool timerStoppedButKept_ = false;
  int timersStarted_ = 0;
  MVmsSDK::LoginFailedRelay failedBlock_;
  std::shared_ptr<LoginResult> loginData_;
};
