/*
 * Drives the start-up notice on a 375 x 812 portrait screen and checks its frames, texts, link
 * marks, opened addresses and page requests. The tests get a shown, laid out notice from notice(),
 * act on it by taps, further layout passes or posted page messages, and read the outcome from
 * opened() or the test server. Queued work has to be run with runUntilIdle, and page loads awaited
 * with waitFor, before a check on them means anything.
 */
#include "channel/store/VORNNoticeView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "channel/store/StoreTestSupport_test.h"
#include "channel/store/ZELTStoreScreenFactory.h"
#include "os/testing/OddTextValues.h"
#include "os/ui/Application.h"
#include "tests/servers/GamePage.h"

namespace {

using os::Value;
using store_testing::StoreTest;

class VORNNoticeViewTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    useLayout(ZELTStoreLayout::Portrait, 375, 812);
  }
  // The four texts are set before show because the first layout pass fills the notice from them;
  // once that pass has run, the caller can check the content straight away.
  std::shared_ptr<VORNNoticeView> notice(const std::string& type, const std::string& content,
                                         const std::string& url = "") {
    auto made = std::dynamic_pointer_cast<VORNNoticeView>(factory_.makeNoticeView());
    EXPECT_TRUE(made);
    made->setNotice_url(url);
    made->setNotice_type(type);
    made->setNotice_content(content);
    made->setNotice_title("公告");
    made->show();
    os::testing::runUntilIdle();  // the first layout pass
    return made;
  }
  // The mark is what makes layoutIfNeeded do a pass: a view already laid out would otherwise be
  // left alone, and the tests that count passes would see no change.
  static void layOut(const std::shared_ptr<VORNNoticeView>& view) {
    view->setNeedsLayout();
    view->layoutIfNeeded();
  }
  static std::string linkContent(const std::string& content, const std::string& run,
                                 const std::string& url) {
    return ChannelGameServer::jsonText(
        Value::dict({{"content", content}, {"url_content", run}, {"url", url}}));
  }
  // A point of the text view on the first line over the character at index.
  static os::ui::Point pointOver(const std::shared_ptr<VORNNoticeView>& view, std::size_t index) {
    const auto& text = view->textView();
    const double y = text->textContainerInset().top + 10;
    // Scans from the left in half points for the first x whose closest position is index + 1, the
    // one just after the character, since the tap handler looks back from a position. The 2 points
    // added move the tap off the boundary. For index 1 the scan stops where the position becomes
    // 2. A character that is not on the first line ends in a failure.
    for (double x = 0; x < text->bounds().size.width; x += 0.5) {
      if (text->closestPositionToPoint({x, y}) == index + 1) return {x + 2, y};
    }
    ADD_FAILURE() << "no point over " << index;
    return {};
  }
  static std::vector<std::string> opened() {
    std::vector<std::string> out;
    for (const auto& url : os::ui::Application::sharedInstance().openedURLs()) {
      out.push_back(url->absoluteString());
    }
    return out;
  }
  static bool linkAt(const std::shared_ptr<VORNNoticeView>& view, std::size_t index) {
    auto attributes = view->textView()->attributedText().attributesAtIndex(index);
    auto found = attributes.find(os::text::kLinkAttributeName);
    return found != attributes.end() && found->second;
  }
  ZELTStoreScreenFactory factory_;
};

// S is 375, so the notice is 375 - 20 = 355 wide and 375 - 80 = 295 high. Title, body and button
// are stacked with one-point gaps: the title ends at 44, the body runs from 45 to 45 + 195 = 240
// and the button from 241 to 285.
TEST_F(VORNNoticeViewTest, TheNoticeFollowsTheShorterSide) {
  auto view = notice("1", "一行");
  EXPECT_EQ(view->frame().size, (os::ui::Size{355, 295}));
  EXPECT_EQ(view->center(), window_->center());
  EXPECT_EQ(view->layer()->cornerRadius(), 12);
  EXPECT_EQ(view->titleView()->frame(), os::ui::Rect(0, 0, 345, 44));
  EXPECT_EQ(view->titleView()->text(), "公告");
  EXPECT_EQ(view->textView()->frame(), os::ui::Rect(20, 0, 305, 195));
  EXPECT_EQ(view->textView()->superview()->frame(), os::ui::Rect(0, 45, 345, 195));
  EXPECT_EQ(view->wkWebView()->frame(), os::ui::Rect(0, 0, 345, 195));
  EXPECT_EQ(view->sureButton()->frame(), os::ui::Rect(0, 241, 345, 44));
  EXPECT_EQ(view->sureButton()->currentTitle(), "知道了");
  // The cover does nothing; "知道了" removes cover and notice at once.
  EXPECT_TRUE(os::testing::tapAt(view->coverView(), os::ui::Point{2, 2}));
  EXPECT_EQ(view->superview(), window_);
  EXPECT_TRUE(os::testing::tap(view->sureButton()));
  EXPECT_FALSE(view->superview());
  EXPECT_FALSE(view->coverView()->superview());
}

