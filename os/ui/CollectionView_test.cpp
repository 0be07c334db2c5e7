/*
 * Runs a real collection view with a flow layout in a window and checks item frames, cell reuse,
 * selection and hit lookups. The fixture lays out seven items of 100 by 100 in a 320 by 300 view
 * before each test; a test then changes the layout or Items and calls layoutIfNeeded, reloadData
 * or setContentOffset before checking. Items acts as data source and delegate and records requests
 * and selection events.
 */
#include "os/ui/CollectionView.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "os/ui/Window.h"

using namespace os::ui;

namespace {

struct Items : CollectionViewDataSource, CollectionViewDelegateFlowLayout {
  long count = 7;
  int requests = 0;
  std::vector<std::string> events;
  // While this is empty the delegate answers nullopt, and the layout falls back to its own item
  // size.
  std::function<std::optional<Size>(const IndexPath&)> size;
  long collectionView_numberOfItemsInSection(CollectionView&, long) override { return count; }
  CollectionViewCellPtr collectionView_cellForItemAtIndexPath(CollectionView& cv,
                                                              const IndexPath& ip) override {
    ++requests;
    auto cell = cv.dequeueReusableCellWithReuseIdentifier("Item", ip);
    if (cell && ip.item() < 1000) cell->setTag(ip.item());
    return cell;
  }
  std::optional<Size> collectionView_layout_sizeForItemAtIndexPath(CollectionView&,
                                                                   CollectionViewLayout&,
                                                                   const IndexPath& ip) override {
    return size ? size(ip) : std::nullopt;
  }
  void collectionView_didSelectItemAtIndexPath(CollectionView&, const IndexPath& ip) override {
    events.push_back("select " + std::to_string(ip.item()));
  }
  void collectionView_didDeselectItemAtIndexPath(CollectionView&, const IndexPath& ip) override {
    events.push_back("deselect " + std::to_string(ip.item()));
  }
};

class CollectionViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    layout = std::make_shared<CollectionViewFlowLayout>();
    layout->setItemSize({100, 100});
    cv = std::make_shared<CollectionView>(Rect(0, 0, 320, 300), layout);
    cv->setContentInsetAdjustmentBehavior(ScrollViewContentInsetAdjustmentBehavior::Never);
    // The cell class, data source and delegate are in place before layoutIfNeeded below, so the
    // first layout can already dequeue cells.
    cv->registerClass<CollectionViewCell>("Item");
    items = std::make_shared<Items>();
    cv->setDataSource(items);
    cv->setDelegate(items);
    window->addSubview(cv);
    window->layoutIfNeeded();
  }
  void TearDown() override {
    os::testing::resetUI();
    os::testing::discardPendingWork();
  }
  // The optional is dereferenced unchecked, so the item must exist in the last computed layout.
  Rect frameOf(long item) {
    return cv->layoutAttributesForItemAtIndexPath(IndexPath(0, item))->frame;
  }
  std::shared_ptr<Window> window;
  std::shared_ptr<CollectionViewFlowLayout> layout;
  std::shared_ptr<CollectionView> cv;
  std::shared_ptr<Items> items;
};

TEST_F(CollectionViewTest, FlowLayoutFillsLinesSpreadingItemsAcrossThem) {
  EXPECT_EQ(frameOf(0), Rect(0, 0, 100, 100));
  EXPECT_EQ(frameOf(1), Rect(110, 0, 100, 100));
  EXPECT_EQ(frameOf(2), Rect(220, 0, 100, 100));
  // Three items and two gaps of 10 fill the 320 points exactly, so the fourth starts a new line at
  // 100 + 10.
  EXPECT_EQ(frameOf(3), Rect(0, 110, 100, 100));
  EXPECT_EQ(frameOf(6), Rect(110, 220, 100, 100)) << "a lone item is centred";
  EXPECT_EQ(cv->contentSize(), (Size{320, 320}));

  layout->setSectionInset({5, 15, 5, 15});
  layout->setMinimumInteritemSpacing(20);
  layout->setMinimumLineSpacing(4);
  window->layoutIfNeeded();
  // 290 points of line: two items and a gap of 90.
  EXPECT_EQ(frameOf(0), Rect(15, 5, 100, 100));
  // 15 of inset, 100 of item and a gap of 90 put the second item at 205; the next line starts at 5
  // + 100 + 4 = 109.
  EXPECT_EQ(frameOf(1), Rect(205, 5, 100, 100));
  EXPECT_EQ(frameOf(2), Rect(15, 109, 100, 100));
  // At two items a line, seven items need four lines with three spacings between them, plus the
  // insets.
  EXPECT_EQ(cv->contentSize().height, 5 + 4 * 100 + 3 * 4 + 5);
}

