/*
 * Opens the store hall in its landscape and portrait forms against a fake game server and checks
 * its tab row, frames, page contents, closing and claims. Most tests go through open(), which
 * picks the screen, makes a hall from the factory, feeds it a HallSetup and shows it; the static
 * helpers then read back which tab and page are showing. The fixture records the hall's close and
 * recharge calls in one event list, so their order can be checked. Because many halls live one
 * after another inside a single test, each pass ends with closeClick and an idle run, leaving the
 * window clear for the next.
 */
#include "channel/store/ZELTGMShopView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "channel/store/StoreTestSupport_test.h"
#include "channel/store/ZELTPrivilegePanes.h"
#include "channel/store/ZELTStoreNotifications.h"
#include "channel/store/ZELTStoreScreenFactory.h"
#include "channel/store/ZELTVerticalGMShopView.h"
#include "channel/store/testing/ZELTVoucherViewRecorder.h"
#include "os/dispatch/Queue.h"
#include "os/foundation/NotificationCenter.h"
#include "os/graphics/Image.h"
#include "os/testing/UI.h"

namespace {

using os::Value;
using store_testing::kUserInfo;
using store_testing::plist;
using store_testing::StoreTest;

// The layouts the looping tests run through. Both passes share one fixture, so server requests,
// events and recorded vouchers pile up unless a test clears them or measures from a starting
// count.
constexpr ZELTStoreLayout kBothTwins[] = {ZELTStoreLayout::Landscape, ZELTStoreLayout::Portrait};

// Picture names written out before a hall is made. Tab pictures come in pairs, plain and "sel",
// and tabsShowingSelected relies on the two being told apart.
const char* const kHallArtwork[] = {"gmbtn",      "gmbtnsel",      "vipgiftbtn", "vipgiftbtnsel",
                                    "xianshibtn", "xianshibtnsel", "128btn",     "128btnsel",
                                    "xggift",     "xggiftsel",     "desc",       "getbtn",
                                    "chargebtn",  "totalmoneybg",  "albuy",      "close"};

// Builds the texts from the id, so an expected string shows which category it came from: id "11"
// gives the title 类11 and the description 说明11.
Value category(const std::string& id, const std::string& level, Value isGet, Value items) {
  return ChannelGameServer::privilegeCategory(id, "类" + id, level, std::move(isGet),
                                              std::move(items), "说明" + id);
}
// The description carries the mid, so mid "1" reads 描述1 on the page. The name is the same for all
// items unless a test passes its own.
Value item(const std::string& mid, const std::string& name = "钻石") {
  return ChannelGameServer::privilegeItem(mid, name, "10", "", "描述" + mid);
}

// What the channel core gives the hall.
struct HallSetup {
  Value menu = Value::array({"1", "2", "3", "4", "8"});
  // Picks the tab that opens first; "3" opens the tab tagged 3. Tests that need a privilege page
  // in front set "9", which matches no tab and falls back to the first one.
  std::string shopType = "3";
  // The GM category has level 1 and the VIP one level 5, so the level in a claim's form tells
  // which list it came from.
  Value gm = Value::array({category("11", "1", "0", Value::array({item("1"), item("2")}))});
  Value vip = Value::array({category("21", "5", "0", Value::array({item("3")}))});
};

class ZELTGMShopViewTest : public StoreTest {
 protected:
  // The base fixture is set up first, since the artwork and the server replies below go into what
  // it provides.
  void SetUp() override {
    StoreTest::SetUp();
    writeArtwork(kHallArtwork);
    // The store tabs stay quiet: their own tests load them.
    game_.reply("menu/new", ChannelGameServer::refused("关闭"));
    game_.reply("timestore/goodsnew", ChannelGameServer::refused("关闭"));
    game_.reply("levelstore/goodsnew", ChannelGameServer::refused("关闭"));
    // With tinting off the HUD shows the very image objects set here, which lets the claim test
    // compare them by pointer.
    ZELTProgressHUD::setShouldTintImages(false);
    ZELTProgressHUD::setSuccessImage(success_);
    ZELTProgressHUD::setErrorImage(error_);
  }
  // The HUD's settings are static and would carry over into the next test. The fade durations are
  // zeroed after the reset, so the reset cannot undo them.
  void TearDown() override {
    ZELTProgressHUD::resetSettings();
    ZELTProgressHUD::setFadeInAnimationDuration(0);
    ZELTProgressHUD::setFadeOutAnimationDuration(0);
    StoreTest::TearDown();
  }

