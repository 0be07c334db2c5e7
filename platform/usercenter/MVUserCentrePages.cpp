#include "platform/usercenter/MVUserCentrePages.h"

#include <mutex>

#include "os/base/Log.h"
#include "os/base/NoDestructor.h"

namespace {

struct Installed {
  std::mutex mutex;
  std::shared_ptr<MVUserCentrePages> pages;
};

Installed& installed() {
  static os::NoDestructor<Installed> state;
  return *state;
}

}  // namespace

std::shared_ptr<MVUserCentrePages> MVUserCentrePages::shared() {
  static os::NoDestructor<std::shared_ptr<MVUserCentrePages>> standIn(
      std::make_shared<MVUserCentrePages>());
  auto& state = installed();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.pages ? state.pages : *standIn;
}

void MVUserCentrePages::install(std::shared_ptr<MVUserCentrePages> pages) {
  auto& state = installed();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.pages = std::move(pages);
}

os::ui::ViewControllerPtr MVUserCentrePages::notBuilt(const char* page) {
  os::log(kNotBuiltLogFormat, page);
  return nullptr;
}

os::ui::ViewControllerPtr MVUserCentrePages::makeWelfareVC() { return notBuilt("MVSuWelfareVC"); }

os::ui::ViewControllerPtr MVUserCentrePages::makeStrategyVC() { return notBuilt("MVSuStrategyVC"); }

os::ui::ViewControllerPtr MVUserCentrePages::makeUserMsgVC(std::function<void()>) {
  return notBuilt("MVUserMsgVC");
}

os::ui::ViewControllerPtr MVUserCentrePages::makeOrderVC() { return notBuilt("MVSuOrderVC"); }

os::ui::ViewControllerPtr MVUserCentrePages::makeSubNameVC(const std::string&,
                                                           std::function<void()>) {
  return notBuilt("MVSuSubNameVC");
}

os::ui::ViewControllerPtr MVUserCentrePages::makeCouponVC() { return notBuilt("MVSuCouponVC"); }

os::ui::ViewControllerPtr MVUserCentrePages::makeBillVC(bool, bool) {
  return notBuilt("MVSuBillVC");
}
