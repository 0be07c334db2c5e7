/*
 * Drives a real comment bar inside a test window, with taps, typing, paste and direct calls to its
 * keyboard-delegate methods, then checks its text, its frame and what it reported to its page.
 * Each test starts from a fresh bar resting at the bottom of a full-window root view; the Page
 * delegate records the reports. Movement is animated, so a test advances the clock before it reads
 * a settled frame. Positions are in points on an 812-point-high screen with a 34-point bottom
 * inset, and text ranges count UTF-16 units.
 */
#include "platform/ui/input/MVInputView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "os/device/DeviceProfile.h"
#include "os/device/Pasteboard.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/TestSupport.h"
#include "os/graphics/Bitmap.h"
#include "os/testing/UI.h"
#include "os/testing/UIInput.h"
#include "os/ui/Application.h"
#include "os/ui/ApplicationDelegate.h"
#include "os/ui/Keyboard.h"
#include "os/ui/Screen.h"
#include "os/ui/Snapshot.h"
#include "os/ui/Window.h"
#include "platform/ui/UIImage+MVColor.h"
#include "platform/ui/input/MVStickerDataManager.h"

namespace {

using os::ui::Rect;

// The ZURAR.bundle assembled in the build tree (target zurar_bundle), with
// the toggle and delete-key images.
std::string builtZurarBundle() {
  // Without GH_BINARY_DIR the path is relative to the working directory, so the tests then have to
  // run from the build root.
  const char* dir = std::getenv("GH_BINARY_DIR");
  return std::string(dir ? dir : ".") + "/platform/ui/refresh/bundle/ZURAR.bundle";
}

// Records the bar's reports. The text is copied at the moment of each send, so a test can tell
// what the page would have read then, whatever happens to the field later.
// inputViewShouldBeginEditing keeps its default, which lets editing begin.
struct Page : MVInputViewDelegate {
  int sends = 0, changes = 0, ends = 0;
  std::vector<std::string> sent;
  void inputViewDidEndEditing(MVInputView&) override { ++ends; }
  void inputViewDidChange(MVInputView&) override { ++changes; }
  void inputViewDidClickSendButton(MVInputView& bar) override {
    ++sends;
    sent.push_back(bar.plainText());
  }
};

// Holds the window, page and bar for one test. The shared keyboard and the image cache outlive a
// test, so they are reset both before and after it.
class MVInputViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A main bundle carrying the platform resource bundle.
    std::filesystem::create_symlink(builtZurarBundle(), env.bundle() + "/ZURAR.bundle");
    // Dropping cached images after the bundle is linked makes named lookups start afresh, instead
    // of reusing a result from an earlier test.
    os::graphics::Image::clearNamedCache();
    os::ui::Keyboard::sharedInstance().reset();
    window = std::make_shared<os::ui::Window>(os::ui::Screen::mainScreen().bounds());
    window->makeKeyAndVisible();
    app = std::make_shared<os::ui::ApplicationDelegate>();
    // The emoji keyboard takes its bottom inset from the application delegate's window. Without
    // this link its height would be 211 instead of 211 + 34 = 245.
    app->window = window;
    os::ui::Application::sharedInstance().setDelegate(app);
    root = std::make_shared<os::ui::View>(window->bounds());
    window->addSubview(root);
    bar = MVInputView::make();
    page = std::make_shared<Page>();
    // The delegate is set before the bar joins the view tree, so no report from later steps is
    // missed.
    bar->setDelegate(page);
    root->addSubview(bar);
    placeAtBottom();
    // Lets work queued by the setup finish, so that a test starts with the bar at rest.
    os::testing::runUntilIdle();
  }
  void TearDown() override {
    os::testing::resetUI();
    os::testing::discardPendingWork();
    os::ui::Keyboard::sharedInstance().reset();
    os::graphics::Image::clearNamedCache();
  }
  // Puts the bar where a page would: full width, its lower edge on the safe area. At rest that is
  // y = 812 - 44 - 34 = 734. It reads the root's current bounds, so it must be called again after
  // the root is resized.
  void placeAtBottom() {
    double h = bar->heightThatFits();
    bar->setFrame(Rect(0, root->bounds().size.height - h - root->safeAreaInsets().bottom,
                       root->bounds().size.width, h));
  }
  // The bar's lower edge in the root's coordinates. It should stay on the keyboard while the
  // height changes, which is how the tests tell growing upward from growing downward.
  double bottom() { return bar->frame().origin.y + bar->frame().size.height; }
  // The text goes in first because the range refers to it. Caret and length are UTF-16 units, not
  // bytes or characters: after "a" and one emoji outside the basic plane the caret is 3.
  void setText(const std::string& text, std::size_t caret, std::size_t length = 0) {
    bar->textView()->setText(text);
    bar->textView()->setSelectedRange({caret, length});
  }
  // Calls the bar's delegate method directly, so the delete logic is tested without finding and
  // tapping a key.
  void pressDelete() { bar->stickerKeyboardDidClickDeleteButton(*bar->stickerKeyboard()); }

  // Declared first, so it is destroyed last: members go in reverse order, and the bar, window and
  // page are released while the environment still stands.
  os::foundation::testsupport::ScopedEnvironment env;
  std::shared_ptr<os::ui::Window> window;
  std::shared_ptr<os::ui::ApplicationDelegate> app;
  os::ui::ViewPtr root;
  std::shared_ptr<MVInputView> bar;
  std::shared_ptr<Page> page;
};

