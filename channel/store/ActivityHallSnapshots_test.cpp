// Snapshots of the activity hall on every tab in both layouts, kept in the
// build folder under CTest (elsewhere in the temporary folder) so they can
// be looked at: activity_hall_<tab>_<layout>.png. The bundle's artwork here
// is the stand-in's flat pictures; a few pixels are checked against the
// colours the hall gives its parts.
#include <gtest/gtest.h>

#include <string>

#include "channel/ZELTCountdown.h"
#include "channel/store/StoreSnapshotSupport_test.h"
#include "channel/store/StoreTestSupport_test.h"
#include "channel/store/ZELTGMShopView.h"
#include "channel/store/ZELTLevelStoreController.h"
#include "channel/store/ZELTPrivilegePanes.h"
#include "channel/store/ZELTStoreScreenFactory.h"
#include "channel/store/testing/ZELTVoucherViewRecorder.h"

namespace {

using os::Value;
using store_testing::kUserInfo;
using store_testing::Pixel;
using store_testing::pixelAt;
using store_testing::snapshotPath;
using store_testing::StoreTest;

// Prepares the artwork, the bundle settings and the server replies before a hall exists, so that
// each tab finds its data when it is tapped. The test builds one hall for each layout and keeps it
// in hall_, where TearDown can reach it if an assertion ends the test early.
class ActivityHallSnapshotsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    writeArtwork({"gmbtn", "gmbtnsel", "vipgiftbtn", "vipgiftbtnsel", "xianshibtn", "xianshibtnsel",
                  "128btn", "128btnsel", "xggift", "xggiftsel", "desc", "getbtn", "chargebtn",
                  "totalmoneybg", "albuy"});
    env_.write("Bundle/ZELTPLIST.plist",
               store_testing::plist("<key>game_id</key><string>1001</string>"
                                    "<key>openRecharge</key><string>1</string>"));
    auto items = [this](const char* first, const char* second) {
      return Value::array(
          {ChannelGameServer::privilegeItem(first, "钻石", "100", game_.iconURL(first),
                                            "游戏内通用货币, 可在商城中购买道具"),
           ChannelGameServer::privilegeItem(second, "金币", "5000", game_.iconURL(second),
                                            "金币")});
    };
    // The flag picks the list: false sets the one with the month and week cards, true the VIP one.
    game_.setPrivilegeList(
        false, Value::array({ChannelGameServer::privilegeCategory("11", "月卡特权", "1", "1",
                                                                  items("g1", "g2"), "每月领取"),
                             ChannelGameServer::privilegeCategory("12", "周卡特权", "2", "0",
                                                                  items("g3", "g4"), "每周领取")}));
    game_.setPrivilegeList(true, Value::array({ChannelGameServer::privilegeCategory(
                                     "21", "VIP1", "1", "0", items("v1", "v2"), "VIP1 专享")}));
    game_.reply("menu/new", Value::dict({{"status", "200"},
                                         {"time", Value::dict({{"time_shop_refresh", 125}})}}));
  }
  void TearDown() override {
    // Timers belong to the shared countdown and would outlive the hall. The refresh key comes from
    // the hall's own view, so it must be read before hall_ is reset. After a full run hall_ is
    // already null and this step is skipped.
    if (hall_) ZELTCountdown::shareInstance().cancelTimer(hall_->timeStoreView()->refreshKey());
    // The level rows' keys are built from index paths alone, so they can be cancelled without a
    // hall; this covers row 0 of sections 0 to 2.
    for (int s = 0; s < 3; ++s) {
      ZELTCountdown::shareInstance().cancelTimer(
          ZELTLevelStoreController::rowKey(os::ui::IndexPath(s, 0)));
    }
    // The hall is let go before the base class takes down what it set up.
    hall_.reset();
    StoreTest::TearDown();
  }
  // The lists as the channel core has them: the stand-in's replies' "list".
  Value list(const char* path) {
    os::testing::HttpRequestRecord request;
    request.method = "GET";
    request.path = std::string("/") + path;
    return game_.defaultReplyFor(request).json["data"]["list"];
  }
  ZELTVoucherViewRecorder vouchers_;
  std::shared_ptr<ZELTGMShopView> hall_;
};

