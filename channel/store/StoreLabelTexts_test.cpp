// Every store screen and pop-up that shows a server value, fed each of the
// hostile values (os/testing/OddTextValues.h) in every field it shows: no
// label, button title or text view shows "(null)" or "<null>", none holds
// more than the cut of a label (os::kDisplayTextMaxUnits UTF-16 units and
// "…"), and none draws outside the screen or pop-up that shows it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "channel/store/ResourceHallTestSupport_test.h"
#include "channel/store/ZELTFixBtn.h"
#include "channel/store/ZELTFixedGiftModel.h"
#include "channel/store/ZELTGiftCell.h"
#include "channel/store/ZELTInfiniterItem.h"
#include "channel/store/ZELTInfiniterModel.h"
#include "channel/store/ZELTLevelCell.h"
#include "channel/store/ZELTLevelModel.h"
#include "channel/store/ZELTLuckyPlayerView.h"
#include "channel/store/ZELTStoreScreenFactory.h"
#include "channel/store/ZELTStoreTexts.h"
#include "channel/store/ZELTTimeStoreModel.h"
#include "channel/store/ZELTTurnCellView.h"
#include "channel/store/ZELTTurnFiveGiftPopView.h"
#include "channel/store/ZELTTurnOneGiftPopView.h"
#include "channel/store/ZELTTurnTableModel.h"
#include "channel/store/ZELTVerInfiniterItem.h"
#include "channel/store/ZELTVerLevelCell.h"
#include "os/base/DisplayText.h"
#include "os/testing/OddTextValues.h"
#include "os/testing/UI.h"

namespace {

using os::Value;
using resource_testing::good;
using resource_testing::ResourceHallTest;
using store_testing::kUserInfo;

// A reply entry shared by the gift chip, the turntable sector, the prize pop-ups and the
// lucky-gift cases, which overwrite its name and amount with the odd values.
Value prize(const char* name, const char* amount) {
  return Value::dict({{"name", name}, {"amount", amount}, {"icon", ""}});
}

// screens() lists the cases as data and the first test crosses them with the odd values. A new
// store screen is covered by adding one more entry to that list.
class StoreLabelTextsTest : public ResourceHallTest {
 protected:
  // One screen: the reply entry it shows, the keys fed the odd values, and
  // how it is put on the key window from the entry.
  struct Screen {
    // Goes into the failure trace together with the odd value's name, so a failing pair can be
    // told from the output alone.
    const char* name;
    // A well-formed reply. The keys not listed below keep these values, so a fault can be traced
    // to the fields that were replaced.
    Value entry;
    // All of these receive the same odd value at once, not one after the other.
    std::vector<std::string> keys;
    // Called once for each odd value, so it has to build new views every time and leave them on a
    // window, where the checks look for them.
    std::function<void(const Value& entry)> show;
  };

