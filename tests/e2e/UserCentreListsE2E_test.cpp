// The user centre's lists end to end, no doubles: after a login through the
// real login window, the floating button opens the user centre; from the
// Mine page the message centre (an unread message opens its page and the
// badge drops), the sub-accounts (one added and renamed; the next login's
// chooser lists it), the welfare tab's four segments (a pack claimed and
// its code copied, the server openings paged to their end), and the
// bookings with my bookings (a tap opens the game-box address), all against
// the platform API stand-in, pictures from the image stand-in.
#include <gtest/gtest.h>

#include <string>

#include "os/base/Describe.h"
#include "os/device/Pasteboard.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/Environment.h"
#include "os/foundation/UserDefaults.h"
#include "os/testing/ImageWriting.h"
#include "os/testing/UI.h"
#include "os/testing/UIAlerts.h"
#include "os/testing/UIInput.h"
#include "os/ui/Application.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Presentation.h"
#include "os/ui/TabBar.h"
#include "platform/account/MVLoginVC.h"
#include "platform/account/MVSubView.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/ShareVale.h"
#include "platform/ui/MVSuWebVC.h"
#include "platform/ui/ROZWindowManager.h"
#include "platform/ui/refresh/MVRefreshAutoStateFooter.h"
#include "platform/ui/refresh/UIScrollView+MVRefresh.h"
#include "platform/usercenter/MVActivityCell.h"
#include "platform/usercenter/MVActivityVC.h"
#include "platform/usercenter/MVGiftCell.h"
#include "platform/usercenter/MVGiftVC.h"
#include "platform/usercenter/MVServerVC.h"
#include "platform/usercenter/MVSuMyOrderVC.h"
#include "platform/usercenter/MVSuOrderCell.h"
#include "platform/usercenter/MVSuOrderVC.h"
#include "platform/usercenter/MVSuSubNameVC.h"
#include "platform/usercenter/MVSuTabBarVC.h"
#include "platform/usercenter/MVSuUserVC.h"
#include "platform/usercenter/MVSuWelfareVC.h"
#include "platform/usercenter/MVUserMsgCell.h"
#include "platform/usercenter/MVUserMsgVC.h"
#include "platform/usercenter/MVWelfareVC.h"
#include "platform/usercenter/ROZHelperBtn.h"
#include "tests/e2e/PlatformLoginFixture_test.h"
#include "tests/servers/ImageServer.h"
#include "tests/servers/PlatformAPIServer.h"

namespace {

// Plays one login's session through the user centre's pages, against records that SetUp seeds in
// the platform API and image servers. The helpers split the work: tapAndSettle and back act and
// move the test clock, until waits for a reply and drains the main queue, and top and cellAt fetch
// the page or row that resulted. The test is a single ordered story, so later steps rely on rows,
// counts and page stacks left by earlier ones; the sub-account renamed midway is looked up again
// after the logout.
os::Data picture(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> rgb;
  for (int i = 0; i < 40 * 40; ++i) rgb.insert(rgb.end(), {r, g, b});
  return os::testing::writePNG(40, 40, rgb, false);
}

class UserCentreListsE2E : public e2e::PlatformLoginFixture {
 protected:
  UserCentreListsE2E() : PlatformLoginFixture("user-centre-lists-e2e-") {}

