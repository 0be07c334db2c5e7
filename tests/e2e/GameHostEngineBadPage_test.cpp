// A bad game page through the whole application on the web engine: the
// sample page's bad-page buttons post 10 MB in one message, post in a tight
// loop, and open a confirm panel the player leaves unanswered. The
// application stays responsive (its main queue and clock keep running, its
// native screens work) and the page's next message is answered.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "os/base/Value.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/Testing.h"
#include "os/testing/UIAlerts.h"
#include "platform/account/MVLoginVC.h"
#include "tests/e2e/GamePageEngineFixture_test.h"
#include "tests/servers/ChannelSDKServer.h"
#include "tests/servers/SampleGamePage.h"

namespace e2e {
namespace {

using os::Value;

class GameHostEngineBadPage : public GamePageEngineFixture {
 protected:
  GameHostEngineBadPage() : GamePageEngineFixture("game-host-engine-bad-page-") {}

  // The page has logged the post that begins with the text (within the
  // bound, real seconds).
  bool pagePosted(const std::string& start,
                  double boundSeconds = os::testing::kConditionBoundSeconds) {
    return os::testing::runMainUntil(
        [&] {
          sample_->refresh();
          for (const auto& entry : sample_->log()) {
            if (entry.direction == SampleGamePage::kFromPage && entry.text.rfind(start, 0) == 0) {
              return true;
            }
          }
          return false;
        },
        boundSeconds);
  }
  // Main-queue work queued now runs within the bound.
  bool mainQueueTurns() {
    bool ran = false;
    os::dispatch::mainQueue()->async([&] { ran = true; });
    return os::testing::runMainUntil([&] { return ran; });
  }
};

TEST_F(GameHostEngineBadPage, TenMegabytesInOneMessageAreDroppedAndTheNextIsAnswered) {
  launchSamplePage();
  logInFromThePage();
  const auto loginWindow = MVLoginVC::current();
  const std::size_t channelLogins = sdk_.requestCount(ChannelSDKServer::kLogin);
  ASSERT_TRUE(sample_->tap(SampleGamePage::kPostHuge));
  ASSERT_TRUE(pagePosted("(a \"login\" of "));
  EXPECT_TRUE(mainQueueTurns());
  reportRoleFromThePage();
  // The "login" it carried was never read.
  EXPECT_EQ(MVLoginVC::current(), loginWindow);
  EXPECT_FALSE(loginWindow && loginWindow->keyWindow) << "a login window opened";
  EXPECT_EQ(sdk_.requestCount(ChannelSDKServer::kLogin), channelLogins);
}

TEST_F(GameHostEngineBadPage, APostingLoopLeavesTheApplicationResponsive) {
  launchSamplePage();
  logInFromThePage();
  ASSERT_TRUE(sample_->tap(SampleGamePage::kPostLoop));
  // While the messages pour in, the main queue keeps its turns and the clock
  // its timers. The ticker stops with the wait, whatever its outcome.
  struct Ticker {
    std::size_t ticks = 0;
    bool on = true;
  };
  auto ticker = std::make_shared<Ticker>();
  auto tick = std::make_shared<std::function<void()>>();
  *tick = [ticker, weakTick = std::weak_ptr<std::function<void()>>(tick)] {
    ++ticker->ticks;
    auto again = weakTick.lock();
    if (ticker->on && again) os::dispatch::mainQueue()->async(*again);
  };
  os::dispatch::mainQueue()->async(*tick);
  const bool posted = pagePosted("(20000 messages", 120);
  ticker->on = false;
  ASSERT_TRUE(posted);
  EXPECT_GT(ticker->ticks, 0u);
  bool fired = false;
  os::dispatch::mainQueue()->after(1.0, [&] { fired = true; });
  os::testing::advance(1.0);
  EXPECT_TRUE(fired);
  reportRoleFromThePage();
  EXPECT_EQ(sample_->shown().player, ChannelSDKServer::kSuperUserID);
}

// A page that opens a confirm panel runs no script of its own until the
// panel is answered (as on a phone); the application does not wait for it.
TEST_F(GameHostEngineBadPage, AnUnansweredPanelLeavesTheApplicationResponsive) {
  launchSamplePage();
  logInFromThePage();
  ASSERT_TRUE(sample_->tap(SampleGamePage::kOpenPanel));
  ASSERT_TRUE(waitFor([] { return os::testing::presentedAlert() != nullptr; }));
  EXPECT_EQ(os::testing::alertTitle(), "提示");
  EXPECT_EQ(os::testing::alertMessage(), "要继续吗？");
  // Unanswered: the main queue keeps its turns and the clock its timers, for
  // as long as the player leaves the panel.
  for (int second = 0; second < 3; ++second) {
    EXPECT_TRUE(mainQueueTurns());
    bool fired = false;
    os::dispatch::mainQueue()->after(1.0, [&] { fired = true; });
    os::testing::advance(1.0);
    EXPECT_TRUE(fired);
  }
  EXPECT_NE(os::testing::presentedAlert(), nullptr);
  // Answered at last: the page goes on, and its next message is answered.
  ASSERT_TRUE(os::testing::tapAlertAction("取消"));
  ASSERT_TRUE(
      waitForPage([](const SampleGamePage::Shown& shown) { return shown.panelAnswer == "取消"; }));
  reportRoleFromThePage();
}

}  // namespace
}  // namespace e2e
