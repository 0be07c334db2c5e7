/*
 * Runs a real menu and grid of one kind on a window and checks what they show and post, for the GM
 * and VIP sets. The fixture's fill gives both panes copies of one list, a row tap in the menu
 * reaches the grid through the category notification, and the grid answers with the item it
 * selects; both notifications are recorded in rows_ and items_. Reloads and claim updates run on
 * later main-queue turns, so checks on cells come after settle. The last test covers the category
 * model alone.
 */
#include "channel/store/ZELTPrivilegePanes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "channel/store/StoreTestSupport_test.h"
#include "channel/store/ZELTStoreColors.h"
#include "os/dispatch/Queue.h"
#include "os/foundation/NotificationCenter.h"
#include "os/testing/OddTextValues.h"

namespace {

using os::Value;
using store_testing::StoreTest;

// The name is built from the id, so item("1") shows as "道具1" and a list of tile names tells which
// items are on show.
Value item(const std::string& mid, Value amount = Value("10")) {
  return ChannelGameServer::privilegeItem(mid, "道具" + mid, std::move(amount), "", "描述" + mid);
}
// An id of "11" gives the name "类11", the level "L11" and the text "说明11". Level, text and id
// reappear on the items the grid announces, which shows the category an item was taken from.
Value category(const std::string& id, Value isGet, Value items) {
  return ChannelGameServer::privilegeCategory(id, "类" + id, "L" + id, std::move(isGet),
                                              std::move(items), "说明" + id);
}

// Three categories: two, one and three items.
Value threeCategories() {
  // The ids 11 to 13 cannot be confused with the row numbers 0 to 2, and the item ids run on from
  // 1 to 6, so a single item id names its category: "4" can only be the first tile of "13".
  return Value::array({category("11", "0", Value::array({item("1"), item("2")})),
                       category("12", "0", Value::array({item("3")})),
                       category("13", "0", Value::array({item("4"), item("5"), item("6")}))});
}

// A menu and a grid of one kind side by side on the key window, as a page
// holds them, with the announcements they post recorded.
class ZELTPrivilegePanesTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // The stamp picture has to be in the bundle for the tiles to load it; the stamp test compares
    // the loaded image with this name.
    env_.write("Bundle/ZELTLight.bundle/albuy.png", store_testing::pngText("albuy"));
  }
  void TearDown() override {
    auto& center = os::foundation::NotificationCenter::defaultCenter();
    // The observer callbacks capture this, so they are removed before the panes go and the fixture
    // ends.
    center.removeObserver(this);
    menu_.reset();
    grid_.reset();
    StoreTest::TearDown();
  }
  void make(const ZELTPrivilegeKind& kind, ZELTStoreLayout layout = ZELTStoreLayout::Landscape) {
    // The layout is set before the panes are made, because the grid fixes its tile size when it is
    // constructed.
    useLayout(layout);
    if (&kind == &ZELTPrivilegeKind::vip()) {
      menu_ = std::make_shared<ZELTVIPMenuController>();
      grid_ = std::make_shared<ZELTVIPDetailViewController>();
    } else {
      menu_ = std::make_shared<ZELTGMMenuController>();
      grid_ = std::make_shared<ZELTGMDetailViewController>();
    }
    // Calling make again replaces the panes but neither takes the earlier views off the window nor
    // removes the earlier observers. Tests that loop over kinds or cases therefore do both at the
    // end of each round.
    menu_->tableView()->setFrame(os::ui::Rect(0, 0, 100, 300));
    grid_->collectionView()->setFrame(os::ui::Rect(100, 0, 280, 300));
    window_->addSubview(menu_->tableView());
    window_->addSubview(grid_->collectionView());
    auto& center = os::foundation::NotificationCenter::defaultCenter();
    center.addObserver(this, kind.categoryNotification, nullptr,
                       [this](const os::foundation::Notification& note) {
                         rows_.push_back(os::describe(note.object));
                       });
    center.addObserver(this, kind.itemNotification, nullptr,
                       [this](const os::foundation::Notification& note) {
                         // Keeps the grid's own item object, not a copy, so a test that later
                         // writes to a recorded item changes what the grid reads from it.
                         items_.push_back(note.object.objectAs<ZELTPrivilegeItemModel>());
                       });
  }
  // Fills the panes in the same order as ZELTPrivilegePage::fill, then settles, since the menu
  // reloads and selects row 0 only on a later main-queue turn.
  void fill(const Value& list) {
    menu_->setMenuArray(list.mutableCopy());
    grid_->setSecondMArr(list.mutableCopy());
    settle();
  }
  void settle() {
    // The queue is drained before the layout: the reload waiting there decides which cells the
    // layout has to make.
    os::testing::runUntilIdle();
    window_->layoutIfNeeded();
  }
  void tapRow(long row) {
    auto cell = menu_->tableView()->cellForRowAtIndexPath(os::ui::IndexPath(0, row));
    // A failed ASSERT leaves only this helper, not the calling test, so the row number is printed
    // to show which tap went wrong.
    ASSERT_TRUE(os::testing::tap(cell)) << row;
    settle();
  }
  std::vector<std::string> tileNames() {
    std::vector<std::string> names;
    auto cv = grid_->collectionView();
    for (long i = 0; i < cv->numberOfItemsInSection(0); ++i) {
      auto cell = std::dynamic_pointer_cast<ZELTPrivilegeDetailCell>(
          cv->cellForItemAtIndexPath(os::ui::IndexPath(0, i)));
      // A tile with no cell is listed as "?", which keeps the list at full length and differs from
      // a tile whose name is empty.
      names.push_back(cell ? cell->name()->text() : "?");
    }
    return names;
  }
  // Gives nullptr when the grid has no cell at that index, so tests that walk over several tiles
  // assert on it first.
  std::shared_ptr<ZELTPrivilegeDetailCell> tile(long i) {
    return std::dynamic_pointer_cast<ZELTPrivilegeDetailCell>(
        grid_->collectionView()->cellForItemAtIndexPath(os::ui::IndexPath(0, i)));
  }
  std::shared_ptr<ZELTPrivilegeMenuController> menu_;
  std::shared_ptr<ZELTPrivilegeDetailViewController> grid_;
  std::vector<std::string> rows_;
  std::vector<std::shared_ptr<ZELTPrivilegeItemModel>> items_;
};

