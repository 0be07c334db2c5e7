// The review model and its three views (the list's row, the detail header,
// the reply row): the display rules as a table, the ribbon and the pay
// badge, the detail header's height, and the like against the stand-in.
#include "platform/usercenter/MVPingViewParts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "os/runtime/Class.h"
#include "os/ui/Nib.h"
#include "os/ui/Screen.h"
#include "platform/net/NSObject+MVKeyValue.h"
#include "platform/net/NSString+URLEncode.h"
#include "platform/net/ROZSdpNetTool.h"
#include "platform/ui/MVSuWebVC.h"
#include "platform/ui/UIColor+XTExtention.h"
#include "platform/ui/UIImage+MVColor.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/usercenter/MVPingCell.h"
#include "platform/usercenter/MVPingTwoCell.h"
#include "platform/usercenter/MVPingTwoHead.h"
#include "platform/usercenter/UserCentreListsTestSupport_test.h"

namespace {

class MVPingViewPartsTest : public UserCentreListsTest {
 protected:
  // Builds the model from a dictionary by class name through the key-value mapper, so the tests
  // also cover how numbers, text, null and absent keys land in the model's fields.
  static std::shared_ptr<MVPingModel> model(const os::Value& dict) {
    return NSObject_MVKeyValue::mk_objectWithKeyValues(*os::runtime::Class::named("MVPingModel"),
                                                       dict)
        .objectAs<MVPingModel>();
  }
  // Gives null when the nib is missing or its first view is of another class, which is why callers
  // assert the result before using it.
  template <class T>
  static std::shared_ptr<T> fromNib(const char* name) {
    auto nib = os::ui::Nib::nibWithNibName(name, NSString_URLEncode::getSdkBundle());
    return nib ? std::dynamic_pointer_cast<T>(nib->instantiateFirstView()) : nullptr;
  }
  // The outlets all three views have.
  template <class View>
  static MVPingViewParts common(const std::shared_ptr<View>& v) {
    // The views hold their outlets weakly; lock() keeps them alive while the parts are checked.
    // The like and ribbon parts stay null because the reply row has none.
    MVPingViewParts parts;
    parts.iconView = v->iconView.lock();
    parts.vipPic = v->vipPic.lock();
    parts.payPic = v->payPic.lock();
    parts.nameL = v->nameL.lock();
    parts.timeL = v->timeL.lock();
    parts.showL = v->showL.lock();
    parts.payPicLeft = v->payPicLeft.lock();
    return parts;
  }
  static os::graphics::ImagePtr image(const std::string& name) {
    return UIImage_MVColor::sdkImageNamed(name);
  }
  // Waits until the platform requests are all answered: the session is
  // asked for its running tasks until it has none (each answer comes on the
  // session's queue; the main queue is pumped meanwhile).
  static bool requestsSettled() {
    // Bounded so that a session that never becomes idle fails the test instead of hanging it.
    for (int asked = 0; asked < 1000; ++asked) {
      // -1 means the session has not answered yet, which keeps it apart from 0, a real answer of
      // no tasks. The counter is shared because the handler may still run after a timed-out wait
      // has returned, and atomic because it is written on another queue.
      auto running = std::make_shared<std::atomic<int>>(-1);
      ROZSdpNetTool::sharedTool().session()->getAllTasksWithCompletionHandler(
          [running](std::vector<os::net::URLSessionTaskPtr> tasks) {
            running->store(static_cast<int>(tasks.size()));
          });
      if (!os::testing::runMainUntil([running] { return running->load() >= 0; })) return false;
      // A count above 0 starts another round with a new counter, so a late answer cannot be taken
      // for a current one.
      if (running->load() == 0) return true;
    }
    return false;
  }
  // Reviews the stand-in knows (id 5 with 2 likes, id 9 with 4), and the
  // model of the first.
  std::shared_ptr<MVPingModel> seededReview() {
    PlatformAPIServer::Review review;
    review.id = 5;
    review.content = "好玩";
    review.likes = 2;
    PlatformAPIServer::Review second;
    second.id = 9;
    second.likes = 4;
    server_.setReviews({review, second});
    // The model repeats the server's first review, so a confirmed like should take both from 2 to
    // 3.
    return model(os::Value::dict({{"id", 5}, {"good", 2}, {"isgood", 0}, {"content", "好玩"}}));
  }
};

TEST_F(MVPingViewPartsTest, DisplayRules) {
  // Despite its name this is only the "paypic" entry; the VIP badge comes from "vippic" in the
  // case itself.
  const os::Value vipAndPay = os::Value::dict({{"pic", "http://127.0.0.1:1/pay.png"}});
  struct Case {
    const char* name;
    os::Value fields;
    bool ribbon;
    const char* ribbonImage;
    const char* ribbonColor;
    bool vip;
    bool pay;
    double payLeft;  // when pay
    int liked;
    const char* count;
  };
  // Rows cover both sides of each rule: level 0 or missing against 1 and 3, numbers against text,
  // an empty "vippic" against a filled one, and an empty "paypic" against one with an entry. A
  // missing "good" must show an empty count, not 0.
  const Case cases[] = {
      {"level 0", os::Value::dict({{"level", 0}, {"good", 3}, {"isgood", 0}}), false, "", "", false,
       false, 0, 0, "3"},
      {"level missing, good nil", os::Value::dict({{"isgood", 0}}), false, "", "", false, false, 0,
       0, ""},
      {"level 1", os::Value::dict({{"level", 1}, {"goldcoin", 50}, {"isgood", 1}, {"good", 7}}),
       true, "mv_tab_ping_gold1.png", "#6137E7", false, false, 0, 1, "7"},
      {"level 3 as text", os::Value::dict({{"level", "3"}, {"goldcoin", "20"}, {"isgood", "1"}}),
       true, "mv_tab_ping_gold3.png", "#e6a04d", false, false, 0, 1, ""},
      {"VIP and pay",
       os::Value::dict({{"vippic", "http://127.0.0.1:1/vip.png"}, {"paypic", vipAndPay}}), false,
       "", "", true, true, 60, 0, ""},
      {"pay alone", os::Value::dict({{"vippic", ""}, {"paypic", vipAndPay}}), false, "", "", false,
       true, 5, 0, ""},
      {"empty paypic", os::Value::dict({{"paypic", os::Value::dict()}}), false, "", "", false,
       false, 0, 0, ""},
  };
  auto cell = fromNib<MVPingCell>("MVPingCell");
  auto head = UIView_Extension::ViewFromXib<MVPingTwoHead>("MVPingTwoHead");
  auto reply = fromNib<MVPingTwoCell>("MVPingTwoCell");
  ASSERT_TRUE(cell && head && reply);
  // The same three views run through the whole table, so order matters: a row also proves that the
  // previous one left nothing behind. "VIP and pay" has no level and must hide the ribbon "level 3
  // as text" showed, and "pay alone" must bring the constant back from 60 to 5.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    os::MutableDict entries;
    // The case's fields go in first and the shared name, time and text are added on top, so the
    // common checks below hold for any row.
    entries.addEntries(c.fields);
    entries.set("full_name", os::Value("小明"));
    entries.set("createtime", os::Value("2026-12-01 10:00"));
    entries.set("content", os::Value("很好玩"));
    const os::Value fields = entries.value();
    auto m = model(fields);
    ASSERT_NE(m, nullptr);
    cell->setModel(m);
    head->setModel(m);
    reply->setModel(m);
    // The common part, on all three.
    const MVPingViewParts views[] = {common(cell), common(head), common(reply)};
    for (const auto& v : views) {
      EXPECT_EQ(v.nameL->text(), "小明");
      EXPECT_EQ(v.timeL->text(), "2026-12-01 10:00");
      EXPECT_EQ(v.showL->text(), "很好玩");
      EXPECT_EQ(v.iconView->image(), image("mv_noPic.png")) << "an avatar that is no URL";
      EXPECT_EQ(v.vipPic->isHidden(), !c.vip);
      EXPECT_EQ(v.payPic->isHidden(), !c.pay);
      if (c.pay) {
        EXPECT_EQ(v.payPicLeft->constant(), c.payLeft);
        // Frames are read next, so pending layout has to run first; the badge must keep its place
        // through it.
        v.payPic->superview()->layoutIfNeeded();
        // The expected x is measured from the name label: if that label ends at 120, the badge
        // starts at 125 alone or at 180 beside the VIP badge.
        EXPECT_EQ(x(*v.payPic), right(*v.nameL) + c.payLeft);
      }
    }
    // The like part and the ribbon, on the row and the header.
    struct Likes {
      std::shared_ptr<os::ui::Label> count;
      std::shared_ptr<os::ui::ImageView> icon;
      std::shared_ptr<os::ui::Button> button;
      std::shared_ptr<os::ui::View> ribbon;
      std::shared_ptr<os::ui::Label> ribbonText;
      std::shared_ptr<os::ui::ImageView> ribbonImage;
    };
    // The row and the header name these outlets differently (numberL and goodL, goodIcon and
    // goodPic), so they are gathered under one set of names and checked by the same lines.
    for (const Likes& l :
         {Likes{cell->numberL.lock(), cell->goodIcon.lock(), cell->goodBtn.lock(),
                cell->goldView.lock(), cell->goldL.lock(), cell->goldPicView.lock()},
          Likes{head->goodL.lock(), head->goodPic.lock(), head->goodBtn.lock(),
                head->goldView.lock(), head->goldL.lock(), head->goldPic.lock()}}) {
      EXPECT_EQ(l.count->text(), c.count);
      EXPECT_EQ(l.icon->image(),
                image(c.liked ? "mv_tab_ping_good1.png" : "mv_tab_ping_good0.png"));
      // Without this, a picture missing from the bundle would pass the comparison above as null
      // equal to null.
      ASSERT_NE(l.icon->image(), nullptr);
      EXPECT_EQ(l.button->isEnabled(), c.liked == 0);
      EXPECT_EQ(l.ribbon->isHidden(), !c.ribbon);
      if (c.ribbon) {
        EXPECT_EQ(l.ribbonImage->image(), image(c.ribbonImage));
        ASSERT_NE(l.ribbonImage->image(), nullptr);
        // Plain format is enough here because the rows with a ribbon carry a real gold count, 50
        // or "20".
        EXPECT_EQ(l.ribbonText->text(), os::format("奖励%@金币", fields["goldcoin"]));
        EXPECT_EQ(l.ribbonText->textColor(),
                  UIColor_XTExtention::colorWithHexString(c.ribbonColor));
      }
    }
  }
}

