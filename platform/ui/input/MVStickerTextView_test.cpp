/*
 * Checks the placeholder, plain-text copy and cut, scrolling to the caret and vertical centring on
 * a 200 × 60 text view in a live window, and the maximum offset helper by itself. Typing and
 * pasting go through simulated input while other steps set the text by code, so both ways of
 * updating the view are covered. The keyboard is shared between tests, so the fixture resets it
 * before and after each one.
 */
#include "platform/ui/input/MVStickerTextView.h"

#include <gtest/gtest.h>

#include "os/device/Pasteboard.h"
#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "os/testing/UIInput.h"
#include "os/ui/Keyboard.h"
#include "os/ui/Window.h"
#include "platform/ui/input/NSMutableAttributedString+PPAddition.h"
#include "platform/ui/input/NSString+PPAddition.h"
#include "platform/ui/input/UIScrollView+PPAddition.h"

namespace {

using os::ui::Rect;

// One character but two UTF-16 units, and the ranges below count units.
const char* kAngry = "\xF0\x9F\x98\xA0";  // U+1F620

struct ChangeCounter : os::ui::TextViewDelegate {
  int changes = 0;
  void textViewDidChange(os::ui::TextView&) override { ++changes; }
};

class MVStickerTextViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    os::ui::Keyboard::sharedInstance().reset();
    window = std::make_shared<os::ui::Window>(Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    tv = std::make_shared<MVStickerTextView>(Rect(10, 10, 200, 60));
    tv->setFont(os::text::Font::systemFontOfSize(16));
    // Keeps the safe area out of the insets, so offsets depend on the text and the explicit insets
    // alone.
    tv->setContentInsetAdjustmentBehavior(os::ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    window->addSubview(tv);
    delegate = std::make_shared<ChangeCounter>();
    tv->setDelegate(delegate);
  }
  void TearDown() override {
    os::testing::resetUI();
    os::testing::discardPendingWork();
    os::ui::Keyboard::sharedInstance().reset();
  }
  std::shared_ptr<os::ui::Window> window;
  std::shared_ptr<MVStickerTextView> tv;
  std::shared_ptr<ChangeCounter> delegate;
};

TEST_F(MVStickerTextViewTest, PlaceholderShowsWhileTheTextIsEmpty) {
  tv->setPlaceholder("请输入评论内容");
  // Setting the placeholder only marks the view; the label is shown and placed in this pass.
  tv->layoutIfNeeded();
  auto label = tv->placeholderLabel();
  EXPECT_FALSE(label->isHidden());
  EXPECT_EQ(label->font(), tv->font());
  // Where the first character goes, measured with character wrapping.
  Rect caret = tv->caretRectForPosition(0);
  // 192 is the width of 200 less 4 on each side.
  os::ui::Size size = NSString_PPAddition::pp_sizeWithFont(
      "请输入评论内容", tv->font(), {192, std::numeric_limits<double>::max()},
      os::text::LineBreakMode::ByCharWrapping);
  EXPECT_EQ(label->frame(), Rect(caret.origin.x, caret.origin.y, size.width, size.height));
  EXPECT_EQ(tv->subviews().front(), label) << "behind the text";

  ASSERT_TRUE(os::testing::typeText(tv, "a"));
  EXPECT_TRUE(label->isHidden()) << "the first typed character hides it";
  // No layout is forced before the check, so the setText override has to show the label again.
  tv->setText("");
  EXPECT_FALSE(label->isHidden()) << "emptied by code";

  tv->setPlaceholder("");
  tv->layoutIfNeeded();
  EXPECT_TRUE(label->isHidden()) << "an empty placeholder never shows";

  // Centred vertically when asked.
  tv->setPlaceholder("p");
  tv->setVerticalCenter(true);
  tv->layoutIfNeeded();
  EXPECT_DOUBLE_EQ(label->frame().origin.y, (60 - label->frame().size.height) / 2);
}

TEST_F(MVStickerTextViewTest, CopyAndCutPutPlainTextOnTheGeneralPasteboard) {
  auto board = os::device::Pasteboard::generalPasteboard();
  board->setString("before");
  os::text::AttributedString text("ab");
  os::text::AttributedString emoji(kAngry);
  NSMutableAttributedString_PPAddition::pp_setTextBackedString(
      emoji, PPTextBackedString::stringWithString("[angry]"), {0, 2});
  text.appendAttributedString(emoji);
  text.appendAttributedString(os::text::AttributedString("cd"));
  tv->setAttributedText(text);

  // An empty selection changes nothing.
  auto count = board->changeCount();
  tv->setSelectedRange({1, 0});
  tv->copy();
  tv->cut();
  // The change count also catches a write of the same string, which comparing contents would miss.
  EXPECT_EQ(board->changeCount(), count);
  EXPECT_EQ(tv->text(), std::string("ab") + kAngry + "cd");
  EXPECT_EQ(delegate->changes, 0);

  // Exactly the run: its backing string.
  tv->setSelectedRange({2, 2});
  tv->copy();
  EXPECT_EQ(board->string(), "[angry]");
  EXPECT_EQ(tv->text(), std::string("ab") + kAngry + "cd");

  // Cut: removed, caret at the start, delegate told.
  tv->setSelectedRange({1, 4});
  tv->cut();
  // Units 1 to 4 are b, the two of the emoji, and c; a and d remain, with the caret between them
  // at 1.
  EXPECT_EQ(board->string(), "b[angry]c");
  EXPECT_EQ(tv->text(), "ad");
  EXPECT_EQ(tv->selectedRange(), (os::Range16{1, 0}));
  EXPECT_EQ(delegate->changes, 1);
}

TEST_F(MVStickerTextViewTest, ScrollsOnlyWhenTheCaretGoesBelowTheView) {
  tv->setTextContainerInset({0, 0, 0, 0});
  ASSERT_TRUE(os::testing::typeText(tv, "one"));
  os::testing::advance(1);
  EXPECT_EQ(tv->contentOffset().y, 0) << "within the visible part";
  // Lines pasted past the bottom: the caret goes below the view.
  os::device::Pasteboard::generalPasteboard()->setString("\n2\n3\n4\n5");
  // Makes five lines of 16 point text, which do not fit in a height of 60.
  tv->paste();
  EXPECT_GT(tv->contentSize().height, 60);
  // The scroll is animated, so the offset is final only after some time.
  os::testing::advance(1);
  EXPECT_EQ(tv->contentOffset(), UIScrollView_PPAddition::pp_maximumContentOffset(*tv));
  EXPECT_GT(tv->contentOffset().y, 0);
}

TEST_F(MVStickerTextViewTest, VerticalCentringKeepsTheTopInsetOfTallText) {
  tv->setText("one line");
  tv->setVerticalCenter(true);
  tv->layoutIfNeeded();
  double used = tv->usedRectForTextContainer().size.height;
  EXPECT_DOUBLE_EQ(tv->textContainerInset().top, (60 - used) / 2);
  // Overwrites the centred inset before the text changes. Six lines are taller than 60, so the
  // next layout must leave the 3 alone.
  tv->setTextContainerInset({3, 0, 0, 0});
  tv->setText("1\n2\n3\n4\n5\n6");
  tv->layoutIfNeeded();
  EXPECT_EQ(tv->textContainerInset().top, 3);
}

TEST(UIScrollViewPPAddition, MaximumOffsetTakesTheInsetsIn) {
  os::ui::ScrollView sv(Rect(0, 0, 100, 100));
  sv.setContentInset({10, 5, 20, 7});
  sv.setContentSize({50, 50});  // smaller than the bounds
  // The insets are top 10, left 5, bottom 20, right 7. Plain arithmetic would give 50 - 100 + 7 =
  // -43 and 50 - 100 + 20 = -30; content that fits is held at minus the left and top insets
  // instead.
  EXPECT_EQ(UIScrollView_PPAddition::pp_maximumContentOffset(sv), (os::ui::Point{-5, -10}));
  sv.setContentSize({300, 400});
  // Content less bounds plus the right and bottom insets: 300 - 100 + 7 = 207 and 400 - 100 + 20 =
  // 320.
  EXPECT_EQ(UIScrollView_PPAddition::pp_maximumContentOffset(sv), (os::ui::Point{207, 320}));
}

}  // namespace
