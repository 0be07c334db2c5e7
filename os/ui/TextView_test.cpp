/*
 * Drives a TextView inside a live window and checks its text, ranges, layout and drawing. The
 * fixture builds a window, a 200 by 100 text view and a recording delegate for each test. Tests
 * either change the view from code or type through the os::testing helpers, then compare the
 * view's state and, for typed input, the order of delegate calls. Ranges are a location and a
 * length in UTF-16 units throughout.
 */
#include "os/ui/TextView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/device/Pasteboard.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/TestSupport.h"
#include "os/testing/UI.h"
#include "os/testing/UIInput.h"
#include "os/ui/Keyboard.h"
#include "os/ui/Snapshot.h"
#include "os/ui/TextField.h"
#include "os/ui/Window.h"

using namespace os::ui;

namespace {

// Logs the delegate calls it overrides into one list, so a test can assert their order across
// different methods. A proposed change is written with its range and text: typing b after a gives
// "change 1,0 'b'".
struct TextViewRecorder : TextViewDelegate {
  std::vector<std::string> calls;
  bool refuseNewline = false;
  int sends = 0;
  bool textViewShouldBeginEditing(TextView&) override {
    calls.push_back("shouldBegin");
    return true;
  }
  void textViewDidBeginEditing(TextView&) override { calls.push_back("didBegin"); }
  bool textView_shouldChangeTextInRange(TextView&, os::Range16 r, const std::string& s) override {
    calls.push_back("change " + std::to_string(r.location) + "," + std::to_string(r.length) + " '" +
                    s + "'");
    // The proposal is already logged at this point, so a refused newline still shows up in calls.
    if (refuseNewline && s == "\n") {
      ++sends;  // a comment bar sends on return
      return false;
    }
    return true;
  }
  void textViewDidChange(TextView&) override { calls.push_back("didChange"); }
  void textViewDidChangeSelection(TextView&) override { calls.push_back("selection"); }
  void textViewDidEndEditing(TextView&) override { calls.push_back("didEnd"); }
};

class TextViewTest : public ::testing::Test {
 protected:
  // The keyboard is a shared instance, so it is reset before the view exists. The delegate is
  // attached last, which leaves calls empty of anything the window setup might trigger.
  void SetUp() override {
    Keyboard::sharedInstance().reset();
    window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    tv = std::make_shared<TextView>(Rect(0, 0, 200, 100));
    window->addSubview(tv);
    delegate = std::make_shared<TextViewRecorder>();
    // The view holds its delegate weakly; the fixture's member is what keeps the recorder alive
    // during the test.
    tv->setDelegate(delegate);
  }
  void TearDown() override {
    os::testing::resetUI();
    os::testing::discardPendingWork();
    Keyboard::sharedInstance().reset();
  }
  std::shared_ptr<Window> window;
  std::shared_ptr<TextView> tv;
  std::shared_ptr<TextViewRecorder> delegate;
};

TEST_F(TextViewTest, TypingGoesThroughTheDelegateAndPostsTheChange) {
  int notified = 0;
  auto token = os::foundation::NotificationCenter::defaultCenter().addObserverForName(
      kTextViewTextDidChangeNotification, tv.get(), nullptr,
      [&](const os::foundation::Notification&) { ++notified; });
  // Nothing has focused the view yet, so the log opens with shouldBegin and didBegin. Each
  // character is then a change of its own: the caret sits at 0 for a and at 1 for b, and selection
  // is reported before didChange.
  ASSERT_TRUE(os::testing::typeText(tv, "ab"));
  EXPECT_EQ(tv->text(), "ab");
  EXPECT_EQ(delegate->calls,
            (std::vector<std::string>{"shouldBegin", "didBegin", "change 0,0 'a'", "selection",
                                      "didChange", "change 1,0 'b'", "selection", "didChange"}));
  EXPECT_EQ(notified, 2);

  // Return types a line feed unless the delegate refuses it.
  os::testing::pressReturn(tv);
  EXPECT_EQ(tv->text(), "ab\n");
  delegate->refuseNewline = true;
  os::testing::pressReturn(tv);
  EXPECT_EQ(tv->text(), "ab\n");
  EXPECT_EQ(delegate->sends, 1);
  // This removes the line feed from the first return. The refused one added nothing, so a single
  // delete is enough to get back to "ab".
  os::testing::deleteBackward(tv);
  EXPECT_EQ(tv->text(), "ab");
}

TEST_F(TextViewTest, ReplaceAndMarkedTextUseTheirRanges) {
  tv->setText("hello world");
  EXPECT_TRUE(delegate->calls.empty()) << "text set by code is not typed";
  tv->becomeFirstResponder();
  // Location 6 and length 5 cover "world" exactly.
  ASSERT_TRUE(tv->replaceRange({6, 5}, "there"));
  EXPECT_EQ(tv->text(), "hello there");
  tv->setSelectedRange({5, 0});
  // The second argument counts from the start of the composition, so {2, 0} puts the caret after
  // "ni". The marked range counts from the start of the text: caret 5, two units, hence {5, 2}.
  tv->setMarkedText("ni", {2, 0});
  EXPECT_EQ(tv->text(), "helloni there");
  ASSERT_TRUE(tv->markedTextRange());
  EXPECT_EQ(*tv->markedTextRange(), (os::Range16{5, 2}));
  // The character takes three bytes in UTF-8 but one UTF-16 unit, so the caret after it is {1, 0},
  // not {3, 0}.
  tv->setMarkedText("\xE4\xBD\xA0", {1, 0});  // 你 replaces the composition
  EXPECT_EQ(tv->text(), "hello\xE4\xBD\xA0 there");
  tv->unmarkText();
  EXPECT_FALSE(tv->markedTextRange());
  // Committing keeps the text and the caret, which stands at 5 + 1 = 6, so the mark lands right
  // after the composed character.
  tv->insertText("!");
  EXPECT_EQ(tv->text(), "hello\xE4\xBD\xA0! there");
}

TEST_F(TextViewTest, CutCopyPasteUseTheGeneralPasteboard) {
  os::foundation::testsupport::ScopedEnvironment env;  // a device folder of its own
  tv->setText("copy me");
  tv->becomeFirstResponder();
  tv->setSelectedRange({0, 4});
  tv->copy();
  EXPECT_EQ(os::device::Pasteboard::generalPasteboard()->string(),
            std::optional<std::string>("copy"));
  // Copying left both the text and the selection alone, so the cut acts on the same four
  // characters and the caret collapses to where they began.
  tv->cut();
  EXPECT_EQ(tv->text(), " me");
  EXPECT_EQ(tv->selectedRange(), (os::Range16{0, 0}));
  // Position 3 is the end of " me", so the paste appends.
  tv->setSelectedRange({3, 0});
  tv->paste();
  EXPECT_EQ(tv->text(), " mecopy");
  // An empty selection copies nothing.
  os::device::Pasteboard::generalPasteboard()->setString("kept");
  tv->setSelectedRange({1, 0});
  tv->copy();
  tv->cut();
  EXPECT_EQ(os::device::Pasteboard::generalPasteboard()->string(),
            std::optional<std::string>("kept"));
}

TEST_F(TextViewTest, TheTextDragFlagIsKept) {
  EXPECT_TRUE(tv->isTextDragInteractionEnabled());
  tv->setTextDragInteractionEnabled(false);
  EXPECT_FALSE(tv->isTextDragInteractionEnabled());
}

TEST_F(TextViewTest, LayoutGrowsTheContentAndPlacesTheCaret) {
  tv->setTextContainerInset({8, 0, 8, 0});
  Rect start = tv->caretRectForPosition(0);
  // With a left inset of 0, the x of 5 is the default line fragment padding; the y of 8 is the top
  // inset.
  EXPECT_EQ(start.origin, (Point{5, 8}));
  double oneLine = tv->contentSize().height;
  tv->setText("one");
  Rect end = tv->caretRectForPosition(3);
  EXPECT_GT(end.origin.x, start.origin.x);
  EXPECT_EQ(end.origin.y, start.origin.y);
  tv->setText("one\ntwo\nthree\nfour\nfive\nsix\nseven");
  EXPECT_GT(tv->contentSize().height, 3 * oneLine);
  // Position 4 follows "one" and its line feed, so it is the start of "two": back at the left
  // edge, one line down.
  Rect second = tv->caretRectForPosition(4);
  EXPECT_EQ(second.origin.x, start.origin.x);
  EXPECT_GT(second.origin.y, start.origin.y);
  EXPECT_GT(tv->usedRectForTextContainer().size.height, 5 * start.size.height);
  // Scrolling the end into view moves the content to show the last line.
  tv->scrollRangeToVisible({os::length16(tv->text()), 0});
  EXPECT_GT(tv->contentOffset().y, 0);
  EXPECT_LE(tv->contentOffset().y, tv->maximumContentOffset().y);
  // A long line wraps inside the container.
  tv->setText(std::string(200, 'x'));
  EXPECT_GT(tv->caretRectForPosition(200).origin.y, start.origin.y);
}

TEST_F(TextViewTest, TextInputsDrawInSnapshots) {
  tv->setText("line one\nline two");
  auto field = std::make_shared<TextField>(Rect(0, 120, 200, 30));
  field->setPlaceholder("placeholder");
  auto secure = std::make_shared<TextField>(Rect(0, 160, 200, 30));
  secure->setSecureTextEntry(true);
  secure->setText("secret");
  window->addSubview(field);
  window->addSubview(secure);
  // At scale 1 a point is one pixel, so the image must match the window's 320 by 480. Only the
  // size is checked, not what the fields look like.
  auto image = snapshotImage(*window, 1);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->size(), (Size{320, 480}));
}