// The menu selects row 0 without posting, so the first item must come from the grid's own fill.
// Exactly one announcement is expected: a second would mean that the quiet selection had also
// reached the grid.
TEST_F(ZELTPrivilegePanesTest, TheFillSelectsRowZeroQuietlyAndAnnouncesTheFirstItem) {
  for (const ZELTPrivilegeKind* kind : {&ZELTPrivilegeKind::gm(), &ZELTPrivilegeKind::vip()}) {
    SCOPED_TRACE(kind->modelClass);
    // Both kinds run in one fixture, so the records of the previous round are cleared first.
    rows_.clear();
    items_.clear();
    make(*kind);
    fill(threeCategories());
    auto row0 = std::dynamic_pointer_cast<ZELTPrivilegeMenuCell>(
        menu_->tableView()->cellForRowAtIndexPath(os::ui::IndexPath(0, 0)));
    ASSERT_NE(row0, nullptr);
    EXPECT_TRUE(row0->isSelected());
    EXPECT_EQ(row0->categoryTitleLabel()->text(), "类11");
    EXPECT_EQ(row0->categoryTitleLabel()->textColor(), os::ui::Color::whiteColor());
    EXPECT_EQ(menu_->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_TRUE(rows_.empty()) << "no category announcement";
    ASSERT_EQ(items_.size(), 1u);
    EXPECT_EQ(os::describe(items_[0]->mid), "1");
    EXPECT_EQ(os::describe(items_[0]->level), "L11");
    EXPECT_EQ(os::describe(items_[0]->desc), "说明11");
    EXPECT_EQ(os::describe(items_[0]->categoryid), "11");
    EXPECT_EQ(items_[0]->className(), kind->itemModelClass);
    EXPECT_EQ(tileNames(), (std::vector<std::string>{"道具1", "道具2"}));
    EXPECT_TRUE(tile(0)->isSelected());
    EXPECT_EQ(menu_->tableView()->backgroundColor(), kind->menuBackground);
    EXPECT_EQ(grid_->collectionView()->backgroundColor(), kind->gridBackground);
    menu_->tableView()->removeFromSuperview();
    grid_->collectionView()->removeFromSuperview();
    os::foundation::NotificationCenter::defaultCenter().removeObserver(this);
  }
}

TEST_F(ZELTPrivilegePanesTest, ARowTapOpensItsCategoryAndAnnouncesTileZeroAgainOnARepeat) {
  make(ZELTPrivilegeKind::gm());
  fill(threeCategories());
  // Drops the announcement of item "1" made by the fill, so that the count below covers the tap
  // alone.
  items_.clear();
  tapRow(2);
  EXPECT_EQ(rows_, std::vector<std::string>{"2"});
  // The grid keeps the open category as the text of its row number, here "2", and not as the
  // category id "13".
  EXPECT_EQ(grid_->index(), "2");
  EXPECT_EQ(tileNames(), (std::vector<std::string>{"道具4", "道具5", "道具6"}));
  ASSERT_EQ(items_.size(), 1u);
  EXPECT_EQ(os::describe(items_[0]->mid), "4");
  EXPECT_EQ(os::describe(items_[0]->categoryid), "13");
  EXPECT_EQ(os::describe(items_[0]->level), "L13");
  EXPECT_TRUE(tile(0)->isSelected());
  // The row keeps its selected look, the one before lost it.
  auto row2 = std::dynamic_pointer_cast<ZELTPrivilegeMenuCell>(
      menu_->tableView()->cellForRowAtIndexPath(os::ui::IndexPath(0, 2)));
  auto row0 = std::dynamic_pointer_cast<ZELTPrivilegeMenuCell>(
      menu_->tableView()->cellForRowAtIndexPath(os::ui::IndexPath(0, 0)));
  EXPECT_TRUE(row2->isSelected());
  EXPECT_FALSE(row0->isSelected());
  EXPECT_EQ(row0->categoryTitleLabel()->textColor(), ZELTStoreColors::teal());
  // The same row again: announced again, tile 0 again.
  ASSERT_TRUE(os::testing::tap(tile(1)));
  // The tap on tile 1 moves the selection off tile 0 first. Only then does the repeated row tap
  // prove something: it has to bring the announcement back from item "5" to item "4".
  EXPECT_EQ(os::describe(items_.back()->mid), "5");
  tapRow(2);
  EXPECT_EQ(rows_, (std::vector<std::string>{"2", "2"}));
  EXPECT_EQ(os::describe(items_.back()->mid), "4");
}

TEST_F(ZELTPrivilegePanesTest, TheStampFollowsIsGetByKind) {
  struct Case {
    Value isGet;
    bool gm, vip;
  };
  // In these cases GM shows the stamp unless is_get reads as 0, while VIP shows it only when it
  // reads as 1. The kinds differ for a missing value, null and "2"; a number and its text count
  // the same.
  const std::vector<Case> cases = {{Value(), true, false},      {Value("0"), false, false},
                                   {Value("1"), true, true},    {Value(1), true, true},
                                   {Value(0), false, false},    {Value("2"), true, false},
                                   {Value::null(), true, false}};
  for (const Case& c : cases) {
    for (const ZELTPrivilegeKind* kind : {&ZELTPrivilegeKind::gm(), &ZELTPrivilegeKind::vip()}) {
      SCOPED_TRACE(std::string(kind->modelClass) + " is_get " + os::describe(c.isGet));
      make(*kind);
      fill(Value::array({category("11", c.isGet, Value::array({item("1"), item("2")}))}));
      // is_get belongs to the category, so both of its tiles must agree.
      for (long i : {0, 1}) {
        ASSERT_NE(tile(i), nullptr);
        EXPECT_EQ(!tile(i)->albuy()->isHidden(), kind == &ZELTPrivilegeKind::gm() ? c.gm : c.vip);
        // The picture is checked in the unstamped cases too: hiding the stamp does not take its
        // image away.
        EXPECT_TRUE(isArtwork(tile(i)->albuy()->image(), "albuy"));
      }
      menu_->tableView()->removeFromSuperview();
      grid_->collectionView()->removeFromSuperview();
      os::foundation::NotificationCenter::defaultCenter().removeObserver(this);
    }
  }
}

TEST_F(ZELTPrivilegePanesTest, TilesShowTheCountAsTextAndTakeTheirLook) {
  make(ZELTPrivilegeKind::gm());
  fill(Value::array({category(
      "11", "0", Value::array({item("1", Value(5)), item("2", Value("5")), item("3", Value())}))}));
  // The number 5 and the text "5" look the same, and a missing amount gives an empty label.
  EXPECT_EQ(tile(0)->num()->text(), "5");
  EXPECT_EQ(tile(1)->num()->text(), "5");
  EXPECT_EQ(tile(2)->num()->text(), "");
  // Selected: white name on teal; the others teal on grey.
  EXPECT_EQ(tile(0)->bgView()->backgroundColor(), ZELTStoreColors::teal());
  EXPECT_EQ(tile(0)->name()->textColor(), os::ui::Color::whiteColor());
  EXPECT_EQ(tile(1)->bgView()->backgroundColor(), ZELTStoreColors::lightGrey());
  // The count keeps its teal background on an unselected tile, although the tile itself is grey.
  EXPECT_EQ(tile(1)->num()->backgroundColor(), ZELTStoreColors::teal());
  // Selection is single: choosing tile 1 must also return tile 0 to the grey look.
  ASSERT_TRUE(os::testing::tap(tile(1)));
  EXPECT_TRUE(tile(1)->isSelected());
  EXPECT_FALSE(tile(0)->isSelected());
  EXPECT_EQ(tile(0)->bgView()->backgroundColor(), ZELTStoreColors::lightGrey());
}

// A tile's count and name missing, null, a number or a list show their text
// or nothing, never "(null)" or a printed list.
TEST_F(ZELTPrivilegePanesTest, TileFieldsOfTheWrongKindShowTheirTextOrNothing) {
  make(ZELTPrivilegeKind::vip());
  std::vector<Value> items;
  for (const auto& odd : os::testing::oddTextValues()) {
    // The same odd value goes into both fields. Item ids start at "1", because size() is read
    // before the push, and tile i stands for odd value i in the checks below.
    items.push_back(os::testing::withFields(item(std::to_string(items.size() + 1)),
                                            {"amount", "name"}, odd.value));
  }
  fill(Value::array({category("11", "0", Value::array(items))}));
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& odd = os::testing::oddTextValues()[i];
    SCOPED_TRACE(odd.name);
    ASSERT_NE(tile(static_cast<long>(i)), nullptr);
    EXPECT_EQ(tile(static_cast<long>(i))->num()->text(), odd.shown);
    EXPECT_EQ(tile(static_cast<long>(i))->name()->text(), odd.shown);
  }
}

