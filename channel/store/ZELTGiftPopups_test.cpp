// The gift pop-up twins with their tiles, and the not-open pop-up.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "channel/store/StoreTestSupport_test.h"
#include "channel/store/ZELTLuckyPlayerItem.h"
#include "channel/store/ZELTLuckyPlayerView.h"
#include "channel/store/ZELTNotOpenView.h"
#include "channel/store/ZELTStoreScreenFactory.h"
#include "channel/store/ZELTVerticalLuckyPlayerView.h"
#include "os/base/Describe.h"
#include "os/testing/UI.h"
#include "os/text/Font.h"
#include "os/text/StringDrawing.h"
#include "os/ui/Application.h"

namespace {

using os::Value;
using store_testing::StoreTest;

// Common ground for the gift pop-ups and the not-open pop-up. Views come from factory_, and events
// collects the close block's calls in order. Tests set the layout before they build a pop-up,
// because the expected frames depend on the window's size.
class ZELTGiftPopupsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    writeArtwork({"img_luckbg", "img_veluckbg", "img_luckbtn", "img_activebg", "img_veactivebg",
                  "img_activebtn", "day/img_daybg", "day/img_vedaybg", "day/img_daybtn", "noopen",
                  "vernoopen", "resourcelogo", "verresourcelogo", "reclose"});
    // Comes after the files are written: images cached by name earlier would otherwise be used in
    // place of them.
    os::graphics::Image::clearNamedCache();
  }
  // Changes only the insets of the current profile, so the rest of it stays as useLayout left it;
  // call it after useLayout. The same insets serve both orientations.
  void useNotch(bool notch) {
    auto profile = os::device::DeviceProfile::current();
    profile.safeAreaInsets =
        notch ? os::device::EdgeInsets{44, 0, 34, 0} : os::device::EdgeInsets{};
    os::device::DeviceProfile::setCurrent(profile);
    // Every window follows the screen (the notch test reads the first one).
    for (const auto& window : os::ui::Application::sharedInstance().windows()) {
      window->setFrame(os::ui::Screen::mainScreen().bounds());
    }
  }
  // Content, type and close block are all set before show, so the pop-up appears complete. The
  // cast to the landscape class also accepts the portrait twin. The block captures the fixture and
  // adds to events, and a test that sets its own block replaces this one.
  std::shared_ptr<ZELTLuckyPlayerView> popup(ZELTStoreLayout layout, const Value& data,
                                             const std::string& type = "luck") {
    auto made = factory_.makeLuckyPlayerView(layout);
    auto pop = std::dynamic_pointer_cast<ZELTLuckyPlayerView>(made);
    EXPECT_TRUE(pop);
    pop->setPlayerDic(data);
    pop->setType(type);
    pop->setCloseBlock([this] { events.push_back("close block"); });
    pop->show();
    return pop;
  }
  // Ids and names count from 0, so the third gift reads "礼2*10" on its tile.
  static Value gifts(int n) {
    std::vector<Value> out;
    for (int i = 0; i < n; ++i) {
      out.push_back(ChannelGameServer::gift(std::to_string(i), "礼" + std::to_string(i), "10"));
    }
    return Value::array(out);
  }
  // The width the text needs when wrapped at limit with no bound on height, in the 20 point system
  // font. It lets the title test derive its expected frames instead of fixing numbers that depend
  // on font metrics.
  static double measured(const std::string& title, double limit) {
    return os::text::boundingRectWithSize(
               title, {limit, DBL_MAX}, os::text::kStringDrawingUsesLineFragmentOrigin,
               {{os::text::kFontAttributeName, os::text::Font::systemFontOfSize(20)}})
        .size.width;
  }
  ZELTStoreScreenFactory factory_;
  std::vector<std::string> events;
};

