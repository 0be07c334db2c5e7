// Every list screen fed by a platform request, walked through the faults of
// its load: it shows rows, or a text that stays once the toasts have faded
// (MVListLoadFailedView, or the paged lists' footer), never an empty screen.
//
// The screens are every table of the platform fed by a request of the
// platform API (the sub-account chooser of the login window, the cashier's
// coupon picker and the user centre's lists) and the Mine page, whose
// profile is its rows.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/net/URLError.h"
#include "os/testing/UI.h"
#include "os/ui/Nib.h"
#include "os/ui/Presentation.h"
#include "os/ui/Storyboard.h"
#include "platform/account/MVBaseResponse.h"
#include "platform/account/MVSubView.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/NSObject+MVKeyValue.h"
#include "platform/net/NSString+URLEncode.h"
#include "platform/net/NetWorkManager.h"
#include "platform/net/ROZSdpNetTool.h"
#include "platform/pay/MVCouponsVC.h"
#include "platform/ui/MVListLoadFailedView.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/usercenter/MVActivityVC.h"
#include "platform/usercenter/MVGiftVC.h"
#include "platform/usercenter/MVPingModel.h"
#include "platform/usercenter/MVPingTwoVC.h"
#include "platform/usercenter/MVPingVC.h"
#include "platform/usercenter/MVServerVC.h"
#include "platform/usercenter/MVStrategyVC.h"
#include "platform/usercenter/MVSuBillVC.h"
#include "platform/usercenter/MVSuCouponVC.h"
#include "platform/usercenter/MVSuMyCouponVC.h"
#include "platform/usercenter/MVSuMyOrderVC.h"
#include "platform/usercenter/MVSuOrderVC.h"
#include "platform/usercenter/MVSuSubNameVC.h"
#include "platform/usercenter/MVSuUserVC.h"
#include "platform/usercenter/MVUserCentrePages.h"
#include "platform/usercenter/MVUserCentreScenes.h"
#include "platform/usercenter/MVUserMsgVC.h"
#include "platform/usercenter/MVWelfareVC.h"
#include "platform/usercenter/UserCentreListsTestSupport_test.h"

namespace {

using os::Value;

// A screen on the game window: the view its texts are read in, and its rows.
struct Shown {
  // Empty when the screen could not be opened, which the test asserts on. lastingText() also ends
  // its walk up the view tree here.
  os::ui::ViewPtr root;
  // Reads the row count afresh at each call through a raw pointer to the screen, so it may be
  // called only while keep holds that screen.
  std::function<std::size_t()> rows;
  std::shared_ptr<void> keep;  // the screen, held while the case runs
};

// The helpers below bring the different kinds of screen, pages, a panel view and a presented
// picker, into the same Shown form, so one loop can test them alike.
class PlatformListLoadFaultsTest : public UserCentreListsTest {
 protected:
  // A controller shown as the root of a navigation controller.
  template <class Page>
  Shown showPage(const std::shared_ptr<Page>& page, std::function<std::size_t()> rows) {
    // A null page becomes an empty Shown, so the openers can pass on whatever the scene gave them
    // without a check of their own.
    if (!page) return {};
    auto nav = show(page);
    // The navigation controller is kept, and it in turn holds the page as its root.
    return {page->view(), std::move(rows), nav};
  }
  template <class Page>
  Shown showPaged(const std::shared_ptr<Page>& page) {
    // The raw pointer stays valid because the Shown returned here keeps the navigation controller
    // that owns the page.
    auto* raw = page.get();
    return showPage(page, [raw] { return raw->dataSource().count(); });
  }

