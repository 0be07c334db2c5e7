/*
 * Keeps one opener in a shared slot and forwards requests to open the login window to it, moving
 * both relays along. The opener is read once into a local pointer, which keeps it alive through
 * the call even if another is installed meanwhile.
 */
#include "platform/account/MVLoginVCInterface.h"

#include <mutex>

#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "platform/account/InstalledSlot.h"

void MVLoginVCInterface::install(std::shared_ptr<MVLoginVCInterface> opener) {
  installedSlot<MVLoginVCInterface>().set(std::move(opener));
}

std::shared_ptr<MVLoginVCInterface> MVLoginVCInterface::installed() {
  return installedSlot<MVLoginVCInterface>().get();
}

void MVLoginVCInterface::loadAlterLoginVCResultSuccess(MVmsSDK::LoginSuccessRelay success,
                                                       MVmsSDK::LoginFailedRelay failed) {
  auto opener = installed();
  if (!opener) {
    os::log("%s", kNotInstalledLog);
    return;
  }
  opener->openWithResultSuccess(std::move(success), std::move(failed));
}