TEST_F(ZELTPrivilegePanesTest, TileSizesAreFixedWhenTheGridIsMade) {
  struct Case {
    ZELTStoreLayout layout;
    double shortSide, longSide;
    os::ui::Size size;
  };
  // The expected portrait width is (0.75 * (short side - 60) - 30) / 2. For 375 that is (236.25 -
  // 30) / 2 = 103.125, and for 414 it is (265.5 - 30) / 2 = 117.75. The height grows from 68 with
  // the short side, to 68 * 414 / 375 = 75.072.
  const Case cases[] = {
      {ZELTStoreLayout::Landscape, 375, 667, {131.75, 68}},
      {ZELTStoreLayout::Portrait, 375, 667, {103.125, 68}},
      {ZELTStoreLayout::Portrait, 414, 896, {(0.75 * 354 - 30) / 2, 68 * 414 / 375.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(layoutName(c.layout));
    useLayout(c.layout, c.shortSide, c.longSide);
    auto grid = std::make_shared<ZELTGMDetailViewController>();
    auto flow =
        std::dynamic_pointer_cast<os::ui::CollectionViewFlowLayout>(grid->collectionViewLayout());
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->itemSize(), c.size);
    EXPECT_EQ(flow->minimumLineSpacing(), 5);
    EXPECT_EQ(flow->minimumInteritemSpacing(), 0);
    EXPECT_EQ(flow->sectionInset(), (os::ui::EdgeInsets{5, 5, 0, 5}));
    // Turning the device changes nothing.
    os::ui::Application::sharedInstance().setStatusBarOrientation(
        c.layout == ZELTStoreLayout::Portrait ? os::ui::kInterfaceOrientationLandscapeRight
                                              : os::ui::kInterfaceOrientationPortrait);
    // The collection view is first asked for here, after the turn, so a size worked out again on
    // that first use would show up in the next check.
    grid->collectionView();
    EXPECT_EQ(flow->itemSize(), c.size);
  }
}

TEST_F(ZELTPrivilegePanesTest, TheClaimedUpdateMarksTheOpenCategoryThenReselectsTileZero) {
  make(ZELTPrivilegeKind::gm());
  const Value list = threeCategories();
  fill(list);
  // Opens category "12", whose only item is "3", so the marked category is neither the first nor
  // the last in the list.
  tapRow(1);
  ASSERT_EQ(os::describe(items_.back()->categoryid), "12");
  // The claim reply's notice comes from a worker queue, for the tile the
  // grid announced.
  auto chosen = items_.back();
  items_.clear();
  // Written on the worker and read on the main queue, hence atomic. The block captures locals by
  // reference, so the test must not go on to its end before the flag is set.
  std::atomic<bool> posted{false};
  os::dispatch::globalQueue()->async([&] {
    os::foundation::NotificationCenter::defaultCenter().post(
        ZELTPrivilegeKind::gm().successNotification, Value(chosen));
    posted = true;
  });
  // The main queue keeps running while the worker posts; settle then completes the update that the
  // grid moves to the main queue.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return posted.load(); }));
  settle();
  // Only the open category is marked, in copies; the menu's list and the
  // dictionaries given are untouched.
  EXPECT_EQ(os::describe(grid_->secondMArr()[0]["is_get"]), "0");
  EXPECT_EQ(os::describe(grid_->secondMArr()[1]["is_get"]), "1");
  EXPECT_EQ(os::describe(grid_->secondMArr()[2]["is_get"]), "0");
  EXPECT_EQ(os::describe(list[1]["is_get"]), "0");
  EXPECT_EQ(os::describe(menu_->menuArray()[1]["is_get"]), "0");
  // Tile 0 of the open category is selected and announced, its tiles stamped.
  ASSERT_EQ(items_.size(), 1u);
  // Item "3" again, although it was already selected: after marking, the grid selects tile 0 anew
  // so that listeners get it once more.
  EXPECT_EQ(os::describe(items_[0]->mid), "3");
  EXPECT_EQ(tileNames(), std::vector<std::string>{"道具3"});
  EXPECT_FALSE(tile(0)->albuy()->isHidden());
  EXPECT_TRUE(tile(0)->isSelected());
  EXPECT_EQ(grid_->index(), "1");
}

TEST_F(ZELTPrivilegePanesTest, TheClaimedItemIsReadOnTheMainQueueAfterTheHop) {
  make(ZELTPrivilegeKind::gm());
  fill(threeCategories());
  tapRow(1);
  auto chosen = items_.back();
  ASSERT_EQ(os::describe(chosen->categoryid), "12");
  // The notice is posted on a worker queue; before the main queue takes
  // it, a tile tap there writes the item (here: moves it to category 13).
  std::atomic<bool> posted{false};
  // The wait below only yields and does not run the main queue. The grid's update therefore stays
  // queued until the item has been rewritten; running the queue here could let it mark category
  // "12" first.
  os::dispatch::globalQueue()->async([&] {
    os::foundation::NotificationCenter::defaultCenter().post(
        ZELTPrivilegeKind::gm().successNotification, Value(chosen));
    posted = true;
  });
  while (!posted.load()) std::this_thread::yield();
  chosen->categoryid = Value("13");
  settle();
  // What the main queue reads is what is marked.
  EXPECT_EQ(os::describe(grid_->secondMArr()[1]["is_get"]), "0");
  EXPECT_EQ(os::describe(grid_->secondMArr()[2]["is_get"]), "1");
}

TEST_F(ZELTPrivilegePanesTest, AGridTakesOnlyTheClaimsOfItsOwnTiles) {
  make(ZELTPrivilegeKind::gm());
  fill(threeCategories());
  tapRow(1);
  // Holds the first grid after grid_ is about to be replaced, so that its view can be taken down
  // and the reference dropped by hand.
  auto earlier = grid_;
  // The recorded pointer keeps the item alive after its grid is gone, as a claim still under way
  // would.
  auto claimed = items_.back();
  // The hall closes with the claim on the way; the next hall's grid shows
  // the same list.
  earlier->collectionView()->removeFromSuperview();
  menu_->tableView()->removeFromSuperview();
  earlier.reset();
  make(ZELTPrivilegeKind::gm());
  fill(threeCategories());
  items_.clear();
  struct Case {
    const char* name;
    std::shared_ptr<ZELTPrivilegeItemModel> item;
  } cases[] = {{"a tile of the closed hall's grid", claimed},
               {"an item no grid made", std::make_shared<ZELTGMItemModel>()},
               {"no item", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each item is given the id of a category that the new grid really holds. A match by id alone
    // would mark category "11", so only the item's origin can keep the list unchanged.
    if (c.item) c.item->categoryid = Value("11");
    os::foundation::NotificationCenter::defaultCenter().post(
        ZELTPrivilegeKind::gm().successNotification, c.item ? Value(c.item) : Value());
    settle();
    EXPECT_EQ(os::describe(grid_->secondMArr()[0]["is_get"]), "0") << "nothing marked";
    EXPECT_TRUE(items_.empty()) << "tile 0 is not selected again";
  }
}

TEST_F(ZELTPrivilegePanesTest, MissingItemsGiveAnEmptyGridAndNoAnnouncement) {
  // Null, a missing value, an empty list and plain text must all act as a category without items.
  const Value cases[] = {Value::null(), Value(), Value::array(), Value("x")};
  for (const Value& items : cases) {
    SCOPED_TRACE(os::describe(items));
    rows_.clear();
    items_.clear();
    make(ZELTPrivilegeKind::gm());
    Value first = category("11", "0", Value());
    os::MutableDict dict = os::MutableDict::from(first.mutableCopy());
    dict.set("items", items);
    fill(Value::array(
        {dict.value(), Value("not a category"), category("12", "0", Value::array({item("3")}))}));
    EXPECT_EQ(menu_->tableView()->numberOfRowsInSection(0), 2)
        << "entries not dictionaries skipped";
    EXPECT_TRUE(tileNames().empty());
    EXPECT_TRUE(items_.empty());
    // The text entry between the two categories is skipped, so row 1 is category "12". Menu and
    // grid have to skip the same entries, as they share nothing but the row number.
    tapRow(1);
    EXPECT_EQ(tileNames(), std::vector<std::string>{"道具3"});
    ASSERT_EQ(items_.size(), 1u);
    tapRow(0);
    EXPECT_TRUE(tileNames().empty());
    // Opening the empty category posts no item, so the count stays at the one from category "12".
    EXPECT_EQ(items_.size(), 1u);
    // A claimed update on an empty category selects nothing either.
    auto chosen = items_.back();
    // The item was made by this grid, so its claim is accepted; the new id points the claim at the
    // empty category that is open. That category is marked, but there is no tile 0 to select or
    // announce.
    chosen->categoryid = Value("11");
    os::foundation::NotificationCenter::defaultCenter().post(
        ZELTPrivilegeKind::gm().successNotification, Value(chosen));
    settle();
    EXPECT_EQ(items_.size(), 1u);
    EXPECT_EQ(os::describe(grid_->secondMArr()[0]["is_get"]), "1");
    menu_->tableView()->removeFromSuperview();
    grid_->collectionView()->removeFromSuperview();
    os::foundation::NotificationCenter::defaultCenter().removeObserver(this);
  }
}

TEST(ZELTPrivilegeModelTest, TheIdFillsCategoryidAndUnknownKeysAndNullsAreIgnored) {
  auto model = ZELTPrivilegeModel::modelWithDictionary(
      ZELTPrivilegeKind::gm(), Value::dict({{"id", 7},
                                            {"name", "类"},
                                            {"level", Value::null()},
                                            {"other", "x"},
                                            {"items", Value::array({Value::dict()})}}));
  // The id is given as the number 7 and is compared by its description, since the model stores
  // values as they come.
  EXPECT_EQ(os::describe(model->categoryid), "7");
  EXPECT_EQ(os::describe(model->name), "类");
  // On a new model a null entry leaves the field nil instead of storing the null.
  EXPECT_TRUE(model->level.isNil());
  EXPECT_EQ(model->items.count(), 1u);
  EXPECT_EQ(ZELTPrivilegeModel::replacedKeyFromPropertyName(),
            (std::map<std::string, std::string>{{"categoryid", "id"}}));
  // The name comes from the kind record that the template passes to its base, so this also checks
  // that each alias is tied to the right record.
  EXPECT_EQ(ZELTVIPModel().className(), "ZELTVIPModel");
  EXPECT_EQ(ZELTGMItemModel().className(), "ZELTGMItemModel");
}

}  // namespace
