// Every list of the user centre (coupons, bills, orders, gifts, activities,
// messages, strategies and reviews), its first row fed each of the hostile
// values (os/testing/OddTextValues.h) in every text field it shows: no
// label shows "(null)" or more than the cut of a label, and none draws
// outside the row or the list that shows it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/testing/OddTextValues.h"
#include "os/testing/UI.h"
#include "platform/usercenter/MVActivityCell.h"
#include "platform/usercenter/MVActivityVC.h"
#include "platform/usercenter/MVGiftCell.h"
#include "platform/usercenter/MVGiftVC.h"
#include "platform/usercenter/MVPingCell.h"
#include "platform/usercenter/MVPingVC.h"
#include "platform/usercenter/MVStrategyCell.h"
#include "platform/usercenter/MVStrategyVC.h"
#include "platform/usercenter/MVSuBillCell.h"
#include "platform/usercenter/MVSuBillVC.h"
#include "platform/usercenter/MVSuCouponCell.h"
#include "platform/usercenter/MVSuCouponVC.h"
#include "platform/usercenter/MVSuOrderCell.h"
#include "platform/usercenter/MVSuOrderVC.h"
#include "platform/usercenter/MVUserCentreScenes.h"
#include "platform/usercenter/MVUserMsgCell.h"
#include "platform/usercenter/MVUserMsgVC.h"
#include "platform/usercenter/UserCentreListsTestSupport_test.h"

namespace {

using os::Value;
using os::testing::withFields;

class UserCentreListTextsTest : public UserCentreListsTest {
 protected:
  // The list's first row shown with the value in every text field it shows;
  // answers the row.
  using Fill = std::function<os::ui::ViewPtr(const Value& value)>;
  // One list: its rows on the stand-in, and its page shown with them, its
  // first row's filler answered (nullptr when the page did not show).
  struct List {
    // Goes into the test's trace, so a failure says which list it came from; the entries use
    // string literals, which outlive the vector.
    const char* name;
    // Deferred work: the server is stocked and the page shown when this is called, not when the
    // table is built. Each early return of nullptr becomes an empty function, which the test reads
    // as a list that did not show.
    std::function<Fill()> open;
  };

  // The page shown once its list has come (the load-more footer is up).
  template <class Page>
  bool showList(const std::shared_ptr<Page>& page) {
    // Checked before the page is touched, so openers that need no other access to it can pass on
    // what the storyboard gave them unchecked.
    if (!page) return false;
    page_ = page;
    nav_ = show(page);
    // Both conditions matter: the footer shows that paging has settled, and the row count that
    // there is a first row to fill. A list that came back empty times out here and answers false.
    if (!until([&] { return page->showRefreshFooter() && page->dataSource().count() > 0; })) {
      return false;
    }
    // Sizes the page after its rows have arrived, before an opener asks the table for its first
    // cell.
    page->view()->layoutIfNeeded();
    return true;
  }

