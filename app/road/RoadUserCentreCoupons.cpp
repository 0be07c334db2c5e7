// The road's coupons, ledgers, guides and reviews: the coupon centre, my
// coupons on both tabs, the three ledgers (the road's earlier payments
// listed), the guide list, the review list with the emoji keyboard open and
// a review's detail, a screen each, then back to the game.
#include <memory>
#include <string>
#include <vector>

#include "app/road/Road.h"
#include "os/dispatch/Testing.h"
#include "os/testing/ImageWriting.h"
#include "os/testing/UI.h"
#include "os/testing/UIInput.h"
#include "os/ui/Keyboard.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Presentation.h"
#include "os/ui/TabBar.h"
#include "platform/usercenter/MVPingCell.h"
#include "platform/usercenter/MVPingTwoVC.h"
#include "platform/usercenter/MVPingVC.h"
#include "platform/usercenter/MVStrategyVC.h"
#include "platform/usercenter/MVSuBillVC.h"
#include "platform/usercenter/MVSuCouponModel.h"
#include "platform/usercenter/MVSuCouponVC.h"
#include "platform/usercenter/MVSuMyCouponVC.h"
#include "platform/usercenter/MVSuStrategyVC.h"
#include "platform/usercenter/MVSuTabBarVC.h"
#include "platform/usercenter/MVSuUserVC.h"
#include "platform/usercenter/ROZHelperBtn.h"

namespace road {

namespace {

// A picture of two colours in diagonal bands.
os::Data bandedPicture(std::size_t w, std::size_t h, std::uint8_t r, std::uint8_t g,
                       std::uint8_t b) {
  // Pixels are stored row by row from the top, three bytes each, so the vector ends at w * h * 3
  // bytes: a 40 by 40 picture takes 4800.
  std::vector<std::uint8_t> rgb;
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      // Pixels with the same x + y share a colour, which makes the bands slant; along a row each
      // is ten pixels wide. At x 3, y 4 the sum 7 gives 0, the colour as passed in; at x 8, y 4
      // the sum 12 gives 1, the paler one.
      const bool band = ((x + y) / 10) % 2 == 0;
      // The paler colour keeps a third of each channel's distance to 255: for 0x26, which is 38,
      // 217 / 3 is 72 and the channel becomes 183. Both cases stay within 0 to 255, so the casts
      // lose nothing.
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(band ? r : 255 - (255 - r) / 3),
                             static_cast<std::uint8_t>(band ? g : 255 - (255 - g) / 3),
                             static_cast<std::uint8_t>(band ? b : 255 - (255 - b) / 3)});
    }
  }
  return os::testing::writePNG(w, h, rgb, false);
}

}  // namespace

