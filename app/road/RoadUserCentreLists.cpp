// The road's user-centre lists: the message centre and a message's page,
// the sub-accounts with a row expanded, the welfare tab's four segments,
// the bookings and my bookings, then back to the game.
#include <memory>
#include <string>
#include <vector>

#include "app/road/Road.h"
#include "os/dispatch/Testing.h"
#include "os/testing/ImageWriting.h"
#include "os/testing/UI.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Presentation.h"
#include "os/ui/TabBar.h"
#include "platform/ui/MVSuWebVC.h"
#include "platform/ui/refresh/MVRefreshAutoStateFooter.h"
#include "platform/ui/refresh/UIScrollView+MVRefresh.h"
#include "platform/usercenter/MVActivityVC.h"
#include "platform/usercenter/MVGiftVC.h"
#include "platform/usercenter/MVServerVC.h"
#include "platform/usercenter/MVSuMyOrderVC.h"
#include "platform/usercenter/MVSuOrderCell.h"
#include "platform/usercenter/MVSuOrderVC.h"
#include "platform/usercenter/MVSuSuNameCell.h"
#include "platform/usercenter/MVSuSubNameVC.h"
#include "platform/usercenter/MVSuTabBarVC.h"
#include "platform/usercenter/MVSuUserVC.h"
#include "platform/usercenter/MVSuWelfareVC.h"
#include "platform/usercenter/MVUserMsgCell.h"
#include "platform/usercenter/MVUserMsgVC.h"
#include "platform/usercenter/MVWelfareVC.h"
#include "platform/usercenter/ROZHelperBtn.h"

namespace road {

namespace {

// Draws a chequerboard of 12-pixel squares, the odd ones at half brightness. At x 12, y 0 the sum
// is 1 and 0xF0 (240) becomes 120; at x 12, y 12 the sum is 2 and the full colour returns.
os::Data listPicture(std::size_t w, std::size_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> rgb;
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      const bool band = (x / 12 + y / 12) % 2 == 0;
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(band ? r : r / 2),
                             static_cast<std::uint8_t>(band ? g : g / 2),
                             static_cast<std::uint8_t>(band ? b : b / 2)});
    }
  }
  return os::testing::writePNG(w, h, rgb, false);
}

}  // namespace