TEST_F(ActivityHallSnapshotsTest, EveryTabInBothLayouts) {
  for (ZELTStoreLayout layout : {ZELTStoreLayout::Landscape, ZELTStoreLayout::Portrait}) {
    SCOPED_TRACE(layoutName(layout));
    useLayout(layout);
    window_->setBackgroundColor(os::ui::Color::colorWithRed(0.2, 0.3, 0.5, 1));
    ZELTStoreScreenFactory factory;
    // The voucher tab gets the recorder's view through this maker, which must be set before the
    // hall is made.
    factory.setVoucherViewMaker(vouchers_.maker());
    hall_ = std::dynamic_pointer_cast<ZELTGMShopView>(factory.makeGMShopView(layout));
    // The cast gives null for any other view type, and the assertion stops the test before the
    // calls below use it.
    ASSERT_NE(hall_, nullptr);
    hall_->setShop_type("3");
    hall_->setResponseArray(list("store/gmgoods"));
    hall_->setVIPArray(list("store/vipgoods"));
    // Five entries for the five tabs visited below, whose indexes run from 0 to 4.
    hall_->setMenuBtnArray(Value::array({"1", "2", "3", "4", "8"}));
    hall_->setGmdesc("GM特权每日限领一次");
    hall_->setVipdesc("VIP特权每日限领一次");
    hall_->setGmtotal_money("128");
    hall_->setViptotal_money("648");
    hall_->setUserInfo(kUserInfo);
    hall_->setRoleid("sr1");
    hall_->show();
    settle();
    struct Tab {
      std::size_t index;
      const char* name;
    };
    // The index is a place in btnArray counted from 0, not a menu id. The visit starts at index 2
    // and goes on with 0, so the first two pages are reached by a real change of tab.
    for (const Tab& tab :
         {Tab{2, "time"}, Tab{0, "gm"}, Tab{1, "vip"}, Tab{3, "level"}, Tab{4, "voucher"}}) {
      SCOPED_TRACE(tab.name);
      // at() throws if the hall made fewer buttons than expected, so a missing tab fails here and
      // does not read past the end.
      ASSERT_TRUE(os::testing::tap(hall_->btnArray().at(tab.index)));
      settle();
      const std::string name = std::string(tab.name);
      // Each tab is photographed only once its own content has come: two gifts for "time", at
      // least one for "level", a loaded icon for "gm" and "vip". The voucher tab has no such wait,
      // as its view comes from the recorder.
      if (name == "time") {
        ASSERT_TRUE(waitFor(
            [&] { return hall_->timeStoreView()->giftVC()->giftModelArray().size() == 2; }));
      } else if (name == "level") {
        ASSERT_TRUE(
            waitFor([&] { return !hall_->levelStoreView()->giftVC()->giftModelArray().empty(); }));
      } else if (name == "gm" || name == "vip") {
        auto page = name == "gm" ? hall_->gmShopView() : hall_->vipView();
        ASSERT_TRUE(waitFor([&] {
          // Cells appear during layout, so each try lays the window out first. Without that the
          // lookup could go on returning null after the data had arrived.
          window_->layoutIfNeeded();
          auto tile = std::dynamic_pointer_cast<ZELTPrivilegeDetailCell>(
              page->grid()->collectionView()->cellForItemAtIndexPath(os::ui::IndexPath(0, 1)));
          // The second tile is the one awaited; it needs both a cell and an icon image before the
          // picture is taken.
          return tile && tile->icon()->image();
        }));
      }
      settle();
      // At scale 1 a point in the window is one pixel, so converted points can be used directly.
      // The file saved below is drawn separately at scale 2.
      auto picture = os::ui::snapshotImage(*window_, 1);
      ASSERT_TRUE(picture);
      if (name == "gm" || name == "vip") {
        auto page = name == "gm" ? hall_->gmShopView() : hall_->vipView();
        // No tile has been tapped, so item 0 is the one the page chose by itself.
        auto tile = page->grid()->collectionView()->cellForItemAtIndexPath(os::ui::IndexPath(0, 0));
        ASSERT_NE(tile, nullptr);
        // The chosen tile is teal, the others light grey; the total is white text
        // on its picture.
        EXPECT_EQ(pixelAt(picture, tile->convertPointToView({60, 3}, window_.get())),
                  (Pixel{17, 204, 177}));
        auto other =
            page->grid()->collectionView()->cellForItemAtIndexPath(os::ui::IndexPath(0, 1));
        EXPECT_EQ(pixelAt(picture, other->convertPointToView({60, 3}, window_.get())),
                  (Pixel{241, 241, 241}));
      }
      // The panel is white where nothing lies on it: just below the tab row's middle.
      EXPECT_EQ(pixelAt(picture, hall_->backbg()->convertPointToView({3, 27}, window_.get())),
                (Pixel{255, 255, 255}));
      // The tab and the layout are both in the name, so the ten pictures do not overwrite each
      // other.
      ASSERT_TRUE(os::ui::snapshot(window_,
                                   snapshotPath(std::string("activity_hall_") + tab.name + "_" +
                                                layoutName(layout) + ".png"),
                                   2));
    }
    // TearDown sees at most the last hall, so each pass cancels its own refresh timer while the
    // view can still give the key.
    ZELTCountdown::shareInstance().cancelTimer(hall_->timeStoreView()->refreshKey());
    hall_->closeClick();
    // Lets the closing finish while hall_ still holds the view; the next layout then starts with
    // an empty window.
    settle();
    hall_.reset();
  }
}

}  // namespace