TEST_F(CollectionViewTest, DelegateSizesAndHorizontalScrolling) {
  items->size = [](const IndexPath& ip) -> std::optional<Size> {
    return Size{ip.item() == 0 ? 320.0 : 150.0, ip.item() == 0 ? 40.0 : 60.0};
  };
  // The layout cannot notice that the delegate's answers have changed, so it is invalidated by
  // hand; setScrollDirection below does that itself.
  layout->invalidateLayout();
  window->layoutIfNeeded();
  EXPECT_EQ(frameOf(0), Rect(0, 0, 320, 40));
  EXPECT_EQ(frameOf(1), Rect(0, 50, 150, 60));
  // Two items of 150 leave 20 of the 320 points for the gap, hence 170. The line starts at 50,
  // below the 40 high first item and a spacing of 10.
  EXPECT_EQ(frameOf(2), Rect(170, 50, 150, 60));

  items->size = nullptr;
  layout->setScrollDirection(CollectionViewScrollDirection::Horizontal);
  window->layoutIfNeeded();
  // Columns of two (300 points tall): the gap grows to 100.
  EXPECT_EQ(frameOf(0), Rect(0, 0, 100, 100));
  EXPECT_EQ(frameOf(1), Rect(0, 200, 100, 100));
  EXPECT_EQ(frameOf(2), Rect(110, 0, 100, 100));
  // Seven items in columns of two make four columns: 4 * 100 + 3 * 10 = 430.
  EXPECT_EQ(cv->contentSize(), (Size{430, 300}));
}

TEST_F(CollectionViewTest, CellsAreReusedAndTappedItemsSelected) {
  // Rows at 0 and 110 and 220 show in 300 points: 9 items.
  EXPECT_EQ(items->requests, 7);
  // A new count takes effect through reloadData, which comes before the visible cells are read.
  items->count = 60;
  cv->reloadData();
  EXPECT_EQ(cv->visibleCells().size(), 9u);
  std::set<CollectionViewCell*> first;
  for (auto& c : cv->visibleCells()) first.insert(c.get());
  // Rows repeat every 110 points, so offset 990 lands exactly on the tenth row, and again three
  // rows of three show.
  cv->setContentOffset({0, 330 * 3});
  std::set<CollectionViewCell*> later;
  for (auto& c : cv->visibleCells()) later.insert(c.get());
  EXPECT_EQ(later.size(), 9u);
  for (auto* c : later) EXPECT_TRUE(first.count(c)) << "scrolled-in items reuse cells";
  // Items 0 and 4 have to be on screen again before they can be tapped.
  cv->setContentOffset({0, 0});

  auto cell = cv->cellForItemAtIndexPath(IndexPath(0, 4));
  ASSERT_TRUE(os::testing::tap(cell));
  EXPECT_TRUE(cell->isSelected());
  ASSERT_TRUE(os::testing::tap(cv->cellForItemAtIndexPath(IndexPath(0, 0))));
  // A second tap replaces the selection, and the old item's deselect is reported before the new
  // item's select.
  EXPECT_EQ(items->events, (std::vector<std::string>{"select 4", "deselect 4", "select 0"}));
  EXPECT_EQ(cv->indexPathsForSelectedItems(), (std::vector<IndexPath>{IndexPath(0, 0)}));
  EXPECT_EQ(cv->indexPathForItemAtPoint({150, 150}), IndexPath(0, 4));
  // x = 105 falls in the gap between item 0, which ends at 100, and item 1, which starts at 110.
  EXPECT_EQ(cv->indexPathForItemAtPoint({105, 50}), std::nullopt);
  EXPECT_EQ(cv->dequeueReusableCellWithReuseIdentifier("Unknown", IndexPath(0, 0)), nullptr);
}

}  // namespace
