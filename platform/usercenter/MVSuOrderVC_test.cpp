// The bookings pages against the platform API stand-in: the rows, the
// corner tag in reused cells, the table's top, taps and the button to my
// bookings.
#include "platform/usercenter/MVSuOrderVC.h"

#include <gtest/gtest.h>

#include "os/testing/OddTextValues.h"
#include "os/ui/Application.h"
#include "platform/net/ShareVale.h"
#include "platform/usercenter/MVSuMyOrderVC.h"
#include "platform/usercenter/MVSuOrderCell.h"
#include "platform/usercenter/UserCentreListsTestSupport_test.h"

namespace {

class MVSuOrderVCTest : public UserCentreListsTest {
 protected:
  static PlatformAPIServer::Game game(std::string id, std::vector<std::string> keywords,
                                      std::string discount) {
    PlatformAPIServer::Game g;
    g.id = id;
    g.name = "游戏" + id;
    g.welfare = "送VIP";
    g.size = "1.2G";
    g.players = 3000;
    g.keywords = std::move(keywords);
    g.discount = std::move(discount);
    return g;
  }
  std::shared_ptr<MVSuOrderVC> open() {
    page_ = std::make_shared<MVSuOrderVC>();
    nav_ = show(page_);
    if (!until([&] { return page_->showRefreshFooter(); })) return nullptr;
    page_->view()->layoutIfNeeded();
    return page_;
  }
  static std::shared_ptr<os::ui::Label> keyword(const std::shared_ptr<MVSuOrderCell>& cell,
                                                long tag) {
    return std::dynamic_pointer_cast<os::ui::Label>(cell->viewWithTag(tag));
  }

