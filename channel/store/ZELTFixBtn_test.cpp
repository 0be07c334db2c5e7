/*
 * Checks how the gift model reads a dictionary and how the chip shows a model: colours and subview
 * order, texts and visibility, icon loads against the test server, and frames. chip() gives a
 * sized chip in the window but no model, so the test decides when setModel runs and therefore
 * which size the layout takes. Icon loads end later, so their pictures are awaited with waitFor.
 */
#include "channel/store/ZELTFixBtn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "channel/store/StoreTestSupport_test.h"
#include "os/base/Describe.h"
#include "os/text/AttributedString.h"
#include "os/text/Font.h"
#include "os/text/StringDrawing.h"

namespace {

using os::Value;
using store_testing::StoreTest;

class ZELTFixBtnTest : public StoreTest {
 protected:
  std::shared_ptr<ZELTFixBtn> chip(double side = 50) {
    auto c = ZELTFixBtn::make();
    c->setFrame(os::ui::Rect(0, 0, side, side));
    window_->addSubview(c);
    return c;
  }
  // Repeats the chip's own measurement, rounding up and adding 1, but without its limit to the
  // space under the count, so it matches the chip only for names short enough to fit there.
  static double nameHeight(const std::string& text, double width) {
    const os::text::Attributes attributes = {
        {os::text::kFontAttributeName, os::text::Font::systemFontOfSize(6)}};
    return std::ceil(os::text::boundingRectWithSize(text, os::ui::Size{width, 0},
                                                    os::text::kStringDrawingUsesLineFragmentOrigin,
                                                    attributes)
                         .size.height) +
           1;
  }
};

TEST_F(ZELTFixBtnTest, AGiftModelTakesTheKeysItHasAndIgnoresTheRest) {
  auto model = ZELTFixedGiftModel::modelWithDictionary(Value::dict(
      {{"mid", 1001}, {"name", "钻石"}, {"icon", "http://x/1.png"}, {"id", "9"}, {"level", "3"}}));
  // The number stays a number in the model and only describe turns it into text; a key the
  // dictionary lacks stays nil, described as "(null)".
  EXPECT_EQ(os::describe(model->mid), "1001");
  EXPECT_TRUE(model->mid.isNumber());  // held as given
  EXPECT_EQ(os::describe(model->name), "钻石");
  EXPECT_EQ(os::describe(model->amount), "(null)");
  EXPECT_EQ(os::describe(model->bind), "(null)");
  // An array has no keys to take, so the result is a model with nil fields rather than a null
  // pointer.
  auto untouched = ZELTFixedGiftModel::modelWithDictionary(Value::array({"mid"}));
  EXPECT_TRUE(untouched->mid.isNil());
  EXPECT_TRUE(untouched->name.isNil());
}

TEST_F(ZELTFixBtnTest, TheChipIsALightRoundedButtonWithIconCountAndName) {
  auto c = ZELTFixBtn::make();
  EXPECT_EQ(*c->backgroundColor(),
            os::ui::Color::colorWithRed(241 / 255.0, 241 / 255.0, 241 / 255.0, 1));
  EXPECT_EQ(c->layer()->cornerRadius(), 4);
  // No model has been set yet, so the subviews are there because make attached them.
  ASSERT_EQ(c->subviews().size(), 3u);
  EXPECT_EQ(c->subviews()[0], c->icon());
  EXPECT_EQ(c->subviews()[1], c->num());
  EXPECT_EQ(c->subviews()[2], c->name());
  EXPECT_EQ(c->icon()->contentMode(), os::ui::ContentMode::ScaleAspectFit);
  const auto teal = os::ui::Color::colorWithRed(17 / 255.0, 204 / 255.0, 177 / 255.0, 1);
  EXPECT_EQ(c->name()->textColor(), teal);
  EXPECT_EQ(c->num()->textColor(), teal);
  EXPECT_EQ(c->name()->numberOfLines(), 0);
  EXPECT_EQ(c->num()->numberOfLines(), 1);
  EXPECT_EQ(c->name()->textAlignment(), os::ui::TextAlignment::Center);
  EXPECT_EQ(c->num()->textAlignment(), os::ui::TextAlignment::Right);
  EXPECT_EQ(c->name()->font()->pointSize(), 6);
  EXPECT_EQ(*c->name()->font(), *os::text::Font::boldSystemFontOfSize(6));
}

TEST_F(ZELTFixBtnTest, AModelIsShownAndLaidOutFromTheChipsSizeAtThatMoment) {
  struct Case {
    const char* title;
    Value gift;  // nil: an empty slot
    bool labels;
    const char* num;
    const char* name;
    bool loads;
  };
  const Case cases[] = {
      {"gift", ChannelGameServer::gift("1001", "钻石", "60"), true, "60", "钻石", true},
      {"empty name", Value::dict({{"name", ""}, {"amount", "2"}}), true, "2", "", true},
      {"no amount", Value::dict({{"name", "金币"}}), true, "", "金币", true},
      {"amount null", Value::dict({{"name", "金币"}, {"amount", Value::null()}}), true, "", "金币",
       true},
      {"empty slot", Value(), false, "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Cleared for each case so that the request count below belongs to that case alone.
    game_.clearRequests();
    auto button = chip(60);
    auto model = c.gift.isNil() ? std::make_shared<ZELTFixedGiftModel>()
                                : ZELTFixedGiftModel::modelWithDictionary(c.gift);
    if (c.loads) model->icon = Value(game_.iconURL("gem"));
    button->setModel(model);
    EXPECT_EQ(button->model(), model);
    EXPECT_EQ(button->num()->isHidden(), !c.labels);
    EXPECT_EQ(button->name()->isHidden(), !c.labels);
    if (c.labels) {
      EXPECT_EQ(button->num()->text(), c.num);
      EXPECT_EQ(button->name()->text(), c.name);
      ASSERT_TRUE(waitFor([&] { return button->icon()->image() != nullptr; }));
      EXPECT_TRUE(isArtwork(button->icon()->image(), "gem"));
    } else {
      EXPECT_TRUE(isArtwork(button->icon()->image(), "fixbtnbg"));
    }
    // Runs out the queue before counting, so that a second load of a gift's icon, or a load for
    // the empty slot, would have shown up.
    os::testing::runUntilIdle();
    EXPECT_EQ(game_.requestCount("icons/gem.png"), c.loads ? 1u : 0u);
    EXPECT_EQ(button->icon()->frame(), os::ui::Rect(5, 2, 50, 50));
    EXPECT_EQ(button->num()->frame(), os::ui::Rect(0, 2, 60, 8));
    // The name is measured 10 narrower than the chip, 60 - 10 = 50, but its label spans the full
    // 60 and ends at the bottom edge.
    const double n = nameHeight(c.name, 50);
    EXPECT_EQ(button->name()->frame(), os::ui::Rect(0, 60 - n, 60, n));
  }
}

TEST_F(ZELTFixBtnTest, ASlotKeepsItsPictureUntilTheGiftsIconArrivesAndItsLayoutUntilTheNextModel) {
  auto button = chip(45);
  button->setModel(std::make_shared<ZELTFixedGiftModel>());
  auto gift = ZELTFixedGiftModel::modelWithDictionary(ChannelGameServer::gift("1002", "金币", "5"));
  gift->icon = Value(game_.iconURL("gold"));
  button->setModel(gift);
  // Checked without waiting after setModel, while the new icon is still on its way, so the slot's
  // picture has to be there.
  EXPECT_TRUE(isArtwork(button->icon()->image(), "fixbtnbg"));
  ASSERT_TRUE(waitFor([&] { return isArtwork(button->icon()->image(), "gold"); }));

  // Resizing from 45 to 90 and laying out moves nothing: the icon stays 45 - 10 = 35 wide until
  // the next model, which makes it 90 - 10 = 80.
  button->setFrame(os::ui::Rect(0, 0, 90, 90));
  window_->layoutIfNeeded();
  EXPECT_EQ(button->icon()->frame(), os::ui::Rect(5, 2, 35, 35));
  button->setModel(std::make_shared<ZELTFixedGiftModel>());
  EXPECT_EQ(button->icon()->frame(), os::ui::Rect(5, 2, 80, 80));
}

TEST_F(ZELTFixBtnTest, AnIconThatCannotBeReadLeavesTheChipWithoutPicture) {
  auto button = chip();
  // The empty slot puts a picture in first, so a null image at the end shows that the failed load
  // removed it; on a fresh chip that check would pass from the start.
  button->setModel(std::make_shared<ZELTFixedGiftModel>());
  auto gift = ZELTFixedGiftModel::modelWithDictionary(ChannelGameServer::gift("1", "x", "1"));
  gift->icon = Value(game_.url("icons/none.jpg"));
  button->setModel(gift);
  ASSERT_TRUE(waitFor([&] { return game_.requestCount("icons/none.jpg") == 1; }));
  EXPECT_TRUE(waitFor([&] { return button->icon()->image() == nullptr; }));
}

}  // namespace
