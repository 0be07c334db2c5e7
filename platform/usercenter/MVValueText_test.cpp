// A refusal that carries no text of its own still says something: the pages
// that toast a refusal's "b" toast the failure text when the stand-in
// refuses without one (no "b", an empty one, a null one).
#include "platform/usercenter/MVValueText.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ROZWindowManager.h"
#include "platform/usercenter/MVGiftCell.h"
#include "platform/usercenter/MVGiftVC.h"
#include "platform/usercenter/MVPingVC.h"
#include "platform/usercenter/MVSuCouponVC.h"
#include "platform/usercenter/MVUserCentreScenes.h"
#include "platform/usercenter/MVUserMsgVC.h"
#include "platform/usercenter/MVWelfareVC.h"
#include "platform/usercenter/UserCentreListsTestSupport_test.h"

namespace {

using os::Value;

// Gives the pages that need content one gift, one coupon and one review, so that the requests
// under test have something to act on. The test itself runs every page against every kind of
// refusal without a text.
class MVRefusalTextTest : public UserCentreListsTest {
 protected:
  void SetUp() override {
    UserCentreListsTest::SetUp();
    // Stops when the base set-up failed fatally, before server_ is touched.
    if (HasFatalFailure()) return;
    server_.setGifts({{"1", "新手礼包", 0, "金币×100", "2026-12-31", "进游戏后兑换"}});
    PlatformAPIServer::Coupon coupon;
    coupon.cid = "7";
    coupon.couponMoney = "10";
    coupon.payMoney = "100";
    coupon.gameName = "仙侠";
    PlatformAPIServer::Ledger ledger;
    ledger.coupons = {coupon};
    server_.setLedger(kPlayer, ledger);
    PlatformAPIServer::Review review;
    review.id = 1;
    review.content = "评论1";
    server_.setReviews({review});
  }

  // The page shown; true once its first load is in.
  template <class Page>
  bool showLoaded(const std::shared_ptr<Page>& page) {
    if (!page) return false;
    pageKept_ = page;
    show(page);
    // Waits for at least one row, since the claim, the gift code and the review are sent from a
    // page whose first load has ended.
    return until([&] { return page->dataSource().count() > 0; });
  }

  // Keeps the page alive after the send function has returned. The reply handlers of the message
  // and welfare pages hold their page weakly and would drop the reply, and with it the toast, if
  // it were gone.
  std::shared_ptr<os::ui::ViewController> pageKept_;
};

TEST_F(MVRefusalTextTest, ARefusalWithoutAMessageToastsTheFailureText) {
  struct Site {
    const char* name;
    const char* path;
    // Opens the page and sends the request the refusal answers; answers the
    // view the toast shows in (nil: the page could not be opened).
    std::function<os::ui::ViewPtr()> send;
  };
  // The first two sites send their request just by being shown, as their loads start in
  // viewDidLoad. The other three load first and then act, so the scripted refusal must wait on the
  // path of the action and not on that of the load.
  const std::vector<Site> sites = {
      {"welfare", "Sdkdetail/fuli",
       [this]() -> os::ui::ViewPtr {
         auto page = MVUserCentreScenes::instantiate<MVWelfareVC>("MVWelfareVC");
         if (!page) return nullptr;
         pageKept_ = page;
         show(page);
         return page->view();
       }},
      {"messages, first page", "Mynews/listnews",
       [this]() -> os::ui::ViewPtr {
         auto page = std::make_shared<MVUserMsgVC>();
         pageKept_ = page;
         show(page);
         return page->view();
       }},
      {"coupon claim", "Sdkdetail/getcoupon",
       [this]() -> os::ui::ViewPtr {
         auto page = MVUserCentreScenes::instantiate<MVSuCouponVC>("MVSuCouponVC");
         if (!showLoaded(page)) return nullptr;
         // Calls the delegate method directly for the first row, which is the seeded coupon,
         // without going through a tap.
         page->tableView_didSelectRowAtIndexPath(*page->tableView(), {0, 0});
         return page->view();
       }},
      {"gift code", "Card/receive",
       [this]() -> os::ui::ViewPtr {
         auto page = MVUserCentreScenes::instantiate<MVGiftVC>("MVGiftVC");
         if (!showLoaded(page)) return nullptr;
         auto cell = cellAt<MVGiftCell>(page->tableView.lock(), 0);
         if (!cell) return nullptr;
         cell->doBtnClick();
         // The toast is looked for in the top window here, not in the page's view as at the other
         // sites.
         return ROZWindowManager::topWindow();
       }},
      {"review post", "Sdkcomments/commit",
       [this]() -> os::ui::ViewPtr {
         auto page = std::make_shared<MVPingVC>();
         if (!showLoaded(page)) return nullptr;
         page->doCommitWithText("好玩");
         return page->view();
       }},
  };
  // No "b", an empty "b" and a null "b". The last also carries its status as the text "0", so a
  // refusal is recognised in that form too.
  const Value replies[] = {
      Value::dict({{"a", 0}}),
      Value::dict({{"a", 0}, {"b", ""}}),
      Value::dict({{"a", "0"}, {"b", Value::null()}}),
  };
  // Five sites with three replies each make fifteen rounds, and the trace names the site and the
  // reply of a failing one.
  for (const Site& site : sites) {
    for (const Value& reply : replies) {
      SCOPED_TRACE(std::string(site.name) + " " + os::describe(reply));
      os::testing::advance(10);  // the toasts before are gone
      // Set before send(), because two of the sites post as soon as their page is shown.
      server_.replyOnce(PlatformAPIServer::route(site.path),
                        ScriptedJSONServer::Reply::JSON(reply));
      // Requests of earlier rounds stay counted, so the round waits for one more than this number
      // instead of for a fixed count.
      const std::size_t before = requests(site.path);
      auto root = site.send();
      ASSERT_NE(root, nullptr);
      ASSERT_TRUE(waitFor([&] { return requests(site.path) == before + 1; }));
      EXPECT_TRUE(until([&] { return shows(root, mvuc::kServerError); }));
      // These are the printed forms of nil and of a null object. Finding one would mean that a
      // missing or null "b" was turned into text instead of being replaced.
      EXPECT_FALSE(shows(root, "(null)"));
      EXPECT_FALSE(shows(root, "<null>"));
    }
  }
}

}  // namespace
