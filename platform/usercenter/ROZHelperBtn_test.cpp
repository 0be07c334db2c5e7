#include "platform/usercenter/ROZHelperBtn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/ui/Presentation.h"
#include "platform/account/MVGameOverView.h"
#include "platform/account/ROZHelperBtnInterface.h"
#include "platform/ui/UIImage+MVColor.h"
#include "platform/usercenter/MVSuTabBarVC.h"
#include "platform/usercenter/UserCentreTestSupport_test.h"

namespace {

using os::ui::Point;

class ROZHelperBtnTest : public UserCentreTest {
 protected:
  // Drags the button from its resting place to the point and lets go there:
  // the first move goes to the point too (and is ignored), the second moves.
  static bool dropAt(Point target) {
    auto button = ROZHelperBtn::shared();
    const Point c = button->center();
    // A point of the button that is on screen (it rests half outside).
    const Point start{c.x - 15 > 0 ? c.x - 15 : c.x + 15, c.y};
    return os::testing::dragOnScreen({start, target, target});
  }
  static os::graphics::ImagePtr image(const char* name) {
    return UIImage_MVColor::sdkImageNamed(name);
  }
  std::shared_ptr<MVSuTabBarVC> userCentre() const {
    return std::dynamic_pointer_cast<MVSuTabBarVC>(os::ui::presentedViewController(*root_));
  }
  std::size_t heartbeats() const { return server_.apiRequestsTo("login/setTime").size(); }
  // The player's daily time is used up (or not any more) on the server.
  void setPlayTimeUsedUp(bool usedUp) {
    auto account = *server_.account(kPlayer);
    account.playTimeUsedUp = usedUp;
    server_.addAccount(account);
  }
  // A game with the button installed, the player's time used up and the
  // online-time timer started.
  std::shared_ptr<ROZHelperBtnInterface> startTimerWithTimeUsedUp() {
    openGame();
    ROZHelperBtn::install();
    setPlayTimeUsedUp(true);
    auto forwarder = ROZHelperBtnInterface::shared();
    forwarder->startTimer();
    return forwarder;
  }
};

TEST_F(ROZHelperBtnTest, MadeOnTheFirstCallWithTheTopWindowOfThatTime) {
  // Installed before there is a window; the button comes with the first call.
  ROZHelperBtn::install();
  openGame();
  ROZHelperBtnInterface::shared()->show();
  auto button = ROZHelperBtn::shared();
  const auto screen = os::ui::Screen::mainScreen().bounds();
  EXPECT_EQ(button->keyWindowWidth(), screen.size.width);
  EXPECT_EQ(button->keyWindowHeight(), screen.size.height);
  EXPECT_EQ(button->frame(), os::ui::Rect(screen.size.width - 30, 30, 60, 90));
  EXPECT_EQ(button->superview(), game_);
  EXPECT_FALSE(button->isHidden());
  EXPECT_EQ(button->alpha(), 0.5);
  EXPECT_EQ(button->imageForState(os::ui::kControlStateNormal), image("mv_suIcon_right.png"));
  EXPECT_EQ(button->screenFlag(), 1);
  ROZHelperBtnInterface::shared()->hide();
  EXPECT_TRUE(button->isHidden());
}

struct DropCase {
  const char* name;
  bool landscape;
  double bottomInset;
  Point drop;
  Point centre;
  int status;
  double alpha;
  const char* image;
};

TEST_F(ROZHelperBtnTest, DroppedButtonsDockByTheEdgeRules) {
  // Portrait 375 x 812, landscape 812 x 375.
  const DropCase cases[] = {
      {"dx exactly 60: the right edge",
       false,
       34,
       {315, 400},
       {375, 400},
       0,
       0.5,
       "mv_suIcon_right.png"},
      {"near the right edge, nearer the bottom",
       false,
       34,
       {330, 800},
       {330, 812},
       0,
       0.51,
       "mv_suIcon_center.png"},
      {"dy exactly 60, x and dx above 60: stays",
       false,
       34,
       {200, 752},
       {200, 752},
       1,
       0.51,
       "mv_suIcon_center.png"},
      {"top in portrait: fully visible",
       false,
       34,
       {200, 40},
       {200, 60},
       1,
       0.51,
       "mv_suIcon_center.png"},
      {"top in landscape: half hidden",
       true,
       34,
       {300, 40},
       {300, 0},
       0,
       0.51,
       "mv_suIcon_center.png"},
      {"left in portrait", false, 34, {40, 400}, {0, 400}, 0, 0.5, "mv_suIcon_left.png"},
      {"left in landscape with a bottom inset: fully visible",
       true,
       34,
       {40, 200},
       {60, 200},
       1,
       0.51,
       "mv_suIcon_center.png"},
      {"left in landscape without a bottom inset",
       true,
       0,
       {40, 200},
       {0, 200},
       0,
       0.5,
       "mv_suIcon_left.png"},
      {"the middle: stays", false, 34, {200, 400}, {200, 400}, 1, 0.51, "mv_suIcon_center.png"},
      {"bottom: keeps the drag image",
       false,
       34,
       {200, 790},
       {200, 812},
       0,
       0.51,
       "mv_suIcon_center.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    openGame(c.landscape, c.bottomInset);
    auto button = ROZHelperBtn::shared();
    ASSERT_TRUE(dropAt(c.drop)) << os::testing::dumpWindows();
    os::testing::advance(1);
    EXPECT_EQ(button->center(), c.centre);
    EXPECT_EQ(button->status(), c.status);
    EXPECT_EQ(button->alpha(), c.alpha);
    EXPECT_EQ(button->imageForState(os::ui::kControlStateNormal), image(c.image));
    EXPECT_FALSE(button->isMoving());
    EXPECT_EQ(button->touchCount(), 0);
    EXPECT_EQ(userCentre(), nullptr) << "a drag is no tap";
    closeGame();
  }
}

TEST_F(ROZHelperBtnTest, TheFirstMoveNeverMoves) {
  openGame();
  auto button = ROZHelperBtn::shared();
  const Point rest = button->center();
  // However far the first move goes, the button stays.
  auto finger = os::testing::touchDownAt(button, Point{15, 45});
  ASSERT_TRUE(finger.landed());
  ASSERT_TRUE(finger.moveTo(Point{-200, 300}));
  EXPECT_EQ(button->center(), rest);
  EXPECT_EQ(button->touchCount(), 1);
  ASSERT_TRUE(finger.lift());
  EXPECT_EQ(userCentre(), nullptr) << "lifted outside: no tap";
}

TEST_F(ROZHelperBtnTest, AShortTouchIsATap) {
  // A fresh button: no earlier touch of this test leaves anything behind.
  openGame();
  auto button = ROZHelperBtn::shared();
  const Point rest = button->center();
  // Moves that stay within 30 pt of the centre: a tap.
  const Point start{rest.x - 25, rest.y};
  ASSERT_TRUE(os::testing::dragOnScreen(
      {start, Point{start.x + 5, start.y}, Point{start.x + 10, start.y + 1}}));
  EXPECT_EQ(button->center(), rest);
  EXPECT_TRUE(button->isHidden());
  auto tabBar = userCentre();
  ASSERT_NE(tabBar, nullptr);
  EXPECT_EQ(os::ui::extras(*tabBar).modalPresentationStyle,
            os::ui::ModalPresentationStyle::FullScreen);
}

TEST_F(ROZHelperBtnTest, ATouchCancelledOrLiftedOutsideEndsAsATouchUpDoes) {
  struct Case {
    const char* name;
    bool dragged;    // else only the first move
    bool cancelled;  // else lifted outside
  } cases[] = {{"cancelled while dragging", true, true},
               {"cancelled after its first move", false, true},
               {"lifted outside after its first move", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    openGame();
    auto button = ROZHelperBtn::shared();
    auto finger = os::testing::touchDownAt(button, Point{15, 45});
    ASSERT_TRUE(finger.landed());
    if (c.dragged) {
      // The first move is ignored, the second drags (100 pt down).
      ASSERT_TRUE(finger.moveTo(Point{15, 145}));
      ASSERT_TRUE(finger.moveTo(Point{15, 145}));
      ASSERT_TRUE(button->isMoving());
    } else {
      ASSERT_TRUE(finger.moveTo(Point{-200, 300}));
      ASSERT_EQ(button->touchCount(), 1);
    }
    ASSERT_TRUE(c.cancelled ? finger.cancel() : finger.lift());
    os::testing::advance(1);
    EXPECT_EQ(button->touchCount(), 0);
    EXPECT_FALSE(button->isMoving());
    EXPECT_EQ(userCentre(), nullptr) << "no tap";
    if (c.dragged) {
      EXPECT_EQ(button->center().x, button->keyWindowWidth()) << "docked on the right edge";
    }

    // The next touch starts afresh: its first move does not move the button...
    const Point docked = button->center();
    auto next = os::testing::touchDownAt(button, Point{15, 45});
    ASSERT_TRUE(next.landed());
    ASSERT_TRUE(next.moveTo(Point{-200, 300}));
    EXPECT_EQ(button->center(), docked);
    ASSERT_TRUE(next.cancel());
    os::testing::advance(1);
    // ... and a tap opens the user centre.
    ASSERT_TRUE(os::testing::tapAt(button, Point{15, 45}));
    os::testing::advance(1);
    EXPECT_NE(userCentre(), nullptr);
    closeGame();
  }
}

TEST_F(ROZHelperBtnTest, UserCentreLogoutReportsAndStopsTheTimer) {
  openGame();
  ROZHelperBtn::install();
  std::vector<std::pair<std::string, std::string>> reported;
  auto relay = [&](const os::Value& message, const os::Value& code) {
    reported.emplace_back(os::describe(message), os::describe(code));
  };
  auto button = ROZHelperBtn::shared();
  // The visible half of the docked button.
  ASSERT_TRUE(os::testing::tapAt(button, Point{15, 45}));
  auto tabBar = userCentre();
  ASSERT_NE(tabBar, nullptr);
  ASSERT_TRUE(tabBar->logoutBlock);

  // No timer, no relay: nothing to do.
  tabBar->logoutBlock();
  // No timer, a relay: still told.
  button->setFailedBlock(relay);
  tabBar->logoutBlock();
  EXPECT_EQ(reported, (std::vector<std::pair<std::string, std::string>>{{"注销", "-9"}}));
  // A running timer is cancelled and cleared.
  button->startTimer();
  auto timer = button->timer();
  ASSERT_NE(timer, nullptr);
  tabBar->logoutBlock();
  EXPECT_TRUE(timer->isCancelled());
  EXPECT_FALSE(ROZHelperBtnInterface::shared()->hasTimer());
  EXPECT_EQ(reported.size(), 2u);
}

TEST_F(ROZHelperBtnTest, HeartbeatEveryTwoMinutesFromTheSecondTick) {
  openGame();
  ROZHelperBtn::install();
  auto forwarder = ROZHelperBtnInterface::shared();
  forwarder->startTimer();
  os::testing::runUntilIdle();
  EXPECT_EQ(heartbeats(), 0u) << "the tick at start sends nothing";
  os::testing::advance(119);
  EXPECT_EQ(heartbeats(), 0u);
  os::testing::advance(1);
  ASSERT_TRUE(waitFor([&] { return heartbeats() == 1; }));
  EXPECT_EQ(server_.apiRequestsTo("login/setTime")[0].parameters["n"], os::Value(kPlayer));

  // A second start replaces the first source: one heartbeat per period.
  forwarder->startTimer();
  os::testing::runUntilIdle();
  os::testing::advance(120);
  ASSERT_TRUE(waitFor([&] { return heartbeats() == 2; }));
  os::testing::advance(120);
  ASSERT_TRUE(waitFor([&] { return heartbeats() == 3; }));
  os::testing::runUntilIdle();
  EXPECT_EQ(heartbeats(), 3u);
  EXPECT_TRUE(forwarder->hasTimer());
}

TEST_F(ROZHelperBtnTest, StopReplyCancelsTheTimerAndShowsTheStopView) {
  auto forwarder = startTimerWithTimeUsedUp();
  os::testing::advance(120);
  ASSERT_TRUE(waitFor(
      [&] { return os::testing::findViewByClassName(game_, "MVGameOverView") != nullptr; }));
  auto timer = ROZHelperBtn::shared()->timer();
  ASSERT_NE(timer, nullptr) << "the cancelled source is kept";
  EXPECT_TRUE(timer->isCancelled());
  EXPECT_TRUE(forwarder->hasTimer());
  auto stop = os::testing::findViewByClassName(game_, "MVGameOverView");
  EXPECT_EQ(stop->frame(), os::ui::Screen::mainScreen().bounds());

  os::testing::advance(240);
  os::testing::runUntilIdle();
  EXPECT_EQ(heartbeats(), 1u);
  // The facade's logout cancels the cancelled source again, harmlessly.
  forwarder->cancelTimer();
  EXPECT_FALSE(forwarder->hasTimer());
}

TEST_F(ROZHelperBtnTest, AStopAnswerActsOnlyOnTheLoginThatSentIt) {
  struct Case {
    const char* name;
    bool viaUserCentre;  // else the facade's logout
    bool nextLogin;      // another account logs in before the answer
  } cases[] = {{"the Mine page's logout", true, false},
               {"the facade's logout", false, false},
               {"the facade's logout and another login", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto forwarder = startTimerWithTimeUsedUp();
    server_.hold("login/setTime");
    const std::size_t sent = heartbeats();
    os::testing::advance(120);
    ASSERT_TRUE(waitFor([&] { return heartbeats() == sent + 1; }));
    // The login ends while its heartbeat's answer is on the way.
    if (c.viaUserCentre) {
      auto button = ROZHelperBtn::shared();
      button->doShowHelperVC();
      os::testing::advance(os::ui::kPresentationDuration);
      auto tabBar = userCentre();
      ASSERT_NE(tabBar, nullptr);
      tabBar->logoutBlock();
    } else {
      forwarder->cancelTimer();
    }
    if (c.nextLogin) {
      setPlayTimeUsedUp(false);
      forwarder->startTimer();
      os::testing::runUntilIdle();
    }
    os::testing::LogCapture log;
    server_.release("login/setTime");
    ASSERT_TRUE(waitFor([&] { return log.contains("心跳返回"); }));
    os::testing::runUntilIdle();
    EXPECT_EQ(os::testing::findViewByClassName(game_, "MVGameOverView"), nullptr);
    if (c.nextLogin) {
      // The new login's timer runs on: a heartbeat every 120 s.
      auto timer = ROZHelperBtn::shared()->timer();
      ASSERT_NE(timer, nullptr);
      EXPECT_FALSE(timer->isCancelled());
      os::testing::advance(240);
      EXPECT_TRUE(waitFor([&] { return heartbeats() == sent + 3; }));
    } else {
      EXPECT_FALSE(forwarder->hasTimer());
    }
    closeGame();
  }
}

}  // namespace