TEST_F(VORNNoticeViewTest, ATextNoticeIsCentredWhenShortAndScrollsWhenLong) {
  auto shortOne = notice("1", "欢迎回来");
  EXPECT_FALSE(shortOne->textView()->isHidden());
  EXPECT_TRUE(shortOne->wkWebView()->isHidden());
  EXPECT_EQ(shortOne->textView()->text(), "欢迎回来");
  // Centring puts half the spare height above the text: with 195 points to fill, a text less than
  // 115 high leaves more than (195 - 115) / 2 = 40.
  EXPECT_GT(shortOne->textView()->contentInset().top, 40);
  shortOne->sureBtnClick();

  std::string longText;
  for (int i = 0; i < 40; ++i) longText += "这是一条很长的公告内容。";
  auto longOne = notice("1", longText);
  EXPECT_EQ(longOne->textView()->contentInset().top, 0);
  EXPECT_GT(longOne->textView()->contentSize().height, 195);
  EXPECT_TRUE(longOne->textView()->isScrollEnabled());
  // Fitting the long text shrinks its font, but not below the smallest size.
  longOne->contentSizeToFit();
  EXPECT_EQ(longOne->textView()->font()->pointSize(), VORNNoticeView::kSmallestFitFontSize);
  longOne->sureBtnClick();
}

TEST_F(VORNNoticeViewTest, ALinkNoticeMarksTheFirstRunAndItsTapOpensTheURLOnce) {
  // Raw line breaks between the members are dropped; an escaped one stays.
  const std::string content =
      "{\n\"content\" : \"看活动 活动\\n第二行\",\r\n\t\"url_content\" : \"活动\",\n"
      "\"url\" : \"https://example.test/event\"}";
  auto view = notice("3", content);
  EXPECT_EQ(view->textView()->text(), "看活动 活动\n第二行");
  EXPECT_EQ(view->contentStr(), "活动");
  EXPECT_EQ(view->contentUrl(), "https://example.test/event");
  // Indexes into the shown text: 0 is before the run, 1 and 2 are its two characters, 3 is the
  // space and 4 begins the repeated run.
  EXPECT_FALSE(linkAt(view, 0));
  EXPECT_TRUE(linkAt(view, 1));
  EXPECT_TRUE(linkAt(view, 2));
  EXPECT_FALSE(linkAt(view, 4));  // the second occurrence is not marked
  EXPECT_FALSE(view->textView()->isScrollEnabled());
  EXPECT_FALSE(view->textView()->isSelectable());

  // Taken as a starting value because a text view may carry recognizers of its own; only the
  // growth, one for each of the three forced passes, is exact.
  const std::size_t before = view->textView()->gestureRecognizers().size();
  EXPECT_GE(before, 1u);
  for (int pass = 0; pass < 3; ++pass) layOut(view);
  EXPECT_EQ(view->textView()->gestureRecognizers().size(), before + 3);  // one per pass

  // Beside the run: nothing.
  EXPECT_TRUE(os::testing::tapAt(view->textView(), pointOver(view, 0)));
  os::testing::runUntilIdle();
  EXPECT_TRUE(opened().empty());
  EXPECT_EQ(view->gestureRecognizers().size(), 1u);  // moved to the notice

  // On the run: "url" once, however many recognizers the passes added.
  EXPECT_TRUE(os::testing::tapAt(view->textView(), pointOver(view, 1)));
  os::testing::runUntilIdle();
  EXPECT_EQ(opened(), std::vector<std::string>{"https://example.test/event"});
  EXPECT_EQ(view->superview(), window_);

  // The button still reaches the button.
  EXPECT_TRUE(os::testing::tap(view->sureButton()));
  EXPECT_FALSE(view->superview());
  EXPECT_EQ(opened().size(), 1u);
}