void Road::userCentreCoupons() {
  // The stand-in's coupons to claim, guides and reviews.
  auto ledger = platform_.ledger(kAccount);
  for (const char* id : {"902", "903"}) {
    PlatformAPIServer::Coupon coupon;
    coupon.cid = id;
    coupon.payMoney = "100";
    coupon.couponMoney = "10";
    // Left unclaimed so that the search for a row to claim, further down, has something to find.
    coupon.claimed = false;
    ledger.coupons.push_back(coupon);
  }
  platform_.setLedger(kAccount, ledger);
  images_.serve("/guide.png", bandedPicture(343, 160, 0x26, 0x9A, 0xF0), "image/png");
  images_.serve("/avatar.png", bandedPicture(40, 40, 0xF0, 0x87, 0x26), "image/png");
  images_.serve("/vip.png", bandedPicture(50, 16, 0xE6, 0xA0, 0x4D), "image/png");
  images_.serve("/pay.png", bandedPicture(50, 16, 0x61, 0x37, 0xE7), "image/png");
  const std::string page = platform_.apiBaseURL() + PlatformAPIServer::kAgreementPath;
  platform_.setGuides({{"新手入门攻略", "2026-12-01", images_.url("/guide.png"), page},
                       {"副本通关技巧", "2026-12-05", images_.url("/guide.png"), page}});
  auto review = [&](long long id, const char* author, const char* text, long long likes, int level,
                    bool vip, bool pay) {
    PlatformAPIServer::Review r;
    r.id = id;
    r.author = author;
    r.content = text;
    // The id doubles as the day and has to be a single digit: 4 gives "2026-12-04 20:00", while 10
    // would give "2026-12-010 20:00".
    r.time = "2026-12-0" + std::to_string(id) + " 20:00";
    r.avatar = images_.url("/avatar.png");
    r.likes = likes;
    r.level = level;
    r.goldCoins = level * 50;
    r.vipPic = vip ? images_.url("/vip.png") : "";
    r.payPic = pay ? images_.url("/pay.png") : "";
    return r;
  };
  auto answer = review(4, "一号", "谢谢推荐，已经入坑了", 0, 0, false, false);
  // The parent ties this entry to review 1. That is why the review list is waited for with three
  // rows although four entries are set, and the detail of review 1 with one.
  answer.parent = 1;
  platform_.setReviews(
      {review(1, "老玩家", "画面精美，剧情也很有意思，推荐大家来玩！", 12, 1, true, true),
       review(2, "新手小白", "新手引导很友好", 5, 3, false, true),
       review(3, "路人甲", "还不错", 1, 0, false, false), answer});

  auto mine = openUserCentre();
  auto topOf = [&](std::size_t index) { return userCentreTop(index); };
  // On the manual clock animations do not advance by themselves; this second, moved by hand after
  // a tap, carries them on before the next lookup or picture.
  auto settleClock = [] { os::testing::advance(1); };
  // Earlier requests to the same path are in the count too, so callers note it before a tap and
  // then wait for it to grow, instead of waiting for a fixed number.
  auto requests = [&](const char* path) { return platform_.apiRequestCount(path); };
  auto entry = [&](const char* identifier) {
    tapView(os::testing::findViewByAccessibilityIdentifier(mine->view(), identifier),
            std::string("the entry ") + identifier);
    settleClock();
  };

  // The coupon centre and my coupons, both tabs.
  entry("MVSuUserVC.coupons");
  auto coupons = std::dynamic_pointer_cast<MVSuCouponVC>(topOf(0));
  require(coupons != nullptr, "the entry pushed no coupon centre");
  // At least two, not exactly two: the account's ledger may have held coupons before these were
  // added.
  waitFor([&] { return coupons->dataSource().count() >= 2; }, "the coupons to claim");
  os::testing::runUntilIdle();
  settleClock();
  screen("coupon-centre");
  // A tap on the first coupon still to claim claims it: my coupons list it.
  long row = 0;
  // Passes over rows that hold no coupon model or one already claimed. If none qualifies, row ends
  // equal to the count, and the check after the loop stops the road before row is used as an
  // index.
  for (; static_cast<std::size_t>(row) < coupons->dataSource().count(); ++row) {
    auto model = coupons->dataSource()[static_cast<std::size_t>(row)].objectAs<MVSuCouponModel>();
    if (model && !model->isGot()) break;
  }
  require(static_cast<std::size_t>(row) < coupons->dataSource().count(), "no coupon to claim");
  coupons->tableView()->layoutIfNeeded();
  // Noted before the tap; taken afterwards, it could already include the claim and the wait would
  // never see it grow.
  const std::size_t claims = requests("Sdkdetail/getcoupon");
  tapView(coupons->tableView()->cellForRowAtIndexPath({0, row}), "the first coupon to claim");
  waitFor([&] { return requests("Sdkdetail/getcoupon") > claims; }, "the coupon's claim");
  waitFor(
      [&] {
        auto model =
            coupons->dataSource()[static_cast<std::size_t>(row)].objectAs<MVSuCouponModel>();
        return model && model->isGot();
      },
      "the claim's reply");
  os::testing::runUntilIdle();
  os::testing::advance(3);  // the claim's toast goes
  tapView(coupons->navBtn(), "the button \"我的抵扣券\"");
  settleClock();
  auto myCoupons = std::dynamic_pointer_cast<MVSuMyCouponVC>(topOf(0));
  require(myCoupons != nullptr, "the button pushed no page of my coupons");
  waitFor([&] { return myCoupons->showRefreshFooter(); }, "my usable coupons");
  settleClock();
  screen("my-coupons-usable");
  // The same page object shows both tabs and its footer already satisfied the wait for the first
  // one, so the second tab is recognised by a new request instead.
  const std::size_t asked = requests("Sdkhome/mycoupon");
  tapView(myCoupons->topView()->viewWithTag(MVSuMyCouponVC::kFirstTabTag + 1),
          "the tab \"不可用\"");
  waitFor([&] { return requests("Sdkhome/mycoupon") > asked; }, "my unusable coupons");
  settle(myCoupons->view()->window());
  settleClock();
  screen("my-coupons-unusable");
  // Two pages were pushed on this tab, so two are popped, the upper one first; that uncovers the
  // Mine page for the ledger entries.
  userCentreBack(0, "my coupons");
  userCentreBack(0, "the coupon centre");

  // The three ledgers.
  const struct {
    const char* identifier;
    const char* path;
    const char* shot;
    const char* spending;  // the spending path shown too (nullptr: none)
  } ledgers[] = {{"MVSuUserVC.ptb", "Userexpand/getptblog", "ledger-platform-currency",
                  "Userexpand/payptblog"},
                 {"MVSuUserVC.djq", "Sdkhome/getdjqlog", "ledger-vouchers", nullptr},
                 {"MVSuUserVC.stars", "Sdkhome/getstarcoinlog", "ledger-star-coins", nullptr}};
  // Each turn starts and ends on the Mine page: note the request count, tap the entry, wait for
  // the request and then for the entries, take the picture, go back.
  for (const auto& l : ledgers) {
    const std::size_t before = requests(l.path);
    entry(l.identifier);
    auto bill = std::dynamic_pointer_cast<MVSuBillVC>(topOf(0));
    require(bill != nullptr, std::string("the entry ") + l.identifier + " pushed no ledger");
    waitFor([&] { return requests(l.path) > before; }, std::string("the ledger ") + l.path);
    waitFor([&] { return bill->showRefreshFooter(); }, std::string("the entries of ") + l.path);
    os::testing::runUntilIdle();
    settleClock();
    screen(l.shot);
    // Only the platform currency row names a spending path; its second picture becomes
    // "ledger-platform-currency-spending".
    if (l.spending) {
      // The spending side, where the road's earlier payments are listed.
      const std::size_t asked = requests(l.spending);
      tapText(bill->view(), "支出");
      waitFor([&] { return requests(l.spending) > asked; },
              std::string("the ledger ") + l.spending);
      waitFor([&] { return bill->dataSource().count() > 0; }, "the road's payments");
      os::testing::runUntilIdle();
      settleClock();
      screen(std::string(l.shot) + "-spending");
    }
    userCentreBack(0, "the ledger");
  }

  // The guides tab: the guide list, then the reviews.
  tapUserCentreTab(3, "攻略");
  settleClock();
  // The front controller is the tab's root page. It is kept for the rest of the method, since the
  // segments and the back control used below belong to it.
  auto guidesTab =
      std::dynamic_pointer_cast<MVSuStrategyVC>(userCentreTab(3)->viewControllers().front());
  require(guidesTab != nullptr, "the fourth tab is not the guides tab");
  auto guides = std::dynamic_pointer_cast<MVStrategyVC>(guidesTab->childViewControllers().at(0));
  // A child of another type makes the cast null; the test for it keeps the condition false, so the
  // wait fails instead of following a null pointer.
  waitFor([&] { return guides && guides->dataSource().count() == 2; }, "the guides");
  // The rows come before their pictures, which are requested separately, so the row count alone
  // would let the screen be taken too early.
  waitFor([&] { return !images_.requestsTo("/guide.png").empty(); }, "the guide picture");
  settle(guides->view()->window());
  screen("guides");
  // Tag 11 belongs to the second segment, whose page is child 1 of the tab.
  tapView(guidesTab->topView()->viewWithTag(11), "the segment \"评论\"");
  settleClock();
  auto reviews = std::dynamic_pointer_cast<MVPingVC>(guidesTab->childViewControllers().at(1));
  waitFor([&] { return reviews && reviews->dataSource().count() == 3; }, "the reviews");
  waitFor([&] { return !images_.requestsTo("/avatar.png").empty(); }, "the avatars");
  settle(reviews->view()->window());
  auto input = reviews->inputView();
  // The tap comes before the typing so that the text view is the one being edited, as it would be
  // for a player.
  tapView(input->textView(), "the comment bar");
  settleClock();
  require(os::testing::typeText(input->textView(), "好玩"), "the comment bar took no text");
  tapView(input->emojiBtn(), "the emoji toggle");
  settleClock();
  require(input->keyboardType() == MVInputView::kKeyboardEmoji, "the emoji keyboard is not up");
  // The stand-in keyboard draws nothing: the emoji keyboard is drawn where
  // the keyboard is, over the window, for the screen.
  auto keyboard = input->stickerKeyboard();
  keyboard->setFrame(os::ui::Keyboard::sharedInstance().frame());
  input->window()->addSubview(keyboard);
  settle(reviews->view()->window());
  screen("reviews-emoji-keyboard");
  // The keyboard view was added to the window by hand, so it has to be taken off by hand, or it
  // would stay over the review rows tapped next and show in later screens. The typed text is
  // dropped unsent.
  keyboard->removeFromSuperview();
  input->clearText();
  settleClock();

  // A review's detail with its answer.
  reviews->tableView()->layoutIfNeeded();
  // This has to be review 1, the only one with an answer, because the detail page is waited for
  // until it lists exactly one.
  tapView(reviews->tableView()->cellForRowAtIndexPath({0, 0}), "the first review");
  settleClock();
  auto detail = std::dynamic_pointer_cast<MVPingTwoVC>(topOf(3));
  require(detail != nullptr, "the review pushed no detail page");
  waitFor([&] { return detail->showRefreshFooter() && detail->dataSource().count() == 1; },
          "the review's answers");
  settle(detail->view()->window());
  screen("review-detail");
  // Uncovers the guides tab's root page, which holds the back control tapped next.
  userCentreBack(3, "the review's detail");

  // Back to the game through the guides tab's back control.
  tapView(guidesTab->backBtn(), "the guides tab's back control");
  requireUserCentreClosed();
}

}  // namespace road
