/*
 * Checks how a store screen is shown and closed, using a small subclass that opens up the
 * protected calls. The cases cover the stacking order and geometry on the window, the refusal
 * without a key window, and both ways of closing. The closing cases record what the close block
 * sees, so they prove the order of block and removal as well as the final state.
 */
#include "channel/store/ZELTStoreScreen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "channel/store/StoreTestSupport_test.h"
#include "os/dispatch/Queue.h"
#include "os/ui/VisualEffectView.h"

namespace {

using store_testing::StoreTest;

// A screen of 200 x 100 that observes one notification and closes either way.
class SampleScreen : public ZELTStoreScreen {
 public:
  using ZELTStoreScreen::closeDeferred;
  using ZELTStoreScreen::closeImmediately;
  using ZELTStoreScreen::KeyWindowUse;
  using ZELTStoreScreen::presentOnKeyWindow;
  void setCloseBlock(std::function<void()> block) { setScreenCloseBlock(std::move(block)); }
  void observe(const std::string& name) {
    // The block holds a raw this, so the observer has to be gone before the screen is;
    // removeScreen takes care of that.
    os::foundation::NotificationCenter::defaultCenter().addObserver(
        this, name, nullptr, [this](const os::foundation::Notification&) { ++heard; });
  }
  int heard = 0;
};

class ZELTStoreScreenTest : public StoreTest {
 protected:
  // Presents at (20, 30) with size 200 x 100, leaving points such as (5, 5) to the cover.
  std::shared_ptr<SampleScreen> shown(double blurAlpha = ZELTStoreScreen::kCoverBlurAlpha) {
    auto screen = std::make_shared<SampleScreen>();
    EXPECT_TRUE(screen->presentOnKeyWindow(os::ui::Rect(20, 30, 200, 100),
                                           SampleScreen::KeyWindowUse::AsItIs, blurAlpha));
    return screen;
  }
};

TEST_F(ZELTStoreScreenTest, ShowLaysTheCoverAndThenTheScreenOnTheKeyWindow) {
  auto game = std::make_shared<os::ui::Button>(window_->bounds());
  window_->addSubview(game);
  auto screen = shown(0.5);
  const auto& views = window_->subviews();
  // The game's button, the cover and the screen, from back to front.
  ASSERT_EQ(views.size(), 3u);
  EXPECT_EQ(views[1], screen->coverView());
  EXPECT_EQ(views[2], screen);
  EXPECT_EQ(screen->frame(), os::ui::Rect(20, 30, 200, 100));
  auto cover = screen->coverView();
  EXPECT_EQ(cover->frame(), window_->bounds());
  EXPECT_EQ(*cover->backgroundColor(), os::ui::Color::colorWithRed(0, 0, 0, 0.5));
  ASSERT_EQ(cover->subviews().size(), 1u);
  auto blur = std::dynamic_pointer_cast<os::ui::VisualEffectView>(cover->subviews()[0]);
  ASSERT_NE(blur, nullptr);
  EXPECT_EQ(blur->alpha(), 0.5);
  EXPECT_EQ(blur->frame(), cover->frame());
  auto effect = std::dynamic_pointer_cast<os::ui::BlurEffect>(blur->effect());
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->style(), os::ui::BlurEffectStyle::Dark);

  // A tap beside the screen lands on the cover, which does nothing with it.
  int gameTaps = 0;
  game->addTarget(
      nullptr, [&](os::ui::Control&, const os::ui::Event*) { ++gameTaps; },
      os::ui::kControlEventTouchUpInside);
  // The game's button lies under the cover, so a tap at (5, 5) does not reach it, while the same
  // point on the cover is hit.
  EXPECT_FALSE(os::testing::tapAt(game, os::ui::Point{5, 5}));
  EXPECT_TRUE(os::testing::tapAt(cover, os::ui::Point{5, 5}));
  EXPECT_EQ(gameTaps, 0);
  EXPECT_EQ(screen->superview(), window_);
}

TEST_F(ZELTStoreScreenTest, WithoutAKeyWindowNothingIsShown) {
  // The test relies on this leaving no key window, the case in which presenting stops right after
  // making the cover.
  os::testing::resetUI();
  auto screen = std::make_shared<SampleScreen>();
  EXPECT_FALSE(screen->presentOnKeyWindow(os::ui::Rect(0, 0, 10, 10)));
  EXPECT_EQ(screen->superview(), nullptr);
}

TEST_F(ZELTStoreScreenTest, AnImmediateCloseRunsTheBlockWhileTheScreenIsStillShownThenRemovesAll) {
  auto screen = shown();
  screen->observe("SampleNotification");
  std::vector<std::string> seen;
  // A raw pointer, because a shared one inside the screen's own close block would form a cycle and
  // keep the screen alive.
  screen->setCloseBlock([&, raw = screen.get()] {
    seen.push_back(raw->superview() ? "block while shown" : "block after removal");
  });
  screen->closeImmediately();
  EXPECT_EQ(seen, std::vector<std::string>{"block while shown"});
  EXPECT_EQ(screen->superview(), nullptr);
  EXPECT_EQ(screen->coverView()->superview(), nullptr);
  // Posted after the close: a count still at 0 shows that the observer was removed.
  os::foundation::NotificationCenter::defaultCenter().post("SampleNotification");
  EXPECT_EQ(screen->heard, 0);
}

TEST_F(ZELTStoreScreenTest, ADeferredCloseFromAnotherQueueRunsTheBlockThereAndRemovesOnMain) {
  std::weak_ptr<SampleScreen> weak;
  // Atomic because the worker queue writes them while the main thread polls.
  std::atomic<bool> blockOnMain{true}, shownDuringBlock{false}, closed{false};
  {
    auto screen = shown();
    weak = screen;
    screen->setCloseBlock([&, raw = screen.get()] {
      blockOnMain = os::dispatch::isMainThread();
      shownDuringBlock = raw->superview() != nullptr;
    });
    os::dispatch::globalQueue()->async([screen, &closed] {
      screen->closeDeferred();
      closed = true;
    });
  }
  // Waits for both conditions: closed shows that the worker has finished with the captured locals,
  // and the empty window shows that the main-queue removal has run.
  ASSERT_TRUE(waitFor([&] { return closed.load() && window_->subviews().empty(); }));
  EXPECT_FALSE(blockOnMain);
  EXPECT_TRUE(shownDuringBlock);
  // Polled because the worker's block may release its capture a little after it has set closed.
  EXPECT_TRUE(waitFor([&] { return weak.expired(); }));  // nothing keeps a closed screen
}

}  // namespace