// The ribbon's reward with a gold count the reply left out, sent as null or
// as a list: the count is left out, never "(null)", "<null>" or a printed
// list.
TEST_F(MVPingViewPartsTest, TheRibbonShowsAnOddGoldCountAsALabelShowsIt) {
  struct Case {
    const char* name;
    os::Value goldcoin;
    std::string shown;
  };
  const Case cases[] = {
      {"missing", os::Value(), "奖励金币"},
      {"null", os::Value::null(), "奖励金币"},
      {"a list", os::Value::array({1}), "奖励金币"},
  };
  auto cell = fromNib<MVPingCell>("MVPingCell");
  auto head = UIView_Extension::ViewFromXib<MVPingTwoHead>("MVPingTwoHead");
  ASSERT_TRUE(cell && head);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    os::MutableDict fields;
    // The reward text is written only from level 1 up, so a level is needed for the count to show
    // at all.
    fields.set("level", os::Value(2));
    // Skipping nil keeps the key absent, which makes "missing" a different input from an explicit
    // null.
    if (!c.goldcoin.isNil()) fields.set("goldcoin", c.goldcoin);
    auto m = model(fields.value());
    ASSERT_NE(m, nullptr);
    cell->setModel(m);
    head->setModel(m);
    EXPECT_EQ(cell->goldL.lock()->text(), c.shown);
    EXPECT_EQ(head->goldL.lock()->text(), c.shown);
  }
}

