// MVLoginVCInterface: how the facade opens the platform's login window
// (MVLoginVC). The window installs itself at launch (install); until one is
// installed, opening it writes one log line ("MVLoginVC: no login window
// installed, loadAlterLoginVCResultSuccess ignored") and calls no relay.
// Tests install the recording double of
// platform/account/testing/MVLoginVCRecorder.h. Main queue only.
#pragma once

#include <memory>

#include "platform/account/MVmsSDK.h"

class MVLoginVCInterface {
 public:
  static constexpr const char* kNotInstalledLog =
      "MVLoginVC: no login window installed, loadAlterLoginVCResultSuccess ignored";

  virtual ~MVLoginVCInterface() = default;

  // Installs the window's opener (nullptr: none).
  static void install(std::shared_ptr<MVLoginVCInterface> opener);
  static std::shared_ptr<MVLoginVCInterface> installed();

  // Opens the login window with the facade's relays through the installed
  // opener (or logs that none is installed).
  static void loadAlterLoginVCResultSuccess(MVmsSDK::LoginSuccessRelay success,
                                            MVmsSDK::LoginFailedRelay failed);

  // Opens one login window: the success relay once after a login, the failed
  // relay on every failed attempt (and, through the floating button, on a
  // later logout from the user centre).
  virtual void openWithResultSuccess(MVmsSDK::LoginSuccessRelay success,
                                     MVmsSDK::LoginFailedRelay failed) = 0;
};