// At rest the bar has a fixed height of 44; while editing it is the text height plus 25. Four
// lines measure 4 * one + 15, that is, three gaps of 5 between them, and further lines no longer
// add height.
TEST_F(MVInputViewTest, GrowsFromOneToFourLinesWhileEditing) {
  EXPECT_EQ(bar->heightThatFits(), 44);
  EXPECT_EQ(bar->frame().size.height, 44);
  EXPECT_EQ(bottom(), 812 - 34);
  ASSERT_TRUE(os::testing::tap(bar->textView()));
  EXPECT_TRUE(bar->isFirstResponder());
  EXPECT_FALSE(bar->keepsPreModeTextViewWillEdited());
  const double one = bar->heightWithLine(1);
  EXPECT_DOUBLE_EQ(bar->heightThatFits(), one + 25);
  EXPECT_DOUBLE_EQ(bar->heightWithLine(4), 4 * one + 15);

  // Two letters still fit on one line, so the height must not move although a change is reported.
  ASSERT_TRUE(os::testing::typeText(bar->textView(), "hi"));
  os::testing::advance(0.3);
  EXPECT_DOUBLE_EQ(bar->frame().size.height, one + 25);
  EXPECT_GT(page->changes, 0);

  // Pasted lines: kept as they are, the bar stops at four lines.
  os::device::Pasteboard::generalPasteboard()->setString("\n2\n3\n4\n5\n6");
  // The pasted text begins with a line feed, so it continues after "hi" and makes six lines. All
  // six stay in the text; only the height stops at four. The line feeds must not count as the
  // return key, hence no sends.
  bar->textView()->paste();
  os::testing::advance(0.3);
  EXPECT_EQ(bar->plainText(), "hi\n2\n3\n4\n5\n6");
  EXPECT_DOUBLE_EQ(bar->frame().size.height, bar->heightWithLine(4) + 25);
  EXPECT_DOUBLE_EQ(bottom(), os::ui::Keyboard::sharedInstance().frame().origin.y)
      << "grew upward, on the keyboard";
  EXPECT_EQ(page->sends, 0);
}

// Return, the bar's button and the emoji keyboard's key all end in the same report, three in
// total. The return key adds no "\n", and the text stays after a send: emptying it is left to the
// page.
TEST_F(MVInputViewTest, ReturnAndTheSendButtonsSendWithoutALineFeed) {
  ASSERT_TRUE(os::testing::typeText(bar->textView(), "nice game"));
  ASSERT_TRUE(os::testing::pressReturn(bar->textView()));
  EXPECT_EQ(page->sent, std::vector<std::string>{"nice game"});
  EXPECT_EQ(bar->plainText(), "nice game");
  ASSERT_TRUE(os::testing::tap(bar->sendBtn()));
  bar->stickerKeyboardDidClickSendButton(*bar->stickerKeyboard());
  EXPECT_EQ(page->sends, 3);
}