  // A hall as the channel core opens it: every setter in the core's order,
  // then show.
  std::shared_ptr<ZELTGMShopView> open(ZELTStoreLayout layout,
                                       const HallSetup& setup = HallSetup()) {
    // The screen size is chosen before the hall is made, because the expected frames are all
    // worked out from that screen.
    useLayout(layout);
    ZELTStoreScreenFactory factory;
    // The recorder stands in for the real voucher tab and notes what the hall hands to it. It
    // outlives each hall, so made.back() is the voucher of the newest one.
    factory.setVoucherViewMaker(vouchers_.maker());
    auto hall = std::dynamic_pointer_cast<ZELTGMShopView>(factory.makeGMShopView(layout));
    EXPECT_NE(hall, nullptr);
    // A failed cast is reported by the expectation above and then returned as null, so that the
    // setters below do not run on a null hall.
    if (!hall) return nullptr;
    hall->setShop_type(setup.shopType);
    hall->setPlayerDic(Value::dict());
    hall->setResponseArray(setup.gm);
    hall->setVIPArray(setup.vip);
    hall->setMenuBtnArray(setup.menu);
    hall->setToken("tok");
    hall->setSuper_user_id("u1");
    hall->setGmdesc("GM限额");
    hall->setVipdesc("VIP限额");
    hall->setGmtotal_money("30");
    hall->setViptotal_money("60");
    hall->setUserInfo(kUserInfo);
    hall->setRoleid("sr1");
    // Both blocks append to the same list, so the order of "close" and "recharge" can be read from
    // it. They capture the fixture, which outlives the hall.
    hall->setRechargeBlock(
        [this](const std::string& json) { events_.push_back("recharge " + json); });
    hall->setCloseBlock([this] { events_.push_back("close"); });
    hall->show();
    // Work that show() left on the main queue runs before the layout pass, so callers see settled
    // frames and pages.
    os::testing::runUntilIdle();
    window_->layoutIfNeeded();
    return hall;
  }
  // The page of a tab tag.
  static std::shared_ptr<os::ui::View> page(const ZELTGMShopView& hall, long tag) {
    switch (tag) {
      case 1:
        return hall.gmShopView();
      case 2:
        return hall.vipView();
      case 3:
        return hall.timeStoreView();
      case 4:
        return hall.voucherView();
      case 8:
        return hall.levelStoreView();
    }
    return nullptr;
  }
  // The tags of the visible pages.
  static std::vector<long> visiblePages(const ZELTGMShopView& hall) {
    std::vector<long> tags;
    for (long tag : {1, 2, 3, 4, 8}) {
      if (!page(hall, tag)->isHidden()) tags.push_back(tag);
    }
    return tags;
  }
  // The tags of the tabs showing their selected picture.
  static std::vector<long> tabsShowingSelected(const ZELTGMShopView& hall) {
    std::vector<long> tags;
    for (std::size_t i = 0; i < hall.btnArray().size(); ++i) {
      const auto& tab = hall.btnArray()[i];
      if (isArtwork(tab->backgroundImageForState(os::ui::kControlStateNormal),
                    hall.btnselImage()[i]))
        tags.push_back(tab->tag());
    }
    return tags;
  }
  // Gives the tags in row order from left to right, which is what the menu test compares.
  static std::vector<long> tags(const ZELTGMShopView& hall) {
    std::vector<long> out;
    for (const auto& tab : hall.btnArray()) out.push_back(tab->tag());
    return out;
  }

  // Two plain images of different colours, held by the fixture so that a claim's HUD picture can
  // be matched to one or the other.
  os::ui::ImagePtr success_ =
      os::graphics::Image::imageWithColor(os::ui::Color::greenColor(), os::ui::Size{8, 8}, 1);
  os::ui::ImagePtr error_ =
      os::graphics::Image::imageWithColor(os::ui::Color::redColor(), os::ui::Size{8, 8}, 1);
  ZELTVoucherViewRecorder vouchers_;
  std::vector<std::string> events_;
};

// Checks which tabs a menu yields, in what order, which one opens and where each one sits, for
// both layouts.
TEST_F(ZELTGMShopViewTest, TheTabRowFollowsTheMenuAndTheShopType) {
  struct Case {
    Value menu;
    std::string shopType;
    std::vector<long> tags;
    long open;  // 0: none
  };
  // Shop type "3" opens tab 3, "1" opens tab 8 and "2" opens tab 4; any other value, or a tab the
  // menu lacks, opens the first in the row. The row need not keep the menu's order: 1, 2, 3, 4, 8
  // becomes 1, 2, 3, 8, 4, and the numbers 1, 8, 3 become 8, 1, 3. Entries such as "5" and "7" are
  // dropped, and a row may end up empty.
  const std::vector<Case> cases = {
      {Value::array({"1", "2", "3", "4", "8"}), "3", {1, 2, 3, 8, 4}, 3},
      {Value::array({"1", "2", "3", "4", "8"}), "1", {1, 2, 3, 8, 4}, 8},
      {Value::array({"1", "2", "3", "4", "8"}), "2", {1, 2, 3, 8, 4}, 4},
      {Value::array({"1", "2", "3", "4", "8"}), "9", {1, 2, 3, 8, 4}, 1},
      {Value::array({"8", "1"}), "3", {8, 1}, 8},
      {Value::array({"1", "2", "3"}), "1", {1, 2, 3}, 1},
      {Value::array({"5", "2", "7"}), "3", {2}, 2},
      {Value::array({1, 8, 3}), "3", {8, 1, 3}, 3},
      {Value::array({"5"}), "3", {}, 0},
      {Value::array(), "3", {}, 0},
  };
  for (ZELTStoreLayout layout : kBothTwins) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(layoutName(layout)) + " menu " + os::describe(c.menu) +
                   " shop_type " + c.shopType);
      HallSetup setup;
      setup.menu = c.menu;
      setup.shopType = c.shopType;
      auto hall = open(layout, setup);
      ASSERT_NE(hall, nullptr);
      EXPECT_EQ(tags(*hall), c.tags);
      // An open tag of 0 expects an empty list: without a tab no page is shown either.
      EXPECT_EQ(visiblePages(*hall), c.open ? std::vector<long>{c.open} : std::vector<long>{});
      EXPECT_EQ(tabsShowingSelected(*hall),
                c.open ? std::vector<long>{c.open} : std::vector<long>{});
      // Centred in the panel: 100 x 25, 20 apart on 667 x 375; 55 x 18, 5 apart on 375 x 667.
      const long n = static_cast<long>(c.tags.size());
      for (long i = 0; i < n; ++i) {
        const auto& tab = hall->btnArray()[static_cast<std::size_t>(i)];
        // The panel is the screen width less 60, so 607 or 315. Five landscape tabs take 5 * 100 +
        // 4 * 20 = 580, so the first starts at 13.5 and the next at 133.5. Five portrait tabs take
        // 5 * 55 + 4 * 5 = 295, so they start at 10 and then 70.
        const os::ui::Rect expected =
            layout == ZELTStoreLayout::Landscape
                ? os::ui::Rect((607 - (n * 100 + 20 * (n - 1))) / 2.0 + i * 120, 0, 100, 25)
                : os::ui::Rect((315 - (n * 55 + 5 * (n - 1))) / 2.0 + i * 60, 0, 55, 18);
        EXPECT_EQ(tab->frame(), expected) << "tab " << i;
        EXPECT_EQ(tab->superview().get(), hall->backbg().get());
      }
      // Without a tab the landscape panel has a close button of its own.
      EXPECT_EQ(hall->panelCloseButton() != nullptr,
                n == 0 && layout == ZELTStoreLayout::Landscape);
      // Takes this hall off the window before the next case opens its own; the removal runs on the
      // main queue, hence the idle run.
      hall->closeClick();
      os::testing::runUntilIdle();
    }
  }
}