void Road::scriptUserCentreLists() {
  const std::string page = platform_.apiBaseURL() + PlatformAPIServer::kAgreementPath;
  // The last field is the read mark. The first message must start unread, because the road opens
  // it and then waits for its mark to turn true.
  platform_.setMessages(
      kAccount, {{"1", "新版本上线", "新增福利中心，快来体验", "2026-12-01 10:00", page, false},
                 {"2", "双旦活动预告", "12月20日开启", "2026-11-30 18:00", page, false},
                 {"3", "维护公告", "维护已完成", "2026-11-28 09:00", page, true}});
  // With pages of three, the seven server openings set below first come up as three rows, the
  // number the road waits for. The three messages still fit on one page.
  platform_.setPageSize(3);
  platform_.setWelfare(
      {"单日充值满100元返利10%，满500元返利15%",
       {{"VIP1", "100"}, {"VIP2", "500"}, {"VIP3", "1000"}, {"VIP4", "3000"}, {"VIP5", "5000"}},
       "1. 每日登录领取金币奖励\n2. 周末双倍经验\n3. 首充赠送限定时装\n"
       "4. 连续签到七天领取坐骑\n5. 邀请好友各得钻石"});
  images_.serve("/activity.png", listPicture(343, 160, 0xF0, 0x87, 0x26), "image/png");
  images_.serve("/game.png", listPicture(60, 60, 0x61, 0x37, 0xE7), "image/png");
  platform_.setActivities(
      {{"热", "#F5463C", "双旦狂欢活动", "2026-12-20", images_.url("/activity.png"), page},
       {"新", "#6137E7", "新服冲级赛", "2026-12-18", images_.url("/activity.png"), page}});
  platform_.setGifts(
      {{"g1", "新手礼包", 0, "金币×100，经验药水×5", "2026-12-31", "进游戏后在设置中兑换"},
       {"g2", "进阶礼包", 0, "钻石×10", "2026-12-31", "进游戏后在设置中兑换"}});
  std::vector<PlatformAPIServer::ServerOpening> openings;
  // Odd numbers get one name and even ones the other, the day is i + 10, and the last flag holds
  // for the first three. So i = 4 gives "4区 白虎" on "12月14日" with the flag false.
  for (int i = 1; i <= 7; ++i) {
    openings.push_back({std::to_string(i) + "区 " + (i % 2 ? "青龙" : "白虎"),
                        "12月" + std::to_string(i + 10) + "日", "10:00", i < 4});
  }
  platform_.setServerOpenings(openings, true);
  auto game = [&](std::string id, std::string name, std::string discount,
                  std::vector<std::string> keywords) {
    PlatformAPIServer::Game g;
    g.id = std::move(id);
    g.name = std::move(name);
    g.picture = images_.url("/game.png");
    g.welfare = "送VIP5";
    g.size = "1.2G";
    g.players = 3200;
    g.discount = std::move(discount);
    g.keywords = std::move(keywords);
    return g;
  };
  // The two games differ on purpose in what a row has to lay out: one has a discount and four
  // keywords, the other an empty discount and a single keyword.
  platform_.setGames({game("11", "仙侠传说", "9.5折", {"首充", "礼包", "VIP", "返利"}),
                      game("12", "武林群侠", "", {"独家"})});
  // The id has to be one of the games above. One of the two is booked, so the bookings page lists
  // two rows and my bookings one.
  platform_.setBookings(kAccount, {"11"});
}

