// Snapshots of the start-up notice, a gift pop-up, the voucher tab and a
// playing trailer, kept in the build folder under CTest (elsewhere in the
// temporary folder) so they can be looked at. The bundle's artwork is the
// stand-in's flat pictures; a few pixels are checked against the colours
// the screens give their parts.
#include <gtest/gtest.h>

#include <string>

#include "channel/ZELTServerConfig.h"
#include "channel/store/StoreSnapshotSupport_test.h"
#include "channel/store/StoreTestSupport_test.h"
#include "channel/store/VORNNoticeView.h"
#include "channel/store/ZELTFreeVedioView.h"
#include "channel/store/ZELTLuckyPlayerView.h"
#include "channel/store/ZELTStoreScreenFactory.h"
#include "channel/store/ZELTVoucherView.h"
#include "os/media/testing/TrailerMuxer.h"
#include "tests/servers/VoucherPageServer.h"

namespace {

using os::Value;
using store_testing::artworkColour;
using store_testing::Pixel;
using store_testing::pixelAt;
using store_testing::snapshotPath;
using store_testing::StoreTest;

// Adds the pop-ups' artwork and a local voucher page server to the store fixture. All screens
// share one window with a blue-grey background, so a part that was not drawn does not pass for a
// white one.
class GiftPopupSnapshotsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    writeArtwork({"img_luckbg", "img_luckbtn", "vediobtn", "vedioclose"});
    // The server has to be running before its host is handed to the configuration on the next
    // line.
    ASSERT_TRUE(voucher_.start());
    ZELTServerConfig::sharedInstance().setVoucherPageHost(voucher_.host());
    window_->setBackgroundColor(os::ui::Color::colorWithRed(0.2, 0.3, 0.5, 1));
  }
  // Empties the queues and lays the window out before drawing, so pending changes are in the
  // picture. The file and the returned image are two drawings at the same scale, 1, so the pixels
  // checked are those one sees in the file.
  os::ui::ImagePtr snap(const std::string& name) {
    os::testing::runUntilIdle();
    window_->layoutIfNeeded();
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be used
    // in a function that returns an image.
    EXPECT_TRUE(os::ui::snapshot(window_, snapshotPath(name), 1));
    return os::ui::snapshotImage(*window_, 1);
  }
  // The same three gifts fill the pop-up, the voucher tab and the trailer, which takes them as
  // JSON text and not as an array.
  static Value gifts() {
    return Value::array({ChannelGameServer::gift("1", "钻石", "100"),
                         ChannelGameServer::gift("2", "金币", "5000"),
                         ChannelGameServer::gift("3", "体力", "20")});
  }
  ZELTStoreScreenFactory factory_;
  VoucherPageServer voucher_;
};