// Checks that after each tap exactly one page is visible and the same tab shows its selected
// picture.
TEST_F(ZELTGMShopViewTest, TappingTabsSwitchesPagesAndTheOpenTabAgainChangesNothing) {
  for (ZELTStoreLayout layout : kBothTwins) {
    SCOPED_TRACE(layoutName(layout));
    auto hall = open(layout);
    ASSERT_EQ(tags(*hall), (std::vector<long>{1, 2, 3, 8, 4}));
    ASSERT_EQ(visiblePages(*hall), std::vector<long>{3});
    // Tab 3 is already open at the start. The list ends with tag 1 twice, so the last tap lands on
    // the tab that is open and must leave everything as it was.
    for (long tag : {2L, 8L, 4L, 1L, 1L}) {
      // Turns a tag into its index in the row 1, 2, 3, 8, 4 asserted above: 8 sits at index 3 and
      // 4 at index 4.
      const auto& tab = hall->btnArray()[tag == 1 ? 0 : tag == 2 ? 1 : tag == 8 ? 3 : 4];
      ASSERT_TRUE(os::testing::tap(tab)) << tag;
      EXPECT_EQ(visiblePages(*hall), std::vector<long>{tag});
      EXPECT_EQ(tabsShowingSelected(*hall), std::vector<long>{tag});
    }
    hall->closeClick();
    os::testing::runUntilIdle();
  }
}