  // Nothing is shown while the list is built. The closures run later, in the test body, so each
  // one sets its own layout and captures what it needs by value, apart from the fixture itself.
  std::vector<Screen> screens() {
    std::vector<Screen> out;
    // The resource hall's goods card, both twins: to buy, and bought with
    // its three claims.
    for (ZELTStoreLayout layout : {ZELTStoreLayout::Landscape, ZELTStoreLayout::Portrait}) {
      const bool portrait = layout == ZELTStoreLayout::Portrait;
      // Captures layout and portrait by value because the loop variables are gone by the time the
      // test calls it.
      auto card = [this, layout, portrait](const Value& entry) {
        useScreen(layout);
        std::shared_ptr<ZELTInfiniterItem> item =
            portrait ? ZELTVerInfiniterItem::make() : ZELTInfiniterItem::make();
        // The card gets the size its own metrics ask for, so its texts are measured against the
        // width and height it is designed with.
        item->setFrame(
            os::ui::Rect(10, 10, item->metrics().card.width, item->metrics().card.height));
        auto model = std::make_shared<ZELTInfiniterModel>();
        model->setValuesForKeysWithDictionary(entry);
        item->setUserInfo(kUserInfo);
        item->setModel(model);
        window_->addSubview(item);
      };
      out.push_back({portrait ? "goods card to buy, portrait" : "goods card to buy",
                     good("501"),
                     {"title", "content", "money", "game_coin"},
                     card});
      // The same closure serves both states; only the entry and the keys differ. The title,
      // content and money are covered by the card to buy above.
      out.push_back({portrait ? "goods card bought, portrait" : "goods card bought",
                     good("502", "1", "0", "0", "0"),
                     {"game_coin", "welfare_nums", "super_welfare_nums"},
                     card});
    }
    // The level store's row, both twins.
    for (ZELTStoreLayout layout : {ZELTStoreLayout::Landscape, ZELTStoreLayout::Portrait}) {
      out.push_back(
          {layout == ZELTStoreLayout::Portrait ? "level-store row, portrait" : "level-store row",
           Value::dict({{"good_id", "7"},
                        {"good_name", "等级礼包"},
                        {"money", "6"},
                        {"is_buy", "0"},
                        {"items", "[]"}}),
           {"good_name", "money"},
           [this, layout](const Value& entry) {
             // Comes before the frame is set, because the row takes its width from the window and
             // useLayout resizes that window.
             useLayout(layout);
             // Both twins are held as a ZELTLevelCell, so the steps after this one are the same
             // for either layout.
             std::shared_ptr<ZELTLevelCell> cell =
                 layout == ZELTStoreLayout::Portrait
                     ? std::make_shared<ZELTVerLevelCell>(os::ui::TableViewCellStyle::Default,
                                                          "cell")
                     : std::make_shared<ZELTLevelCell>(os::ui::TableViewCellStyle::Default, "cell");
             cell->setFrame(os::ui::Rect(0, 0, window_->bounds().size.width, 80));
             window_->addSubview(cell);
             auto model = std::make_shared<ZELTLevelModel>();
             model->setValuesForKeysWithDictionary(entry);
             cell->setModel(model);
           }});
    }
    // The time store's row.
    out.push_back({"time-store row",
                   Value::dict({{"good_id", "9"},
                                {"gift_name", "限时礼包"},
                                {"money", "6"},
                                {"is_buy", "0"},
                                {"is_all_fixed", "1"}}),
                   {"gift_name"},
                   [this](const Value& entry) {
                     // Sets the window's size first, as the row below is made as wide as the
                     // window.
                     useLayout(ZELTStoreLayout::Landscape);
                     auto cell = std::make_shared<ZELTGiftCell>(os::ui::TableViewCellStyle::Default,
                                                                "cell");
                     cell->setFrame(os::ui::Rect(0, 0, window_->bounds().size.width, 80));
                     window_->addSubview(cell);
                     cell->setUserInfo(kUserInfo);
                     auto model = std::make_shared<ZELTTimeStoreModel>();
                     model->setValuesForKeysWithDictionary(entry);
                     cell->setModel(model);
                   }});
    // A gift chip.
    out.push_back(
        {"gift chip", prize("金币", "10"), {"name", "amount"}, [this](const Value& entry) {
           auto chip = ZELTFixBtn::make(os::ui::Rect(0, 0, 60, 60));
           window_->addSubview(chip);
           chip->setModel(ZELTFixedGiftModel::modelWithDictionary(entry));
         }});
    // A turntable sector.
    out.push_back(
        {"turntable sector", prize("奖品", "10"), {"name", "amount"}, [this](const Value& entry) {
           // The sector is shown at its own fixed size, so a long prize name has no more room here
           // than the constants give it.
           auto cell = ZELTTurnCellView::make(
               os::ui::Rect(0, 0, ZELTTurnCellView::kWidth, ZELTTurnCellView::kHeight));
           window_->addSubview(cell);
           cell->setModel(ZELTTurnTableModel::modelWithDictionary(entry));
         }});
    // The prize pop-ups of a spin: five prizes, one prize.
    out.push_back(
        {"five-prize pop-up", prize("奖品", "10"), {"name", "amount"}, [](const Value& entry) {
           auto pop = ZELTTurnFiveGiftPopView::make();
           // The same entry fills all five places, so no place is left showing an ordinary text.
           pop->setProp_listArray(Value::array({entry, entry, entry, entry, entry}));
           pop->show();
         }});
    out.push_back(
        {"one-prize pop-up", prize("奖品", "10"), {"name", "amount"}, [](const Value& entry) {
           auto model = ZELTTurnTableModel::modelWithDictionary(entry);
           auto pop = ZELTTurnOneGiftPopView::make();
           // The pop-up takes one finished text, so the two server values are joined by prizeText
           // first. This case therefore checks the composed text inside the pop-up.
           pop->setName(ZELTStoreTexts::prizeText(model->name, model->amount));
           pop->show();
         }});
    // The lucky-gift pop-up: its title, and its gifts' names and counts.
    for (ZELTStoreLayout layout : {ZELTStoreLayout::Landscape, ZELTStoreLayout::Portrait}) {
      const bool portrait = layout == ZELTStoreLayout::Portrait;
      // Shared by the two kinds of case below: one varies the reply's title, the other the gifts
      // inside it.
      auto luck = [this, layout](const Value& reply) {
        useLayout(layout);
        // The cast gives access to the setters of ZELTLuckyPlayerView, which are needed before
        // show().
        auto pop =
            std::dynamic_pointer_cast<ZELTLuckyPlayerView>(factory_.makeLuckyPlayerView(layout));
        // On failure this returns from the closure only; the test then goes on to its checks with
        // no pop-up on the window.
        ASSERT_TRUE(pop);
        pop->setPlayerDic(reply);
        pop->setType("luck");
        pop->show();
      };
      out.push_back(
          {portrait ? "lucky-gift title, portrait" : "lucky-gift title",
           Value::dict({{"title", "幸运礼包"}, {"items", Value::array({prize("金币", "10")})}}),
           {"title"},
           luck});
      // Here the entry is a single gift and not the whole reply. The closure wraps it twice in a
      // reply with an ordinary title, so two tiles show the odd values. It holds its own copy of
      // luck, which goes out of scope with this loop pass.
      out.push_back(
          {portrait ? "lucky-gift tile, portrait" : "lucky-gift tile",
           prize("金币", "10"),
           {"name", "amount"},
           [luck](const Value& entry) {
             luck(Value::dict({{"title", "幸运礼包"}, {"items", Value::array({entry, entry})}}));
           }});
    }
    return out;
  }