// Four screens are shown one after another in the same window. Each is dismissed or removed before
// the next, or it would lie over the points checked later.
TEST_F(GiftPopupSnapshotsTest, NoticeLuckyPopupVoucherTabAndPlayingTrailer) {
  // The link notice on a notched portrait phone.
  useLayout(ZELTStoreLayout::Portrait, 375, 812);
  auto notice = std::dynamic_pointer_cast<VORNNoticeView>(factory_.makeNoticeView());
  notice->setNotice_type("3");
  notice->setNotice_title("更新公告");
  // The content is itself JSON text holding the message, the words of the link and its address, so
  // it has to be encoded before it is set.
  notice->setNotice_content(ChannelGameServer::jsonText(
      Value::dict({{"content", "亲爱的玩家：新版本已上线，活动详情请点击查看详情了解。"},
                   {"url_content", "查看详情"},
                   {"url", "https://example.test/notes"}})));
  notice->show();
  auto picture = snap("gift-notice.png");
  // With a null target the point is converted to window coordinates, which match the picture's
  // pixels at scale 1.
  const os::ui::Point title = notice->convertPointToView(os::ui::Point{20, 20}, nullptr);
  EXPECT_EQ(pixelAt(picture, title), (Pixel{246, 71, 32}));
  const os::ui::Point button = notice->convertPointToView(os::ui::Point{8, 260}, nullptr);
  EXPECT_EQ(pixelAt(picture, button), (Pixel{255, 255, 255}));
  notice->sureBtnClick();

  // The lucky-player pop-up in landscape.
  useLayout(ZELTStoreLayout::Landscape);
  auto lucky = std::dynamic_pointer_cast<ZELTLuckyPlayerView>(
      factory_.makeLuckyPlayerView(ZELTStoreLayout::Landscape));
  lucky->setPlayerDic(Value::dict({{"title", "恭喜成为今日幸运玩家"}, {"items", gifts()}}));
  lucky->setType("luck");
  lucky->show();
  picture = snap("gift-lucky.png");
  // Both points are checked against the flat colour of the artwork file, so a match shows that the
  // right picture lies there: the background at one, the button at the other.
  EXPECT_EQ(pixelAt(picture, lucky->convertPointToView(os::ui::Point{450, 250}, nullptr)),
            artworkColour("img_luckbg"));
  EXPECT_EQ(pixelAt(picture, lucky->convertPointToView(os::ui::Point{155, 272}, nullptr)),
            artworkColour("img_luckbtn"));
  lucky->dissMiss();

  // The voucher tab with its daily gift box.
  auto tab = ZELTVoucherView::make();
  // This gives a frame of 607 by 315 points that starts 30 points from the top.
  tab->setFrame(os::ui::Rect(0, 30, 667 - 60, 375 - 60));
  tab->setBackgroundColor(os::ui::Color::whiteColor());
  // The tab is put into the window directly and not through a show call, so it must also be taken
  // out by hand below.
  window_->addSubview(tab);
  tab->setPlayerDic(
      Value::dict({{"title", "每日礼包"}, {"content", "登录即领"}, {"items", gifts()}}));
  picture = snap("gift-voucher-tab.png");
  const os::ui::Point box = tab->dayGiftView()->convertPointToView(os::ui::Point{4, 190}, nullptr);
  EXPECT_EQ(pixelAt(picture, box), (Pixel{202, 236, 248}));
  const os::ui::Point claim = tab->closeBtn()->convertPointToView(os::ui::Point{4, 17}, nullptr);
  EXPECT_EQ(pixelAt(picture, claim), (Pixel{17, 204, 177}));
  tab->removeFromSuperview();

  // A trailer playing, its counter at the top right.
  auto bytes = os::media::testing::trailerBytes(20);
  // Without trailer bytes there is nothing to serve, and the next line would read through an empty
  // result.
  ASSERT_TRUE(bytes);
  game_.replyRaw("trailers/20.mkv", std::string(bytes->begin(), bytes->end()), 200,
                 "video/x-matroska");
  auto player = ZELTFreeVedioView::make();
  player->setPlayerDic(Value::dict({{"game_name", "试玩游戏"},
                                    {"game_desc", "一款好玩的游戏"},
                                    {"video_time", "15"},
                                    {"video_url", game_.url("trailers/20.mkv")},
                                    {"items", ChannelGameServer::jsonText(gifts())}}));
  player->show();
  // Showing the view is not enough; the start icon has to be tapped before the player is waited
  // for.
  player->tapStartIcon();
  // The status leaves Unknown when loading has ended, whether well or badly. Waiting for it before
  // the clock is moved lets the three seconds below count as playing time.
  ASSERT_TRUE(
      waitFor([&] { return player->player()->status() != os::media::PlayerStatus::Unknown; }));
  os::testing::runUntilIdle();
  os::testing::advance(3);
  // The counter runs down from video_time: 15 less the 3 seconds advanced leaves 12.
  EXPECT_EQ(player->counterLabel()->text(), "12s |");
  picture = snap("gift-trailer-playing.png");
  EXPECT_EQ(pixelAt(picture, {10, 10}), (Pixel{0, 0, 0}));              // the player's picture
  // y is 370, five points above the lower edge of the 375-point-high landscape window.
  EXPECT_EQ(pixelAt(picture, {300, 375 - 5}), (Pixel{255, 255, 255}));  // the info bar
  player->dissMiss();
}

}  // namespace