TEST_F(ZELTGMShopViewTest, TheWindowAndItsPagesTakeTheTwinsFrames) {
  for (ZELTStoreLayout layout : kBothTwins) {
    SCOPED_TRACE(layoutName(layout));
    auto hall = open(layout);
    const bool portrait = layout == ZELTStoreLayout::Portrait;
    const double W = portrait ? 375 : 667, H = portrait ? 667 : 375;
    // Gives 315 x 577 in portrait and 607 x 345 in landscape; the page frames below are relative
    // to this rectangle.
    EXPECT_EQ(hall->frame(), portrait ? os::ui::Rect(30, 45, W - 60, H - 90)
                                      : os::ui::Rect(30, 15, W - 60, H - 30));
    EXPECT_EQ(hall->layer()->cornerRadius(), 12);
    // These pages reach the hall's bottom edge: 15 + 562 = 577 in portrait and 30 + 315 = 345 in
    // landscape.
    const os::ui::Rect privilege =
        portrait ? os::ui::Rect(0, 15, W - 60, H - 105) : os::ui::Rect(0, 30, W - 60, H - 60);
    // In portrait the store pages stop 5 points short of the bottom, at 15 + 557 = 572. In
    // landscape they match the privilege pages.
    const os::ui::Rect store =
        portrait ? os::ui::Rect(0, 15, W - 60, H - 110) : os::ui::Rect(0, 30, W - 60, H - 60);
    for (long tag : {1, 2, 4}) EXPECT_EQ(page(*hall, tag)->frame(), privilege) << tag;
    for (long tag : {3, 8}) EXPECT_EQ(page(*hall, tag)->frame(), store) << tag;
    EXPECT_EQ(hall->bundlename()->text(), "V2.5.0");
    // The label ends 2 points above the hall's bottom in both layouts: 567 + 8 = 575 of 577, and
    // 335 + 8 = 343 of 345.
    EXPECT_EQ(hall->bundlename()->frame(),
              portrait ? os::ui::Rect(2, H - 100, 50, 8) : os::ui::Rect(2, H - 40, 50, 8));
    // The class names prove that the factory built the pages of the matching layout, which equal
    // frames alone would not show.
    EXPECT_EQ(hall->timeStoreView()->className(),
              portrait ? "ZELTVerticalTimeStoreView" : "ZELTTimeStoreView");
    EXPECT_EQ(hall->levelStoreView()->className(),
              portrait ? "ZELTVerLevelstoreView" : "ZELTLevelstoreView");
    EXPECT_EQ(hall->className(), portrait ? "ZELTVerticalGMShopView" : "ZELTGMShopView");
    EXPECT_EQ(hall->gmShopView()->menu()->className(), "ZELTGMMenuController");
    EXPECT_EQ(hall->vipView()->grid()->className(), "ZELTVIPDetailViewController");
    // Close buttons: one per page in landscape, one on the key window in portrait.
    EXPECT_EQ(hall->closeBtn() != nullptr, portrait);
    if (portrait) {
      // This button is not a subview of the hall, so it does not leave along with it; the closing
      // test checks its removal separately.
      EXPECT_EQ(hall->closeBtn()->superview().get(), window_.get());
      EXPECT_EQ(hall->closeBtn()->frame(), os::ui::Rect(W - 45, 45, 32, 32));
      EXPECT_EQ(hall->gmShopView()->closeButton(), nullptr);
    } else {
      EXPECT_EQ(hall->gmShopView()->closeButton()->frame(), os::ui::Rect(W - 108, 5, 32, 32));
      // The voucher page is a plain view without an accessor for its button, so the button is
      // found as the last subview, which is also the frontmost one.
      auto voucherClose =
          std::dynamic_pointer_cast<os::ui::Button>(hall->voucherView()->subviews().back());
      ASSERT_NE(voucherClose, nullptr);
      EXPECT_EQ(voucherClose->frame(), os::ui::Rect(W - 105, 5, 32, 32));
    }
    // The voucher tab: made once, given the context twice, its close block set.
    ASSERT_FALSE(vouchers_.made.empty());
    auto voucher = vouchers_.made.back();
    EXPECT_EQ(voucher->tab, hall->voucherView());
    // The recorder keeps each context it is given, so two equal entries mean two calls.
    EXPECT_EQ(voucher->userInfos, (std::vector<std::string>{kUserInfo, kUserInfo}));
    EXPECT_TRUE(voucher->closeBlock);
    hall->closeClick();
    os::testing::runUntilIdle();
  }
}

// The store tabs are the size of what they show: the notice along the
// bottom of the time store and of the level store lies inside its tab and
// draws nothing outside what shows it.
TEST_F(ZELTGMShopViewTest, TheStoreTabsHoldTheirNotices) {
  for (ZELTStoreLayout layout : kBothTwins) {
    SCOPED_TRACE(layoutName(layout));
    auto hall = open(layout);
    // Pairs each store tab with its own notice label, so the loop can show one tab and hide the
    // other.
    const std::vector<std::pair<std::shared_ptr<os::ui::View>, std::shared_ptr<os::ui::Label>>>
        tabs = {{hall->timeStoreView(), hall->timeStoreView()->limitlabel()},
                {hall->levelStoreView(), hall->levelStoreView()->limitlabel()}};
    for (const auto& [tab, notice] : tabs) {
      SCOPED_TRACE(tab->className());
      // The stores' loads are refused in SetUp, so the label gets its text here; an empty label
      // would draw nothing and the last check would prove nothing.
      notice->setText("礼包每日刷新");
      const os::ui::Rect frame = notice->frame();
      // Right and bottom edges are compared with the tab's bounds, as the label's frame is in the
      // tab's own coordinates.
      EXPECT_LE(frame.origin.y + frame.size.height, tab->bounds().size.height);
      EXPECT_LE(frame.origin.x + frame.size.width, tab->bounds().size.width);
      // Shows the tab under test and hides the other. The hall opens on the time store, so the
      // level store would otherwise be hidden and its notice not drawn at all.
      for (const auto& other : tabs) other.first->setHidden(other.first != tab);
      EXPECT_EQ(os::testing::textsDrawnOutsideWhatShowsThem(notice), std::vector<std::string>());
    }
    hall->closeClick();
    os::testing::runUntilIdle();
  }
}

// Makes the hall directly, without the factory that would supply a voucher maker. The hall must
// still own a page for tab 4, accept the user info and open that page.
TEST_F(ZELTGMShopViewTest, WithoutAVoucherMakerTheVoucherPageIsEmpty) {
  useLayout(ZELTStoreLayout::Landscape);
  auto hall = ZELTGMShopView::make();
  ASSERT_NE(hall->voucherView(), nullptr);
  EXPECT_EQ(hall->voucher(), nullptr);
  // With 4 as the single tab and no shop type set, the voucher page is the one that opens.
  hall->setMenuBtnArray(Value::array({"4"}));
  hall->setUserInfo(kUserInfo);
  hall->show();
  EXPECT_FALSE(hall->voucherView()->isHidden());
  EXPECT_EQ(hall->voucherView()->subviews().size(), 1u) << "only the hall's close button";
  hall->closeClick();
  os::testing::runUntilIdle();
}