  // Builds the table without running any of it. The openers capture this, so they must be called
  // while the fixture is alive.
  std::vector<List> lists() {
    std::vector<List> out;
    out.push_back({"coupons", [this]() -> Fill {
                     PlatformAPIServer::Coupon coupon;
                     coupon.cid = "7";
                     coupon.couponMoney = "10";
                     coupon.payMoney = "100";
                     coupon.gameName = "仙侠";
                     PlatformAPIServer::Ledger ledger;
                     ledger.coupons = {coupon};
                     // Filed under the player the fixture logged in, whose coupons the page asks
                     // for.
                     server_.setLedger(kPlayer, ledger);
                     auto page = MVUserCentreScenes::instantiate<MVSuCouponVC>("MVSuCouponVC");
                     if (!showList(page)) return nullptr;
                     auto cell = cellAt<MVSuCouponCell>(page->tableView(), 0);
                     if (!cell) return nullptr;
                     // Holds the cell itself, so the same row is refilled for each value. A new
                     // model is made every time, so nothing is left over from the previous value.
                     return [cell](const Value& value) -> os::ui::ViewPtr {
                       auto model = std::make_shared<MVSuCouponModel>();
                       model->coupon_money = model->pay_money = model->gamename = model->time =
                           value;
                       cell->setModel(model);
                       return cell;
                     };
                   }});
    out.push_back({"bills", [this]() -> Fill {
                     PlatformAPIServer::Ledger ledger;
                     ledger.platformCurrencyIncome = {{"2026-05-01", "充值", "100", 0}};
                     server_.setLedger(kPlayer, ledger);
                     auto page = MVUserCentreScenes::instantiate<MVSuBillVC>("MVSuBillVC");
                     if (!page) return nullptr;
                     // Set before the page is shown, because showing it loads the view; the ledger
                     // above has rows for the platform currency income alone.
                     page->isPtb = true;
                     if (!showList(page)) return nullptr;
                     auto cell = cellAt<MVSuBillCell>(page->tableView(), 0);
                     if (!cell) return nullptr;
                     // The row as the page received it is the base for each fill, with the value
                     // put in the three text fields named below.
                     const Value row = page->dataSource()[0];
                     return [cell, row](const Value& value) -> os::ui::ViewPtr {
                       cell->setDic(withFields(row, {"time", "remark", "money"}, value));
                       cell->setIsGet(true);
                       return cell;
                     };
                   }});
    out.push_back({"orders", [this]() -> Fill {
                     PlatformAPIServer::Game game;
                     game.id = "1";
                     game.name = "游戏1";
                     game.welfare = "送VIP";
                     game.size = "1.2G";
                     game.players = 3000;
                     game.keywords = {"送VIP"};
                     game.discount = "9.5折";
                     server_.setGames({game});
                     auto page = std::make_shared<MVSuOrderVC>();
                     if (!showList(page)) return nullptr;
                     auto cell = cellAt<MVSuOrderCell>(page->tableView(), 0);
                     if (!cell) return nullptr;
                     return [cell](const Value& value) -> os::ui::ViewPtr {
                       auto model = std::make_shared<MVSuOrderModel>();
                       model->gamename = model->welfare = model->gamesize = model->downloadnum =
                           model->box_discount = value;
                       // The value is wrapped in a list of three, so the field keeps its list form
                       // whatever the value is, and each entry carries the odd text.
                       model->fuli = Value::array({value, value, value});
                       cell->setModel(model);
                       return cell;
                     };
                   }});
    // One gift list is tested in two states, as two entries. For false the entry is named "gifts,
    // to claim" and its row has status 0; for true it is "gifts, claimed" with status 1. The flag
    // is captured by value because the loop is over before the openers run.
    for (const bool claimed : {false, true}) {
      out.push_back({claimed ? "gifts, claimed" : "gifts, to claim", [this, claimed]() -> Fill {
                       // The same gift is served in both passes; the claimed state comes from the
                       // dictionary the filler builds, not from this reply.
                       server_.setGifts({{"1", "新手礼包", 0, "金币×100", "2026-12-31", "兑换"}});
                       auto page = MVUserCentreScenes::instantiate<MVGiftVC>("MVGiftVC");
                       if (!page) return nullptr;
                       page_ = page;
                       nav_ = show(page);
                       // This page is awaited by its row count alone instead of through showList,
                       // so the page and navigation controller are stored by hand above.
                       if (!until([&] { return page->dataSource().count() == 1; })) return nullptr;
                       // The page holds its table weakly, so the pointer is locked before use; the
                       // captured cell is then owned by the filler.
                       auto cell = cellAt<MVGiftCell>(page->tableView.lock(), 0);
                       if (!cell) return nullptr;
                       return [cell, claimed](const Value& value) -> os::ui::ViewPtr {
                         // The id and status stay well formed while the five text fields take the
                         // value, so the cell keeps to the state under test.
                         cell->setDic(withFields(
                             Value::dict({{"id", "1"}, {"status", claimed ? 1 : 0}}),
                             {"name", "code", "card_context", "end_time", "excerpt"}, value));
                         return cell;
                       };
                     }});
    }
    out.push_back({"activities", [this]() -> Fill {
                     server_.setActivities(
                         {{"热", "#FF6600", "双旦活动", "2026-12-01", "", server_.url("act/1")}});
                     auto page = std::make_shared<MVActivityVC>();
                     if (!showList(page)) return nullptr;
                     auto cell = cellAt<MVActivityCell>(page->tableView(), 0);
                     if (!cell) return nullptr;
                     const Value row = page->dataSource()[0];
                     return [cell, row](const Value& value) -> os::ui::ViewPtr {
                       cell->setDic(withFields(row, {"flag", "post_title", "post_date"}, value));
                       return cell;
                     };
                   }});
    out.push_back({"messages", [this]() -> Fill {
                     server_.setMessages(kPlayer, {{"8", "未读的", "新消息", "2026-12-01",
                                                    server_.url("msg/8"), false}});
                     auto page = std::make_shared<MVUserMsgVC>();
                     page_ = page;
                     nav_ = show(page);
                     // Waits for exactly the one message stocked above, without looking at a
                     // footer.
                     if (!until([&] { return page->dataSource().count() == 1; })) return nullptr;
                     auto cell = cellAt<MVUserMsgCell>(page->tableView(), 0);
                     if (!cell) return nullptr;
                     return [cell](const Value& value) -> os::ui::ViewPtr {
                       auto model = std::make_shared<MVUserMsgModel>();
                       // Kept an ordinary number: the hostile value goes into the title, content
                       // and time, not into the state of the message.
                       model->status = Value(0);
                       model->title = model->content = model->addtime = value;
                       cell->setModel(model);
                       return cell;
                     };
                   }});
    out.push_back({"strategies", [this]() -> Fill {
                     server_.setGuides({{"新手攻略", "2026-12-01", "", server_.url("guide/1")}});
                     auto page = std::make_shared<MVStrategyVC>();
                     if (!showList(page)) return nullptr;
                     auto cell = cellAt<MVStrategyCell>(page->tableView(), 0);
                     if (!cell) return nullptr;
                     // Copied once from the loaded page, so fields other than the title and date
                     // come from a real reply.
                     const Value row = page->dataSource()[0];
                     return [cell, row](const Value& value) -> os::ui::ViewPtr {
                       cell->setDic(withFields(row, {"post_title", "post_date"}, value));
                       return cell;
                     };
                   }});
    out.push_back({"reviews", [this]() -> Fill {
                     PlatformAPIServer::Review review;
                     review.id = 1;
                     review.likes = 5;
                     review.content = "评论1";
                     server_.setReviews({review});
                     auto page = std::make_shared<MVPingVC>();
                     if (!showList(page)) return nullptr;
                     // The list's rows are as tall as their content: the
                     // row's model takes the value and the list is shown
                     // again, so the table measures the row anew.
                     return [page](const Value& value) -> os::ui::ViewPtr {
                       // This is the model object the data source holds, so writing to it changes
                       // what the table reads on the reload. A row of another type gives null,
                       // which fails the test's check on the row.
                       auto model = page->dataSource()[0].objectAs<MVPingModel>();
                       if (!model) return nullptr;
                       model->full_name = model->content = model->createtime = model->number_reply =
                           model->good = model->goldcoin = value;
                       // The order counts: the model is changed first, then the table reloads and
                       // lays out, and the cell is looked up last. A cell kept from before the
                       // reload might no longer be the one showing row 0, or might have the old
                       // height.
                       page->tableView()->reloadData();
                       page->tableView()->layoutIfNeeded();
                       return cellAt<MVPingCell>(page->tableView(), 0);
                     };
                   }});
    return out;
  }

