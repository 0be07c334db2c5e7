// MVLoginVCRecorder: a recording login-window opener for tests. It keeps the
// relays of every opening, so a test plays the window: it delivers a login
// result or a failure through the facade's relays.
//
// Install with MVLoginVCInterface::install(recorder); remove with
// install(nullptr). Header only; main queue only.
#pragma once

#include <vector>

#include "platform/account/MVLoginVCInterface.h"

class MVLoginVCRecorder : public MVLoginVCInterface {
 public:
  struct Opening {
    MVmsSDK::LoginSuccessRelay success;
    MVmsSDK::LoginFailedRelay failed;
  };

  const std::vector<Opening>& openings() const { return openings_; }

  // The last opening's relays; false when the window was never opened.
  bool succeed(const os::Value& loginTime, const os::Value& userName, const os::Value& sign,
               const os::Value& rzStatus) {
    if (openings_.empty() || !openings_.back().success) return false;
    openings_.back().success(loginTime, userName, sign, rzStatus);
    return true;
  }
  bool fail(const os::Value& message, const os::Value& code) {
    if (openings_.empty() || !openings_.back().failed) return false;
    openings_.back().failed(message, code);
    return true;
  }

  void openWithResultSuccess(MVmsSDK::LoginSuccessRelay success,
                             MVmsSDK::LoginFailedRelay failed) override {
    openings_.push_back({std::move(success), std::move(failed)});
  }

 private:
  std::vector<Opening> openings_;
};
