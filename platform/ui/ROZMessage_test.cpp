/*
 * Checks ROZMessage's toasts in a 300 by 400 host view on a clock the tests advance by hand. Each
 * test calls showMessage or getWidthWithText; those that look at the text reach the label through
 * the returned box, whose first subview it is. Expected positions repeat the layout formula with
 * the label's fitted size, and expected heights come from a separate sample label, so no font
 * measurement is written down as a number.
 */
#include "platform/ui/ROZMessage.h"

#include <gtest/gtest.h>

#include "os/base/DisplayText.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/TestSupport.h"
#include "os/testing/UI.h"
#include "os/text/Font.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"
#include "platform/ui/ROZWindowManager.h"

namespace {

class ROZMessageTest : public ::testing::Test {
 protected:
  // The window is screen-sized, key and visible so that ROZWindowManager::topWindow can choose it
  // for the toast shown without a view. The host is smaller than the window and has a fixed size,
  // which keeps the expected numbers independent of the screen.
  void SetUp() override {
    window = std::make_shared<os::ui::Window>(os::ui::Screen::mainScreen().bounds());
    window->setBackgroundColor(os::ui::Color::whiteColor());
    window->makeKeyAndVisible();
    host = std::make_shared<os::ui::View>(os::ui::Rect(0, 0, 300, 400));
    window->addSubview(host);
  }
  // A toast has work pending for 2.3 s after its call, and most tests end sooner; what is left is
  // discarded so that it cannot run during the next test.
  void TearDown() override {
    os::testing::resetUI();
    os::testing::discardPendingWork();
  }
  static std::shared_ptr<os::ui::Label> labelOf(const os::ui::ViewPtr& box) {
    return std::dynamic_pointer_cast<os::ui::Label>(box->subviews().at(0));
  }
  os::foundation::testsupport::ScopedEnvironment env;
  std::shared_ptr<os::ui::Window> window;
  os::ui::ViewPtr host;
};

// The label sits 10 points inside the box on each side, hence the 20 added to both dimensions. A
// fitted label of 80 by 20, for example, would put the box at x = (300 - 80 - 20) * 0.5 = 100 and
// y = (400 - 20 - 20) / 3 * 2 = 240.
TEST_F(ROZMessageTest, ShortTextSitsCentredAtTwoThirdsOfTheFreeHeight) {
  auto box = ROZMessage::showMessage(os::Value("请输入密码"), host);
  ASSERT_TRUE(box);
  auto label = labelOf(box);
  const auto font = os::text::Font::boldSystemFontOfSize(16);
  EXPECT_EQ(label->frame().origin, (os::ui::Point{10, 10}));
  EXPECT_EQ(label->numberOfLines(), 1);
  const auto fitted = label->frame().size;
  EXPECT_DOUBLE_EQ(box->frame().size.width, fitted.width + 20);
  EXPECT_DOUBLE_EQ(box->frame().size.height, fitted.height + 20);
  EXPECT_DOUBLE_EQ(box->frame().origin.x, (300 - fitted.width - 20) * 0.5);
  EXPECT_DOUBLE_EQ(box->frame().origin.y, (400 - fitted.height - 20) / 3 * 2);
  EXPECT_EQ(box->layer()->cornerRadius(), 5);
  EXPECT_TRUE(box->clipsToBounds());
  EXPECT_EQ(label->font()->pointSize(), font->pointSize());
}

TEST_F(ROZMessageTest, LongTextWrapsAtTheWidthMinusForty) {
  const std::string text(200, 'W');
  auto box = ROZMessage::showMessage(os::Value(text), host);
  auto label = labelOf(box);
  EXPECT_EQ(label->numberOfLines(), ROZMessage::kMaxLines);
  // The host's width of 300 less 40 leaves 260 for the label; the box adds 10 on each side and so
  // reaches 280 at most.
  EXPECT_LE(label->frame().size.width, 260);
  EXPECT_LE(box->frame().size.width, 280);
  EXPECT_GT(label->frame().size.height, os::text::Font::boldSystemFontOfSize(16)->lineHeight());
}

// However long the message, the toast shows at most its line limit, the
// last line cut, and stays inside the view it is shown in; a message of a
// few lines keeps them all.
TEST_F(ROZMessageTest, ALongMessageStopsAtTheLineLimitInsideItsView) {
  // The height of the text in the toast's font at the width, on any number
  // of lines.
  auto unlimited = [](const std::string& text, double width) {
    os::ui::Label sample;
    sample.setFont(os::text::Font::boldSystemFontOfSize(ROZMessage::kFontSize));
    // Zero lifts the line limit, so the sample measures the whole text.
    sample.setNumberOfLines(0);
    sample.setText(text);
    return sample.sizeThatFits({width, 0}).height;
  };
  // Five one-letter lines joined by four line breaks give the height of a full toast, whatever the
  // width at which words would wrap.
  std::string limit = "W";
  for (int i = 1; i < ROZMessage::kMaxLines; ++i) limit += "\nW";
  const double lineHeight =
      os::text::Font::boldSystemFontOfSize(ROZMessage::kFontSize)->lineHeight();
  const double limitHeight = unlimited(limit, 0);
  std::string fewLines, words;
  // Four copies of ten characters make 40. At about 16 points each they need some 640 points,
  // about three lines at a width of 260: enough to wrap, yet below the limit of five.
  for (int i = 0; i < 4; ++i) fewLines += "请输入正确的手机号码";
  while (words.size() < (1u << 20)) words += "word ";
  const struct {
    const char* name;
    std::string text;
    bool cut;
  } cases[] = {
      {"a few lines", fewLines, false},
      {"a 50,000-character word", std::string(50000, 'w'), true},
      {"a megabyte of words", words, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto box = ROZMessage::showMessage(os::Value(c.text), host);
    ASSERT_TRUE(box);
    auto label = labelOf(box);
    const double height = label->frame().size.height;
    EXPECT_EQ(label->numberOfLines(), ROZMessage::kMaxLines);
    // A cut text must be exactly as tall as the five-line sample. An uncut one must be taller than
    // a single line and as tall as the same text without a limit, which shows that no line was
    // lost.
    if (c.cut) {
      EXPECT_DOUBLE_EQ(height, limitHeight);
    } else {
      EXPECT_GT(height, lineHeight * 1.5);
      EXPECT_DOUBLE_EQ(height, unlimited(c.text, label->frame().size.width));
    }
    EXPECT_EQ(os::testing::textsDrawnOutsideWhatShowsThem(host), std::vector<std::string>());
    // Toasts do not replace one another, so this one is taken away by hand; otherwise the next
    // case would check the host with both boxes in it.
    box->removeFromSuperview();
  }
}

// The first toast is due to go at 2.3 s and the second, shown at 1.0 s, at 3.3 s. The checks fall
// at 2.29 s, 2.31 s and 3.31 s, just before and just after those moments.
TEST_F(ROZMessageTest, ToastsOverlapAndEachGoesAfterTwoPointThreeSeconds) {
  auto first = ROZMessage::showMessage(os::Value("一"), host);
  os::testing::advance(1.0);
  auto second = ROZMessage::showMessage(os::Value("二"), host);
  EXPECT_EQ(host->subviews().size(), 2u);
  os::testing::advance(1.29);
  EXPECT_EQ(first->superview(), host);
  os::testing::advance(0.02);
  EXPECT_EQ(first->superview(), nullptr);
  EXPECT_EQ(second->superview(), host);
  os::testing::advance(1.0);
  EXPECT_EQ(second->superview(), nullptr);
}

TEST_F(ROZMessageTest, NilTextShowsNothingEmptyTextAnEmptyBox) {
  EXPECT_EQ(ROZMessage::showMessage(os::Value(), host), nullptr);
  EXPECT_TRUE(host->subviews().empty());
  EXPECT_EQ(ROZMessage::showMessage(os::Value("x"), nullptr), nullptr);
  auto box = ROZMessage::showMessage(os::Value(""), host);
  ASSERT_TRUE(box);
  EXPECT_EQ(labelOf(box)->text(), "");
  // Without a view of its own the toast goes to the top window.
  auto top = ROZMessage::showMessage(os::Value("顶"));
  ASSERT_TRUE(top);
  EXPECT_EQ(top->superview(), window);
}

// A server's message of any length is cut as every label of a server text
// is, so the toast is measured and laid out in bounded time; a null message
// shows no "<null>".
TEST_F(ROZMessageTest, AServersMessageIsShownCutAndNeverAsAnObject) {
  const std::string huge(3 * 1024 * 1024, 'x');
  auto box = ROZMessage::showMessage(os::Value(huge), host);
  ASSERT_TRUE(box);
  EXPECT_EQ(labelOf(box)->text(), os::cutForDisplay(huge));
  EXPECT_LT(labelOf(box)->text().size(), os::kDisplayTextMaxUnits + 8);
  // A null value differs from the nil os::Value() that shows nothing: it gets a box, with an empty
  // label, and so does an array.
  for (const os::Value& shapeless : {os::Value::null(), os::Value::array({"a"})}) {
    auto other = ROZMessage::showMessage(shapeless, host);
    ASSERT_TRUE(other);
    EXPECT_EQ(labelOf(other)->text(), "");
  }
  EXPECT_EQ(labelOf(ROZMessage::showMessage(os::Value(3), host))->text(), "3");
}

TEST_F(ROZMessageTest, WidthOfEmptyTextIsTheWidthOfWu) {
  const double wu = ROZMessage::getWidthWithText(os::Value("无"), 20, 16);
  EXPECT_GT(wu, 0);
  EXPECT_DOUBLE_EQ(ROZMessage::getWidthWithText(os::Value(""), 20, 16), wu);
  EXPECT_DOUBLE_EQ(ROZMessage::getWidthWithText(os::Value(), 20, 16), wu);
  // The negative height counts as 0 and the font size 0 as 13, so both calls measure the same
  // thing.
  EXPECT_DOUBLE_EQ(ROZMessage::getWidthWithText(os::Value("无"), -5, 0),
                   ROZMessage::getWidthWithText(os::Value("无"), 0, 13));
  EXPECT_GT(ROZMessage::getWidthWithText(os::Value("无无"), 20, 16), wu);
}

}  // namespace