TEST_F(MVPingViewPartsTest, TheRibbonSlantsAndThePayBadgeOpensTheTitleLevels) {
  auto cell = fromNib<MVPingCell>("MVPingCell");
  auto head = UIView_Extension::ViewFromXib<MVPingTwoHead>("MVPingTwoHead");
  auto reply = fromNib<MVPingTwoCell>("MVPingTwoCell");
  ASSERT_TRUE(cell && head && reply);
  // Checked before a model is set: the turn comes from loading the nib, not from show.
  const auto slant = os::graphics::makeRotation(-M_PI / 4);
  EXPECT_EQ(cell->goldPicView.lock()->transform(), slant);
  EXPECT_EQ(cell->goldL.lock()->transform(), slant);
  EXPECT_EQ(head->goldPic.lock()->transform(), slant);
  EXPECT_EQ(head->goldL.lock()->transform(), slant);

  auto page = std::make_shared<os::ui::ViewController>();
  auto nav = show(page);
  cell->setMyVC(page);
  head->setMyVC(page);
  reply->setMyVC(page);
  const std::vector<std::shared_ptr<os::ui::ImageView>> badges = {
      cell->payPic.lock(), head->payPic.lock(), reply->payPic.lock()};
  // The tap handlers are called directly; the recognizer is checked by its count, where 1 shows
  // that awake ran once for the view.
  const std::vector<std::function<void()>> taps = {
      [&] { cell->goToWebVc(); }, [&] { head->goToWebVc(); }, [&] { reply->goToWebVc(); }};
  for (std::size_t i = 0; i < badges.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(badges[i]->isUserInteractionEnabled());
    EXPECT_EQ(badges[i]->gestureRecognizers().size(), 1u);
    taps[i]();
    // The page is pushed with animation, so time is moved on before the stack is read.
    os::testing::advance(1);
    auto web = std::dynamic_pointer_cast<MVSuWebVC>(nav->viewControllers().back());
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->name, "用户头衔等级说明");
    EXPECT_EQ(web->url, server_.apiBaseURL() + "Agreement/tx");
    EXPECT_TRUE(web->isShowSuperVc);
    // Takes the page off again; otherwise the next view's check could find this one and pass
    // without a push of its own.
    nav->popViewControllerAnimated(false);
  }
}

