/*
 * Checks the gift chooser by showing it in the test window and reading back frames, subviews and
 * picks. The helper gives the gifts their index as id and records the id of a picked gift in a
 * list on the fixture, so a test can tell which chip was tapped, or that none was.
 */
#include "channel/store/ZELTOptionalGiftView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "channel/store/StoreTestSupport_test.h"
#include "os/base/Describe.h"

namespace {

using store_testing::StoreTest;

class ZELTOptionalGiftViewTest : public StoreTest {
 protected:
  std::shared_ptr<ZELTOptionalGiftView> chooser(std::size_t gifts) {
    std::vector<std::shared_ptr<ZELTFixedGiftModel>> models;
    for (std::size_t i = 0; i < gifts; ++i) {
      models.push_back(ZELTFixedGiftModel::modelWithDictionary(
          ChannelGameServer::gift(std::to_string(i), "礼", "1")));
    }
    auto view = std::make_shared<ZELTOptionalGiftView>();
    view->setGiftArray(models);
    view->setChooseBlock([this](const std::shared_ptr<ZELTFixedGiftModel>& gift) {
      picked.push_back(os::describe(gift->mid));
    });
    view->show();
    // The chips are built during layout, so without this pass the card would still have its
    // provisional frame and no subviews.
    window_->layoutIfNeeded();
    return view;
  }
  std::vector<std::string> picked;
};

TEST_F(ZELTOptionalGiftViewTest, TheCardHoldsThreeChipsARowInTheMiddleOfTheWindow) {
  struct Case {
    std::size_t gifts;
    os::ui::Size size;
  };
  // Seven gifts need three rows, hence 15 + 150 = 165 in height; with none the card keeps the 165
  // x 100 given by show().
  const Case cases[] = {
      {1, {65, 65}}, {3, {165, 65}}, {4, {165, 115}}, {7, {165, 165}}, {0, {165, 100}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gifts);
    auto view = chooser(c.gifts);
    EXPECT_EQ(view->frame().size, c.size);
    if (c.gifts > 0) {
      EXPECT_EQ(view->center(), window_->center());
    }
    EXPECT_EQ(view->layer()->cornerRadius(), 12);
    EXPECT_EQ(view->subviews().size(), c.gifts);
    if (c.gifts == 7) {
      // Index 4 is the second chip of the second row, index 6 the first of the third.
      EXPECT_EQ(view->subviews()[4]->frame(), os::ui::Rect(60, 60, 45, 45));
      EXPECT_EQ(view->subviews()[6]->frame(), os::ui::Rect(10, 110, 45, 45));
    }
    // Clears the window for the next case; the empty list checked after the loop shows that this
    // way out runs no choose block.
    view->dissmiss();
    EXPECT_TRUE(window_->subviews().empty());
  }
  EXPECT_TRUE(picked.empty());
}

TEST_F(ZELTOptionalGiftViewTest, APickRemovesTheCardThenRunsTheBlockAndTheCoverDoesNothing) {
  auto view = chooser(4);
  auto blur = view->coverView()->subviews().at(0);
  EXPECT_EQ(blur->alpha(), 0.5);
  // The point (3, 3) lies in the cover's corner, outside the centred card, and must neither pick
  // nor remove.
  ASSERT_TRUE(os::testing::tapAt(view->coverView(), os::ui::Point{3, 3}));
  EXPECT_TRUE(picked.empty());
  EXPECT_EQ(view->superview(), window_);
  ASSERT_TRUE(os::testing::tap(view->subviews()[2]));
  EXPECT_EQ(picked, std::vector<std::string>{"2"});
  EXPECT_TRUE(window_->subviews().empty());
}

}  // namespace
