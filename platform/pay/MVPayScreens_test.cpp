// The cashier's other screens: the H5 pay page, the coupon picker and its
// cells, the platform-currency top-up page and the cashier's navigation
// controller.
#include "os/base/Describe.h"
#include "os/base/DisplayText.h"
#include "os/foundation/NotificationCenter.h"
#include "os/testing/OddTextValues.h"
#include "os/testing/UIInput.h"
#include "os/ui/Application.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Nib.h"
#include "os/ui/Storyboard.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/NSString+URLEncode.h"
#include "platform/net/ShareVale.h"
#include "platform/pay/MVCouponsCell.h"
#include "platform/pay/MVCouponsVC.h"
#include "platform/pay/MVSuPtbVC.h"
#include "platform/pay/MVWebPayVC.h"
#include "platform/pay/PayScreensTestSupport_test.h"

namespace {

using os::Value;

// Fixture for single pages. show() puts a controller on screen inside a navigation controller, and
// scene() builds one from the storyboard without showing it, so that a test can set its inputs in
// between.
class PayPagesTest : public PayScreensTest {
 protected:
  // The controller pushed as the root of a navigation controller presented
  // from the window's root.
  std::shared_ptr<MVBaseNav> show(const os::ui::ViewControllerPtr& controller) {
    auto n = std::make_shared<MVBaseNav>(controller);
    os::ui::presentViewController(*root, n, false);
    os::testing::advance(1);
    return n;
  }
  template <typename T>
  std::shared_ptr<T> scene(const char* identifier) {
    // A missing storyboard and a scene of another class both come back as nullptr, so callers
    // check the result before using it.
    auto storyboard =
        os::ui::Storyboard::storyboardWithName("MVNewPayVC", NSString_URLEncode::getSdkBundle());
    if (!storyboard) return nullptr;
    return std::dynamic_pointer_cast<T>(
        storyboard->instantiateViewControllerWithIdentifier(identifier));
  }
};

// --- H5 pay page ---------------------------------------------------------------------

TEST_F(PayPagesTest, TheOfficialWeChatPageGoesWithRefererAndTimeOutAnH5PagePlainly) {
  struct Case {
    bool official;
    const char* kind;
  } cases[] = {{true, "wx"}, {false, "h5"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.kind);
    server_.reply(PlatformAPIServer::route("H5pay/pay"), Value::dict({{"z", 1}}));
    auto page = std::make_shared<MVWebPayVC>();
    page->url = server_.hostURL() + "/paypage/" + k.kind + "/none";
    page->isGFWXH5 = k.official;
    // The server keeps the requests of earlier rounds. Waiting for the count to pass this mark
    // makes sure that back() below is this round's request.
    const auto before = server_.payPageRequests().size();
    auto n = show(page);
    ASSERT_TRUE(waitFor([&] { return server_.payPageRequests().size() > before; }));
    const auto seen = server_.payPageRequests().back();
    EXPECT_EQ(seen.method, "GET");
    // The official page must carry the Referer and a time-out of 60; the plain page must go out
    // without the header, which reads as "" here.
    if (k.official) {
      EXPECT_EQ(seen.header("Referer"), MVEndpointTable::refererValue());
      EXPECT_EQ(page->webView()->request()->timeoutInterval(), 60);
    } else {
      EXPECT_EQ(seen.header("Referer"), "");
    }
    EXPECT_TRUE(page->avi()->superview() != nullptr);
    // The next round presents from the same root, so this page has to be gone first.
    os::ui::dismissViewControllerAnimated(*n, false);
    os::testing::advance(1);
  }
}

TEST_F(PayPagesTest, EveryReturnToTheApplicationAndTheBackButtonCallTheOwner) {
  auto page = std::make_shared<MVWebPayVC>();
  page->url = server_.hostURL() + "/paypage/h5/none";
  auto calls = std::make_shared<int>(0);
  // The page holds its own callback; a strong reference captured in it would keep the page alive
  // and fail the release check at the end.
  std::weak_ptr<MVWebPayVC> weakPage = page;
  page->webViewCallBack = [calls, weakPage](const std::shared_ptr<MVWebPayVC>& shown) {
    EXPECT_TRUE(shown == weakPage.lock());
    ++*calls;
  };
  auto n = show(page);
  auto& app = os::ui::Application::sharedInstance();
  // One full trip out of the application and back must count once, although it passes through four
  // state changes. Two rounds show that the page goes on listening after the first return.
  for (int round = 1; round <= 2; ++round) {
    app.resignActive();
    app.enterBackground();
    app.enterForeground();
    app.becomeActive();
    os::testing::runUntilIdle();
    EXPECT_EQ(*calls, round);
  }
  page->popAction();
  // The two returns plus the back button make 3.
  EXPECT_EQ(*calls, 3);
  EXPECT_TRUE(n->topViewController() == page) << "the page does not close itself";
  EXPECT_FALSE(page->shouldAutorotate());
  EXPECT_EQ(page->preferredInterfaceOrientationForPresentation(),
            os::ui::kInterfaceOrientationPortrait);
  // The navigation controller has to give the same orientation as the page it shows.
  EXPECT_EQ(n->preferredInterfaceOrientationForPresentation(),
            os::ui::kInterfaceOrientationPortrait);
  os::ui::dismissViewControllerAnimated(*n, false);
  os::testing::advance(1);
  // The test's own strong references go first, then the queue runs dry, so anything that still
  // holds the page afterwards is a leak.
  n.reset();
  page.reset();
  os::testing::runUntilIdle();
  EXPECT_TRUE(weakPage.expired()) << "the dismissed page is released";
}

TEST_F(PayPagesTest, APageThatIsGoneHearsNoMoreReturns) {
  int calls = 0;
  {
    auto page = std::make_shared<MVWebPayVC>();
    page->url = "http://127.0.0.1:9/none";
    page->webViewCallBack = [&](const std::shared_ptr<MVWebPayVC>&) { ++calls; };
    // Loads the view without presenting the page, so the end of this scope drops the test's only
    // strong reference to it.
    page->loadViewIfNeeded();
  }
  os::testing::runUntilIdle();
  // Posted directly, in place of a real return to the application. A subscription that had
  // outlived the page would raise the count.
  os::foundation::NotificationCenter::defaultCenter().post(
      os::ui::kApplicationDidBecomeActiveNotification);
  EXPECT_EQ(calls, 0);
}

// --- coupon picker -------------------------------------------------------------------

TEST_F(PayPagesTest, CouponCellsShowAvailabilityAndKind) {
  auto nib = os::ui::Nib::nibWithNibName("MVCouponsCell", NSString_URLEncode::getSdkBundle());
  ASSERT_NE(nib, nullptr);
  // Each field comes as text, as a number and absent. The button is enabled for av 1 in either
  // form and for nothing else. A gid of 12 in either form makes "专用券", while "0", "abc" and a
  // missing one make "通用券".
  struct Case {
    Value av, gid;
    bool enabled;
    const char* kind;
  } cases[] = {{Value("1"), Value("0"), true, "通用券"},
               {Value("0"), Value(), false, "通用券"},
               {Value(1), Value("12"), true, "专用券"},
               {Value("2"), Value(12), false, "专用券"},
               {Value(), Value("abc"), false, "通用券"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(os::describe(k.av) + "/" + os::describe(k.gid));
    // A new cell for each row, so no state of the previous coupon can carry over.
    auto cell = std::dynamic_pointer_cast<MVCouponsCell>(nib->instantiateFirstView());
    ASSERT_NE(cell, nullptr);

    auto model = MVCouponsModel::initWithDictionary(Value::dict({{"cid", 7},
                                                                 {"coupon_name", "新人券"},
                                                                 {"pay_money", "10"},
                                                                 {"coupon_money", 3},
                                                                 {"av_time", "2030-01-01"},
                                                                 {"av", k.av},
                                                                 {"gid", k.gid}}));
    cell->setModel(model);
    EXPECT_EQ(cell->btn.lock()->isEnabled(), k.enabled);
    EXPECT_EQ(label(cell->showL), k.kind);
    EXPECT_EQ(label(cell->nameL), "新人券");
    // Amounts are set into fixed text: coupon_money 3 becomes "3元" and pay_money "10" becomes
    // "满10元可用".
    EXPECT_EQ(label(cell->couponsL), "3元");
    EXPECT_EQ(label(cell->moneyL), "满10元可用");
    EXPECT_EQ(label(cell->timeL), "有效期:2030-01-01");
    std::vector<std::shared_ptr<MVCouponsModel>> picked;
    cell->couponsBlock = [&](const std::shared_ptr<MVCouponsModel>& m) { picked.push_back(m); };
    if (cell->btn.lock()->isEnabled()) {
      cell->btn.lock()->sendActionsForControlEvents(os::ui::kControlEventTouchUpInside);
    }
    // A press hands over exactly one coupon; a row whose button is disabled is not pressed and
    // must have handed over none.
    EXPECT_EQ(picked.size(), k.enabled ? 1u : 0u);
    EXPECT_EQ(cell->bgView.lock()->layer()->cornerRadius(), 5);
  }
}

// Coupon fields missing, null, a number or a list where a text is expected
// show their text or nothing, never "(null)" or a printed list.
TEST_F(PayPagesTest, CouponFieldsOfTheWrongKindShowTheirTextOrNothing) {
  auto nib = os::ui::Nib::nibWithNibName("MVCouponsCell", NSString_URLEncode::getSdkBundle());
  ASSERT_NE(nib, nullptr);
  auto cell = std::dynamic_pointer_cast<MVCouponsCell>(nib->instantiateFirstView());
  ASSERT_NE(cell, nullptr);
  // One cell takes all the values in turn, as a reused table cell would, so each label must be
  // overwritten even when the new value shows nothing.
  for (const auto& odd : os::testing::oddTextValues()) {
    SCOPED_TRACE(odd.name);
    cell->setModel(MVCouponsModel::initWithDictionary(os::testing::withFields(
        Value::dict({{"cid", 7}, {"av", "1"}}),
        {"coupon_name", "pay_money", "coupon_money", "av_time"}, odd.value)));
    EXPECT_EQ(label(cell->nameL), odd.shown);
    // Only the value is dropped, not the text around it: with an empty odd.shown this label reads
    // "元" and the next one "满元可用".
    EXPECT_EQ(label(cell->couponsL), odd.shown + "元");
    EXPECT_EQ(label(cell->moneyL), "满" + odd.shown + "元可用");
    EXPECT_EQ(label(cell->timeL), "有效期:" + odd.shown);
  }
}

TEST_F(PayPagesTest, ThePickerListsTheCouponsForTheMoneyAndHandsOneOver) {
  // The ledger is a copy: the coupons reach the server only through setLedger.
  auto ledger = server_.ledger("player01");
  PlatformAPIServer::Coupon usable, tooBig;
  usable.cid = "u1";
  tooBig.cid = "big";
  // The order below is for 30, so a coupon that asks for 100 must be listed but not usable. The
  // other coupon keeps the default minimum.
  tooBig.payMoney = "100";
  ledger.coupons = {usable, tooBig};
  server_.setLedger("player01", ledger);
  auto picker = scene<MVCouponsVC>("MVCouponsVC");
  ASSERT_NE(picker, nullptr);
  // Set before the picker is shown, because the amount goes out with the coupon request, as "mm".
  picker->money = "30";
  std::vector<std::string> picked;
  picker->couponsBlock = [&](const std::shared_ptr<MVCouponsModel>& m) {
    picked.push_back(text(m->cid));
    // The pick reaches the cashier before the picker closes.
    EXPECT_NE(os::ui::presentedViewController(*root), nullptr);
  };
  os::ui::presentViewController(*root, picker, false);
  os::testing::advance(1);
  ASSERT_TRUE(waitFor([&] { return picker->dataSource().size() == 2; }));
  EXPECT_EQ(text(lastBody("pay/getcoupons")["mm"]), "30");
  EXPECT_EQ(lastBody("pay/getcoupons")["z"], Value("player01"));
  // The rows have arrived, but cells exist only after the table has been laid out.
  picker->tableView->layoutIfNeeded();
  ASSERT_EQ(picker->tableView->visibleCells().size(), 2u);
  // The cells follow the order of the ledger: "u1" first, "big" second.
  auto second = std::dynamic_pointer_cast<MVCouponsCell>(picker->tableView->visibleCells()[1]);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(second->btn.lock()->isEnabled()) << "an order of 30 does not reach 100";
  auto first = std::dynamic_pointer_cast<MVCouponsCell>(picker->tableView->visibleCells()[0]);
  first->btnClick();
  os::testing::advance(1);
  EXPECT_EQ(picked, std::vector<std::string>{"u1"});
  // The picker closes itself after the pick; the test does not dismiss it.
  EXPECT_EQ(os::ui::presentedViewController(*root), nullptr);
}

TEST_F(PayPagesTest, ARefusedCouponListStaysEmptyAndTheBoxButtonOpensTheBox) {
  // A list of bare numbers in place of the usual reply: it must neither crash the picker nor
  // produce rows.
  server_.reply(PlatformAPIServer::route("pay/getcoupons"), Value::array({1, 2}));
  ShareVale::sharedInstance().iosWapBoxUrl = Value("http://127.0.0.1:9/box");
  auto picker = scene<MVCouponsVC>("MVCouponsVC");
  ASSERT_NE(picker, nullptr);
  picker->money = "10";
  os::ui::presentViewController(*root, picker, false);
  os::testing::advance(1);
  ASSERT_TRUE(waitFor([&] { return count("pay/getcoupons") == 1; }));
  // The count rises when the request arrives, which is before the reply has been handled. The
  // extra second keeps the check for an empty list from passing too early.
  os::testing::advance(1);
  EXPECT_TRUE(picker->dataSource().empty());
  ASSERT_TRUE(os::testing::tap(os::testing::findViewByAccessibilityIdentifier("couponsGameBox")));
  os::testing::advance(1);
  // The button closes the picker as well as opening the address.
  EXPECT_EQ(os::ui::presentedViewController(*root), nullptr);
  EXPECT_EQ(os::ui::Application::sharedInstance().openedURLs().back()->absoluteString(),
            "http://127.0.0.1:9/box");
}

TEST_F(PayPagesTest, ACouponListThatFailsSaysWhy) {
  // Two kinds of failure: a reply with code 0 shows the server's own msg, and a refused connection
  // shows a fixed text.
  struct Case {
    const char* name;
    std::function<void()> script;
    const char* shown;
  } cases[] = {
      {"refused",
       [this] {
         server_.reply(PlatformAPIServer::route("pay/getcoupons"),
                       Value::dict({{"code", 0}, {"msg", "优惠券服务维护中"}}));
       },
       "优惠券服务维护中"},
      {"no reply", [this] { refuseConnections("pay/getcoupons"); }, "无法连接服务器"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Without this the scripted refusal of the first case would still be in place for the second.
    server_.resetScripts();
    k.script();
    auto picker = scene<MVCouponsVC>("MVCouponsVC");
    ASSERT_NE(picker, nullptr);
    picker->money = "10";
    os::ui::presentViewController(*root, picker, false);
    os::testing::advance(1);
    ASSERT_TRUE(waitFor([&] { return toastShown(k.shown); }));
    EXPECT_TRUE(picker->dataSource().empty());
    // Each case presents from the same root, so the picker is closed before the next one.
    picker->doCancel();
    os::testing::advance(3);
  }
}

TEST_F(PayPagesTest, TheBoxButtonOpensOnlyWebAddresses) {
  // Just the first address may be opened. The last one has the right scheme but no "//", so
  // looking at the scheme name alone would not be enough to refuse it.
  struct Case {
    const char* box;
    bool opens;
  } cases[] = {{"https://box.example/list", true},
               {"CkplwhSnkKklHekyvg10086://safepay?resultStatus=9000", false},
               {"vedizematrixbwf0cml3://pay?order=1", false},
               {"file:///etc/passwd", false},
               {"data:text/html,<b>box</b>", false},
               {"https:no-slashes", false}};
  // The application's own scheme, the wallet's, and the system's handlers of
  // local files and inline pages are all there to be opened.
  ScopedURLSchemes installed({"CkplwhSnkKklHekyvg10086", "vedizematrixbwf0cml3", "file", "data"});
  for (const auto& k : cases) {
    SCOPED_TRACE(k.box);
    ShareVale::sharedInstance().iosWapBoxUrl = Value(k.box);
    // The application keeps a running list of opened addresses; each case is measured against its
    // length beforehand.
    const auto opened = os::ui::Application::sharedInstance().openedURLs().size();
    auto picker = scene<MVCouponsVC>("MVCouponsVC");
    ASSERT_NE(picker, nullptr);
    picker->money = "10";
    os::ui::presentViewController(*root, picker, false);
    os::testing::advance(1);
    ASSERT_TRUE(os::testing::tap(os::testing::findViewByAccessibilityIdentifier("couponsGameBox")));
    os::testing::advance(1);
    EXPECT_EQ(os::ui::presentedViewController(*root), nullptr) << "the picker closes all the same";
    const auto urls = os::ui::Application::sharedInstance().openedURLs();
    // A refused address must leave the list as it was, while an accepted one adds a single entry.
    ASSERT_EQ(urls.size(), opened + (k.opens ? 1 : 0));
    if (k.opens) {
      EXPECT_EQ(urls.back()->absoluteString(), k.box);
    }
  }
}

// --- top-up page -----------------------------------------------------------------------

class TopUpTest : public PayPagesTest {
 protected:
  // Builds a top-up page, gives it its data and block, and only then shows it, since the page
  // reads dataDic and asks for the balance on opening. Returns nullptr when the scene cannot be
  // made.
  std::shared_ptr<MVSuPtbVC> openPage(Value dataDic) {
    auto page = scene<MVSuPtbVC>("MVSuPtbVC");
    if (!page) return nullptr;
    page->dataDic = std::move(dataDic);
    page->doRefreshBlock = [this](const Value& balance) { refreshed.push_back(text(balance)); };
    // Kept weakly, so that the fixture does not itself prolong a page's life.
    pages_.push_back(page);
    show(page);
    return page;
  }
  // A balance reply may come in after the test, to a page something still
  // holds: its block must not reach this fixture any more.
  void TearDown() override {
    // Runs before the base class tears down, while the fixture that the blocks point to is still
    // whole.
    for (const auto& weak : pages_) {
      if (auto page = weak.lock()) page->doRefreshBlock = nullptr;
    }
    PayPagesTest::TearDown();
  }
  // Finds an amount button by its tag. As the tests below show, tag 10 stands for "10", 11 for
  // "30", 12 for "50" and 13 for "100".
  std::shared_ptr<os::ui::Button> amount(const std::shared_ptr<MVSuPtbVC>& page, long tag) {
    return std::dynamic_pointer_cast<os::ui::Button>(page->priceView.lock()->viewWithTag(tag));
  }
  // Every balance the page has passed on, as text and in order, so that its size counts the
  // refreshes.
  std::vector<std::string> refreshed;
  std::vector<std::weak_ptr<MVSuPtbVC>> pages_;
};

TEST_F(TopUpTest, WithoutDataTheBalanceIsEmptyUntilTheRefreshAnswers) {
  auto ledger = server_.ledger("player01");
  ledger.platformCurrency = 120;
  server_.setLedger("player01", ledger);
  // The balance reply waits until the page has been read without it (on a
  // busy machine it could otherwise arrive while the page is shown).
  server_.hold("Ttbpay/getTTB");
  auto page = openPage(Value());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(label(page->ptbL), "");
  EXPECT_EQ(label(page->nameL), "player01");
  EXPECT_EQ(page->money, "10");
  // The button for 10 is selected from the start, in step with the money of "10".
  EXPECT_EQ(page->priceBtn.lock(), amount(page, 10));
  server_.release("Ttbpay/getTTB");
  ASSERT_TRUE(waitFor([&] { return !refreshed.empty(); }));
  EXPECT_EQ(label(page->ptbL), "120");
  // One answer gives one call of the block, with the same balance that the label shows.
  EXPECT_EQ(refreshed, std::vector<std::string>{"120"});
  EXPECT_EQ(lastBody("Ttbpay/getTTB"), Value::dict({{"z", "1001"}, {"b", "player01"}}));
}

// The balance from the page's data shows as a label shows a server value:
// nothing for null or a list, a long text cut.
TEST_F(TopUpTest, TheBalanceShowsWhatALabelShowsOfAServerValue) {
  allowSlowReplies();  // megabytes of text among the values
  // 3 << 20 is 3145728 characters, far more than a label is meant to lay out.
  const std::string huge(3 << 20, '9');
  struct Case {
    const char* name;
    Value balance;
    std::string shown;
  };
  // The number shows as its digits, null and a list as nothing, and the long text as its first
  // kDisplayTextMaxUnits characters followed by "…".
  const std::vector<Case> cases = {
      {"a number", Value(120), "120"},
      {"null", Value::null(), ""},
      {"a list", Value::array({Value(1)}), ""},
      {"3 MB", Value(huge), std::string(os::kDisplayTextMaxUnits, '9') + "…"},
  };
  // The refresh waits until every page has been read.
  server_.hold("Ttbpay/getTTB");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = openPage(Value::dict({{"money", c.balance}}));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->ptbL.lock());
    EXPECT_EQ(label(page->ptbL), c.shown);
    // The next page is presented from the root again.
    os::ui::dismissViewControllerAnimated(*root, false, nullptr);
    os::testing::advance(1);
  }
  server_.release("Ttbpay/getTTB");
}

TEST_F(TopUpTest, ASessionWithoutANameShowsNoName) {
  // Takes the name out of the session before the page is opened, since the page reads it on the
  // way in.
  store().setUserName(Value());
  auto page = openPage(Value::dict({{"money", "5"}}));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(label(page->nameL), "");
  ASSERT_TRUE(waitFor([&] { return count("Ttbpay/getTTB") == 1; }));
  // The request still carries "b", as an empty string; the field is not left out.
  EXPECT_EQ(lastBody("Ttbpay/getTTB"), Value::dict({{"z", "1001"}, {"b", ""}}));
}

TEST_F(TopUpTest, ATypedAmountReplacesTheButtonAndAButtonClearsTheText) {
  auto page = openPage(Value::dict({{"money", "5"}}));
  ASSERT_NE(page, nullptr);
  auto field = page->priceF.lock();
  // Picks 50 first, so that the typed 25 has something to replace.
  page->doSelectedPriceBtn(amount(page, 12));
  EXPECT_EQ(page->money, "50");
  ASSERT_TRUE(os::testing::tap(field));
  // Tapping the field is enough to unselect the button; nothing has been typed yet.
  EXPECT_EQ(page->priceBtn.lock(), nullptr) << "typing unselects the amount button";
  ASSERT_TRUE(os::testing::typeText(field, "25"));
  page->doPay();
  ASSERT_TRUE(waitFor([&] { return count("Vedize/vedize") == 1; }));
  // A typed amount goes out in decimal form, "25" as "25.0", whereas an amount button sends its
  // text unchanged, as the WeChat test below shows with "30".
  EXPECT_EQ(text(lastBody("Vedize/vedize")["b"]), "25.0");
  EXPECT_EQ(lastBody("Vedize/vedize")["z"], Value("zfb"));
  // An amount button empties the field.
  ASSERT_TRUE(os::testing::typeText(field, "7"));
  page->doSelectedPriceBtn(amount(page, 13));
  // Button and field exclude each other both ways, so there is never a doubt about which amount is
  // meant.
  EXPECT_EQ(field->text(), "");
  EXPECT_EQ(page->money, "100");
}

TEST_F(TopUpTest, TypedAmountsThatAreNotDigitsAreRefused) {
  auto page = openPage(Value::dict({{"money", "5"}}));
  ASSERT_NE(page, nullptr);
  auto field = page->priceF.lock();
  // Nothing typed, a decimal point, letters and a sign: each breaks the rule of digits only in its
  // own way.
  for (const char* typed : {"", "2.5", "abc", "-3"}) {
    SCOPED_TRACE(typed);
    // Called by hand because setText does not go through the keyboard. It switches the page from
    // the amount button to the field; otherwise doPay would have the preselected 10 to go by.
    page->textFieldDidBeginEditing(*field);
    field->setText(typed);
    page->doPay();
    EXPECT_TRUE(toastShown(MVSuPtbVC::kBadAmountMessage));
    // All four rounds expect the same message, so time passes here to keep one round's toast from
    // answering for the next.
    os::testing::advance(3);
  }
  // The sum covers both pay routes: no refused amount may have reached the server by either.
  EXPECT_EQ(count("Vedize/vedize") + count("Wxh5ptb/wxpay"), 0u);
}

TEST_F(TopUpTest, ReturningFromTheWeChatPageRefreshesTheBalanceWhateverTheOutcome) {
  auto page = openPage(Value::dict({{"money", "0"}}));
  ASSERT_NE(page, nullptr);
  // Waits for the refresh made on opening, so that the second one counted below can only come from
  // the return.
  ASSERT_TRUE(waitFor([&] { return refreshed.size() == 1; }));
  auto wx = std::dynamic_pointer_cast<os::ui::Button>(
      os::testing::findViewByAccessibilityIdentifier("wxBtn"));
  page->payTypeBtnClick(wx);
  EXPECT_EQ(page->nowBtn.lock(), wx);
  EXPECT_TRUE(wx->isSelected());
  // The pay types exclude each other: choosing one must unselect the other.
  EXPECT_FALSE(page->vedizeBtn.lock()->isSelected());
  page->doSelectedPriceBtn(amount(page, 11));
  page->doPay();
  auto n = os::ui::navigationController(*page);
  // The web page is pushed only after the server has answered the order, hence the wait for a
  // second controller.
  ASSERT_TRUE(waitFor([&] { return n->viewControllers().size() == 2; }));
  os::testing::advance(1);
  auto web = std::dynamic_pointer_cast<MVWebPayVC>(n->topViewController());
  ASSERT_NE(web, nullptr);
  EXPECT_TRUE(web->isGFWXH5);
  EXPECT_EQ(lastBody("Wxh5ptb/wxpay")["b"], Value("30"));
  // Back without paying: popped, the balance asked again.
  web->popAction();
  os::testing::advance(1);
  EXPECT_EQ(n->topViewController(), page);
  ASSERT_TRUE(waitFor([&] { return refreshed.size() == 2; }));
  // The balance is still 0, so the refresh does not depend on money having arrived.
  EXPECT_EQ(refreshed.back(), "0");
}

// --- navigation controller ---------------------------------------------------------------

TEST_F(PayPagesTest, BaseNavMakesBarButtonTitlesBlackAndAsksTheTopControllerAboutRotation) {
  // The appearance is shared by all bar button items. Clearing it first keeps a colour set by an
  // earlier test from passing for this controller's work.
  os::ui::BarButtonItem::setAppearanceTitleTextAttributes({}, os::ui::kControlStateNormal);
  auto top = std::make_shared<os::ui::ViewController>();
  auto n = show(top);
  // A fresh item, not one of the controller's own, shows that the colour was set through the
  // shared appearance.
  auto attributes =
      os::ui::BarButtonItem().titleTextAttributesForState(os::ui::kControlStateNormal);
  ASSERT_TRUE(attributes.count(os::text::kForegroundColorAttributeName));
  EXPECT_EQ(*attributes[os::text::kForegroundColorAttributeName].color(),
            os::ui::Color::blackColor());
  EXPECT_TRUE(n->shouldAutorotate()) << "a plain controller rotates";
  auto page = std::make_shared<MVWebPayVC>();
  page->url = "http://127.0.0.1:9/none";
  n->pushViewController(page, false);
  os::testing::advance(1);
  // The answer follows the top controller: the same navigation controller rotated a moment ago and
  // now refuses, because the pay page does.
  EXPECT_FALSE(n->shouldAutorotate());
  // The full-screen swipe-back never begins with the root alone.
  n->overrideGesture();
  // The second call must leave things as they were: a recognizer in place and the system's own
  // gesture off.
  n->overrideGesture();
  ASSERT_NE(n->swipeBackRecognizer(), nullptr);
  EXPECT_FALSE(n->interactivePopGestureRecognizer()->isEnabled());
  // Two controllers are on the stack, so there is something to swipe back to.
  EXPECT_TRUE(n->gestureRecognizerShouldBegin(*n->swipeBackRecognizer()));
  n->popViewControllerAnimated(false);
  os::testing::advance(1);
  // After the pop the root is alone, and the same recognizer must now refuse to begin.
  EXPECT_FALSE(n->gestureRecognizerShouldBegin(*n->swipeBackRecognizer()));
}

}  // namespace