  std::shared_ptr<MVSuOrderVC> page_;
  std::shared_ptr<os::ui::NavigationController> nav_;
};

TEST_F(MVSuOrderVCTest, RowsShowTheGameWithUpToThreeKeywords) {
  server_.setGames(
      {game("1", {"送VIP", "首充", "礼包", "多余"}, "9.5折"), game("2", {"独家"}, "")});
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(page_->navTitleL()->text(), "游戏预约");
  auto body = lastBody("Sdkhome/bookinglist");
  EXPECT_EQ(body["type"], os::Value("ios"));
  EXPECT_EQ(body["cpsId"], os::Value("102"));
  EXPECT_EQ(body["username"], os::Value(kPlayer));
  auto first = cellAt<MVSuOrderCell>(page_->tableView(), 0);
  auto second = cellAt<MVSuOrderCell>(page_->tableView(), 1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->model()->gid, os::Value(1));
  EXPECT_EQ(first->nameL.lock()->text(), "游戏1");
  EXPECT_EQ(first->showL.lock()->text(), "送VIP 1.2G 3000人在玩");
  for (long tag = 10; tag <= 12; ++tag) EXPECT_FALSE(keyword(first, tag)->isHidden());
  EXPECT_EQ(keyword(first, 10)->text(), " 送VIP ");
  EXPECT_EQ(keyword(first, 12)->text(), " 礼包 ");
  EXPECT_EQ(keyword(second, 10)->text(), " 独家 ");
  EXPECT_TRUE(keyword(second, 11)->isHidden());
  EXPECT_EQ(keyword(second, 11)->text(), "");
  EXPECT_TRUE(keyword(second, 12)->isHidden());
  EXPECT_FALSE(first->tagL.lock()->isHidden());
  EXPECT_EQ(first->tagL.lock()->text(), "  9.5折  ");
  EXPECT_TRUE(second->tagL.lock()->isHidden());
}

// Game fields missing, null, a number or a list where a text is expected show
// their text or nothing, never "(null)" or a printed list; so do keywords.
TEST_F(MVSuOrderVCTest, GameFieldsOfTheWrongKindShowTheirTextOrNothing) {
  server_.setGames({game("1", {"送VIP"}, "9.5折")});
  ASSERT_NE(open(), nullptr);
  auto cell = cellAt<MVSuOrderCell>(page_->tableView(), 0);
  ASSERT_NE(cell, nullptr);
  for (const auto& odd : os::testing::oddTextValues()) {
    SCOPED_TRACE(odd.name);
    auto model = std::make_shared<MVSuOrderModel>();
    model->gamename = model->welfare = model->gamesize = model->downloadnum = odd.value;
    model->fuli = os::Value::array({os::Value::null(), 7, os::Value::array({"x"})});
    cell->setModel(model);
    EXPECT_EQ(cell->nameL.lock()->text(), odd.shown);
    EXPECT_EQ(cell->showL.lock()->text(), odd.shown + " " + odd.shown + " " + odd.shown + "人在玩");
    EXPECT_EQ(keyword(cell, 10)->text(), "  ");
    EXPECT_EQ(keyword(cell, 11)->text(), " 7 ");
    EXPECT_EQ(keyword(cell, 12)->text(), "  ");
  }
}

TEST_F(MVSuOrderVCTest, AReusedCellLosesItsCornerTag) {
  server_.setGames({game("1", {}, "9.5折")});
  ASSERT_NE(open(), nullptr);
  auto cell = cellAt<MVSuOrderCell>(page_->tableView(), 0);
  ASSERT_NE(cell, nullptr);
  EXPECT_FALSE(cell->tagL.lock()->isHidden());
  for (const os::Value& discount : {os::Value(""), os::Value()}) {
    auto model = std::make_shared<MVSuOrderModel>();
    model->box_discount = discount;
    cell->setModel(model);
    EXPECT_TRUE(cell->tagL.lock()->isHidden());
    EXPECT_EQ(cell->tagL.lock()->text(), "");
    cell->setModel(cell->model());
  }
}

TEST_F(MVSuOrderVCTest, TheTableStartsAt64Or88) {
  for (double inset : {0.0, 34.0}) {
    SCOPED_TRACE(inset);
    closeGame();
    openGame(false, inset);
    ASSERT_NE(open(), nullptr);
    const double top = inset > 0 ? 88 : 64;
    EXPECT_EQ(page_->tableView()->frame(), os::ui::Rect(0, top, page_->view()->bounds().size.width,
                                                        page_->view()->bounds().size.height - top));
  }
}

TEST_F(MVSuOrderVCTest, ATapOpensTheGameBoxPageWhenThereIsOne) {
  server_.setGames({game("1", {}, "")});
  ASSERT_NE(open(), nullptr);
  // Only a web game-box address opens.
  EXPECT_EQ(gameBoxesOpenedBy([&] {
              page_->tableView_didSelectRowAtIndexPath(*page_->tableView(), {0, 0});
            }),
            webGameBoxes());
}

TEST_F(MVSuOrderVCTest, MyBookingsFromTheNavigationButton) {
  server_.setGames({game("1", {}, ""), game("2", {}, "")});
  server_.setBookings(kPlayer, {"2"});
  ASSERT_NE(open(), nullptr);
  auto button = page_->navBtn();
  EXPECT_EQ(button->frame(), os::ui::Rect(0, 0, 80, 25));
  EXPECT_EQ(button->currentTitle(), "我的预约");
  ASSERT_TRUE(os::testing::tap(button));
  os::testing::advance(1);
  auto mine = std::dynamic_pointer_cast<MVSuMyOrderVC>(nav_->viewControllers().back());
  ASSERT_NE(mine, nullptr);
  ASSERT_TRUE(until([&] { return mine->showRefreshFooter(); }));
  EXPECT_EQ(mine->navTitleL()->text(), "我的预约");
  ASSERT_EQ(mine->dataSource().count(), 1u);
  EXPECT_EQ(mine->dataSource()[0].objectAs<MVSuOrderModel>()->gid, os::Value(2));
  EXPECT_EQ(page_->dataSource().count(), 2u);
}

}  // namespace