  // The servers start before the seeding because messages, activities and games carry their
  // addresses. The seeded amounts are what the test counts on: one unread message, one
  // sub-account, one gift, five server openings and one booked game.
  void SetUp() override {
    os::foundation::UserDefaults::resetStandardUserDefaults();
    GameHostFixture::SetUp();
    ASSERT_TRUE(platform_.start());
    ASSERT_TRUE(images_.start());
    // The macro is needed because a failed ASSERT inside a called function returns only from that
    // function; without it SetUp would carry on with a half-installed bundle.
    ASSERT_NO_FATAL_FAILURE(installPlatformBundle());
    ShareVale::distroyInstance();
    installPlatformScreens();

    images_.serve("/game.png", picture(0x61, 0x37, 0xE7), "image/png");
    images_.serve("/activity.png", picture(0xF0, 0x87, 0x26), "image/png");
    PlatformAPIServer::Account player;
    player.name = "player01";
    player.password = "secret1";
    player.nickname = "小明";
    player.subAccounts = {{"sub-player01-1", "一号", "sign-1", "1747699300"}};
    player.lastSubAccount = player.subAccounts[0].username;
    platform_.addAccount(player);
    // The last field is the read flag. One unread message out of two gives the badge text "1", and
    // opening that message leaves nothing to count.
    platform_.setMessages("player01",
                          {{"1", "新版本上线", "快来体验", "2026-12-01",
                            platform_.apiBaseURL() + PlatformAPIServer::kAgreementPath, false},
                           {"2", "维护公告", "已完成", "2026-11-30",
                            platform_.apiBaseURL() + PlatformAPIServer::kAgreementPath, true}});
    platform_.setPageSize(2);
    platform_.setWelfare({"单日充值满100元返利10%",
                          {{"VIP1", "100"}, {"VIP2", "500"}, {"VIP3", "1000"}},
                          "每日登录领取奖励\n周末双倍经验"});
    platform_.setActivities({{"热", "#F5463C", "双旦活动", "2026-12-20",
                              images_.url("/activity.png"), platform_.url("activity/1")}});
    platform_.setGifts({{"g1", "新手礼包", 0, "金币×100", "2026-12-31", "进游戏后兑换"}});
    std::vector<PlatformAPIServer::ServerOpening> openings;
    // With pages of two, five openings arrive as 2, 4 and then 5 rows. The odd total makes the
    // last page a short one, after which the footer must report that no data is left.
    for (int i = 1; i <= 5; ++i) {
      openings.push_back(
          {std::to_string(i) + "区", "12月" + std::to_string(i) + "日", "10:00", i < 3});
    }
    platform_.setServerOpenings(openings, true);
    PlatformAPIServer::Game game;
    game.id = "9";
    game.name = "仙侠传";
    game.picture = images_.url("/game.png");
    game.welfare = "送VIP";
    game.size = "1.2G";
    game.players = 3000;
    game.discount = "9.5折";
    game.keywords = {"首充", "礼包"};
    platform_.setGames({game});
    // The id matches the only game seeded, so the bookings and my bookings are both expected to
    // show exactly one row.
    platform_.setBookings("player01", {"9"});
  }

  // Gives null when the tab's controller is not a navigation controller. top and back dereference
  // the result unchecked, so the index must name a tab built around one.
  std::shared_ptr<os::ui::NavigationController> tab(std::size_t index) const {
    return std::dynamic_pointer_cast<os::ui::NavigationController>(
        tabBar()->viewControllers().at(index));
  }
  // Null when the page on top has another type, so the ASSERT_NE after a tap also proves that the
  // right page was pushed.
  template <class T>
  std::shared_ptr<T> top(std::size_t index) const {
    return std::dynamic_pointer_cast<T>(tab(index)->viewControllers().back());
  }
  // Taps the view and lets a push or a scroll end.
  static bool tapAndSettle(const os::ui::ViewPtr& view) {
    // A null view counts as a failed tap, so callers can pass a lookup by tag, text or row
    // straight in and let the surrounding ASSERT catch a miss.
    if (!view || !os::testing::tap(view)) return false;
    os::testing::advance(1);
    return true;
  }
  // The back button of the top page of the tab.
  bool back(std::size_t index) {
    // The tap goes to the item's custom view, since the bar item itself is not a view. A page
    // without a left item yields false.
    auto item = os::ui::navigationItem(*tab(index)->viewControllers().back())->leftBarButtonItem();
    return item && tapAndSettle(item->customView());
  }
  // The wait can end as soon as the condition holds, with work set off by the same reply still
  // queued. Draining the queue afterwards lets that work finish before the caller looks at cells
  // or taps again.
  static bool until(const std::function<bool()>& done) {
    if (!os::testing::runMainUntil(done)) return false;
    os::testing::runUntilIdle();
    return true;
  }
  // Layout comes first so that rows of freshly loaded data have their cells before the lookup. The
  // section is fixed at 0, and the result is null when the row has no cell or one of another
  // class.
  template <class Cell>
  static std::shared_ptr<Cell> cellAt(const std::shared_ptr<os::ui::TableView>& table, long row) {
    table->layoutIfNeeded();
    return std::dynamic_pointer_cast<Cell>(table->cellForRowAtIndexPath({0, row}));
  }
  // Starts the footer directly instead of dragging the table. An exhausted footer returns false at
  // once, so a surplus pull fails here and not in a later wait for rows.
  static bool pullUp(const std::shared_ptr<os::ui::TableView>& table) {
    auto footer = std::dynamic_pointer_cast<MVRefreshAutoStateFooter>(MV_footer(*table));
    if (!footer || footer->state() == MVRefreshStateNoMoreData) return false;
    footer->beginRefreshing();
    os::testing::advance(1);
    return true;
  }