  // The chooser in the login panel of a controller of its own.
  Shown showChooser() {
    // The chooser is a view, not a controller, so it needs a host controller to sit in and to be
    // given as myVC.
    auto host = std::make_shared<os::ui::ViewController>();
    auto nav = show(host);
    auto chooser = UIView_Extension::ViewFromXib<MVSubView>("MVSubView");
    if (!chooser) return {};
    // The host is set before loadData() so that it is in place for whatever the load does with it.
    chooser->myVC = host;
    chooser->setFrame(host->view()->bounds());
    host->view()->addSubview(chooser);
    // Started by hand here, whereas the pages begin their load by being shown.
    chooser->loadData();
    auto* raw = chooser.get();
    // Both halves are kept: the navigation controller holds the host, and the chooser is what the
    // row counter points to.
    return {chooser, [raw] { return raw->dataSource.size(); },
            std::make_shared<std::pair<decltype(nav), decltype(chooser)>>(nav, chooser)};
  }

  // The picker presented over a controller, for an order of 30.
  Shown showPicker() {
    auto host = std::make_shared<os::ui::ViewController>();
    auto nav = show(host);
    auto storyboard =
        os::ui::Storyboard::storyboardWithName("MVNewPayVC", NSString_URLEncode::getSdkBundle());
    // A missing storyboard and a scene of another class both end as a null picker, and so as an
    // empty Shown.
    auto picker = storyboard
                      ? std::dynamic_pointer_cast<MVCouponsVC>(
                            storyboard->instantiateViewControllerWithIdentifier("MVCouponsVC"))
                      : nullptr;
    if (!picker) return {};
    // Set before the picker is presented, as presenting it loads its view and starts the request.
    picker->money = "30";
    os::ui::presentViewController(*host, picker, false);
    os::testing::runUntilIdle();
    auto* raw = picker.get();
    // The picker is kept next to the navigation controller, since the row counter reads it through
    // a raw pointer.
    return {picker->view(), [raw] { return raw->dataSource().size(); },
            std::make_shared<std::pair<decltype(nav), decltype(picker)>>(nav, picker)};
  }