TEST_F(MVPingViewPartsTest, HeadHeightIsTheTextsPlus147AndAHalfComputedOnce) {
  // The text's width is the screen's less 32, so a screen 320 wide measures at 288.
  const double width = os::ui::Screen::mainScreen().bounds().size.width - 32;
  auto empty = model(os::Value::dict({{"content", ""}}));
  // Empty content is measured as the one character "无", so it still takes the height of a line.
  EXPECT_EQ(empty->headH(),
            NSString_URLEncode::getHeightWithText(os::Value("无"), width, 13) + 147.5);
  auto longer = model(os::Value::dict(
      {{"content",
        std::string(40, 'x') + "很长的评论很长的评论很长的评论很长的评论很长的评论很长的评论"}}));
  const double tall = longer->headH();
  EXPECT_GT(tall, empty->headH());
  // The height has already been read above, so the shorter text must not change it; only setHeadH
  // replaces the stored value.
  longer->content = os::Value("短");
  EXPECT_EQ(longer->headH(), tall) << "computed once";
  longer->setHeadH(10);
  EXPECT_EQ(longer->headH(), 10);
}

TEST_F(MVPingViewPartsTest, AConfirmedLikeCountsAndDisables) {
  for (bool onHead : {false, true}) {
    SCOPED_TRACE(onHead ? "header" : "row");
    // Seeded again on each pass, so the header starts from 2 likes and an unliked review instead
    // of the row's result.
    auto fresh = seededReview();
    std::shared_ptr<os::ui::Label> count;
    std::shared_ptr<os::ui::Button> button;
    std::shared_ptr<os::ui::ImageView> icon;
    auto cell = fromNib<MVPingCell>("MVPingCell");
    auto head = UIView_Extension::ViewFromXib<MVPingTwoHead>("MVPingTwoHead");
    ASSERT_TRUE(cell && head);
    if (onHead) {
      head->setModel(fresh);
      head->doGoodBtnClick();
      count = head->goodL.lock(), button = head->goodBtn.lock(), icon = head->goodPic.lock();
    } else {
      cell->setModel(fresh);
      cell->doGoodBtnClick();
      count = cell->numberL.lock(), button = cell->goodBtn.lock(), icon = cell->goodIcon.lock();
    }
    // The reply arrives later, so the test waits for the label. The model is updated before the
    // label in the same callback, so once "3" shows, the model can be checked without another
    // wait.
    ASSERT_TRUE(until([&] { return count->text() == "3"; }));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(icon->image(), image("mv_tab_ping_good1.png"));
    EXPECT_EQ(fresh->isgood.intValue(), 1);
    EXPECT_EQ(fresh->good.intValue(), 3);
    auto body = lastBody("Sdkcomments/good");
    // The id went into the model as the number 5 and reaches the server as text.
    EXPECT_EQ(body["comments_id"], os::Value("5"));
    EXPECT_EQ(body["username"], os::Value(kPlayer));
    EXPECT_TRUE(server_.liked(kPlayer, 5));
  }
}