  // Shared by all the lists, one at a time: opening a list overwrites both members.
  os::ui::ViewControllerPtr page_;
  std::shared_ptr<os::ui::NavigationController> nav_;
};

TEST_F(UserCentreListTextsTest, NoRowShowsNullMoreThanALabelTakesOrOutsideWhatShowsIt) {
  allowSlowReplies();  // megabytes of text among the values
  for (const auto& list : lists()) {
    SCOPED_TRACE(list.name);
    const Fill fill = list.open();
    // Ends the whole test, so lists after one that fails to show are not tried.
    ASSERT_TRUE(fill) << "the list did not show";
    for (const auto& odd : os::testing::hostileTextValues()) {
      SCOPED_TRACE(odd.name);
      const os::ui::ViewPtr row = fill(odd.value);
      ASSERT_TRUE(row);
      // Forces a fresh layout pass even if filling the row did not ask for one, so the checks
      // below measure the new text and not the frames of the last value.
      row->setNeedsLayout();
      row->layoutIfNeeded();
      // Comparing with an empty vector makes a failure print the offending texts. As these are
      // expectations and not assertions, the remaining values and lists still run.
      EXPECT_EQ(os::testing::unshowableTexts(row), std::vector<std::string>());
      // The row is still inside its table here, so a text can be measured against the list as well
      // as against the row.
      EXPECT_EQ(os::testing::textsDrawnOutsideWhatShowsThem(row), std::vector<std::string>());
    }
  }
}

}  // namespace
