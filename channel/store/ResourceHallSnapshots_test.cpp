// Snapshots of the resource hall in both twins and of a turntable in the
// middle of a spin, kept in the build folder under CTest (elsewhere in the
// temporary folder) so they can be looked at. The bundle's artwork here is
// the stand-in's flat pictures; a few pixels are checked against them.
#include <gtest/gtest.h>

#include <string>

#include "channel/store/ResourceHallTestSupport_test.h"
#include "channel/store/StoreSnapshotSupport_test.h"
#include "channel/store/ZELTInfiniterItem.h"
#include "channel/store/ZELTTurnOneGiftPopView.h"

namespace {

using os::Value;
using resource_testing::Kind;
using resource_testing::ResourceHallTest;
using store_testing::artworkColour;
using store_testing::pixelAt;
using store_testing::snapshotPath;

// Builds its own goods reply on top of the shared fixture, because the plain `good` entries carry
// an empty `prop_img` and would give the cards no icon to draw.
class ResourceHallSnapshotsTest : public ResourceHallTest {
 protected:
  // Goods with icons and both kinds of buttons.
  Value goods() {
    Value first = resource_testing::good("501", "0").mutableCopy();
    first.dictStorage()->set("prop_img", game_.iconURL("gem"));
    // Bought, with `is_coin` "0", `is_welfare` "1" and `is_superwelfare` "0", so one card shows a
    // reward still on offer beside one already claimed. The test samples this card at index 1.
    Value second = resource_testing::good("502", "1", "0", "1", "0").mutableCopy();
    second.dictStorage()->set("prop_img", game_.iconURL("gold"));
    return ChannelGameServer::accepted(Value::dict({{"list", Value::array({first, second, first})},
                                                    {"rule_content", "每日可购买一次"},
                                                    {"notice", "无限资源限时开放"}}));
  }
};

TEST_F(ResourceHallSnapshotsTest, TheHallInBothTwinsAndATurntableMidSpin) {
  for (ZELTStoreLayout layout : {ZELTStoreLayout::Landscape, ZELTStoreLayout::Portrait}) {
    SCOPED_TRACE(layoutName(layout));
    useScreen(layout);
    window_->setBackgroundColor(os::ui::Color::colorWithRed(0.2, 0.3, 0.5, 1));
    // The screen is set before this, as the fixture starts in landscape. The call also waits for
    // both turntables' first replies, which the spin below relies on.
    auto hall = openHall(layout, goods());
    // The icon arrives asynchronously, so a picture taken at once could miss it.
    ASSERT_TRUE(waitFor([&] { return hall->cards()[0]->prop_img()->image() != nullptr; }));
    window_->layoutIfNeeded();
    auto picture = os::ui::snapshotImage(*window_, 1);
    ASSERT_TRUE(picture);
    const auto& card = hall->cards()[1];
    // The point is given in the card's own coordinates and converted to the window's, since the
    // picture is of the whole window. At scale 1 a window point is also a pixel.
    EXPECT_EQ(
        pixelAt(picture, card->convertPointToView(os::ui::Point{card->frame().size.width / 2, 170},
                                                  window_.get())),
        artworkColour(layout == ZELTStoreLayout::Portrait ? "verrehallitembg" : "rehallitembg"));
    EXPECT_EQ(
        pixelAt(picture, card->coinBtn()->convertPointToView(os::ui::Point{12, 3}, window_.get())),
        artworkColour("rehallbtn"));
    EXPECT_EQ(pixelAt(picture,
                      card->welfareBtn()->convertPointToView(os::ui::Point{12, 3}, window_.get())),
              artworkColour("rehallbtnalget"));
    ASSERT_TRUE(os::ui::snapshot(
        window_, snapshotPath(std::string("resource_hall_") + layoutName(layout) + ".png"), 2));

    // The super-welfare tab with its bar, then the welfare wheel mid-spin.
    hall->Clickrebtn(hall->rebtn3().get());
    ASSERT_TRUE(os::ui::snapshot(
        window_, snapshotPath(std::string("resource_super_") + layoutName(layout) + ".png"), 2));
    hall->Clickrebtn(hall->rebtn2().get());
    ASSERT_TRUE(os::testing::tap(hall->clickOneButton(Kind::Welfare)));
    os::testing::advance(1.0);
    // The clock first passes the tap's debounce. The button going disabled then marks the start of
    // the spin, from which the steps are counted.
    ASSERT_TRUE(waitFor([&] { return !hall->clickOneButton(Kind::Welfare)->isEnabled(); }));
    // Three steps of 0.08 s give 0.24 s; the extra 0.001 puts the clock just past the third step
    // and well before the fourth at 0.32 s. `litSector` would return -2 if an earlier sector had
    // stayed lit.
    os::testing::advance(3 * 0.08 + 0.001);
    ASSERT_EQ(litSector(hall, Kind::Welfare), 3);
    window_->layoutIfNeeded();
    auto spinning = os::ui::snapshotImage(*window_, 1);
    const auto& cells = hall->cellArray(Kind::Welfare);
    auto centreOf = [&](int i) {
      return cells[static_cast<std::size_t>(i)]->selectBtn()->convertPointToView(
          os::ui::Point{42, 30}, window_.get());
    };
    EXPECT_EQ(pixelAt(spinning, centreOf(3)), artworkColour("turnablechoose"));
    // An unlit sector as the counter-check: the highlight must not be drawn on the whole ring.
    EXPECT_NE(pixelAt(spinning, centreOf(5)), artworkColour("turnablechoose"));
    ASSERT_TRUE(os::ui::snapshot(
        window_, snapshotPath(std::string("resource_spin_") + layoutName(layout) + ".png"), 2));
    // Five more steps make eight in all, then the remaining work runs out so that the prize is on
    // screen.
    os::testing::advance(5 * 0.08 + 0.001);
    os::testing::runUntilIdle();
    window_->layoutIfNeeded();
    ASSERT_TRUE(os::ui::snapshot(
        window_, snapshotPath(std::string("resource_prize_") + layoutName(layout) + ".png"), 2));
    hall->closeClick();
    // The test holds no pointer to the prize pop-up, so it is found by class name. Both layouts
    // share one window, and a view left open here would appear in the next pass's pictures.
    for (const auto& view : os::testing::findViewsByClassName(window_, "ZELTTurnOneGiftPopView")) {
      std::static_pointer_cast<ZELTTurnOneGiftPopView>(view)->closeClick();
    }
    os::testing::runUntilIdle();
  }
}

}  // namespace