  // A member and not a local of screens(), because the lucky-gift closures reach it through the
  // captured fixture after screens() has returned.
  ZELTStoreScreenFactory factory_;
};

// Each pass replaces the listed fields, shows the screen, then looks through the shown texts
// twice: once for what they say and once for where they are drawn.
TEST_F(StoreLabelTextsTest, NoScreenShowsNullOrMoreThanALabelTakes) {
  writeArtwork({"img_luckbg", "img_veluckbg", "img_luckbtn"});
  // A picture looked up by name before the files were written could still be cached, so the cache
  // is emptied once they are in place.
  os::graphics::Image::clearNamedCache();
  for (const auto& screen : screens()) {
    for (const auto& field : os::testing::hostileTextValues()) {
      SCOPED_TRACE(std::string(screen.name) + ", every field " + field.name);
      screen.show(os::testing::withFields(screen.entry, screen.keys, field.value));
      const auto faults = os::testing::unshowableTexts();
      EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
      const auto outside = os::testing::textsDrawnOutsideWhatShowsThem();
      EXPECT_TRUE(outside.empty()) << ::testing::PrintToString(outside);
      // The next case starts on empty windows.
      for (const auto& window : os::ui::Application::sharedInstance().windows()) {
        // Walks a copy of the list, because removeFromSuperview changes the window's own list
        // during the loop.
        for (const auto& view : std::vector<os::ui::ViewPtr>(window->subviews())) {
          view->removeFromSuperview();
        }
      }
    }
  }
}

// The texts composed of several server values: a missing one is left out,
// the whole is cut as one label's text.
TEST_F(StoreLabelTextsTest, ComposedTextsLeaveMissingValuesOutAndAreCutWhole) {
  // 3 << 20 is 3,145,728 letters, each one UTF-16 unit, so the count of letters is also the count
  // that the limit applies to.
  const std::string huge(3 << 20, 'w');
  // The ellipsis comes on top of the limit: the cut text holds kDisplayTextMaxUnits letters and
  // then one more character.
  const std::string cut = std::string(os::kDisplayTextMaxUnits, 'w') + "…";
  struct Case {
    const char* name;
    Value prizeName, amount;
    std::string shown;
  };
  // An amount without a name gives an empty text, while a name without an amount stands alone,
  // without the "*". In the last case "a*" uses two units of the limit, which leaves room for two
  // fewer letters of the amount: the cut applies to the joined text, not to each value.
  const std::vector<Case> cases = {
      {"both", Value("金币"), Value(10), "金币*10"},
      {"no amount", Value("金币"), Value::null(), "金币"},
      {"no name", Value(), Value("10"), ""},
      {"a huge name", Value(huge), Value("10"), cut},
      {"a huge amount", Value("a"), Value(huge),
       "a*" + std::string(os::kDisplayTextMaxUnits - 2, 'w') + "…"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ZELTStoreTexts::prizeText(c.prizeName, c.amount), c.shown);
  }
  // The first value alone exceeds the limit, so nothing of the second one reaches the result.
  EXPECT_EQ(ZELTStoreTexts::ruleText(Value(huge), Value("规则")), cut);
}

}  // namespace