// Every road out of the hall: the close block first (before the recharge
// block), then window, cover and closeBtn leave on the main queue, no
// observer is left and nothing holds the hall.
TEST_F(ZELTGMShopViewTest, EveryRoadOutClosesOnceAndReleasesTheHall) {
  // One way of closing the hall. It gets the hall by reference so that it adds no owner, since the
  // test later expects the hall to be freed.
  struct Road {
    const char* name;
    std::function<void(ZELTGMShopView&, ZELTVoucherViewRecorder&)> take;
  };
  const std::vector<Road> roads = {
      {"page close button",
       [](ZELTGMShopView& hall, ZELTVoucherViewRecorder&) {
         // In landscape each page has its own close button. The hall opens on the time store, so
         // that page's last subview is the button that can be tapped.
         auto button = hall.closeBtn() ? hall.closeBtn() : hall.timeStoreView()->subviews().back();
         ASSERT_TRUE(os::testing::tap(button));
       }},
      {"gift order notice from a worker queue",
       [](ZELTGMShopView&, ZELTVoucherViewRecorder&) {
         // The worker sets this local flag by reference, so the road waits for it before
         // returning. Waiting by running the main queue keeps main-thread work going meanwhile.
         std::atomic<bool> posted{false};
         os::dispatch::globalQueue()->async([&] {
           os::foundation::NotificationCenter::defaultCenter().post(ZELTGIFTPAYNotification,
                                                                    Value::dict());
           posted = true;
         });
         ASSERT_TRUE(os::testing::runMainUntil([&] { return posted.load(); }));
       }},
      {"level order notice from a worker queue",
       [](ZELTGMShopView&, ZELTVoucherViewRecorder&) {
         std::atomic<bool> posted{false};
         os::dispatch::globalQueue()->async([&] {
           os::foundation::NotificationCenter::defaultCenter().post(ZELTLEVELPAYNotification,
                                                                    Value::dict());
           posted = true;
         });
         ASSERT_TRUE(os::testing::runMainUntil([&] { return posted.load(); }));
       }},
      {"recharge button",
       [](ZELTGMShopView& hall, ZELTVoucherViewRecorder&) { hall.toChargeBtnClick(); }},
      {"voucher tab's block",
       [](ZELTGMShopView&, ZELTVoucherViewRecorder& vouchers) { vouchers.made.back()->close(); }},
  };
  for (ZELTStoreLayout layout : kBothTwins) {
    for (const Road& road : roads) {
      SCOPED_TRACE(std::string(layoutName(layout)) + ": " + road.name);
      // The event list is shared by all roads in both layouts, so it is emptied before each new
      // hall opens.
      events_.clear();
      auto hall = open(layout);
      // Weak references, so that watching the hall, its cover and its button does not keep them
      // alive. In landscape closeBtn() is null and its weak pointer starts out expired, which is
      // why the check on it further down is limited to portrait.
      std::weak_ptr<ZELTGMShopView> weak = hall;
      std::weak_ptr<os::ui::Button> cover = hall->coverView();
      std::weak_ptr<os::ui::Button> closeBtn = hall->closeBtn();
      road.take(*hall, vouchers_);
      ASSERT_FALSE(events_.empty());
      EXPECT_EQ(events_.front(), "close");
      if (std::string(road.name) == "recharge button") {
        ASSERT_EQ(events_.size(), 2u);
        // The text is compared whole, so the key order, the two-space indent and the empty ext
        // fields are all part of what is expected.
        EXPECT_EQ(events_[1],
                  "recharge {\n  \"event\" : \"open_shop\",\n  \"ext1\" : \"\",\n  \"ext2\" : "
                  "\"\"\n}");
        EXPECT_NE(hall->superview(), nullptr) << "removed only on the main queue";
      }
      // Drops the test's own reference before the main queue runs; while it is held the hall could
      // not expire.
      hall.reset();
      // The tabs' loads run on the channel client's 3 s real-time bound: on a
      // busy machine one can time out and its failure text come up in the
      // HUD, which is not the hall's to remove.
      ZELTProgressHUD::dismiss();
      os::testing::runUntilIdle();
      // Closed once: one close block, and nothing more but the recharge.
      const bool recharge = std::string(road.name) == "recharge button";
      EXPECT_EQ(std::count(events_.begin(), events_.end(), std::string("close")), 1);
      EXPECT_EQ(events_.size(), recharge ? 2u : 1u);
      EXPECT_TRUE(weak.expired()) << "the hall is released";
      // The cover may outlive the hall as long as it has left the window; either outcome is
      // accepted.
      EXPECT_TRUE(cover.expired() || cover.lock()->superview() == nullptr);
      if (layout == ZELTStoreLayout::Portrait) {
        EXPECT_TRUE(closeBtn.expired() || closeBtn.lock()->superview() == nullptr);
      }
      EXPECT_TRUE(window_->subviews().empty());
      // No observer left: another notice reaches no close block.
      const std::size_t seen = events_.size();
      os::foundation::NotificationCenter::defaultCenter().post(ZELTGIFTPAYNotification,
                                                               Value::dict());
      os::testing::runUntilIdle();
      EXPECT_EQ(events_.size(), seen);
    }
  }
}

