/*
 * Hands out the user centre's pages through one replaceable factory object. Callers take that
 * object from shared(), which answers the installed one or a plain MVUserCentrePages, and then
 * call its virtual make methods. Some pages are constructed directly; the others come from
 * storyboard scenes, and their result is checked before it is used. A mutex guards the installed
 * pointer alone, not the making of pages.
 */
#include "platform/usercenter/MVUserCentrePages.h"

#include <mutex>

#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "platform/usercenter/MVSuBillVC.h"
#include "platform/usercenter/MVSuCouponVC.h"
#include "platform/usercenter/MVSuOrderVC.h"
#include "platform/usercenter/MVSuStrategyVC.h"
#include "platform/usercenter/MVSuSubNameVC.h"
#include "platform/usercenter/MVSuWelfareVC.h"
#include "platform/usercenter/MVUserCentreScenes.h"
#include "platform/usercenter/MVUserMsgVC.h"

namespace {

struct Installed {
  // Held by both shared() and install(), so a reader sees either the old pointer or the new one.
  std::mutex mutex;
  std::shared_ptr<MVUserCentrePages> pages;
};

Installed& installed() {
  // A function-local static is built on the first call, so shared() and install() work even during
  // another unit's static initialisation.
  static os::NoDestructor<Installed> state;
  return *state;
}

}  // namespace

std::shared_ptr<MVUserCentrePages> MVUserCentrePages::shared() {
  static os::NoDestructor<std::shared_ptr<MVUserCentrePages>> standIn(
      std::make_shared<MVUserCentrePages>());
  auto& state = installed();
  std::lock_guard<std::mutex> lock(state.mutex);
  // The pointer is copied out under the lock, so a caller keeps its factory alive even when
  // install() replaces it right afterwards.
  return state.pages ? state.pages : *standIn;
}

void MVUserCentrePages::install(std::shared_ptr<MVUserCentrePages> pages) {
  auto& state = installed();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.pages = std::move(pages);
}

os::ui::ViewControllerPtr MVUserCentrePages::notBuilt(const char* page) {
  // Answers nullptr so that a make method can log and return in one statement.
  os::log(kNotBuiltLogFormat, page);
  return nullptr;
}

os::ui::ViewControllerPtr MVUserCentrePages::makeWelfareVC() {
  return std::make_shared<MVSuWelfareVC>();
}

os::ui::ViewControllerPtr MVUserCentrePages::makeStrategyVC() {
  return std::make_shared<MVSuStrategyVC>();
}

os::ui::ViewControllerPtr MVUserCentrePages::makeUserMsgVC(std::function<void()> refreshBlock) {
  auto page = std::make_shared<MVUserMsgVC>();
  page->refreshBlock = std::move(refreshBlock);
  return page;
}

os::ui::ViewControllerPtr MVUserCentrePages::makeOrderVC() {
  return std::make_shared<MVSuOrderVC>();
}

os::ui::ViewControllerPtr MVUserCentrePages::makeSubNameVC(const std::string& iconUrl,
                                                           std::function<void()> logoutBlock) {
  auto page = MVUserCentreScenes::instantiate<MVSuSubNameVC>("MVSuSubNameVC");
  // Null covers two cases: the scene could not be read, or it is of another class and the cast in
  // instantiate failed. The fields below need a real page.
  if (!page) return notBuilt("MVSuSubNameVC");
  page->iconUrl = iconUrl;
  page->logoutBlock = std::move(logoutBlock);
  return page;
}

os::ui::ViewControllerPtr MVUserCentrePages::makeCouponVC() {
  auto page = MVUserCentreScenes::instantiate<MVSuCouponVC>("MVSuCouponVC");
  if (!page) return notBuilt("MVSuCouponVC");
  return page;
}

os::ui::ViewControllerPtr MVUserCentrePages::makeBillVC(bool isPtb, bool isStars) {
  auto page = MVUserCentreScenes::instantiate<MVSuBillVC>("MVSuBillVC");
  if (!page) return notBuilt("MVSuBillVC");
  page->isPtb = isPtb;
  page->isStars = isStars;
  return page;
}