  // A new fixture object is made for each test, so the request log starts empty and a request
  // found in it was caused by this test's own pages.
  ImageServer images_;
};

// The first tab's page stack has to balance: each section goes back once for each page it pushed,
// so that the next one starts from the Mine page again.
TEST_F(UserCentreListsE2E, FromTheButtonThroughEveryList) {
  launchWithPlatform();
  ASSERT_TRUE(passwordLogin());
  ASSERT_TRUE(openUserCentreFromButton());
  auto mine = top<MVSuUserVC>(0);
  ASSERT_NE(mine, nullptr);
  // The profile arrives after the page is shown; until then there is no unread count for the badge
  // to show.
  ASSERT_TRUE(until([&] { return !mine->dic().isNil(); }));
  auto badge = mine->msgNumL.lock();
  EXPECT_EQ(badge->text(), "1");

  // The message centre: the unread message opens its page; its dot goes
  // and the badge drops once the server took the mark.
  ASSERT_TRUE(tapAndSettle(mine->btnsView.lock()->viewWithTag(11)));
  auto messages = top<MVUserMsgVC>(0);
  ASSERT_NE(messages, nullptr);
  ASSERT_TRUE(until([&] { return messages->dataSource().count() == 2; }));
  ASSERT_TRUE(tapAndSettle(cellAt<MVUserMsgCell>(messages->tableView(), 0)));
  auto page = top<MVSuWebVC>(0);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->name, "新版本上线");
  // The badge lies on the Mine page, beneath the message list and the web page, and has to hide
  // while both still cover it.
  ASSERT_TRUE(until([&] { return badge->isHidden(); }));
  EXPECT_TRUE(platform_.messages("player01")[0].read);
  ASSERT_TRUE(back(0));
  EXPECT_TRUE(cellAt<MVUserMsgCell>(messages->tableView(), 0)->pointView.lock()->isHidden());
  // Counted before the tap because going back makes the Mine page ask for its profile again. A
  // count taken afterwards might already include that request, and the wait would then never end.
  const std::size_t profiles = platform_.apiRequestCount("sdkhome/index");
  ASSERT_TRUE(back(0));
  ASSERT_TRUE(until([&] { return platform_.apiRequestCount("sdkhome/index") > profiles; }));
  // A request is counted when it arrives at the server, before the page has its reply. Waiting for
  // the new unread count makes the badge check below test the fresh profile and not the earlier
  // change.
  ASSERT_TRUE(until([&] { return mine->dic()["uinfo"]["weidu"] == os::Value(0); }));
  EXPECT_TRUE(badge->isHidden());