// --- pages and claims -------------------------------------------------------------------

TEST_F(ZELTGMShopViewTest, TheClaimAndRechargeButtonsFollowOpenRecharge) {
  struct Case {
    const char* plistEntries;
    bool recharge;
  };
  // Just the value "1" gives the button; "0" and a missing key both leave it out.
  const Case cases[] = {
      {"<key>game_id</key><string>1001</string><key>openRecharge</key><string>1</string>", true},
      {"<key>game_id</key><string>1001</string><key>openRecharge</key><string>0</string>", false},
      {"<key>game_id</key><string>1001</string>", false},
  };
  for (ZELTStoreLayout layout : kBothTwins) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(layoutName(layout)) + " " + c.plistEntries);
      // Written before the hall opens, so that its pages are built under this case's setting.
      env_.write("Bundle/ZELTPLIST.plist", plist(c.plistEntries));
      auto hall = open(layout);
      const bool portrait = layout == ZELTStoreLayout::Portrait;
      const double W = portrait ? 375 : 667, H = portrait ? 667 : 375, PW = W - 60;
      for (const auto& page : {hall->gmShopView(), hall->vipView()}) {
        EXPECT_EQ(page->rechargeButton() != nullptr, c.recharge);
        const os::ui::Rect claim = page->claimButton()->frame();
        const os::ui::Rect cat = page->categoryBgView()->frame();
        if (portrait) {
          const double s = W / 375, t = H / 667;
          // The factors s and t are 1 on these screens. With a recharge button the claim button
          // starts at (315 - 140) / 2 = 87.5, and alone at (315 - 70) / 2 = 122.5, which centres
          // it.
          EXPECT_EQ(claim, os::ui::Rect(c.recharge ? (PW - 140 * s) / 2 : (PW - 70 * s) / 2,
                                        cat.origin.y + cat.size.height + 10 * s, 70 * s, 27 * t));
        } else {
          const double s = W / 667, t = H / 375;
          const double x = page->descBgView()->frame().origin.x;
          // Here the buttons line up with the description box. Alone, the claim button shifts by
          // 35, half its own width, which puts it in the middle of the 140 points two buttons
          // would take.
          EXPECT_EQ(claim, os::ui::Rect(c.recharge ? x : x + 35 * s,
                                        cat.origin.y + cat.size.height + 10 * s, 70 * s, 27 * t));
        }
        if (c.recharge) {
          // The recharge button has the claim button's size and follows it after a gap of 5.
          EXPECT_EQ(page->rechargeButton()->frame(),
                    os::ui::Rect(claim.origin.x + claim.size.width + 5, claim.origin.y,
                                 claim.size.width, claim.size.height));
        }
      }
      hall->closeClick();
      os::testing::runUntilIdle();
    }
  }
}

// Checks what show() copies from the hall's setters into the two privilege pages, one with a
// filled list and one with an empty list.
TEST_F(ZELTGMShopViewTest, ShowFillsThePagesTotalsAndLimitTexts) {
  for (ZELTStoreLayout layout : kBothTwins) {
    SCOPED_TRACE(layoutName(layout));
    HallSetup setup;
    setup.vip = Value::array();  // an empty list leaves its page unfilled
    setup.shopType = "9";
    auto hall = open(layout, setup);
    const auto& gm = hall->gmShopView();
    EXPECT_EQ(gm->totalMoney()->titleForState(os::ui::kControlStateNormal),
              std::optional<std::string>("已充值金额: 30"));
    EXPECT_EQ(gm->limitLabel()->text(), "GM限额");
    EXPECT_EQ(gm->limitLabel()->textAlignment(), os::ui::TextAlignment::Center);
    // The letter spacing differs by layout, and reading it at index 0 shows that it applies from
    // the first character.
    const double kern = layout == ZELTStoreLayout::Portrait ? 2.0 : 6.0;
    EXPECT_EQ(gm->limitLabel()->attributedText().attributeAtIndex(os::text::kKernAttributeName, 0),
              os::text::AttributeValue(kern));
    // The grid announced its first item at once.
    ASSERT_NE(gm->model(), nullptr);
    // The first item of the first category is chosen without a tap. Its mid is "1" and its
    // category is 11, so the texts below are that item's and that category's.
    EXPECT_EQ(os::describe(gm->model()->mid), "1");
    EXPECT_EQ(gm->nameLabel()->text(), "钻石");
    EXPECT_EQ(gm->categoryLabel()->text(), "说明11");
    EXPECT_EQ(gm->descTextView()->text(), "描述1");
    const auto& vip = hall->vipView();
    // The hall was given a VIP total of 60 and a VIP limit text, yet neither appears, because the
    // empty list leaves the whole page unfilled.
    EXPECT_EQ(vip->totalMoney()->titleForState(os::ui::kControlStateNormal), std::nullopt);
    EXPECT_EQ(vip->limitLabel()->text(), "");
    EXPECT_EQ(vip->model(), nullptr);
    hall->closeClick();
    os::testing::runUntilIdle();
  }
}