TEST_F(VORNNoticeViewTest, ALinkNoticeWithoutARunMarksNothing) {
  const struct {
    const char* title;
    std::string content;
    std::string text;
  } cases[] = {
      {"empty run", linkContent("公告正文", "", "https://example.test/a"), "公告正文"},
      {"run not in the text", linkContent("公告正文", "活动", "https://example.test/a"),
       "公告正文"},
      {"no run", ChannelGameServer::jsonText(Value::dict({{"content", "公告正文"}})), "公告正文"},
      {"no JSON", "公告正文", ""},
  };
  // The type "link" is neither "1" nor "2", so every case takes the link kind. Without JSON the
  // text is empty and the loop over its characters has nothing to check.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    auto view = notice("link", c.content);
    EXPECT_EQ(view->textView()->text(), c.text);
    for (std::size_t i = 0; i < view->textView()->attributedText().length(); ++i) {
      EXPECT_FALSE(linkAt(view, i)) << i;
    }
    // The first two cases do carry a url, so this tap shows that an address alone is not enough:
    // without a marked run nothing opens.
    EXPECT_TRUE(os::testing::tapAt(view->textView(), os::ui::Point{30, 18}));
    os::testing::runUntilIdle();
    EXPECT_TRUE(opened().empty());
    view->sureBtnClick();
  }
}

// Without JSON, or with fields missing, null, a number or a list, the notice
// shows their text or nothing, never "(null)" or a printed list.
TEST_F(VORNNoticeViewTest, ALinkNoticeShowsFieldsOfTheWrongKindAsTheirTextOrNothing) {
  for (const auto& odd : os::testing::oddTextValues()) {
    SCOPED_TRACE(odd.name);
    // The same odd value goes into all three fields, so one expected text serves for the content,
    // the run and the url.
    auto view = notice("link", ChannelGameServer::jsonText(os::testing::withFields(
                                   Value::dict(), {"content", "url_content", "url"}, odd.value)));
    EXPECT_EQ(view->textView()->text(), odd.shown);
    EXPECT_EQ(view->contentStr(), odd.shown);
    EXPECT_EQ(view->contentUrl(), odd.shown);
    view->sureBtnClick();
  }
  auto view = notice("link", "公告正文");  // no JSON
  EXPECT_EQ(view->textView()->text(), "");
  EXPECT_EQ(view->contentStr(), "");
  EXPECT_EQ(view->contentUrl(), "");
  view->sureBtnClick();
}

TEST_F(VORNNoticeViewTest, APageNoticeLoadsAtEveryPassAndOpensWhatThePageAsks) {
  game_.replyRaw("notice/page.html", "<html><body>公告</body></html>");
  auto view = notice("2", "", game_.url("notice/page.html"));
  EXPECT_TRUE(view->textView()->isHidden());
  EXPECT_FALSE(view->wkWebView()->isHidden());
  ASSERT_TRUE(waitFor([&] { return game_.requestCount("notice/page.html") >= 1; }));
  layOut(view);
  ASSERT_TRUE(waitFor([&] { return game_.requestCount("notice/page.html") >= 2; }));

  GamePage page(view->wkWebView());
  auto message = [](const Value& action, const Value& data) {
    return Value(ChannelGameServer::jsonText(Value::dict({{"action", action}, {"data", data}})));
  };
  // The link data is JSON text inside the JSON text of the message, so it is parsed in a second
  // step; a dictionary given directly as data opens nothing.
  const std::string linkData =
      ChannelGameServer::jsonText(Value::dict({{"link", "https://example.test/open"}}));
  // Messages that open nothing: another action, "data" no text, no JSON,
  // another handler.
  EXPECT_TRUE(page.postRaw(message("close", linkData)));
  EXPECT_TRUE(page.postRaw(message("openurl", Value::dict({{"link", "https://x.test/"}}))));
  EXPECT_TRUE(page.postRaw(message("openurl", "{link")));
  EXPECT_TRUE(page.postRaw(Value("openurl")));
  // The body is the same as in the accepted message below, so the handler name alone makes the
  // difference.
  EXPECT_FALSE(page.postRaw(message("openurl", linkData), "other"));
  os::testing::runUntilIdle();
  EXPECT_TRUE(opened().empty());
  EXPECT_TRUE(page.postRaw(message("openurl", linkData)));
  os::testing::runUntilIdle();
  EXPECT_EQ(opened(), std::vector<std::string>{"https://example.test/open"});
  EXPECT_EQ(view->superview(), window_);  // the notice stays

  // Panels are answered at once.
  store_testing::expectPanelsAnsweredAtOnce(*view, view->wkWebView());
}

// The block drops the test's own reference and running to idle drains queued work, so a weak
// pointer that still locks would mean something keeps the closed notice, such as a cycle with its
// web view or a recognizer.
TEST_F(VORNNoticeViewTest, AClosedNoticeIsFreed) {
  std::weak_ptr<VORNNoticeView> weak;
  {
    auto view = notice("2", "", game_.url("notice/none.html"));
    weak = view;
    view->sureBtnClick();
  }
  os::testing::runUntilIdle();
  EXPECT_FALSE(weak.lock());
}

}  // namespace
