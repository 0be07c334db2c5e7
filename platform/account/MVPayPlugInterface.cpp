#include "platform/account/MVPayPlugInterface.h"

#include <mutex>

#include "os/base/Log.h"
#include "os/base/NoDestructor.h"

namespace {

struct Installed {
  std::mutex mutex;
  std::shared_ptr<MVPayPlugInterface> bridge;
};

Installed& state() {
  static os::NoDestructor<Installed> installed;
  return *installed;
}

}  // namespace

void MVPayPlugInterface::install(std::shared_ptr<MVPayPlugInterface> bridge) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().bridge = std::move(bridge);
}

std::shared_ptr<MVPayPlugInterface> MVPayPlugInterface::installed() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().bridge;
}

void MVPayPlugInterface::deliverVedizeResultDic(const os::Value& result) {
  auto bridge = installed();
  if (!bridge) {
    os::log("%s", kNotInstalledLog);
    return;
  }
  bridge->setVedizeResultDic(result);
}