TEST_F(ZELTGMShopViewTest, ALongNameMakesTheNameTallerAndTheDescriptionShorter) {
  for (ZELTStoreLayout layout : kBothTwins) {
    SCOPED_TRACE(layoutName(layout));
    auto hall = open(layout);
    const auto& page = hall->gmShopView();
    const os::ui::Rect box = page->descBgView()->frame();
    // The models are built by hand and passed straight to loadDescData, so just the name's length
    // differs between the two loads.
    auto shortItem = std::make_shared<ZELTGMItemModel>();
    shortItem->name = Value("钻石");
    page->loadDescData(shortItem);
    const os::ui::Rect shortName = page->nameLabel()->frame();
    auto longItem = std::make_shared<ZELTGMItemModel>();
    longItem->name = Value("超长的道具名称超长的道具名称超长的道具名称超长的道具名称");
    page->loadDescData(longItem);
    const os::ui::Rect longName = page->nameLabel()->frame();
    EXPECT_GT(longName.size.height, shortName.size.height);
    // The origin and width must not depend on the name: 4 points are kept on each side, so the
    // width is the box less 8 and a long name can grow only downwards.
    for (const os::ui::Rect& name : {shortName, longName}) {
      EXPECT_EQ(name.origin, os::ui::Point(4, 4));
      EXPECT_EQ(name.size.width, box.size.width - 8);
    }
    // Read after the long name was loaded. The text starts where the name ends and its bottom edge
    // is fixed, so each point the name gains is taken from the description.
    const os::ui::Rect text = page->descTextView()->frame();
    EXPECT_EQ(text.origin.y, longName.origin.y + longName.size.height);
    EXPECT_EQ(text.origin.y + text.size.height, box.size.height - 2) << "2 points kept free";
    EXPECT_EQ(text.size.width, box.size.width);
    hall->closeClick();
    os::testing::runUntilIdle();
  }
}

// Runs each kind of reply through both claim paths and checks the HUD's text and picture, the
// success notice and the form that was sent.
TEST_F(ZELTGMShopViewTest, ClaimRepliesShowTheirHUDOnTheirQueue) {
  struct Case {
    Value reply;
    std::string text;
    bool successImage;
    bool marks;
  };
  // Status 200 counts as success as text or as a number. Status 500 shows a fixed text in place of
  // the server's message, with the success picture but without marking anything. Status 400 shows
  // the server's message, or the general network text when there is none.
  const std::vector<Case> cases = {
      {Value::dict({{"status", "200"}, {"msg", "ok"}}), "领取成功", true, true},
      {Value::dict({{"status", 200}}), "领取成功", true, true},
      {Value::dict({{"status", "500"}, {"msg", "不够"}}), "还未达到开启要求", true, false},
      {Value::dict({{"status", "400"}, {"msg", "已领取"}}), "已领取", false, false},
      {Value::dict({{"status", "400"}}), "网络请求发生未知错误，请稍后再试！", false, false},
  };
  for (ZELTStoreLayout layout : kBothTwins) {
    for (bool vip : {false, true}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(layoutName(layout)) + (vip ? " VIP " : " GM ") +
                     os::describe(c.reply));
        const char* path = vip ? "store/getvip" : "store/getgm";
        game_.reply(path, c.reply);
        HallSetup setup;
        setup.shopType = "9";
        auto hall = open(layout, setup);
        // The first two tabs are GM and VIP. The page must be in front for its claim button to be
        // tapped; for GM it already is.
        ASSERT_TRUE(os::testing::tap(hall->btnArray()[vip ? 1 : 0]));
        auto page = vip ? hall->vipView() : hall->gmShopView();
        // Holds -1 while no notice has come, then 1 for the main thread or 0 for another. It is
        // atomic because the notice arrives on the reply's queue.
        std::atomic<int> onMain{-1};
        auto& center = os::foundation::NotificationCenter::defaultCenter();
        // The address of this local is the observer's identity. The observer is removed at the end
        // of the pass, before the locals its callback refers to go away.
        int observer = 0;
        center.addObserver(&observer, page->kind().successNotification, nullptr,
                           [&](const os::foundation::Notification&) {
                             onMain = os::dispatch::isMainThread() ? 1 : 0;
                           });
        // Requests add up over the cases, so the new claim is recognised as one more than this
        // count.
        const std::size_t before = game_.requestCount(path);
        ASSERT_TRUE(os::testing::tap(page->claimButton()));
        ASSERT_TRUE(waitFor([&] { return game_.requestCount(path) == before + 1; }));
        ASSERT_TRUE(waitForHUD(c.text));
        EXPECT_EQ(ZELTProgressHUD::sharedView()->imageView()->image(),
                  c.successImage ? success_ : error_);
        if (c.marks) {
          // Posted on the reply's queue just after the HUD shows.
          ASSERT_TRUE(waitFor([&] { return onMain.load() != -1; }));
          EXPECT_EQ(onMain.load(), 0) << "posted on the reply's queue";
        } else {
          EXPECT_EQ(onMain.load(), -1);
        }
        const auto form = game_.lastRequestTo(path)->form;
        // The token, user and role are those open() set on the hall. The level is the chosen
        // category's: 5 for VIP and 1 for GM.
        EXPECT_EQ(form, (std::map<std::string, std::string>{{"token", "tok"},
                                                            {"super_user_id", "u1"},
                                                            {"role_id", "sr1"},
                                                            {"level", vip ? "5" : "1"},
                                                            {"server_id", "s1"}}));
        center.removeObserver(&observer);
        // The first two cases expect the same text, so a HUD left standing could satisfy the next
        // wait before its own reply came.
        ZELTProgressHUD::dismiss();
        hall->closeClick();
        os::testing::runUntilIdle();
      }
    }
  }
}