// One press removes what a reader sees as one character, however many UTF-16 units it takes: 2 for
// a single emoji, 4 for a flag or an emoji with a skin tone, 2 for a sign followed by FE0F, 1 for
// a basic-plane character. Removing one unit of a pair would leave invalid text.
TEST_F(MVInputViewTest, DeleteKeyRemovesWholeEmojiAndNeverHalfAPair) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t caret, length;
    std::string after;
    std::size_t caretAfter;
  };
  // Text is UTF-8, while caret and length are UTF-16 units. In the flag case, "a" is 1 unit and
  // the two regional indicators 2 each, so the caret is 5 and drops to 1. The mid-text literal is
  // split before "b" because b is a hex digit and would otherwise be read as part of the escape.
  const Case cases[] = {
      {"table emoji", "a\xF0\x9F\x98\xA0", 3, 0, "a", 1},
      {"flag", "a\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3", 5, 0, "a", 1},
      {"skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 4, 0, "", 0},
      {"FE0F", "x\xE2\x98\x80\xEF\xB8\x8F", 3, 0, "x", 1},
      {"basic plane", "a\xE4\xB8\xAD", 2, 0, "a", 1},
      {"U+20000", "a\xF0\xA0\x80\x80", 3, 0, "a", 1},
      {"emoji mid-text",
       "a\xF0\x9F\x98\xA0"
       "b",
       3, 0, "ab", 1},
      {"selection", "abcd", 1, 2, "ad", 1},
      {"caret at start", "ab", 0, 0, "ab", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setText(c.text, c.caret, c.length);
    // Counted after setText, so only the change made by the delete key is measured.
    int changes = page->changes;
    pressDelete();
    EXPECT_EQ(bar->plainText(), c.after);
    EXPECT_EQ(bar->textView()->selectedRange(), (os::Range16{c.caretAfter, 0}));
    // A press that removes something reports exactly one change; with the caret at 0 and no
    // selection there is nothing to remove and nothing is reported.
    EXPECT_EQ(page->changes, changes + (c.caret == 0 && c.length == 0 ? 0 : 1));
  }
}

// An inserted emoji must read back as its character in plainText. The caret moves from 1 to 1 + 2
// = 3, and must still be there after the restyling and a layout pass. A null emoji leaves the text
// as it was.
TEST_F(MVInputViewTest, EmojiGoInAsTextBackedRunsAtTheCaret) {
  ASSERT_TRUE(os::testing::typeText(bar->textView(), "ab"));
  bar->textView()->setSelectedRange({1, 0});
  auto emoji = MVStickerDataManager::sharedInstance()->allEmojis()[0];
  bar->stickerKeyboard_didClickEmoji(*bar->stickerKeyboard(), emoji);
  EXPECT_EQ(bar->plainText(), "a" + emoji->image() + "b");
  EXPECT_EQ(bar->textView()->selectedRange(), (os::Range16{3, 0})) << "right after, restyled";
  bar->layoutIfNeeded();
  EXPECT_EQ(bar->textView()->selectedRange(), (os::Range16{3, 0}));
  bar->stickerKeyboard_didClickEmoji(*bar->stickerKeyboard(), nullptr);
  EXPECT_EQ(bar->plainText(), "a" + emoji->image() + "b");
}

// Marked text is an input method's unfinished composition, and replacing the attributes under it
// could end the composition. So a refresh leaves the marked range in place, and a refresh after
// the commit applies the text colour.
TEST_F(MVInputViewTest, MarkedTextIsNotRestyledUntilCommitted) {
  ASSERT_TRUE(os::testing::typeText(bar->textView(), "a"));
  bar->textView()->setMarkedText("ni", {2, 0});
  bar->refreshTextUI();
  EXPECT_TRUE(bar->textView()->markedTextRange());
  auto font = bar->textView()->attributedText().attributeAtIndex(
      os::text::kForegroundColorAttributeName, 1);
  bar->textView()->unmarkText();
  bar->refreshTextUI();
  EXPECT_FALSE(bar->textView()->markedTextRange());
  // Index 2 is the last unit of "ani", inside the part that was marked, so its colour shows that
  // the committed text has been restyled too.
  auto colour = bar->textView()->attributedText().attributeAtIndex(
      os::text::kForegroundColorAttributeName, 2);
  ASSERT_TRUE(colour.color());
  EXPECT_NEAR(colour.color()->red(), 0x3B / 255.0, 1e-6);
  (void)font;
}

// Follows one session: emoji keyboard, system keyboard, end of editing, emoji keyboard again. The
// toggle shows mv_tab_emoji1 only while the emoji keyboard is up, and the bar's lower edge follows
// the height of whichever keyboard shows.
TEST_F(MVInputViewTest, ToggleSwitchesKeyboardsAndTheBarRidesOnThem) {
  auto& keyboard = os::ui::Keyboard::sharedInstance();
  // The two toggle images come from ZURAR.bundle.
  ASSERT_TRUE(UIImage_MVColor::sdkImageNamed("mv_tab_emoji0.png"));
  ASSERT_TRUE(UIImage_MVColor::sdkImageNamed("mv_tab_emoji1.png"));
  // The two images must differ, or the later checks of the toggle's current image would pass in
  // either state.
  EXPECT_NE(UIImage_MVColor::sdkImageNamed("mv_tab_emoji0.png"),
            UIImage_MVColor::sdkImageNamed("mv_tab_emoji1.png"));
  EXPECT_EQ(bar->emojiBtn()->currentImage(), UIImage_MVColor::sdkImageNamed("mv_tab_emoji0.png"));
  ASSERT_TRUE(os::testing::tap(bar->emojiBtn()));
  EXPECT_TRUE(bar->isFirstResponder());
  EXPECT_EQ(bar->keyboardType(), MVInputView::kKeyboardEmoji);
  EXPECT_EQ(bar->textView()->inputView(), bar->stickerKeyboard());
  EXPECT_EQ(bar->emojiBtn()->currentImage(), UIImage_MVColor::sdkImageNamed("mv_tab_emoji1.png"));
  os::testing::advance(0.5);
  // 211 for the keyboard plus the 34-point inset, so the bar's lower edge lands at 812 - 245 =
  // 567.
  EXPECT_EQ(keyboard.frame().size.height, 245);
  EXPECT_DOUBLE_EQ(bottom(), 812 - 245);
  // The background view is a sibling of the bar in the root, present only during editing; the end
  // of editing takes it out again.
  EXPECT_EQ(bar->bottomBGView()->superview(), root);

  ASSERT_TRUE(os::testing::tap(bar->emojiBtn()));
  EXPECT_EQ(bar->keyboardType(), MVInputView::kKeyboardSystem);
  EXPECT_EQ(bar->emojiBtn()->currentImage(), UIImage_MVColor::sdkImageNamed("mv_tab_emoji0.png"));
  os::testing::advance(0.5);
  EXPECT_DOUBLE_EQ(bottom(), 812 - os::ui::Keyboard::systemKeyboardHeight());

  // A tap outside the bar ends editing; the bar rests above the inset.
  ASSERT_TRUE(os::testing::tapAt(root, {100, 100}));
  os::testing::advance(0.5);
  EXPECT_FALSE(bar->isFirstResponder());
  EXPECT_EQ(bar->keyboardType(), MVInputView::kKeyboardNone);
  EXPECT_EQ(bar->frame().size.height, 44);
  EXPECT_EQ(bottom(), 812 - 34);
  EXPECT_EQ(page->ends, 1);
  EXPECT_EQ(bar->bottomBGView()->superview(), nullptr);

  // One tap opens the emoji keyboard again.
  ASSERT_TRUE(os::testing::tap(bar->emojiBtn()));
  EXPECT_EQ(bar->keyboardType(), MVInputView::kKeyboardEmoji);
}

// When the superview is shorter than the screen, the bar is lowered by a tab bar's 49 points plus
// the bottom inset: 49 + 34 = 83, or 49 without an inset. Otherwise it would float above the
// keyboard by that much.
TEST_F(MVInputViewTest, AShorterSuperviewAddsTheTabBarOffset) {
  struct Case {
    double safeBottom;
    double offset;
  };
  for (const Case& c : {Case{34, 83}, Case{0, 49}}) {
    SCOPED_TRACE(c.offset);
    auto profile = os::device::DeviceProfile::current();
    profile.safeAreaInsets.bottom = c.safeBottom;
    // The profile is a copy, so a changed inset takes effect only once it is set as current, and
    // that has to happen before the bar is placed and tapped.
    os::device::DeviceProfile::setCurrent(profile);
    root->setFrame(Rect(0, 0, 375, 700));
    placeAtBottom();
    ASSERT_TRUE(os::testing::tap(bar->textView()));
    os::testing::advance(0.5);
    EXPECT_DOUBLE_EQ(bottom(), 700 - os::ui::Keyboard::systemKeyboardHeight() + c.offset);
    // Editing must end and the bar settle before the next case places it again with another inset.
    bar->resignFirstResponder();
    os::testing::advance(0.5);
  }
  os::device::DeviceProfile::reset();
}

// Clearing at rest changes no height. Clearing during editing also ends the editing, so the bar
// collapses to 44 and the placeholder returns.
TEST_F(MVInputViewTest, ClearTextEmptiesAndRestsWithThePlaceholder) {
  EXPECT_EQ(bar->plainText(), "");
  bar->clearText();
  EXPECT_EQ(bar->frame().size.height, 44) << "at rest: only emptied";
  ASSERT_TRUE(os::testing::typeText(bar->textView(), "text"));
  bar->clearText();
  os::testing::advance(0.5);
  EXPECT_EQ(bar->plainText(), "");
  EXPECT_FALSE(bar->isFirstResponder());
  EXPECT_EQ(bar->frame().size.height, 44);
  EXPECT_FALSE(bar->textView()->placeholderLabel()->isHidden());
  EXPECT_EQ(bar->textView()->placeholder(), "请输入评论内容");
}

// With a width of 375 and a height of 44, the send button starts at x = 320 and the toggle at 291.
// The text starts 12.5 down and keeps 12.5 below it, which leaves 44 - 25 = 19. Text and
// background both span x = 10 to 281.
TEST_F(MVInputViewTest, LayoutNumbers) {
  bar->layoutIfNeeded();
  EXPECT_EQ(bar->sendBtn()->frame(), Rect(375 - 55, 44 - 12.5 - 24, 50, 24));
  EXPECT_EQ(bar->emojiBtn()->frame(), Rect(375 - 55 - 29, 7.5, 24, 24));
  EXPECT_EQ(bar->textView()->frame(), Rect(10, 12.5, 375 - 84 - 20, 19));
  EXPECT_EQ(bar->bgView()->frame(), Rect(10, 5, 375 - 104, 34));
  EXPECT_TRUE(bar->textView()->isTextDragInteractionEnabled() == false);
}

// Checks that the images are drawn, not just assigned, by comparing pixels in a rendered window.
TEST_F(MVInputViewTest, SnapshotOverTheEmojiKeyboard) {
  ASSERT_TRUE(os::testing::tap(bar->emojiBtn()));
  bar->stickerKeyboard_didClickEmoji(*bar->stickerKeyboard(),
                                     MVStickerDataManager::sharedInstance()->allEmojis()[5]);
  ASSERT_TRUE(os::testing::typeText(bar->textView(), "好玩"));
  os::testing::advance(0.5);
  auto keyboard = bar->stickerKeyboard();
  keyboard->setFrame(Rect(0, 812 - 245, 375, 245));
  // Moved from the input view's place into the page's own tree, so that a snapshot of this window
  // includes it; it is taken out again at the end.
  root->addSubview(keyboard);
  window->layoutIfNeeded();
  std::string path = ::testing::TempDir() + "mv_input_view.png";
  ASSERT_TRUE(os::ui::snapshot(window, path));
  // The toggle shows the keyboard image and the delete key its image, both
  // from ZURAR.bundle.
  auto keyboardImage = UIImage_MVColor::sdkImageNamed("mv_tab_emoji1.png");
  ASSERT_TRUE(keyboardImage);
  EXPECT_EQ(bar->emojiBtn()->currentImage(), keyboardImage);
  auto deleteImage = UIImage_MVColor::sdkImageNamed("mv_su_emojiDel.png");
  ASSERT_TRUE(deleteImage);
  // Only buttons attached to a window count, so a page that is built but not shown cannot satisfy
  // the check.
  auto deleteKeys = os::testing::findViews(keyboard, [&](const os::ui::View& v) {
    auto* b = dynamic_cast<const os::ui::Button*>(&v);
    return b && b->currentImage() == deleteImage && b->window();
  });
  EXPECT_FALSE(deleteKeys.empty());
  // Drawn: the toggle's centre is not the bar's plain background.
  auto shot = os::ui::snapshotImage(*window);
  ASSERT_TRUE(shot);
  auto bitmap = shot->uprightBitmap();
  const double scale = shot->scale();
  // Both points are converted to window coordinates and then multiplied by the scale, because the
  // bitmap is indexed in pixels. The point (1, 1) lies in the bar's corner, clear of its controls,
  // and gives the plain background.
  auto centre = bar->emojiBtn()->convertPointToView(
      {bar->emojiBtn()->bounds().size.width / 2, bar->emojiBtn()->bounds().size.height / 2},
      window.get());
  auto corner = bar->convertPointToView({1, 1}, window.get());
  std::uint8_t atToggle[4], atBar[4];
  bitmap->pixelRGBA(static_cast<std::size_t>(centre.x * scale),
                    static_cast<std::size_t>(centre.y * scale), atToggle);
  bitmap->pixelRGBA(static_cast<std::size_t>(corner.x * scale),
                    static_cast<std::size_t>(corner.y * scale), atBar);
  EXPECT_FALSE(atToggle[0] == atBar[0] && atToggle[1] == atBar[1] && atToggle[2] == atBar[2])
      << "the toggle image is not drawn";
  keyboard->removeFromSuperview();
}

}  // namespace