TEST_F(ZELTGiftPopupsTest, ArtworkFollowsTheTypeAndTheTwin) {
  struct Case {
    ZELTStoreLayout layout;
    const char* type;
    const char* panel;   // "" for none
    const char* button;  // "" for none
  };
  // The panel picture depends on type and orientation, the button picture on type alone. A type
  // outside the three, here "gold", gets neither picture but still shows a pop-up.
  const Case cases[] = {
      {ZELTStoreLayout::Landscape, "luck", "img_luckbg", "img_luckbtn"},
      {ZELTStoreLayout::Portrait, "luck", "img_veluckbg", "img_luckbtn"},
      {ZELTStoreLayout::Landscape, "day", "day/img_daybg", "day/img_daybtn"},
      {ZELTStoreLayout::Portrait, "day", "day/img_vedaybg", "day/img_daybtn"},
      {ZELTStoreLayout::Landscape, "active", "img_activebg", "img_activebtn"},
      {ZELTStoreLayout::Portrait, "active", "img_veactivebg", "img_activebtn"},
      {ZELTStoreLayout::Portrait, "gold", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(layoutName(c.layout)) + " " + c.type);
    useLayout(c.layout);
    auto pop = popup(c.layout, Value::dict({{"title", "T"}}), c.type);
    EXPECT_EQ(pop->className(), c.layout == ZELTStoreLayout::Portrait
                                    ? "ZELTVerticalLuckyPlayerView"
                                    : "ZELTLuckyPlayerView");
    auto button = pop->closeBtn()->backgroundImageForState(os::ui::kControlStateNormal);
    // Looks at the first character, so an empty name selects the branch that expects no picture.
    if (*c.panel) {
      EXPECT_TRUE(isArtwork(pop->backbg()->image(), c.panel));
      EXPECT_TRUE(isArtwork(button, c.button));
    } else {
      EXPECT_FALSE(pop->backbg()->image());
      EXPECT_FALSE(button);
    }
    // Takes the pop-up off the window before the next row shows its own.
    pop->dissMiss();
  }
}