TEST_F(MVPingViewPartsTest, ARefusedOrFailedLikeChangesNothing) {
  for (bool refused : {true, false}) {
    SCOPED_TRACE(refused ? "refused" : "failed");
    auto m = seededReview();
    // Drops the requests of the previous pass, so that the count of 1 awaited below can only be
    // this pass's like.
    server_.clearRequests();
    auto cell = fromNib<MVPingCell>("MVPingCell");
    ASSERT_NE(cell, nullptr);
    cell->setModel(m);
    if (refused) {
      // A well-formed reply with "a" 0 takes the refusal path inside the success callback, while
      // the other pass uses the failure callback; both must leave the model alone.
      server_.replyOnce(
          PlatformAPIServer::route("Sdkcomments/good"),
          ScriptedJSONServer::Reply::JSON(os::Value::dict({{"a", 0}, {"b", "失败"}})));
    } else {
      fault("Sdkcomments/good", serverError());
    }
    cell->doGoodBtnClick();
    // The first like must have reached the server before the probe is sent, or the probe could use
    // up the scripted reply or fault meant for it.
    ASSERT_TRUE(waitFor([&] { return requests("Sdkcomments/good") == 1; }));
    // A like sent after the server answered the first: once its own reply
    // is shown, the first one has been handled.
    auto probe = fromNib<MVPingCell>("MVPingCell");
    // An unchanged view gives no event to wait for, so a second review signals instead: its count
    // going from 4 to 5 marks the point where the checks below mean something.
    probe->setModel(model(os::Value::dict({{"id", 9}, {"good", 4}, {"isgood", 0}})));
    probe->doGoodBtnClick();
    ASSERT_TRUE(until([&] { return probe->numberL.lock()->text() == "5"; }));
    EXPECT_TRUE(cell->goodBtn.lock()->isEnabled()) << "may be tapped again";
    EXPECT_EQ(cell->numberL.lock()->text(), "2");
    EXPECT_EQ(cell->goodIcon.lock()->image(), image("mv_tab_ping_good0.png"));
    EXPECT_EQ(m->isgood.intValue(), 0);
    EXPECT_EQ(m->good.intValue(), 2);
  }
}

TEST_F(MVPingViewPartsTest, ALikeConfirmedAfterTheViewMovedOnChangesNothing) {
  for (bool released : {false, true}) {
    SCOPED_TRACE(released ? "released" : "reused");
    auto m = seededReview();
    server_.clearRequests();
    auto other = model(os::Value::dict({{"id", 9}, {"good", 4}, {"isgood", 0}}));
    auto cell = fromNib<MVPingCell>("MVPingCell");
    ASSERT_NE(cell, nullptr);
    cell->setModel(m);
    // Holding the reply opens the gap in which the view can be released or given another model
    // while its like is under way.
    server_.hold("Sdkcomments/good");
    cell->doGoodBtnClick();
    // Waits for the request to arrive before the view moves on, so the like is known to have been
    // sent for the first model.
    ASSERT_TRUE(waitFor([&] { return requests("Sdkcomments/good") == 1; }));
    std::weak_ptr<MVPingCell> gone = cell;
    if (released) {
      cell.reset();
      // Expiry with the reply still held shows that the pending callback does not keep the view
      // alive; likeFrom captures it weakly.
      ASSERT_TRUE(gone.expired());
    } else {
      // likeFrom compares model pointers, so setting another model is enough to make the coming
      // confirmation count for nothing.
      cell->setModel(other);
    }
    server_.release("Sdkcomments/good");
    EXPECT_TRUE(server_.liked(kPlayer, 5)) << "the server took it";
    ASSERT_TRUE(requestsSettled());
    // With the session idle, the main queue is drained as well, since a reply's callback may still
    // be waiting there.
    os::testing::runUntilIdle();
    // A like sent after the release: once its reply is shown, the first
    // reply (answered before this request was sent) has been handled too.
    auto probe = fromNib<MVPingCell>("MVPingCell");
    // A separate model with the same id as other: the probe's like raises only its own count, so
    // other must still read 4 below.
    probe->setModel(model(os::Value::dict({{"id", 9}, {"good", 4}, {"isgood", 0}})));
    probe->doGoodBtnClick();
    ASSERT_TRUE(until([&] { return probe->numberL.lock()->text() == "5"; }));
    // The model stays at 2 although the server recorded the like, because the late confirmation is
    // dropped before takeLike.
    EXPECT_EQ(m->good.intValue(), 2);
    EXPECT_EQ(m->isgood.intValue(), 0);
    EXPECT_EQ(other->good.intValue(), 4);
    // Only the reused cell is left to inspect; it must show the second review's count and an
    // enabled button.
    if (!released) {
      EXPECT_EQ(cell->numberL.lock()->text(), "4");
      EXPECT_TRUE(cell->goodBtn.lock()->isEnabled());
    }
  }
}

}  // namespace
