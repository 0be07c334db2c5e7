// Snapshots of the store screens in both layouts, kept in the build folder
// under CTest (elsewhere in the temporary folder) so they can be looked at.
// The bundle's artwork here is the stand-in's flat pictures; a few pixels
// are checked against the colours the screens give their parts.
#include <gtest/gtest.h>

#include <string>

#include "channel/ZELTCountdown.h"
#include "channel/store/StoreSnapshotSupport_test.h"
#include "channel/store/StoreTestSupport_test.h"
#include "channel/store/ZELTGiftCell.h"
#include "channel/store/ZELTLevelCell.h"
#include "channel/store/ZELTLevelPopView.h"
#include "channel/store/ZELTLevelstoreView.h"
#include "channel/store/ZELTTimePopView.h"
#include "channel/store/ZELTTimeStoreView.h"
#include "channel/store/ZELTVerLevelstoreView.h"
#include "channel/store/ZELTVerticalTimeStoreView.h"

namespace {

using os::Value;
using store_testing::kUserInfo;
using store_testing::Pixel;
using store_testing::pixelAt;
using store_testing::snapshotPath;
using store_testing::StoreTest;

// Adds to the store fixture the replies and the background picture that the tabs need, and stops
// the row timers afterwards.
class StoreSnapshotsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Kept in a local so that begin() and end() below belong to the same bytes.
    const os::Data gif = ChannelGameServer::pictureGIF();
    env_.write("Bundle/ZELTLight.bundle/timepopbg.gif", std::string(gif.begin(), gif.end()));
    auto gift = [this](const char* mid, const char* name, const char* amount) {
      return Value::dict({{"mid", mid},
                          {"amount", amount},
                          {"name", name},
                          {"icon", game_.iconURL(std::string("gift") + mid)}});
    };
    Value gifts = Value::array({gift("1001", "钻石", "100"), gift("1002", "金币", "5000")});
    // The first pack is still to buy and has two gifts; the second is bought and has none. "items"
    // is a JSON text inside the reply, not an array, so the gifts are serialised before they go
    // in.
    game_.reply(
        "levelstore/goodsnew",
        ChannelGameServer::accepted(Value::dict(
            {{"notice_content", "等级礼包限时购买"},
             {"list", Value::array({Value::dict({{"good_id", "801"},
                                                 {"good_name", "30级礼包"},
                                                 {"is_buy", "0"},
                                                 {"items", ChannelGameServer::jsonText(gifts)},
                                                 {"lost_time", "3725"},
                                                 {"money", "30"}}),
                                    Value::dict({{"good_id", "802"},
                                                 {"good_name", "40级礼包"},
                                                 {"is_buy", "1"},
                                                 {"items", "[]"},
                                                 {"money", "68"}})})}})));
    game_.reply("menu/new", Value::dict({{"status", "200"},
                                         {"time", Value::dict({{"time_shop_refresh", 125}})}}));
  }
  // The countdown is one shared instance that outlives the test, so timers kept under the keys of
  // row 0 in sections 0 to 2 are cancelled here, before the base clears the rest.
  void TearDown() override {
    for (int s = 0; s < 3; ++s) {
      ZELTCountdown::shareInstance().cancelTimer("cell" + os::ui::IndexPath(s, 0).description());
    }
    StoreTest::TearDown();
  }
};

