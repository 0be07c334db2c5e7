/*
 * Exercises the emoji keyboard in a live window with simulated touches and advanced time: how the
 * list is cut into pages, where the keys lie and what reaches the delegate. The fixture shows the
 * window, attaches the keyboard and a recording delegate, then drains pending work so that a page
 * is in place. Tests take pages from the scroll view, act on their keys and compare the recorded
 * events; delete counts follow from the repeat interval.
 */
#include "platform/ui/input/MVStickerKeyboard.h"

#include <gtest/gtest.h>

#include "os/base/Log.h"
#include "os/device/Device.h"
#include "os/device/DeviceProfile.h"
#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "os/testing/UIInput.h"
#include "os/ui/Application.h"
#include "os/ui/ApplicationDelegate.h"
#include "os/ui/Window.h"
#include "platform/ui/input/MVStickerDataManager.h"

namespace {

using os::ui::Rect;

// Keeps forwarded events in arrival order as plain text, so emoji, delete and send can be compared
// as one list. The two vectors grow together, entry by entry.
struct Recorder : MVStickerKeyboardDelegate {
  std::vector<std::string> taps;
  std::vector<std::size_t> clicksAtTap;  // input clicks counted when each tap arrived
  void note(std::string what) {
    taps.push_back(std::move(what));
    // Sampled inside the callback, so it counts the clicks made up to the moment of forwarding and
    // not those made later.
    clicksAtTap.push_back(os::device::Device::currentDevice()->inputClickCount());
  }
  void stickerKeyboard_didClickEmoji(MVStickerKeyboard&, const MVEmojiPtr& e) override {
    note(e->text());
  }
  void stickerKeyboardDidClickDeleteButton(MVStickerKeyboard&) override { note("delete"); }
  void stickerKeyboardDidClickSendButton(MVStickerKeyboard&) override { note("send"); }
};

// Repeats the shared emoji list until n entries are reached. For n above zero that list must not
// be empty, as the index is taken modulo its size.
std::vector<MVEmojiPtr> emojis(std::size_t n) {
  auto all = MVStickerDataManager::sharedInstance()->allEmojis();
  std::vector<MVEmojiPtr> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(all[i % all.size()]);
  return out;
}

class MVStickerKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_shared<os::ui::Window>(Rect(0, 0, 375, 812));
    window->makeKeyAndVisible();
    keyboard = MVStickerKeyboard::make();
    keyboard->setFrame(Rect(0, 400, 375, 211));
    window->addSubview(keyboard);
    delegate = std::make_shared<Recorder>();
    keyboard->setDelegate(delegate);
    os::testing::runUntilIdle();
  }
  void TearDown() override {
    os::testing::resetUI();
    os::testing::discardPendingWork();
  }
  std::shared_ptr<MVStickerPageView> currentPage() {
    return std::dynamic_pointer_cast<MVStickerPageView>(
        keyboard->queuingScrollView()->centerView());
  }
  std::shared_ptr<os::ui::Window> window;
  std::shared_ptr<MVStickerKeyboard> keyboard;
  std::shared_ptr<Recorder> delegate;
};

TEST_F(MVStickerKeyboardTest, ThirtySevenEmojiMakeTwoPagesWithThreeDeadKeys) {
  // The page arithmetic below rests on this size, 37 = 20 + 17, so a different default list has to
  // stop the test here.
  ASSERT_EQ(keyboard->emojis().size(), 37u);
  EXPECT_EQ(keyboard->pageControl()->numberOfPages(), 2);
  auto first = currentPage();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->pageIndex(), 0u);
  EXPECT_EQ(first->reuseIdentifier(), "MVStickerPageView");
  for (std::size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(first->emojiButtons()[i]->currentTitle(), keyboard->emojis()[i]->image()) << i;
  }
  // The second page: 17 emoji, keys 17 to 19 empty and dead.
  auto second =
      std::dynamic_pointer_cast<MVStickerPageView>(keyboard->queuingScrollView()->rightView());
  ASSERT_TRUE(second);
  EXPECT_EQ(second->pageIndex(), 1u);
  // Key 16 of page 1 shows list entry 20 + 16 = 36, the last one.
  EXPECT_EQ(second->emojiButtons()[16]->currentTitle(), keyboard->emojis()[36]->image());
  EXPECT_EQ(second->emojiButtons()[17]->currentTitle(), "");
  second->didClickEmojiButton(*second->emojiButtons()[18]);
  EXPECT_TRUE(delegate->taps.empty());

  // Swiping on: the page control follows; the last page blocks.
  auto sv = keyboard->queuingScrollView();
  ASSERT_TRUE(os::testing::dragScrollView(sv, {750, 0}));
  ASSERT_TRUE(os::testing::releaseScrollView(sv));
  os::testing::advance(2);
  EXPECT_EQ(currentPage(), second);
  EXPECT_EQ(keyboard->pageControl()->currentPage(), 1);
  EXPECT_EQ(sv->location(), PPQueuingScrollView::kLocationLast);
}

