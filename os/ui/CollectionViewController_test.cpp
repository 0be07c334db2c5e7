/*
 * Checks that the controller loads its collection view once and on demand, serves it as data
 * source and delegate, and still yields a view when no shared_ptr owns it. Tiles logs its
 * callbacks in events, so the tests can check both what was called and in what order.
 */
#include "os/ui/CollectionViewController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"

using namespace os::ui;

namespace {

// Five tiles in a flow layout; records what the collection view asked and
// when the view loaded.
struct Tiles : CollectionViewController {
  using CollectionViewController::CollectionViewController;
  std::vector<std::string> events;

  void viewDidLoad() override {
    events.push_back("viewDidLoad");
    // The view is already set at this point, so collectionView() returns it without loading again.
    // The class must be registered before the first dequeue of "Tile", whose result is used
    // without a null check.
    collectionView()->registerClass<CollectionViewCell>("Tile");
  }
  long collectionView_numberOfItemsInSection(CollectionView&, long) override {
    events.push_back("items");
    return 5;
  }
  CollectionViewCellPtr collectionView_cellForItemAtIndexPath(CollectionView& cv,
                                                              const IndexPath& ip) override {
    auto cell = cv.dequeueReusableCellWithReuseIdentifier("Tile", ip);
    cell->setTag(ip.item());
    return cell;
  }
  void collectionView_didSelectItemAtIndexPath(CollectionView&, const IndexPath& ip) override {
    events.push_back("select " + std::to_string(ip.item()));
  }
};

class CollectionViewControllerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    os::testing::resetUI();
    os::testing::discardPendingWork();
  }
};

TEST_F(CollectionViewControllerTest, ReadingTheCollectionViewLoadsItOnceWithTheLayout) {
  auto layout = std::make_shared<CollectionViewFlowLayout>();
  layout->setItemSize({100, 50});
  auto tiles = std::make_shared<Tiles>(layout);
  // Making the controller and reading its layout must leave the view unloaded, so these checks
  // come before the first collectionView() call.
  EXPECT_FALSE(tiles->isViewLoaded());
  EXPECT_EQ(tiles->collectionViewLayout(), layout);
  auto cv = tiles->collectionView();
  ASSERT_NE(cv, nullptr);
  EXPECT_TRUE(tiles->isViewLoaded());
  EXPECT_EQ(tiles->view(), cv);
  EXPECT_EQ(tiles->collectionView(), cv);
  // A single entry after several reads shows one load. The absence of "items" shows that loading
  // alone does not ask for item counts.
  EXPECT_EQ(tiles->events, std::vector<std::string>{"viewDidLoad"});
  EXPECT_EQ(cv->collectionViewLayout(), layout);
  EXPECT_EQ(cv->frame(), Screen::mainScreen().bounds());
  EXPECT_EQ(cv->autoresizingMask(), kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  EXPECT_NE(std::make_shared<CollectionViewController>()->collectionViewLayout(), nullptr)
      << "a flow layout when none is given";
}

TEST_F(CollectionViewControllerTest, TheCollectionViewAsksTheControllerAndReportsSelection) {
  auto layout = std::make_shared<CollectionViewFlowLayout>();
  layout->setItemSize({100, 50});
  auto tiles = std::make_shared<Tiles>(layout);
  auto cv = tiles->collectionView();
  // The casts matter because the bases lie at different addresses within the controller, so its
  // own pointer may not equal theirs.
  EXPECT_EQ(cv->dataSource().get(), static_cast<CollectionViewDataSource*>(tiles.get()));
  EXPECT_EQ(cv->delegate().get(), static_cast<CollectionViewDelegate*>(tiles.get()));
  auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
  window->makeKeyAndVisible();
  cv->setFrame(Rect(0, 0, 320, 480));
  window->addSubview(cv);
  window->layoutIfNeeded();
  // Three tiles fill a 320 point line exactly (3 * 100 + 2 * 10), so five tiles make two rows, 110
  // points high in all, and every one of them shows.
  ASSERT_EQ(cv->visibleCells().size(), 5u);
  os::testing::tap(cv->cellForItemAtIndexPath(IndexPath(0, 3)));
  EXPECT_EQ(tiles->events.back(), "select 3");
}

TEST_F(CollectionViewControllerTest, AViewLoadedWithoutAnOwnerHasNoDataSource) {
  // An object on the stack has no shared_ptr owner, so loadView takes its logging branch and
  // leaves the data source unset.
  Tiles tiles(std::make_shared<CollectionViewFlowLayout>());
  auto cv = tiles.collectionView();
  ASSERT_NE(cv, nullptr);
  EXPECT_EQ(cv->dataSource(), nullptr);
}

}  // namespace
