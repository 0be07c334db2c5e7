// The road's last steps: the heartbeat's stop answer and the logout.
#include <ctime>

#include "app/StartPage.h"
#include "app/road/Road.h"
#include "os/base/Strings.h"
#include "os/dispatch/Testing.h"
#include "os/graphics/Geometry.h"
#include "os/testing/UI.h"
#include "os/testing/UIInput.h"
#include "os/ui/Presentation.h"
#include "os/web/WebView.h"
#include "platform/ui/ROZWindowManager.h"
#include "platform/usercenter/ROZHelperBtn.h"
#include "tests/servers/SampleGamePage.h"

namespace road {

void Road::heartbeatStop() {
  // The account's play time is used up: the next heartbeat hears -2.
  auto account = platform_.account(kAccount);
  require(account.has_value(), "the stand-in lost the account");
  account->playTimeUsedUp = true;
  // The optional holds its own copy, so the changed flag reaches the server only by adding the
  // account again.
  platform_.addAccount(*account);
  auto button = ROZHelperBtn::shared();
  require(button->timer() != nullptr, "no heartbeat runs");
  const std::size_t beats = platform_.apiRequestCount("login/setTime");
  // The heartbeat ticks every interval since the login: one interval on
  // the clock holds exactly one tick.
  os::testing::advance(ROZHelperBtn::kHeartbeatInterval);
  // Equality makes a second tick fail too: with 4 beats before, only 5 passes.
  waitFor([&] { return platform_.apiRequestCount("login/setTime") == beats + 1; },
          "the heartbeat (login/setTime)");
  waitFor(
      [&] {
        return os::testing::findViewByClassName(ROZWindowManager::topWindow(), "MVGameOverView") !=
               nullptr;
      },
      "the stop view");
  os::testing::advance(0.5);
  screen("heartbeat-stop");
  // The button must still hold its timer here, cancelled but not cleared, since it is
  // dereferenced.
  require(button->timer()->isCancelled(), "the heartbeat still runs after the stop");
}

// --- logout -----------------------------------------------------------------------------

void Road::logout() {
  const std::size_t loads = pageServer_.requestsTo("/index.html").size();
  tapPage(SampleGamePage::kLogout, "\"退出登录\"");
  waitFor([&] { return platform_.apiRequestCount("login/logout") >= 1; },
          "the platform logout (login/logout)");
  waitForReply("clientlogout", 1);
  // Launch already loaded this path, so only a higher count proves a reload.
  waitFor([&] { return pageServer_.requestsTo("/index.html").size() > loads; },
          "the start page to load again");
  waitFor([&] { return host_->wkWebView->title() == kStartPageTitle; }, "the start page");
  waitForPage([](const SampleGamePage::Shown& shown) { return shown.player.empty(); },
              "no player after the reload");
  os::testing::advance(1);
  screen("logged-out");
}

}  // namespace road
