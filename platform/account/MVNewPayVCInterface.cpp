/*
 * Keeps the cashier's opener in the slot for this type and forwards each order to it. install must
 * run before the first order, because an order that finds the slot empty is dropped, not queued.
 */
#include "platform/account/MVNewPayVCInterface.h"

#include <mutex>

#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "platform/account/InstalledSlot.h"

void MVNewPayVCInterface::install(std::shared_ptr<MVNewPayVCInterface> opener) {
  installedSlot<MVNewPayVCInterface>().set(std::move(opener));
}

std::shared_ptr<MVNewPayVCInterface> MVNewPayVCInterface::installed() {
  return installedSlot<MVNewPayVCInterface>().get();
}

void MVNewPayVCInterface::loadToPayVCWithroleid(
    const std::string& roleid, const std::string& ServiceID, const std::string& vedIzeMoney,
    const std::string& cpExtend, const std::string& productName, const std::string& productDesc,
    MVmsSDK::PaySuccessRelay success, MVmsSDK::PayFailedRelay faild) {
  // The local shared_ptr keeps the opener alive through the call, even if install replaces it
  // meanwhile.
  auto opener = installed();
  if (!opener) {
    os::log("%s", kNotInstalledLog);
    return;
  }
  // Both relays are moved out, so they must not be used here after this call.
  opener->openWithRoleid(roleid, ServiceID, vedIzeMoney, cpExtend, productName, productDesc,
                         std::move(success), std::move(faild));
}
