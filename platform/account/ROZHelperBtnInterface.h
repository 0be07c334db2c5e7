// ROZHelperBtnInterface: what the facade and the login window ask of the
// platform's floating button (ROZHelperBtn): show and hide it, hand it the
// login-failed relay and the login record after a login, start its
// online-time timer, and cancel that timer on logout.
//
// The floating button installs itself at launch (install); until one is
// installed, shared() answers a stand-in that writes one log line per call
// ("ROZHelperBtn: no floating button installed, <operation> ignored") and
// does nothing. Tests install the recording double of
// platform/account/testing/ROZHelperBtnRecorder.h. Main queue only.
#pragma once

#include <memory>

#include "platform/account/LoginResult.h"
#include "platform/account/MVmsSDK.h"

class ROZHelperBtnInterface {
 public:
  static constexpr const char* kNotInstalledLogFormat =
      "ROZHelperBtn: no floating button installed, %s ignored";

  virtual ~ROZHelperBtnInterface() = default;

  // The installed button, or the logging stand-in; never null.
  static std::shared_ptr<ROZHelperBtnInterface> shared();
  // Installs the button (nullptr: back to the stand-in).
  static void install(std::shared_ptr<ROZHelperBtnInterface> button);

  virtual void show() = 0;
  virtual void hide() = 0;
  // The relay the user centre's logout calls with ("注销", "-9").
  virtual void setFailedBlock(MVmsSDK::LoginFailedRelay failedBlock) = 0;
  virtual void setLoginData(std::shared_ptr<LoginResult> loginData) = 0;
  // Starts the online-time timer (the heartbeat every 120 s).
  virtual void startTimer() = 0;
  // True while the button keeps a timer (a running one, or one the stop
  // reply cancelled but left in place).
  virtual bool hasTimer() const = 0;
  // Cancels the kept timer and clears it; nothing when there is none.
  virtual void cancelTimer() = 0;
};