TEST_F(ZELTGiftPopupsTest, TwinsPlaceTheirPanelTitleButtonAndTiles) {
  struct Case {
    ZELTStoreLayout layout;
    os::ui::Rect frame, panel, button;
    std::vector<os::ui::Rect> tiles;  // a zero rectangle: no place
  };
  const Case cases[] = {
      {ZELTStoreLayout::Landscape,
       {46, 32.5, 575, 310},
       {0, 0, 575, 310},
       {100, 255, 110, 35},
       {{35, 112, 85, 85}, {135, 112, 85, 85}, {235, 112, 85, 85}, {335, 112, 85, 85}}},
      {ZELTStoreLayout::Portrait,
       {22.5, 63.5, 330, 540},
       {0, 0, 330, 540},
       {60, 460, 110, 35},
       {{80, 170, 85, 85}, {35, 270, 85, 85}, {135, 270, 85, 85}, {0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(layoutName(c.layout));
    useLayout(c.layout);
    auto pop = popup(c.layout, Value::dict({{"title", "幸运"}, {"items", gifts(4)}}));
    // The panel is centred in the window: in landscape (667 - 575) / 2 = 46 and (375 - 310) / 2 =
    // 32.5, in portrait (375 - 330) / 2 = 22.5 and (667 - 540) / 2 = 63.5.
    EXPECT_EQ(pop->frame(), c.frame);
    EXPECT_EQ(pop->backbg()->frame(), c.panel);
    EXPECT_EQ(pop->closeBtn()->frame(), c.button);
    ASSERT_EQ(pop->tiles().size(), 4u);
    ASSERT_EQ(pop->itemsArray().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      // Landscape puts four tiles in a row, 100 apart. Portrait has one above two, so its fourth
      // gift gets a tile with a zero frame. That tile still counts in tiles() and is still a
      // subview, so code that walks the tiles meets it.
      EXPECT_EQ(pop->tiles()[i]->frame(), c.tiles[i]) << i;
      EXPECT_EQ(pop->tiles()[i]->superview().get(), pop.get());
    }
    EXPECT_EQ(pop->tiles()[2]->name()->text(), "礼2*10");
    // Of the twins, only the landscape one gives its panel picture a background colour.
    EXPECT_EQ(pop->backbg()->backgroundColor().has_value(), c.layout == ZELTStoreLayout::Landscape);
    pop->dissMiss();
  }
}

TEST_F(ZELTGiftPopupsTest, TheTitleTakesItsMeasuredWidthUpToTheMaximum) {
  const std::string shortTitle = "今日幸运玩家";
  const std::string longTitle(120, 'W');
  struct Case {
    ZELTStoreLayout layout;
    std::string title;
    double x, y, limit, maximum;
  };
  const Case cases[] = {
      {ZELTStoreLayout::Landscape, shortTitle, 60, 35, 435, 455},
      {ZELTStoreLayout::Landscape, longTitle, 60, 35, 435, 455},
      {ZELTStoreLayout::Portrait, shortTitle, 35, 40, 240, 260},
      {ZELTStoreLayout::Portrait, longTitle, 35, 40, 240, 260},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(layoutName(c.layout)) + " " + c.title);
    useLayout(c.layout);
    auto pop = popup(c.layout, Value::dict({{"title", c.title}}));
    const double w = std::ceil(measured(c.title, c.limit)) + 1;
    const os::ui::Rect frame = pop->titleLabel()->frame();
    EXPECT_FALSE(pop->titleLabel()->isHidden());
    EXPECT_EQ(frame.origin, (os::ui::Point{c.x, c.y}));
    // A title is 20 wider than its rounded-up text, and the cap is the limit plus the same 20, so
    // the two branches meet: in landscape a text of 435 gives 455 either way, and anything wider
    // stays at 455. Portrait does the same with 240 and 260.
    EXPECT_EQ(frame.size.width, w > c.limit ? c.maximum : w + 20);
    EXPECT_LE(frame.size.width, c.maximum);
    // Both sides are booleans: the height must pass 45 for the long title and must not for the
    // short one.
    EXPECT_EQ(frame.size.height > 45, c.title == longTitle);  // the long one wraps
    EXPECT_EQ(pop->titleLabel()->text(), c.title);
    pop->dissMiss();
  }
}

// A title too long for its space ends above the tiles, a gift name at the
// tile's edge, each with its last line cut: neither runs out of what shows
// it, and the title never runs under the tiles' names (a long word, many
// lines of words, the emoji text).
TEST_F(ZELTGiftPopupsTest, ALongTitleEndsAboveTheTilesAndAGiftNameAtTheTileEdge) {
  std::string words;
  for (int i = 0; i < 2000; ++i) words += "word ";
  std::string emoji;
  for (int i = 0; i < 3000; ++i) emoji += "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9 ";
  // The first text has no space to break at, the second breaks at every word, and the third is
  // made of characters that take several bytes each.
  for (const std::string& text : {std::string(50000, 'w'), words, emoji}) {
    for (ZELTStoreLayout layout : {ZELTStoreLayout::Landscape, ZELTStoreLayout::Portrait}) {
      // Twelve bytes keep the trace short. In the emoji text they are exactly one repetition, 4 +
      // 3 + 4 + 1, so no character is cut in half.
      SCOPED_TRACE(std::string(layoutName(layout)) + ", " + text.substr(0, 12));
      useLayout(layout);
      auto pop = popup(layout, Value::dict({{"title", text}, {"items", gifts(3)}}));
      ASSERT_EQ(pop->tiles().size(), 3u);
      // Tile frames are in the pop-up's coordinates, so the label's rectangle is converted to them
      // before the two are compared.
      const os::ui::Rect title =
          pop->convertRectFromView(pop->titleLabel()->bounds(), pop->titleLabel().get());
      // Starts at the pop-up's bottom edge and drops to the highest tile, which is at 112 in
      // landscape and 170 in portrait.
      double tilesTop = pop->bounds().size.height;
      for (const auto& tile : pop->tiles()) tilesTop = std::min(tilesTop, tile->frame().origin.y);
      EXPECT_LE(title.origin.y + title.size.height, tilesTop);
      EXPECT_GT(title.size.height, 45);  // more than one line shows
      EXPECT_EQ(os::testing::textsDrawnOutsideWhatShowsThem(pop), std::vector<std::string>());
      pop->dissMiss();

      // A second pop-up with a short title, so that only the gift's name is too long here.
      auto named = popup(
          layout,
          Value::dict({{"title", "幸运礼包"},
                       {"items", Value::array({Value::dict({{"name", text}, {"amount", "1"}})})}}));
      ASSERT_EQ(named->tiles().size(), 1u);
      // The name's bottom edge is fixed at 80 and it grows upwards, so an overlong one stops at
      // the tile's top with the full height of 80.
      EXPECT_EQ(named->tiles()[0]->name()->frame(), os::ui::Rect(0, 0, 85, 80));
      EXPECT_EQ(os::testing::textsDrawnOutsideWhatShowsThem(named), std::vector<std::string>());
      named->dissMiss();
    }
  }
}

TEST_F(ZELTGiftPopupsTest, ABlankTitleIsHiddenAndTheGiftsStillShow) {
  useLayout(ZELTStoreLayout::Landscape);
  // Covers spaces only and the texts a null turns into, as well as a missing title.
  for (const Value& title : {Value("   "), Value("NULL"), Value("(null)"), Value(), Value("")}) {
    SCOPED_TRACE(os::describe(title));
    Value data = Value::dict({{"items", gifts(1)}});
    // A nil entry means a dictionary with no title key; the other entries are put in as they are.
    if (!title.isNil()) data = Value::dict({{"title", title}, {"items", gifts(1)}});
    auto pop = popup(ZELTStoreLayout::Landscape, data);
    EXPECT_TRUE(pop->titleLabel()->isHidden());
    EXPECT_EQ(pop->tiles().size(), 1u);
    pop->dissMiss();
  }
}

TEST_F(ZELTGiftPopupsTest, TheButtonRunsTheCloseBlockOnceThenRemovesThePopup) {
  useLayout(ZELTStoreLayout::Portrait);
  auto pop = popup(ZELTStoreLayout::Portrait, Value::dict({{"title", "x"}}), "day");
  EXPECT_EQ(pop->center(), window_->center());
  // The point lies on the cover, outside the panel, which starts at 22.5, 63.5. The cover takes
  // the touch, but the pop-up stays and the close block does not run.
  EXPECT_TRUE(os::testing::tapAt(pop->coverView(), os::ui::Point{2, 2}));
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(pop->superview(), window_);
  // Held weakly, because the pop-up stores the block: a strong pointer inside it would form a
  // cycle and keep the pop-up alive.
  std::weak_ptr<ZELTLuckyPlayerView> weak = pop;
  pop->setCloseBlock([this, weak] {
    events.push_back("close block");
    EXPECT_TRUE(weak.lock() && weak.lock()->superview());  // still on the window
  });
  EXPECT_TRUE(os::testing::tap(pop->closeBtn()));
  // Exactly one entry shows that the block ran once and that the one set by popup() was replaced,
  // not run as well.
  EXPECT_EQ(events, std::vector<std::string>{"close block"});
  EXPECT_FALSE(pop->superview());
  EXPECT_FALSE(pop->coverView()->superview());
}

TEST_F(ZELTGiftPopupsTest, TilesShowNameTimesAmountGrowingUpwards) {
  auto tile = ZELTLuckyPlayerItem::make();
  tile->setFrame(os::ui::Rect(0, 0, 85, 85));
  EXPECT_EQ(tile->backbg()->frame(), os::ui::Rect(0, 0, 85, 85));
  EXPECT_EQ(tile->icon()->frame(), os::ui::Rect(12, 5, 60, 60));
  tile->setModel(
      ZELTFixedGiftModel::modelWithDictionary(Value::dict({{"name", "N"}, {"amount", "10"}})));
  EXPECT_EQ(tile->name()->text(), "N*10");
  // Kept as a copy, since the same tile is given another gift below and its label's frame changes.
  const os::ui::Rect one = tile->name()->frame();
  EXPECT_EQ(one.origin.y + one.size.height, 80);
  EXPECT_EQ(one.size.width, 85);
  tile->setModel(ZELTFixedGiftModel::modelWithDictionary(
      Value::dict({{"name", "一个很长很长很长很长很长很长的礼物名字"}})));
  // A gift without an amount shows its name alone, with no "*" after it.
  EXPECT_EQ(tile->name()->text(), "一个很长很长很长很长很长很长的礼物名字");
  const os::ui::Rect two = tile->name()->frame();
  EXPECT_EQ(two.origin.y + two.size.height, 80);
  EXPECT_LT(two.origin.y, one.origin.y);  // a second line moves the top up
}

// A prize's fields of the wrong kind are left out, never shown as "(null)".
TEST_F(ZELTGiftPopupsTest, TileTextsLeaveOutFieldsOfTheWrongKind) {
  struct Case {
    const char* name;
    Value gift;
    const char* shown;
  };
  // The name decides: without a usable one nothing shows, not even "*5" for a valid amount. A
  // number counts as a usable amount, while an object is dropped and leaves the bare name.
  const Case cases[] = {
      {"both null", Value::dict({{"name", Value::null()}, {"amount", Value::null()}}), ""},
      {"none", Value::dict(), ""},
      {"amount an object", Value::dict({{"name", "金币"}, {"amount", Value::dict({{"n", 1}})}}),
       "金币"},
      {"name a list", Value::dict({{"name", Value::array({"x"})}, {"amount", 5}}), ""},
      {"amount a number", Value::dict({{"name", "钻石"}, {"amount", 5}}), "钻石*5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto tile = ZELTLuckyPlayerItem::make();
    tile->setFrame(os::ui::Rect(0, 0, 85, 85));
    tile->setModel(ZELTFixedGiftModel::modelWithDictionary(c.gift));
    EXPECT_EQ(tile->name()->text(), c.shown);
  }
}

TEST_F(ZELTGiftPopupsTest, NotOpenPlacesItsPictureByOrientationAndNotch) {
  struct Case {
    ZELTStoreLayout layout;
    bool notch;
    const char* back;
    os::ui::Rect backFrame, logo, close;
    os::ui::Point closeOnScreen;
  };
  const double W = 375, H = 812;  // portrait; landscape swaps them
  // Logo and button frames are relative to the picture. With a notch it moves by 32 and shrinks by
  // as much. Portrait adds 32 to the button's own y as well, so it lands at 25 + 32 + 32 = 89 on
  // screen. Landscape subtracts 32 from its x, so it stays at 812 - 85 = 727 on screen with or
  // without a notch.
  const Case cases[] = {
      {ZELTStoreLayout::Portrait,
       true,
       "vernoopen",
       {0, 32, W, H - 32},
       {W / 2 - 175, 52, 350, 74},
       {W - 50, 57, 32, 32},
       {W - 50, 89}},
      {ZELTStoreLayout::Portrait,
       false,
       "vernoopen",
       {0, 0, W, H},
       {W / 2 - 175, 20, 350, 74},
       {W - 50, 25, 32, 32},
       {W - 50, 25}},
      {ZELTStoreLayout::Landscape,
       true,
       "noopen",
       {32, 0, H - 32, W},
       {H / 2 - 337 - 32, 15, 675, 74},
       {H - 85 - 32, 25, 32, 32},
       {H - 85, 25}},
      {ZELTStoreLayout::Landscape,
       false,
       "noopen",
       {0, 0, H, W},
       {H / 2 - 337, 15, 675, 74},
       {H - 85, 25, 32, 32},
       {H - 85, 25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(layoutName(c.layout)) + (c.notch ? " notch" : ""));
    // The layout comes first: it sets the 375 x 812 screen, and useNotch then fits every window to
    // the screen.
    useLayout(c.layout, 375, 812);
    useNotch(c.notch);
    auto pop = std::dynamic_pointer_cast<ZELTNotOpenView>(factory_.makeNotOpenView());
    ASSERT_TRUE(pop);
    pop->show();
    EXPECT_EQ(pop->frame(), window_->bounds());
    EXPECT_TRUE(isArtwork(pop->backImage()->image(), c.back));
    EXPECT_EQ(pop->backImage()->frame(), c.backFrame);
    EXPECT_EQ(pop->logo()->frame(), c.logo);
    EXPECT_EQ(pop->closeBtn()->frame(), c.close);
    // A null target view means window coordinates. This checks the offsets of picture and button
    // together, where the frame above covers only the button's own.
    EXPECT_EQ(pop->closeBtn()->convertPointToView(os::ui::Point{0, 0}, nullptr), c.closeOnScreen);
    // Only the close button reacts.
    EXPECT_TRUE(os::testing::tapAt(
        pop, os::ui::Point{c.backFrame.origin.x + 5, c.backFrame.origin.y + 200}));
    // The tapped point is 5 from the picture's left edge and 200 down, below the logo, whose
    // lowest edge in these rows is 52 + 74 = 126. The pop-up takes the touch and stays.
    EXPECT_EQ(pop->superview(), window_);
    EXPECT_TRUE(os::testing::tap(pop->closeBtn()));
    EXPECT_FALSE(pop->superview());
    EXPECT_FALSE(pop->coverView()->superview());
  }
}

}  // namespace