  // The text the screen keeps: the load's text (MVListLoadFailedView) while
  // shown, else the footer's "no more" title while the footer is shown;
  // "" for none.
  static std::string lastingText(const os::ui::ViewPtr& root) {
    // A view counts as visible only if neither it nor any ancestor up to the root is hidden or
    // fully transparent. A view whose chain of superviews does not reach the root counts as not
    // visible.
    auto visible = [&](os::ui::ViewPtr view) {
      for (; view; view = view->superview()) {
        if (view->isHidden() || view->alpha() <= 0) return false;
        if (view == root) return true;
      }
      return false;
    };
    auto label = std::dynamic_pointer_cast<os::ui::Label>(
        os::testing::findViewByTag(root, MVListLoadFailedView::kTag));
    // The load's text wins over a footer. A label that is present but hidden or empty is passed
    // over, and the tables are looked at next.
    if (label && visible(label) && !label->text().empty()) return label->text();
    for (const auto& table : os::testing::findViewsByClassName(root, "UITableView")) {
      auto list = std::dynamic_pointer_cast<os::ui::TableView>(table);
      auto f = list ? footer(*list) : nullptr;
      // The footer's title counts only in its "no more" state; in another state the footer is
      // still waiting for something and gives no lasting answer.
      if (f && visible(f) && noMoreData(*list)) return f->stateLabel()->text();
    }
    return "";
  }
};

// Runs 19 screens through 6 faults, 114 cases in all, on a fresh game window each time. The screen
// table says how to wrap rows into a reply and how to open the screen; the fault table says what
// the server does and which outcome is allowed. SCOPED_TRACE names the pair that failed.
TEST_F(PlatformListLoadFaultsTest, EveryListShowsRowsOrATextThatStays) {
  struct Screen {
    const char* name;
    const char* path;
    // A reply the screen takes, with these rows.
    std::function<Value(const Value& rows)> reply;
    std::function<Shown()> open;
  };
  // Page 1 of 1, so a paged list has nothing further to ask for and its footer can settle on "no
  // more".
  auto lists = [](const Value& rows) {
    return Value::dict({{"lists", rows}, {"now_page", 1}, {"total_page", 1}});
  };
  // The same paging fields, but nested under "c" beside a success code.
  auto listsInC = [](const Value& rows) {
    return Value::dict(
        {{"a", 1}, {"c", Value::dict({{"lists", rows}, {"now_page", 1}, {"total_page", 1}})}});
  };
  // One page class serves three ledgers: isPtb alone gives the platform-currency one, isStars
  // alone the star-coin one, and neither the voucher one. The flags are set before the page is
  // shown, because its first request must already go to the matching path.
  auto bill = [this](bool isPtb, bool isStars) {
    auto page = MVUserCentreScenes::instantiate<MVSuBillVC>("MVSuBillVC");
    if (!page) return Shown{};
    page->isPtb = isPtb;
    page->isStars = isStars;
    return showPaged(page);
  };
  // The path in each entry is used twice: to script the server's answer and to count the requests
  // that arrived. It therefore has to be the path the screen really asks for, or the wait for a
  // request would time out.
  const std::vector<Screen> screens = {
      {"sub-account chooser", kMVAPISubAccounts,
       [](const Value& rows) {
         return Value::dict({{"headimage", ""}, {"data", rows}});
       },
       [this] { return showChooser(); }},
      {"coupon picker", kMVAPIGetCoupons,
       [](const Value& rows) {
         return Value::dict({{"code", 1}, {"data", rows}});
       },
       [this] { return showPicker(); }},
      {"Mine page", kMVAPIMine,
       [](const Value& rows) {
         // The profile under "uinfo" stays filled even when the row list is empty, so the
         // empty-list case still ends with this page showing its one row.
         return Value::dict({{"a", 1},
                             {"c", Value::dict({{"uinfo", Value::dict({{"nicename", "小明"}})},
                                                {"list", rows}})}});
       },
       [this] {
         auto page = MVUserCentreScenes::instantiate<MVSuUserVC>("MVSuUserVC");
         auto* raw = page.get();
         // The profile counts as a single row: 0 before a reply has been taken, 1 after it.
         return showPage(page, [raw] { return raw->dic().isNil() ? 0u : 1u; });
       }},
      {"sub-account page", kMVAPIMySubAccounts,
       [](const Value& rows) {
         return Value::dict({{"a", 1}, {"b", ""}, {"c", rows}});
       },
       [this] {
         auto page = std::dynamic_pointer_cast<MVSuSubNameVC>(
             MVUserCentrePages().makeSubNameVC("", nullptr));
         auto* raw = page.get();
         return showPage(page, [raw] { return raw->dataSource().size(); });
       }},
      {"gift list", kMVAPICards, [](const Value& rows) { return rows; },
       [this] {
         auto page = MVUserCentreScenes::instantiate<MVGiftVC>("MVGiftVC");
         auto* raw = page.get();
         return showPage(page, [raw] { return raw->dataSource().count(); });
       }},
      {"welfare", kMVAPIWelfare,
       [](const Value& rows) {
         // The rows go into the VIP list only; the two texts are always present. The page adds its
         // header row to the list, which is why the row limit checked further down allows one
         // more.
         return Value::dict(
             {{"a", 1},
              {"c", Value::dict({{"fanli", "返利"}, {"vipList", rows}, {"box_content", "福利"}})}});
       },
       [this] {
         auto page = MVUserCentreScenes::instantiate<MVWelfareVC>("MVWelfareVC");
         auto* raw = page.get();
         return showPage(page, [raw] { return raw->dataSource().count(); });
       }},
      {"coupon centre", kMVAPICouponLists,
       [](const Value& rows) {
         return Value::dict({{"a", 1}, {"c", Value::dict({{"data", rows}})}});
       },
       [this] { return showPaged(MVUserCentreScenes::instantiate<MVSuCouponVC>("MVSuCouponVC")); }},
      {"my coupons", kMVAPIMyCoupon, lists,
       [this] { return showPaged(std::make_shared<MVSuMyCouponVC>()); }},
      {"platform-currency ledger", kMVAPIPtbGotLog, listsInC, [=] { return bill(true, false); }},
      {"voucher ledger", kMVAPIVoucherGotLog, listsInC, [=] { return bill(false, false); }},
      {"star-coin ledger", kMVAPIStarCoinGotLog, listsInC, [=] { return bill(false, true); }},
      {"messages", kMVAPIListNews,
       [](const Value& rows) {
         // Here "c" is the array itself, and the paging fields stand beside it at the top level.
         return Value::dict({{"a", 1}, {"c", rows}, {"nowpage", 1}, {"allnum", 1}});
       },
       [this] { return showPaged(std::make_shared<MVUserMsgVC>()); }},
      {"activities", kMVAPIGameActivity, lists,
       [this] { return showPaged(std::make_shared<MVActivityVC>()); }},
      {"guides", kMVAPIGuides, lists,
       [this] { return showPaged(std::make_shared<MVStrategyVC>()); }},
      {"bookings", kMVAPIBookingList, lists,
       [this] { return showPaged(std::make_shared<MVSuOrderVC>()); }},
      {"my bookings", kMVAPIMyBookingList, lists,
       [this] { return showPaged(std::make_shared<MVSuMyOrderVC>()); }},
      {"server openings", kMVAPIServerLists, lists,
       [this] { return showPaged(MVUserCentreScenes::instantiate<MVServerVC>("MVServerVC")); }},
      {"reviews", kMVAPICommentsGet, listsInC,
       [this] { return showPaged(std::make_shared<MVPingVC>()); }},
      {"review replies", kMVAPICommentReplies, listsInC,
       [this] {
         auto page = std::make_shared<MVPingTwoVC>();
         // The replies page belongs to one review, so it is given a head model, built from key
         // values, before it is shown.
         page->headModel = NSObject_MVKeyValue::mk_objectWithKeyValues(
                               *os::runtime::Class::named("MVPingModel"),
                               Value::dict({{"id", 4}, {"content", "这游戏不错"}}))
                               .objectAs<MVPingModel>();
         return showPaged(page);
       }},
  };

  // 100,000 rows, about 3 MiB of JSON: more than a screen takes from one
  // reply, within the managers' bound as text.
  std::vector<Value> many;
  // Written compactly, a row such as {"id":12345,"username":"u12345"} takes 32 bytes and a comma,
  // so 100,000 of them come to a little over 3 MiB.
  for (int i = 0; i < 100000; ++i) {
    many.push_back(Value::dict({{"id", i}, {"username", "u" + std::to_string(i)}}));
  }
  // Built once and captured by reference in the last fault. That holds because list and faults
  // both live until the end of this test.
  const Value hugeList = Value::array(std::move(many));

  // FailureText wants no rows and a text that tells of a failure. RowsOrFailureText takes either a
  // capped list or such a text. EmptyText accepts any lasting text, or rows.
  enum class Expect { FailureText, RowsOrFailureText, EmptyText };
  struct Fault {
    const char* name;
    Expect expect;
    std::function<void(PlatformAPIServer&, const Screen&)> script;
  };
  // The screens load through two managers. With equal bounds, one oversized body is too long for
  // both, whichever of them a screen uses.
  static_assert(NetWorkManager::kMaximumResponseBodyLength ==
                ROZSdpNetTool::kMaximumResponseBodyLength);
  // A fault of the stand-in on the screen's path, as `shape` makes it.
  const auto serverFault = [](void (*shape)(os::testing::HttpFault&)) {
    // Captures the function pointer by value, because the returned lambda is called long after
    // serverFault() has returned. The fault starts from its defaults, so a shape sets just the one
    // field it needs.
    return [shape](PlatformAPIServer& server, const Screen& screen) {
      os::testing::HttpFault fault;
      shape(fault);
      server.fault(PlatformAPIServer::route(screen.path), fault);
    };
  };
  const Fault faults[] = {
      {"connection closed", Expect::FailureText,
       serverFault([](os::testing::HttpFault& f) { f.closeWithoutAnswer = true; })},
      {"status 500", Expect::FailureText,
       serverFault([](os::testing::HttpFault& f) { f.status = 500; })},
      {"garbage body", Expect::FailureText,
       serverFault([](os::testing::HttpFault& f) { f.garbageBody = true; })},
      {"body past the bound", Expect::FailureText,
       [](PlatformAPIServer& server, const Screen& screen) {
         // One byte over the bound, the smallest body that must be refused for its length.
         server.replyRaw(PlatformAPIServer::route(screen.path),
                         std::string(NetWorkManager::kMaximumResponseBodyLength + 1, 'x'));
       }},
      {"empty list", Expect::EmptyText,
       [](PlatformAPIServer& server, const Screen& screen) {
         // The wrapper is a valid success reply, so the load itself succeeds and the screen has to
         // say on its own that there is nothing to show.
         server.reply(PlatformAPIServer::route(screen.path), screen.reply(Value::array({})));
       }},
      {"100,000 rows", Expect::RowsOrFailureText,
       [&hugeList](PlatformAPIServer& server, const Screen& screen) {
         // This body stays under the length bound, so it gets as far as being parsed, and the cap
         // on rows is what is tested.
         server.reply(PlatformAPIServer::route(screen.path), screen.reply(hugeList));
       }},
  };

  for (const auto& screen : screens) {
    for (const auto& fault : faults) {
      SCOPED_TRACE(std::string(screen.name) + ", " + fault.name);
      // Scripts and counted requests of the previous case go first. A leftover request would
      // satisfy the wait below before this screen had asked for anything.
      server_.resetScripts();
      server_.clearRequests();
      // The fault has to be in place before the screen opens, since opening sends the request.
      fault.script(server_, screen);
      Shown shown = screen.open();
      // A failed assertion here ends the whole test, not just this case, as nothing further can be
      // read from a screen that did not open.
      ASSERT_TRUE(shown.root) << "the screen did not open";
      // The load ends: rows, or a text.
      EXPECT_TRUE(until([&] {
        // The request count is checked along with the content, so that a text shown before the
        // load began cannot end the wait.
        return server_.apiRequestCount(screen.path) > 0 &&
               (shown.rows() > 0 || !lastingText(shown.root).empty());
      })) << os::testing::dumpViewTree(shown.root);
      // The toasts fade; what the screen shows stays.
      os::testing::advance(10);
      os::testing::runUntilIdle();
      // Both are read again after the fade, because what satisfied the wait above need not still
      // be there.
      const std::size_t rows = shown.rows();
      const std::string text = lastingText(shown.root);
      switch (fault.expect) {
        case Expect::FailureText:
          EXPECT_EQ(rows, 0u);
          EXPECT_FALSE(text.empty()) << "the screen went silent";
          EXPECT_NE(text, MVListLoadFailedView::kEmptyListText) << "a failure reads as no rows";
          EXPECT_NE(text, MVRefreshViewController::kNoMoreDataTitle)
              << "a failure reads as all loaded";
          break;
        case Expect::EmptyText:
          // Rows are accepted too: the Mine page still has its profile, though the list it was
          // sent is empty.
          EXPECT_TRUE(rows > 0 || !text.empty()) << "the screen went silent";
          break;
        case Expect::RowsOrFailureText:
          // The extra one is the welfare page's header row, which is not part of the reply.
          EXPECT_LE(rows, MVBaseResponse::kShownRowCount + 1) << "more rows than a screen takes";
          // The server did send rows, so if none are shown, the text for an empty list would be a
          // false statement.
          EXPECT_TRUE(rows > 0 || (!text.empty() && text != MVListLoadFailedView::kEmptyListText))
              << "rows: " << rows << ", text: " << text;
          break;
      }
      // The screen is released before its window is closed, which also drops the row counter with
      // its raw pointer. The next case then starts on a newly opened game.
      shown = Shown{};
      closeGame();
      openGame(false, 0);
    }
  }
}

}  // namespace