// For each layout the level tab is filled, checked, pictured and removed before the time tab takes
// its place on the same window.
TEST_F(StoreSnapshotsTest, TheTabsInBothLayouts) {
  for (ZELTStoreLayout layout : {ZELTStoreLayout::Landscape, ZELTStoreLayout::Portrait}) {
    SCOPED_TRACE(layoutName(layout));
    useLayout(layout);
    window_->setBackgroundColor(os::ui::Color::whiteColor());
    const bool portrait = layout == ZELTStoreLayout::Portrait;

    std::shared_ptr<ZELTLevelstoreView> level =
        portrait ? ZELTVerLevelstoreView::make() : ZELTLevelstoreView::make();
    level->setUserInfo(kUserInfo);
    window_->addSubview(level);
    level->setFrame(os::ui::Rect(0, 0, 60, 60));
    window_->layoutIfNeeded();
    // The model count shows that the reply has been read; settle() then waits for the loads still
    // running and lays the rows out, so that the table can hand out a cell.
    ASSERT_TRUE(waitFor([&] { return level->giftVC()->giftModelArray().size() == 2; }));
    settle();
    auto cell = std::dynamic_pointer_cast<ZELTLevelCell>(
        level->giftVC()->tableView()->cellForRowAtIndexPath(os::ui::IndexPath(0, 0)));
    ASSERT_NE(cell, nullptr);
    // The pictures must be in the chips before the snapshot. The cast relies on fixView holding
    // only ZELTFixBtn views; with no chips at all the condition would hold at once.
    ASSERT_TRUE(waitFor([&] {
      for (const auto& chip : cell->fixView()->subviews()) {
        if (!static_cast<ZELTFixBtn&>(*chip).icon()->image()) return false;
      }
      return true;
    }));
    // Scale 1 makes one point one pixel, which pixelAt needs to find the place by its point. The
    // files kept for viewing are drawn separately at scale 2.
    auto picture = os::ui::snapshotImage(*window_, 1);
    ASSERT_TRUE(picture);
    // Taken close to the button's corner and converted to window coordinates, since the picture is
    // of the whole window.
    const os::ui::Point buy =
        cell->buyBtn()->convertPointToView(os::ui::Point{3, 3}, window_.get());
    EXPECT_EQ(pixelAt(picture, buy), (Pixel{17, 204, 177}));
    // The layout's name is part of the file name, so the second pass does not overwrite the first
    // one's picture.
    ASSERT_TRUE(os::ui::snapshot(
        window_, snapshotPath(std::string("store_level_tab_") + layoutName(layout) + ".png"), 2));
    level->removeFromSuperview();

    std::shared_ptr<ZELTTimeStoreView> time =
        portrait ? ZELTVerticalTimeStoreView::make() : ZELTTimeStoreView::make();
    time->setUserInfo(kUserInfo);
    time->setRoleid("sr1");
    time->setFrame(window_->bounds());
    window_->addSubview(time);
    window_->layoutIfNeeded();
    ASSERT_TRUE(waitFor([&] { return time->giftVC()->giftModelArray().size() == 2; }));
    settle();
    // Each pack has a section of its own here, so the second pack is section 1, row 0.
    ASSERT_EQ(time->giftVC()->tableView()->numberOfSections(), 2);
    // The label is filled later than the rows, so the picture waits until it has a text.
    ASSERT_TRUE(waitFor([&] { return !time->countLabel()->text().empty(); }));
    auto timePicture = os::ui::snapshotImage(*window_, 1);
    auto pack = std::dynamic_pointer_cast<ZELTGiftCell>(
        time->giftVC()->tableView()->cellForRowAtIndexPath(os::ui::IndexPath(1, 0)));
    ASSERT_NE(pack, nullptr);
    const auto& slotChip = pack->fixView()->subviews().back();  // the empty slot
    const os::ui::Point slot = slotChip->convertPointToView(os::ui::Point{2, 20}, window_.get());
    EXPECT_EQ(pixelAt(timePicture, slot), (Pixel{241, 241, 241}));
    ASSERT_TRUE(os::ui::snapshot(
        window_, snapshotPath(std::string("store_time_tab_") + layoutName(layout) + ".png"), 2));
    // Tapping the empty slot opens the chooser, which the cell then holds as its alert.
    ASSERT_TRUE(os::testing::tap(slotChip));
    window_->layoutIfNeeded();
    ASSERT_NE(pack->alert(), nullptr);
    ASSERT_TRUE(os::ui::snapshot(
        window_, snapshotPath(std::string("store_chooser_") + layoutName(layout) + ".png"), 2));
    pack->alert()->dissmiss();
    // TearDown cancels only the row keys, so the tab's own refresh timer is stopped here, before
    // the next layout builds another tab.
    ZELTCountdown::shareInstance().cancelTimer(time->refreshKey());
    time->removeFromSuperview();
  }
}

// Only the offer has a pixel check; for the banner the test asks no more than that the picture can
// be written.
TEST_F(StoreSnapshotsTest, TheOfferAndTheBanner) {
  useLayout(ZELTStoreLayout::Landscape);
  // About (51, 77, 128) in 0..255, so the ground cannot be mistaken for the (230, 80, 40) expected
  // below if the offer's picture is not drawn.
  window_->setBackgroundColor(os::ui::Color::colorWithRed(0.2, 0.3, 0.5, 1));
  auto offer = ZELTLevelPopView::make();
  offer->setAdPic(game_.gifURL("offer"));
  offer->setItems(
      ChannelGameServer::jsonText(Value::array({ChannelGameServer::gift("1001", "钻石", "100"),
                                                ChannelGameServer::gift("1002", "金币", "5")})));
  offer->show();
  ASSERT_TRUE(waitFor([&] { return offer->adImge()->animatedImage() != nullptr; }));
  window_->layoutIfNeeded();
  auto picture = os::ui::snapshotImage(*window_, 1);
  // The offer's picture: the first frame of the stand-in's GIF.
  const os::ui::Point ad =
      offer->adImge()->convertPointToView(os::ui::Point{126, 64}, window_.get());
  EXPECT_EQ(pixelAt(picture, ad), (Pixel{230, 80, 40}));
  ASSERT_TRUE(os::ui::snapshot(window_, snapshotPath("store_level_offer.png"), 2));
  // Closed before the banner goes up on the same window.
  offer->dissMiss();

  auto banner = ZELTTimePopView::make();
  // Centres the 300-point banner: in a window 667 points wide it starts at 183.5.
  banner->setFrame(os::ui::Rect((window_->bounds().size.width - 300) / 2, 0, 300, 75));
  window_->addSubview(banner);
  // Set by hand, so the picture does not depend on a running countdown.
  banner->lastTimeLabel()->setText("3秒后自动关闭");
  window_->layoutIfNeeded();
  ASSERT_TRUE(os::ui::snapshot(window_, snapshotPath("store_time_banner.png"), 2));
}

}  // namespace