TEST_F(ZELTGMShopViewTest, ARepeatedClaimSendsTheSameFormAndAClaimMarksTheCategoryChosenAtTheTap) {
  for (ZELTStoreLayout layout : kBothTwins) {
    SCOPED_TRACE(layoutName(layout));
    HallSetup setup;
    setup.shopType = "9";
    // Two categories with different levels, so both the form and the mark show which one a claim
    // was for.
    setup.gm = Value::array({category("11", "1", "0", Value::array({item("1")})),
                             category("12", "2", "0", Value::array({item("2")}))});
    // The waits below count requests from zero, so those of the previous layout are cleared first.
    game_.clearRequests();
    std::atomic<int> successes{0};
    // Counts the success notices, so the test can wait for the third before it closes the hall.
    os::foundation::NotificationCenter::defaultCenter().addObserver(
        &successes, ZELTPrivilegeKind::gm().successNotification, nullptr,
        [&](const os::foundation::Notification&) { ++successes; });
    auto hall = open(layout, setup);
    const auto& page = hall->gmShopView();
    auto grid = page->grid();
    // Claim on the first category, and while the reply is on its way move
    // to the second.
    os::testing::HttpFault slow;
    // The fault applies once: the first claim's reply is held back for half a second, and the
    // later claims are answered without delay.
    slow.delay = 0.5;
    slow.times = 1;
    game_.fault("store/getgm", slow);
    ASSERT_TRUE(os::testing::tap(page->claimButton()));
    // Calls the table's selection handler directly, which moves the page to the second category
    // while the first claim is still unanswered.
    page->menu()->tableView_didSelectRowAtIndexPath(*page->menu()->tableView(),
                                                    os::ui::IndexPath(0, 1));
    ASSERT_EQ(os::describe(page->model()->categoryid), "12");
    ASSERT_TRUE(waitForHUD("领取成功"));
    // The mark must land on row 0, although the page now shows category 12. It is waited for
    // because the notice is posted after the HUD appears.
    ASSERT_TRUE(waitFor([&] { return os::describe(grid->secondMArr()[0]["is_get"]) == "1"; }));
    EXPECT_EQ(os::describe(grid->secondMArr()[1]["is_get"]), "0");
    // Again, now for the second: the same form but for its level.
    ZELTProgressHUD::dismiss();
    ASSERT_TRUE(os::testing::tap(page->claimButton()));
    // Tapped twice in a row without waiting, so both claims are sent from the same state. With the
    // delayed one that makes three requests.
    ASSERT_TRUE(os::testing::tap(page->claimButton()));
    ASSERT_TRUE(waitFor([&] { return game_.requestCount("store/getgm") == 3; }));
    auto claims = game_.requestsTo("store/getgm");
    EXPECT_EQ(claims[1].form, claims[2].form);
    EXPECT_EQ(claims[1].form.at("level"), "2");
    EXPECT_EQ(claims[0].form.at("level"), "1");
    ASSERT_TRUE(waitFor([&] { return os::describe(grid->secondMArr()[1]["is_get"]) == "1"; }));
    // Every reply is in before the hall goes: the next hall's grid would
    // hear a late one.
    ASSERT_TRUE(waitFor([&] { return successes.load() == 3; }));
    os::foundation::NotificationCenter::defaultCenter().removeObserver(&successes);
    hall->closeClick();
    os::testing::runUntilIdle();
  }
}

// A category with null items leaves the page without a model, and a claim made then must not reach
// the server.
TEST_F(ZELTGMShopViewTest, AClaimWithoutAChosenItemSendsNothing) {
  HallSetup setup;
  setup.gm = Value::array({category("11", "1", "0", Value::null())});
  setup.shopType = "9";
  auto hall = open(ZELTStoreLayout::Landscape, setup);
  EXPECT_EQ(hall->gmShopView()->model(), nullptr);
  hall->toGetClick();
  // Gives a stray request time to arrive; counting straight after the click would pass even if one
  // were on its way.
  settle();
  EXPECT_EQ(game_.requestCount("store/getgm"), 0u);
  hall->closeClick();
  os::testing::runUntilIdle();
}

}  // namespace
