#include "platform/account/MVLoginVCInterface.h"

#include <mutex>

#include "os/base/Log.h"
#include "os/base/NoDestructor.h"

namespace {

struct Installed {
  std::mutex mutex;
  std::shared_ptr<MVLoginVCInterface> opener;
};

Installed& state() {
  static os::NoDestructor<Installed> installed;
  return *installed;
}

}  // namespace

void MVLoginVCInterface::install(std::shared_ptr<MVLoginVCInterface> opener) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().opener = std::move(opener);
}

std::shared_ptr<MVLoginVCInterface> MVLoginVCInterface::installed() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().opener;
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
