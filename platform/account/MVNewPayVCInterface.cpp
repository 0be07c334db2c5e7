#include "platform/account/MVNewPayVCInterface.h"

#include <mutex>

#include "os/base/Log.h"
#include "os/base/NoDestructor.h"

namespace {

struct Installed {
  std::mutex mutex;
  std::shared_ptr<MVNewPayVCInterface> opener;
};

Installed& state() {
  static os::NoDestructor<Installed> installed;
  return *installed;
}

}  // namespace

void MVNewPayVCInterface::install(std::shared_ptr<MVNewPayVCInterface> opener) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().opener = std::move(opener);
}

std::shared_ptr<MVNewPayVCInterface> MVNewPayVCInterface::installed() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().opener;
}

void MVNewPayVCInterface::loadToPayVCWithroleid(
    const std::string& roleid, const std::string& ServiceID, const std::string& vedIzeMoney,
    const std::string& cpExtend, const std::string& productName, const std::string& productDesc,
    MVmsSDK::PaySuccessRelay success, MVmsSDK::PayFailedRelay faild) {
  auto opener = installed();
  if (!opener) {
    os::log("%s", kNotInstalledLog);
    return;
  }
  opener->openWithRoleid(roleid, ServiceID, vedIzeMoney, cpExtend, productName, productDesc,
                         std::move(success), std::move(faild));
}
