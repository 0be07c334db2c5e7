/*
 * Checks the level-up offer through its view tree: where it stands, which tiles a gift list gives,
 * how odd field values read, which picture view an address shows and what the two buttons do. The
 * tests open the pop-up through one helper, then inspect or tap its views. Some children are found
 * by position, so these checks depend on the order in which the pop-up adds its subviews. Picture
 * requests go to the fixture's game server and are awaited, since the reply comes later than
 * show().
 */
#include "channel/store/ZELTLevelPopView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "channel/store/StoreTestSupport_test.h"
#include "os/testing/OddTextValues.h"
#include "os/ui/Label.h"

namespace {

using os::Value;
using store_testing::StoreTest;

class ZELTLevelPopViewTest : public StoreTest {
 protected:
  // The setters run before show(), which reads the address and the parsed gifts. The block writes
  // to events, so a test can tell whether it ran.
  std::shared_ptr<ZELTLevelPopView> offer(const std::string& adPic, const std::string& items) {
    auto pop = ZELTLevelPopView::make();
    pop->setAdPic(adPic);
    pop->setItems(items);
    pop->setCloseBlock([this] { events.push_back("close block"); });
    pop->show();
    return pop;
  }
  std::vector<os::ui::ViewPtr> tiles(const std::shared_ptr<ZELTLevelPopView>& pop) {
    // Skips the backdrop's first child, the picture view, which is added while the pop-up is
    // built; the tiles follow it in gift order.
    std::vector<os::ui::ViewPtr> out(pop->backbg()->subviews().begin() + 1,
                                     pop->backbg()->subviews().end());
    return out;
  }
  std::vector<std::string> events;
};

TEST_F(ZELTLevelPopViewTest, TheOfferStandsInTheMiddleOverItsCover) {
  useLayout(ZELTStoreLayout::Landscape, 375, 667);
  auto pop = offer("", "[]");
  // The screen is 667 wide and 375 high here: (667 - 326) / 2 = 170.5 and (375 - 326) / 2 = 24.5.
  EXPECT_EQ(pop->frame(), os::ui::Rect(170.5, 24.5, 326, 326));
  ASSERT_EQ(window_->subviews().size(), 2u);
  EXPECT_EQ(window_->subviews()[0], pop->coverView());
  EXPECT_EQ(pop->backbg()->frame(), os::ui::Rect(0, 50, 300, 230));
  EXPECT_TRUE(isArtwork(pop->backbg()->image(), "levelpopbg"));
  EXPECT_EQ(pop->mainImg()->frame(), os::ui::Rect(20, 26, 260, 136));
  EXPECT_EQ(pop->adImge()->frame(), os::ui::Rect(4, 4, 252, 128));
  EXPECT_EQ(pop->icon()->frame(), pop->adImge()->frame());
  // The point lies left of the pop-up, which starts at x 170.5, so only the cover can receive the
  // tap.
  EXPECT_TRUE(os::testing::tapAt(pop->coverView(), os::ui::Point{2, 2}));
  EXPECT_TRUE(events.empty());  // the cover takes the tap and does nothing
  EXPECT_EQ(pop->superview(), window_);
}

TEST_F(ZELTLevelPopViewTest, OneTileStandsPerGiftWithoutLimit) {
  std::vector<Value> gifts;
  for (int i = 0; i < 5; ++i) {
    gifts.push_back(ChannelGameServer::gift(std::to_string(i), "礼" + std::to_string(i), "9"));
  }
  struct Case {
    const char* title;
    std::string items;
    std::vector<double> xs;
  };
  // Expected positions are 15 + 70 per index. The fifth gift at 295 shows that the row does not
  // stop at four, and the last case is valid JSON whose top level is no array, which must give no
  // tile just like unreadable text.
  const Case cases[] = {
      {"four",
       ChannelGameServer::jsonText(Value::array({gifts[0], gifts[1], gifts[2], gifts[3]})),
       {15, 85, 155, 225}},
      {"five", ChannelGameServer::jsonText(Value::array(gifts)), {15, 85, 155, 225, 295}},
      {"empty", "[]", {}},
      {"not JSON", "礼包", {}},
      {"an object", "{\"mid\":\"1\"}", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    auto pop = offer("", c.items);
    std::vector<double> xs;
    for (const auto& tile : tiles(pop)) {
      xs.push_back(tile->frame().origin.x);
      EXPECT_EQ(tile->frame().size, (os::ui::Size{66, 66}));
    }
    EXPECT_EQ(xs, c.xs);
    // Removes the pop-up so the next case does not open over this one.
    pop->dissMiss();
  }
}

// A tile's amount and name missing, null, a number or a list show their
// text or nothing, never "(null)" or a printed list.
TEST_F(ZELTLevelPopViewTest, TileFieldsOfTheWrongKindShowTheirTextOrNothing) {
  for (const auto& odd : os::testing::oddTextValues()) {
    SCOPED_TRACE(odd.name);
    // Both text fields get the same odd value, so the two labels are expected to show the same
    // text.
    const Value gift =
        os::testing::withFields(Value::dict({{"mid", "1"}}), {"amount", "name"}, odd.value);
    auto pop = offer("", ChannelGameServer::jsonText(Value::array({gift})));
    ASSERT_EQ(tiles(pop).size(), 1u);
    std::vector<std::string> texts;
    // Searches the whole subtree, because the amount label sits inside the item artwork while the
    // name label lies directly on the tile.
    for (const auto& view : os::testing::allViews(tiles(pop)[0])) {
      if (std::dynamic_pointer_cast<os::ui::Label>(view))
        texts.push_back(*os::testing::viewText(*view));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{odd.shown, odd.shown}));  // amount, name
    pop->dissMiss();
  }
}

TEST_F(ZELTLevelPopViewTest, AGifAddressPlaysAnyOtherShowsAStillPicture) {
  struct Case {
    const char* title;
    std::string address;
    bool animated;
  };
  const Case cases[] = {
      {"gif", game_.gifURL("offer"), true},
      {"upper-case GIF", game_.url("pictures/offer.GIF"), false},
      {"png", game_.url("pictures/offer.png"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Cleared for each case, so that a count of one means this case's own picture request.
    game_.clearRequests();
    auto pop = offer(c.address, "[]");
    ASSERT_TRUE(waitFor([&] { return game_.requests().size() == 1; }));
    // The request reaching the server does not mean its reply has been applied, hence a second
    // wait. The still picture view starts hidden, so its appearance is the signal; the animated
    // view is visible from the start, so the test waits for its image instead.
    ASSERT_TRUE(waitFor([&] {
      return c.animated ? pop->adImge()->animatedImage() != nullptr : !pop->icon()->isHidden();
    }));
    EXPECT_EQ(pop->adImge()->isHidden(), !c.animated);
    EXPECT_EQ(pop->icon()->isHidden(), c.animated);
    if (c.animated) {
      EXPECT_EQ(pop->adImge()->contentMode(), os::ui::ContentMode::ScaleAspectFit);
      EXPECT_EQ(pop->adImge()->animatedImage()->frameCount(), 3u);
    }
    pop->dissMiss();
  }
}

TEST_F(ZELTLevelPopViewTest, GoRunsTheBlockThenRemovesAndCloseOnlyRemoves) {
  for (const char* button : {"前往", "close"}) {
    SCOPED_TRACE(button);
    events.clear();
    auto pop = offer("", "[]");
    // The pop-up keeps its close block, so a shared pointer captured in it would form a cycle and
    // keep the pop-up alive.
    std::weak_ptr<ZELTLevelPopView> weak = pop;
    // Replaces the helper's block with one that records whether the pop-up still has a superview,
    // which proves that the block runs before removal and not after it.
    pop->setCloseBlock([this, weak] {
      auto p = weak.lock();
      events.push_back(p && p->superview() ? "block while shown" : "block after removal");
    });
    // The close button has artwork but no title, so it is taken by its place among the subviews,
    // while the other is found by its text.
    os::ui::ViewPtr target = std::string(button) == "close"
                                 ? pop->subviews()[2]  // backbg, logo, close, go
                                 : os::testing::findViewByText(pop, "前往");
    ASSERT_TRUE(os::testing::tap(target));
    EXPECT_EQ(events, std::string(button) == "close"
                          ? std::vector<std::string>{}
                          : std::vector<std::string>{"block while shown"});
    // An empty window shows that the cover went together with the pop-up, whichever button was
    // tapped.
    EXPECT_TRUE(window_->subviews().empty());
  }
}

}  // namespace
