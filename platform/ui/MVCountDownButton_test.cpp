/*
 * Drives the countdown button through simulated time: advance() moves the clock, and the tests
 * then read title, counter and state. The fixture's button is shared by most tests, while the edge
 * cases make one button per start value. A last test, outside the fixture, checks the sizes an
 * MVShowLabel derives from its text.
 */
#include "platform/ui/MVCountDownButton.h"

#include <gtest/gtest.h>

#include "os/base/Describe.h"
#include "os/dispatch/Testing.h"
#include "os/runtime/Class.h"
#include "platform/ui/MVShowLabel.h"

using os::testing::advance;

namespace {

std::string title(const MVCountDownButton& b) {
  return b.titleForState(os::ui::kControlStateNormal).value_or("");
}

class MVCountDownButtonTest : public ::testing::Test {
 protected:
  // A running timer's handler owns the button, so a count left over from a test is stopped here
  // before the next test starts.
  void TearDown() override {
    button->stop();
    advance(1);
  }
  std::shared_ptr<MVCountDownButton> button = std::make_shared<MVCountDownButton>();
};

TEST_F(MVCountDownButtonTest, CountsDownWithTheDefaultTitles) {
  button->setTitle("剩余30秒", os::ui::kControlStateNormal);
  button->startWithSecond(30);
  EXPECT_EQ(title(*button), "剩余30秒");  // the caller's first title stays
  // Stops just short of the first tick. The loop below then samples at 1.99 s, 2.99 s and so on up
  // to 29.99 s, well clear of the tick moments.
  advance(0.99);
  EXPECT_EQ(title(*button), "剩余30秒");
  for (int s = 29; s >= 1; --s) {
    advance(1);
    EXPECT_EQ(title(*button), os::format("%d秒", s)) << s;
  }
  advance(1);  // 30 s after the start
  EXPECT_EQ(title(*button), "重新获取");
  EXPECT_FALSE(button->isCounting());
  EXPECT_EQ(button->second(), 30);
  advance(5);
  EXPECT_EQ(title(*button), "重新获取");
}

TEST_F(MVCountDownButtonTest, BlocksGiveTheTitles) {
  button->didChange([](MVCountDownButton&, int s) { return os::format("剩余%d秒", s); });
  button->startWithSecond(3);
  // Set after the start on purpose: the block is read when the count ends.
  button->didFinished([](MVCountDownButton& b, int total) {
    b.setEnabled(true);
    return os::format("again after %d", total);
  });
  button->setEnabled(false);
  advance(1);
  EXPECT_EQ(title(*button), "剩余2秒");
  // Covers two ticks: the second shows 1, the third ends the count.
  advance(2);
  EXPECT_EQ(title(*button), "again after 3");
  EXPECT_TRUE(button->isEnabled());
}

TEST_F(MVCountDownButtonTest, EdgeStarts) {
  struct Case {
    const char* name;
    int start;
  };
  // 1 shows no count; 0 or less ends at the first tick too.
  for (const Case c : {Case{"one", 1}, Case{"zero", 0}, Case{"negative", -5}}) {
    auto b = std::make_shared<MVCountDownButton>();
    b->setTitle("first", os::ui::kControlStateNormal);
    b->startWithSecond(c.start);
    advance(0.99);
    EXPECT_EQ(title(*b), "first") << c.name;
    // 0.99 + 0.02 = 1.01 s, just past the first tick.
    advance(0.02);
    EXPECT_EQ(title(*b), "重新获取") << c.name;
    EXPECT_FALSE(b->isCounting()) << c.name;
  }
}

TEST_F(MVCountDownButtonTest, StopAndRestart) {
  int finishes = 0;
  // The block writes to a local, and TearDown calls stop() after the body has returned, so the
  // count must have ended by then.
  button->didFinished([&](MVCountDownButton&, int) {
    ++finishes;
    return std::string("done");
  });
  button->stop();  // nothing runs: nothing happens
  EXPECT_EQ(finishes, 0);
  button->startWithSecond(10);
  advance(2);
  button->stop();
  button->stop();  // twice: the second changes nothing
  EXPECT_EQ(finishes, 1);
  // Two ticks had brought the counter to 8; stop() puts the total back.
  EXPECT_EQ(button->second(), 10);
  // A restart while counting leaves one timer only.
  button->startWithSecond(5);
  advance(1);
  button->startWithSecond(5);
  advance(1);
  // One tick after the restart gives 4. A surviving first timer would have ticked as well and
  // given 3.
  EXPECT_EQ(button->second(), 4);
  advance(4);
  EXPECT_EQ(finishes, 2);
  // Further ticks from a leftover timer would raise the finish count here.
  advance(3);
  EXPECT_EQ(finishes, 2);
}

TEST_F(MVCountDownButtonTest, TouchHandlerGetsTheTag) {
  long seen = -1;
  button->setTag(7);
  button->addToucheHandler([&](MVCountDownButton&, long tag) { seen = tag; });
  button->sendActionsForControlEvents(os::ui::kControlEventTouchUpInside);
  EXPECT_EQ(seen, 7);
  EXPECT_TRUE(os::runtime::Class::named("MVCountDownButton"));
}

TEST(MVShowLabelTest, OneLineHighWithRowsAndHeightFromTheFit) {
  MVShowLabel label(os::ui::Rect(10, 20, 200, 100));
  // The fit below uses this width of 120, while the frame keeps its own 200.
  label.w = 120;
  label.setText("一段需要换好几行才能显示完的很长很长的福利说明文字，还有更多内容");
  const double lineHeight = label.font()->lineHeight();
  EXPECT_EQ(label.frame(), os::ui::Rect(10, 20, 200, lineHeight));
  const double fitted = label.sizeThatFits({120, 1e30}).height;
  EXPECT_EQ(label.maxHeight, static_cast<int>(std::ceil(fitted)));
  // The cast cuts off the fraction, so a fit slightly under one line height would count as 0 rows;
  // the short text below is therefore checked with at most 1.
  EXPECT_EQ(label.rows, static_cast<int>(fitted / lineHeight));
  EXPECT_GT(label.rows, 1);
  EXPECT_EQ(label.numberOfLines(), 0);
  label.setText("短");
  EXPECT_EQ(label.frame().size.height, lineHeight);
  EXPECT_LE(label.rows, 1);
}

}  // namespace