TEST_F(MVStickerKeyboardTest, PageCountFollowsTheListSize) {
  struct Case {
    std::size_t count;
    long pages;
  };
  // Sizes on both sides of each boundary: 20 still fit on one page and the 21st emoji opens a
  // second; likewise 40 and 41.
  const Case cases[] = {{1, 1}, {20, 1}, {21, 2}, {40, 2}, {41, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    keyboard->setEmojis(emojis(c.count));
    auto& sv = *keyboard->queuingScrollView();
    sv.displayView(keyboard->queuingScrollView_pageViewForStickerAtIndex(sv, 0));
    os::testing::runUntilIdle();
    EXPECT_EQ(keyboard->pageControl()->numberOfPages(), c.pages);
    // Indexes count from 0, so c.pages is the first one past the end. For 20 and 40 emoji it must
    // be null although emojisForEmoji_atPage gives an empty slice there, or a blank page would
    // follow.
    EXPECT_EQ(keyboard->queuingScrollView_pageViewForStickerAtIndex(sv, c.pages), nullptr);
    // The largest std::size_t, which is what stepping back from page 0 wraps to.
    EXPECT_EQ(keyboard->queuingScrollView_pageViewForStickerAtIndex(sv, std::size_t(-1)), nullptr);
  }
  // 40: two full pages; the slice past them is empty, then none.
  auto forty = emojis(40);
  EXPECT_EQ(MVStickerPageView::emojisForEmoji_atPage(forty, 1)->size(), 20u);
  EXPECT_EQ(MVStickerPageView::emojisForEmoji_atPage(forty, 2)->size(), 0u);
  EXPECT_FALSE(MVStickerPageView::emojisForEmoji_atPage(forty, 3));
  EXPECT_FALSE(MVStickerPageView::emojisForEmoji_atPage({}, 0));
  EXPECT_TRUE(keyboard->pageControl()->hidesForSinglePage());
}

TEST_F(MVStickerKeyboardTest, HeightAndGeometry) {
  auto app = std::make_shared<os::ui::ApplicationDelegate>();
  os::ui::Application::sharedInstance().setDelegate(app);
  // The application delegate exists but its window is still unset, so only the base height counts.
  // Once it is set, the bottom inset is added: 211 + 34 = 245.
  EXPECT_EQ(keyboard->heightThatFits(), 211) << "no window: no inset";
  app->window = window;
  EXPECT_EQ(window->safeAreaInsets().bottom, 34);
  EXPECT_EQ(keyboard->heightThatFits(), 245);

  keyboard->layoutIfNeeded();
  EXPECT_EQ(keyboard->queuingScrollView()->frame(), Rect(0, 12, 375, 132));
  EXPECT_EQ(keyboard->pageControl()->frame(), Rect(0, 154, 375, 7));
  auto page = currentPage();
  page->layoutIfNeeded();
  EXPECT_EQ(page->frame().size.width, 375);
  EXPECT_DOUBLE_EQ(page->emojiButtons()[0]->frame().origin.x, 18.875);
  EXPECT_EQ(page->emojiButtons()[7]->frame(), Rect(18.875, 48, 32, 32));
  // Key 13 sits in column 6, after six keys and seven gaps: 192 + 132.125 = 324.125. The delete
  // key shares that column, in the third row at y = 2 × 48.
  EXPECT_DOUBLE_EQ(page->emojiButtons()[13]->frame().origin.x, 6 * 32 + 7 * 18.875);
  EXPECT_EQ(page->deleteButton()->frame(), Rect(324.125, 96, 32, 32));
  EXPECT_EQ(page->emojiButtons()[0]->touchInsets().left, -18.875 / 2);
  EXPECT_EQ(page->emojiButtons()[0]->touchInsets().top, -8);
}

TEST_F(MVStickerKeyboardTest, TapsAreForwardedAfterAnInputClick) {
  auto page = currentPage();
  ASSERT_TRUE(os::testing::tap(page->emojiButtons()[3]));
  ASSERT_TRUE(os::testing::tap(page->deleteButton()));
  // Read after the emoji and delete taps but before send, so an equal count at the send tap means
  // that key added none.
  std::size_t clicks = os::device::Device::currentDevice()->inputClickCount();
  os::testing::LogCapture log;
  ASSERT_TRUE(os::testing::tap(keyboard->sendButton()));
  EXPECT_TRUE(log.contains("发送点击"));
  ASSERT_EQ(delegate->taps,
            (std::vector<std::string>{keyboard->emojis()[3]->text(), "delete", "send"}));
  EXPECT_EQ(delegate->clicksAtTap[1], delegate->clicksAtTap[0] + 1) << "a click before each";
  EXPECT_EQ(delegate->clicksAtTap[2], clicks) << "no click for the send key";
  EXPECT_EQ(keyboard->sendButton()->lineViews().size(), 1u);
  EXPECT_EQ(keyboard->sendButton()->lineViews()[0]->frame().origin.x, 0);

  // Without a delegate: no click either.
  keyboard->setDelegate(nullptr);
  std::size_t before = os::device::Device::currentDevice()->inputClickCount();
  os::testing::tap(page->emojiButtons()[3]);
  EXPECT_EQ(os::device::Device::currentDevice()->inputClickCount(), before);
}

TEST_F(MVStickerKeyboardTest, HoldingDeleteRepeatsUntilTheTouchEnds) {
  auto page = currentPage();
  auto count = [&] {
    return std::count(delegate->taps.begin(), delegate->taps.end(), std::string("delete"));
  };
  // A one-second hold: ten repeats and one more on release.
  auto held = os::testing::touchDown(page->deleteButton());
  ASSERT_TRUE(held.landed());
  os::testing::advance(1.0);
  held.lift();
  const auto afterHold = count();
  // Ticks come every 0.1 s, so the tenth falls on the very end of the hold and may or may not
  // fire: nine or ten ticks plus the release give 10 or 11. Later checks are relative to this
  // count.
  EXPECT_GE(afterHold, 10);
  EXPECT_LE(afterHold, 11);
  EXPECT_FALSE(page->deleteEmojiTimer());
  os::testing::advance(1);
  EXPECT_EQ(count(), afterHold);

  // A short tap: once.
  ASSERT_TRUE(os::testing::tap(page->deleteButton()));
  // The touch ends before the first tick, so the one report comes from the release.
  EXPECT_EQ(count(), afterHold + 1);

  // A cancelled hold stops at once.
  held = os::testing::touchDown(page->deleteButton());
  os::testing::advance(0.35);
  held.cancel();
  // Ticks at 0.1, 0.2 and 0.3 s add three to the tap before; cancelling adds none.
  EXPECT_EQ(count(), afterHold + 4);
  os::testing::advance(2);
  EXPECT_EQ(count(), afterHold + 4);

  // Released outside: nothing more.
  held = os::testing::touchDown(page->deleteButton());
  os::testing::advance(0.25);
  held.moveTo({-200, -200});
  held.lift();
  // Two ticks, at 0.1 and 0.2 s, and no report for a release outside: 4 + 2 = 6.
  EXPECT_EQ(count(), afterHold + 6);
  os::testing::advance(1);
  EXPECT_EQ(count(), afterHold + 6);

  // Reuse and leaving the window stop it too.
  held = os::testing::touchDown(page->deleteButton());
  page->prepareForReuse();
  os::testing::advance(1);
  EXPECT_EQ(count(), afterHold + 6);
  held.cancel();
  held = os::testing::touchDown(page->deleteButton());
  // The page loses its window along with the keyboard, which has to end the repeat without any
  // touch event.
  keyboard->removeFromSuperview();
  os::testing::advance(1);
  EXPECT_EQ(count(), afterHold + 6);
}

}  // namespace