// Walks tabs 0, 1 and 0 again, popping what it pushed before it needs the Mine page. That page is
// held in mine throughout, as the shortcuts, the sub-accounts entry and the close button are all
// found through it.
void Road::userCentreLists() {
  auto mine = openUserCentre();
  // Within this method the name means this lambda, which moves the manual clock one second; it
  // takes no window, unlike the settle called in userCentreCoupons.
  auto settle = [] { os::testing::advance(1); };
  auto topOf = [&](std::size_t index) { return userCentreTop(index); };

  // The message centre, and the page of an unread message.
  tapView(mine->btnsView.lock()->viewWithTag(11), "the message shortcut");
  settle();
  auto messages = std::dynamic_pointer_cast<MVUserMsgVC>(topOf(0));
  require(messages != nullptr, "the message shortcut pushed no message centre");
  waitFor([&] { return messages->dataSource().count() == 3; }, "the messages");
  // The second moved after the tap passed before the reply was in, so the clock moves again now
  // that the rows are there, before the picture is taken.
  os::testing::advance(0.5);
  screen("message-centre");
  // Lays the table out first so that it has a cell to hand back for the row asked for next.
  messages->tableView()->layoutIfNeeded();
  tapView(messages->tableView()->cellForRowAtIndexPath({0, 0}), "the first message");
  settle();
  auto page = std::dynamic_pointer_cast<MVSuWebVC>(topOf(0));
  waitForWebPage(page, "the message's page");
  waitFor([&] { return platform_.messages(kAccount)[0].read; }, "the read mark");
  screen("message-page");
  userCentreBack(0, "the message's page");
  userCentreBack(0, "the message centre");

  // The sub-accounts, the first row expanded.
  tapView(os::testing::findViewByAccessibilityIdentifier(mine->view(), "MVSuUserVC.subAccounts"),
          "the sub-accounts entry");
  settle();
  auto subs = std::dynamic_pointer_cast<MVSuSubNameVC>(topOf(0));
  require(subs != nullptr, "the entry pushed no sub-account page");
  // The script above sets no sub-accounts, so this asks for a minimum instead of an exact number.
  waitFor([&] { return subs->dataSource().size() >= 2; }, "the sub-accounts");
  os::testing::runUntilIdle();
  auto table = subs->tableView.lock();
  table->layoutIfNeeded();
  // The cast gives null both for a missing cell and for a cell of another type, so the one check
  // below covers the two cases.
  auto first = std::dynamic_pointer_cast<MVSuSuNameCell>(table->cellForRowAtIndexPath({0, 0}));
  require(first != nullptr, "no sub-account row");
  tapView(first->btn.lock(), "the expand button");
  settle();
  // The expanded state is read from the row's model in the data source, not from the cell.
  require(subs->dataSource()[0]->isShow, "the row did not expand");
  screen("sub-accounts");
  userCentreBack(0, "the sub-account page");

  // The welfare tab's four segments.
  tapUserCentreTab(1, "福利");
  settle();
  auto welfare = std::dynamic_pointer_cast<MVSuWelfareVC>(topOf(1));
  require(welfare != nullptr, "the second tab is not the welfare tab");
  // The children stand in the order of the segments: tags 11, 12 and 13 bring up children 1, 2 and
  // 3, and child 0 shows without a tap.
  const auto children = welfare->childViewControllers();
  auto fuli = std::dynamic_pointer_cast<MVWelfareVC>(children.at(0));
  waitFor([&] { return fuli && fuli->dataSource().count() == 6; }, "the welfare page");
  settle();
  screen("welfare");
  tapView(welfare->topView()->viewWithTag(11), "the segment \"活动\"");
  settle();
  auto activities = std::dynamic_pointer_cast<MVActivityVC>(children.at(1));
  waitFor([&] { return activities->dataSource().count() == 2; }, "the activities");
  // The rows can be in before their picture has been asked for, so the request is waited for as
  // well.
  waitFor([&] { return !images_.requestsTo("/activity.png").empty(); }, "the activity picture");
  settle();
  screen("welfare-activities");
  tapView(welfare->topView()->viewWithTag(12), "the segment \"礼包\"");
  settle();
  auto gifts = std::dynamic_pointer_cast<MVGiftVC>(children.at(2));
  waitFor([&] { return gifts->dataSource().count() == 2; }, "the gift packs");
  settle();
  screen("welfare-gifts");
  tapView(welfare->topView()->viewWithTag(13), "the segment \"开服\"");
  settle();
  auto servers = std::dynamic_pointer_cast<MVServerVC>(children.at(3));
  // Three of the seven openings, the first page at the page size set by the script.
  waitFor([&] { return servers->dataSource().count() == 3; }, "the server openings");
  settle();
  screen("welfare-servers");

  // The bookings and my bookings.
  tapUserCentreTab(0, "我的");
  settle();
  tapView(mine->btnsView.lock()->viewWithTag(13), "the bookings shortcut");
  settle();
  auto bookings = std::dynamic_pointer_cast<MVSuOrderVC>(topOf(0));
  require(bookings != nullptr, "the bookings shortcut pushed no bookings page");
  waitFor([&] { return bookings->dataSource().count() == 2; }, "the bookings");
  waitFor([&] { return !images_.requestsTo("/game.png").empty(); }, "the game icon");
  settle();
  screen("bookings");
  tapView(bookings->navBtn(), "the button \"我的预约\"");
  settle();
  auto booked = std::dynamic_pointer_cast<MVSuMyOrderVC>(topOf(0));
  require(booked != nullptr, "the button pushed no page of my bookings");
  waitFor([&] { return booked->dataSource().count() == 1; }, "my bookings");
  settle();
  screen("my-bookings");
  // Both bookings pages are popped, the upper one first, because the close button tapped at the
  // end is on the Mine page beneath them.
  userCentreBack(0, "my bookings");
  userCentreBack(0, "the bookings");

  // Back to the game.
  tapView(os::testing::findViewByAccessibilityIdentifier(mine->view(), "MVSuUserVC.close"),
          "the user centre's close button");
  requireUserCentreClosed();
}

}  // namespace road