  // Sub-accounts: one added, then renamed.
  ASSERT_TRUE(tapAndSettle(
      os::testing::findViewByAccessibilityIdentifier(mine->view(), "MVSuUserVC.subAccounts")));
  auto subs = top<MVSuSubNameVC>(0);
  ASSERT_NE(subs, nullptr);
  ASSERT_TRUE(until([&] { return subs->dataSource().size() == 1; }));
  ASSERT_TRUE(tapAndSettle(os::testing::findViewByText(subs->view(), "添加小号")));
  ASSERT_TRUE(os::testing::typeIntoAlertField(0, "三号"));
  ASSERT_TRUE(os::testing::tapAlertAction("确认"));
  ASSERT_TRUE(until([&] { return subs->dataSource().size() == 2; }));
  os::testing::advance(1);  // the spinner fades
  // Row 1 is the sub-account just added, behind the seeded one in row 0; tapping it brings up the
  // rename alert.
  ASSERT_TRUE(tapAndSettle(cellAt<os::ui::TableViewCell>(subs->tableView.lock(), 1)))
      << os::testing::dumpViewTree(subs->view());
  ASSERT_TRUE(os::testing::typeIntoAlertField(0, "新三号"));
  ASSERT_TRUE(os::testing::tapAlertAction("确认"));
  // A rename leaves the size at 2, so only the nickname shows that it went through. The size is
  // tested first to keep the index valid if the list is being refilled.
  ASSERT_TRUE(until([&] {
    return subs->dataSource().size() == 2 && subs->dataSource()[1]->nickname == os::Value("新三号");
  }));
  ASSERT_TRUE(back(0));

  // The welfare tab, segment by segment.
  auto bar = tabBar()->tabBar();
  ASSERT_TRUE(tapAndSettle(bar->buttonForItem(bar->items()[1].get())));
  auto welfare = top<MVSuWelfareVC>(1);
  ASSERT_NE(welfare, nullptr);
  auto children = welfare->childViewControllers();
  auto fuli = std::dynamic_pointer_cast<MVWelfareVC>(children[0]);
  ASSERT_TRUE(until([&] { return fuli->dataSource().count() == 4; }));
  // The segment tags start at 10 and follow the order of the child controllers: tag 11 shows
  // children[1], tag 13 shows children[3]. The first segment is already showing and needs no tap.
  auto segment = [&](long tag) { return welfare->topView()->viewWithTag(tag); };

  ASSERT_TRUE(tapAndSettle(segment(11)));
  auto activities = std::dynamic_pointer_cast<MVActivityVC>(children[1]);
  ASSERT_TRUE(until([&] { return activities->dataSource().count() == 1; }));
  // The picture is fetched separately from the list, so a filled list does not yet mean that its
  // image was requested.
  ASSERT_TRUE(until([&] { return !images_.requestsTo("/activity.png").empty(); }));

  ASSERT_TRUE(tapAndSettle(segment(12)));
  auto gifts = std::dynamic_pointer_cast<MVGiftVC>(children[2]);
  ASSERT_TRUE(until([&] { return gifts->dataSource().count() == 1; }));
  // The same button has two jobs: on an unclaimed pack it claims, and once the status is true it
  // copies the code.
  ASSERT_TRUE(tapAndSettle(cellAt<MVGiftCell>(gifts->tableView.lock(), 0)->btn.lock()));
  ASSERT_TRUE(until([&] { return gifts->dataSource()[0]["status"].boolValue(); }));
  // The dereference needs a code to exist, which the wait for the claimed status has just
  // established.
  const std::string code = *platform_.giftCode("player01", "g1");
  os::testing::advance(3);
  ASSERT_TRUE(tapAndSettle(cellAt<MVGiftCell>(gifts->tableView.lock(), 0)->btn.lock()));
  EXPECT_EQ(os::device::Pasteboard::generalPasteboard()->string(),
            std::optional<std::string>(code));

