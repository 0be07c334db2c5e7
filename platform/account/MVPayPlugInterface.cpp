/*
 * Passes each wallet result straight to the installed bridge; one that arrives before install is
 * dropped, so a bridge installed later does not receive it.
 */
#include "platform/account/MVPayPlugInterface.h"

#include <mutex>

#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "platform/account/InstalledSlot.h"

void MVPayPlugInterface::install(std::shared_ptr<MVPayPlugInterface> bridge) {
  installedSlot<MVPayPlugInterface>().set(std::move(bridge));
}

std::shared_ptr<MVPayPlugInterface> MVPayPlugInterface::installed() {
  return installedSlot<MVPayPlugInterface>().get();
}

void MVPayPlugInterface::deliverVedizeResultDic(const os::Value& result) {
  // The local shared_ptr keeps the bridge alive until setVedizeResultDic returns.
  auto bridge = installed();
  if (!bridge) {
    os::log("%s", kNotInstalledLog);
    return;
  }
  bridge->setVedizeResultDic(result);
}