TEST_F(TextViewTest, PositionsStylingAndLinksOfTheText) {
  tv->setTextContainerInset({8, 0, 8, 0});
  EXPECT_EQ(tv->closestPositionToPoint({50, 50}), 0u);  // no text
  EXPECT_TRUE(tv->textStylingAtPosition(0, TextStorageDirection::Backward).empty());
  // The line feed is character 11, so the second line starts at 12 and the whole text is 23 long.
  // The link range {3, 4} covers "here", characters 3 to 6.
  os::text::AttributedString text(
      "go here now\nsecond line",
      {{os::text::kFontAttributeName, os::text::Font::systemFontOfSize(18)}});
  text.addAttribute(os::text::kLinkAttributeName, os::Value("mark://"), {3, 4});
  tv->setFont(os::text::Font::systemFontOfSize(18));  // the caret measures with the view's font
  tv->setAttributedText(text);
  // Caret rectangles and closest positions agree, beside the text too.
  for (std::size_t position : {0u, 3u, 5u, 11u, 12u, 18u}) {
    const Rect caret = tv->caretRectForPosition(position);
    // Half the caret's height keeps the point well inside its line instead of on the border
    // between two.
    const Point at{caret.origin.x, caret.origin.y + caret.size.height / 2};
    EXPECT_EQ(tv->closestPositionToPoint(at), position) << position;
  }
  const Rect firstLine = tv->caretRectForPosition(0);
  EXPECT_EQ(tv->closestPositionToPoint({-40, firstLine.origin.y - 30}), 0u);
  // Right of line one the answer is 11, before the line feed; 12 would already belong to the next
  // line.
  EXPECT_EQ(tv->closestPositionToPoint({500, firstLine.origin.y + 2}), 11u);
  EXPECT_EQ(tv->closestPositionToPoint({500, 400}), os::length16(tv->text()));

  // Looking backward a position sees the character before it.
  auto linkAt = [&](std::size_t position, TextStorageDirection direction) {
    auto attributes = tv->textStylingAtPosition(position, direction);
    auto found = attributes.find(os::text::kLinkAttributeName);
    return found != attributes.end() && found->second;
  };
  // Both edges of the link are tested. At 3, backward sees the space and forward the h; at 7,
  // backward sees the last e and forward the space.
  EXPECT_FALSE(linkAt(3, TextStorageDirection::Backward));
  EXPECT_TRUE(linkAt(3, TextStorageDirection::Forward));
  EXPECT_TRUE(linkAt(7, TextStorageDirection::Backward));
  EXPECT_FALSE(linkAt(7, TextStorageDirection::Forward));
  EXPECT_FALSE(linkAt(0, TextStorageDirection::Backward));
  EXPECT_FALSE(linkAt(999, TextStorageDirection::Forward));

  // Links draw in the link text attributes.
  tv->setBackgroundColor(Color::whiteColor());
  tv->setLinkTextAttributes({{os::text::kForegroundColorAttributeName, Color::redColor()}});
  auto image = snapshotImage(*tv, 1);
  ASSERT_NE(image, nullptr);
  auto bitmap = image->uprightBitmap();
  bool red = false;
  for (std::size_t y = 0; y < bitmap->height() && !red; ++y) {
    for (std::size_t x = 0; x < 200 && !red; ++x) {
      // White fails this test on green and blue, and the default link blue fails on red. One
      // strongly red pixel is enough, so blended glyph edges don't matter.
      const std::uint8_t* px = bitmap->row(y) + x * 4;  // premultiplied BGRA
      red = px[2] > 200 && px[1] < 80 && px[0] < 80;
    }
  }
  EXPECT_TRUE(red);

  // The delegate is asked before a link opens; by default it may.
  TextViewDelegate plain;
  EXPECT_TRUE(
      plain.textView_shouldInteractWithURL_inRange(*tv, os::URL::parse("https://x.test"), {3, 4}));
}

}  // namespace