  ASSERT_TRUE(tapAndSettle(segment(13)));
  auto servers = std::dynamic_pointer_cast<MVServerVC>(children[3]);
  ASSERT_TRUE(until([&] { return servers->dataSource().count() == 2; }));
  auto serverTable = servers->tableView.lock();
  EXPECT_NE(serverTable->tableHeaderView(), nullptr);
  // Each pull waits for its rows before the next begins: 2 + 2 = 4, then 4 + 1 = 5.
  for (std::size_t rows : {4u, 5u}) {
    ASSERT_TRUE(pullUp(serverTable));
    ASSERT_TRUE(until([&] { return servers->dataSource().count() == rows; }));
  }
  auto footer = std::dynamic_pointer_cast<MVRefreshAutoStateFooter>(MV_footer(*serverTable));
  EXPECT_EQ(footer->state(), MVRefreshStateNoMoreData);

  // The bookings and my bookings: a tap opens the game-box page.
  ASSERT_TRUE(tapAndSettle(bar->buttonForItem(bar->items()[0].get())));
  ASSERT_TRUE(tapAndSettle(mine->btnsView.lock()->viewWithTag(13)));
  auto bookings = top<MVSuOrderVC>(0);
  ASSERT_NE(bookings, nullptr);
  ASSERT_TRUE(until([&] { return bookings->dataSource().count() == 1; }));
  ASSERT_TRUE(until([&] { return !images_.requestsTo("/game.png").empty(); }));
  auto& app = os::ui::Application::sharedInstance();
  const std::size_t opened = app.openedURLs().size();
  ASSERT_TRUE(tapAndSettle(cellAt<MVSuOrderCell>(bookings->tableView(), 0)));
  // This has to be an ASSERT, because the next check calls back() on the list, which must not be
  // empty.
  ASSERT_EQ(app.openedURLs().size(), opened + 1);
  // The address expected is the one in the shared settings, not anything in the game's record.
  EXPECT_EQ(os::Value(app.openedURLs().back()->absoluteString()),
            ShareVale::sharedInstance().iosWapBoxUrl);
  ASSERT_TRUE(tapAndSettle(bookings->navBtn()));
  auto mineBooked = top<MVSuMyOrderVC>(0);
  ASSERT_NE(mineBooked, nullptr);
  ASSERT_TRUE(until([&] { return mineBooked->dataSource().count() == 1; }));
  auto booked = cellAt<MVSuOrderCell>(mineBooked->tableView(), 0);
  // Waits for the image itself and not for a request, since the bookings page already loaded this
  // picture and a cached copy may need no second download.
  ASSERT_TRUE(until([&] { return booked->iconView.lock()->image() != nullptr; }));
  ASSERT_TRUE(tapAndSettle(booked));
  EXPECT_EQ(app.openedURLs().size(), opened + 2);

  // The next login's chooser lists the renamed sub-account.
  ASSERT_TRUE(back(0));
  // Two steps back, from my bookings through the bookings to the Mine page, where the logout
  // button is.
  ASSERT_TRUE(back(0));
  ASSERT_TRUE(tapAndSettle(
      os::testing::findViewByAccessibilityIdentifier(mine->view(), "MVSuUserVC.logout")));
  ASSERT_TRUE(waitForReplies("clientlogout"));
  os::testing::advance(os::ui::kPresentationDuration);
  auto vc = pageLogin();
  ASSERT_TRUE(vc);
  // The saved account logs in by itself; the chooser follows.
  ASSERT_TRUE(waitFor([&] { return vc->loginData != nullptr; }));
  os::testing::advance(MVLoginVC::kGateDelay);
  ASSERT_TRUE(chooserShown(vc));
  // Only the presence of the new name matters; its position in the chooser is left open.
  bool listed = false;
  for (const auto& model : vc->subNameView()->dataSource) {
    listed = listed || model->nickname == os::Value("新三号");
  }
  EXPECT_TRUE(listed);
}

}  // namespace
