// The os::testing screen helpers (os/testing/UI.h) on a small tree.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "os/text/Font.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/Layer.h"
#include "os/ui/ScrollView.h"
#include "os/ui/Switch.h"
#include "os/ui/TextField.h"
#include "os/ui/TextView.h"
#include "os/ui/Window.h"

namespace os::ui {
namespace {

class UITestingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    back = std::make_shared<Window>(Rect(0, 0, 320, 480));
    back->makeKeyAndVisible();
    front = std::make_shared<Window>(Rect(0, 0, 320, 480));
    front->setWindowLevel(kWindowLevelAlert);
    front->makeKeyAndVisible();
    title = std::make_shared<Label>(Rect(10, 10, 200, 30));
    title->setText("Welcome");
    title->setTag(3);
    back->addSubview(title);
    ok = std::make_shared<Button>(Rect(10, 50, 100, 40));
    ok->setTitle("OK", kControlStateNormal);
    ok->setAccessibilityIdentifier("login.ok");
    front->addSubview(ok);
  }
  void TearDown() override { os::testing::resetUI(); }
  std::shared_ptr<Window> back, front;
  std::shared_ptr<Label> title;
  std::shared_ptr<Button> ok;
};

TEST_F(UITestingTest, FindsViewsByTextClassTagAndIdentifier) {
  EXPECT_EQ(os::testing::findViewByText("Welcome"), title);
  EXPECT_EQ(os::testing::findViewByText("OK"), ok);
  EXPECT_EQ(os::testing::findViewByText(back, "OK"), nullptr) << "only within that window";
  EXPECT_EQ(os::testing::findViewByTag(3), title);
  EXPECT_EQ(os::testing::findViewByAccessibilityIdentifier("login.ok"), ok);
  EXPECT_EQ(os::testing::findViewByClassName("UIButton"), ok);
  // A registered superclass matches too; the front window is searched first.
  EXPECT_EQ(os::testing::findViewByClassName("UIControl"), ok);
  EXPECT_EQ(os::testing::findViewsByClassName(back, "UILabel").size(), 1u);
  EXPECT_EQ(os::testing::findView<Button>(front), ok);
  EXPECT_EQ(os::testing::findViewByText("nothing"), nullptr);
}

TEST_F(UITestingTest, DumpShowsClassesFramesAndTexts) {
  std::string dump = os::testing::dumpWindows();
  EXPECT_NE(dump.find("UILabel (10 10; 200 30) text='Welcome' tag=3"), std::string::npos) << dump;
  EXPECT_NE(dump.find("UIButton (10 50; 100 40) text='OK' id='login.ok'"), std::string::npos)
      << dump;
  EXPECT_LT(dump.find("Welcome"), dump.find("'OK'")) << "back to front";
  ok->setEnabled(false);
  EXPECT_NE(os::testing::dumpViewTree(front).find("disabled"), std::string::npos);
}

// Texts of every shape in a short label, a text field and a text view draw
// within their frames; a layer put past a label's frame is found.
TEST_F(UITestingTest, FindsTextsDrawnOutsideTheirFrames) {
  const std::string lines = "one\ntwo\nthree\nfour\nfive\nsix\nseven";
  double y = 100;  // each text's views below the last's
  for (const std::string& text : {lines, std::string(50000, 'w'), std::string(3000, '\n')}) {
    auto label = std::make_shared<Label>(Rect(10, y, 120, 20));
    label->setNumberOfLines(0);
    label->setText(text);
    back->addSubview(label);
    auto field = std::make_shared<TextField>(Rect(10, y + 30, 120, 20));
    field->setText(text);
    back->addSubview(field);
    auto view = std::make_shared<TextView>(Rect(10, y + 60, 120, 40));
    view->setText(text);
    back->addSubview(view);
    y += 110;
  }
  EXPECT_EQ(os::testing::textsDrawnOutsideWhatShowsThem(), std::vector<std::string>());

  // A button's title is judged against the button, which places it at the
  // size of its text (the ink of a bold title may pass that size).
  auto fits = std::make_shared<Button>(Rect(10, 440, 100, 30));
  fits->setTitle("一键领取", kControlStateNormal);
  fits->titleLabel()->setFont(os::text::Font::boldSystemFontOfSize(15));
  back->addSubview(fits);
  EXPECT_EQ(os::testing::textsDrawnOutsideWhatShowsThem(back), std::vector<std::string>());
  fits->removeFromSuperview();

  // Bold text right-aligned to its frame's edge (the set's Chinese bold is
  // emboldened from the regular face; Latin letters too), whatever the
  // fraction of a pixel its glyphs are placed at.
  for (double size : {9.0, 12.0, 15.0, 30.0}) {
    for (const char* text : {"每种礼包限购1次", "Bold WWW"}) {
      for (double x : {10.0, 10.25, 10.5, 10.75}) {
        SCOPED_TRACE(::testing::Message() << text << " at " << size << " pt, x " << x);
        auto right = std::make_shared<Label>(Rect(x, 440, 300, size * 1.5));
        right->setTextAlignment(TextAlignment::Right);
        right->setFont(os::text::Font::boldSystemFontOfSize(size));
        right->setText(text);
        back->addSubview(right);
        EXPECT_EQ(os::testing::textsDrawnOutsideWhatShowsThem(back), std::vector<std::string>());
        right->removeFromSuperview();
      }
    }
  }

  auto over = std::make_shared<Layer>();
  over->setFrame(Rect(0, 25, 50, 10));
  over->setBackgroundColor(Color::blackColor());
  title->layer()->addSublayer(over);
  const auto found = os::testing::textsDrawnOutsideWhatShowsThem(back);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NE(found[0].find("UILabel draws"), std::string::npos) << found[0];
  EXPECT_NE(found[0].find("'Welcome'"), std::string::npos) << found[0];
}

// A text is judged against what shows it: a label that draws inside its own
// (grown) frame but past a container's bounds or the window is found, by
// the nearest limit it passes; what a scroll view scrolls to is shown, and
// what a hidden container holds is not shown at all.
TEST_F(UITestingTest, FindsTextsDrawnOutsideTheirContainersAndWindow) {
  front->setHidden(true);
  struct Case {
    const char* name;
    // Puts a 100 x 50 box on the window at (10, 100), holding the label.
    std::function<void(const ViewPtr& box, const std::shared_ptr<Label>& label)> arrange;
    const char* found;  // a piece of the one line found; nullptr for none
  };
  // The box made 120 x 1000 in a scroll view 60 high whose content is the
  // given height; the label 200 down the box.
  auto inScrollView = [](double contentHeight) {
    return [contentHeight](const ViewPtr& box, const std::shared_ptr<Label>& label) {
      auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 120, 60));
      scroll->setContentSize(Size{120, contentHeight});
      box->setFrame(Rect(0, 0, 120, 1000));
      box->superview()->addSubview(scroll);
      scroll->addSubview(box);
      label->setFrame(Rect(0, 200, 100, 90));
    };
  };
  const std::vector<Case> cases = {
      {"inside its box", [](const ViewPtr&, const std::shared_ptr<Label>&) {}, nullptr},
      {"grown past its box",
       [](const ViewPtr&, const std::shared_ptr<Label>& label) {
         label->setFrame(Rect(0, 0, 100, 90));
       },
       "outside its container UIView (10 100; 100 50)"},
      {"grown upwards past its box, which clips it",
       [](const ViewPtr& box, const std::shared_ptr<Label>& label) {
         box->setClipsToBounds(true);
         label->setFrame(Rect(0, -40, 100, 90));
       },
       "outside its container UIView"},
      {"inside its box, the box past the window",
       [](const ViewPtr& box, const std::shared_ptr<Label>&) {
         box->setFrame(Rect(10, 460, 100, 50));
       },
       "outside its window UIWindow (0 0; 320 480)"},
      {"past its box, the box hidden",
       [](const ViewPtr& box, const std::shared_ptr<Label>& label) {
         label->setFrame(Rect(0, 0, 100, 90));
         box->setHidden(true);
       },
       nullptr},
      {"past its box, in the content a scroll view scrolls to", inScrollView(1000), nullptr},
      // A row collapsed to no height that clips what it holds shows none of
      // it; one that does not clip shows it all outside itself.
      {"in a box collapsed to no height that clips it",
       [](const ViewPtr& box, const std::shared_ptr<Label>&) {
         box->setFrame(Rect(10, 100, 100, 0));
         box->setClipsToBounds(true);
       },
       nullptr},
      {"in a box of no height that does not clip it",
       [](const ViewPtr& box, const std::shared_ptr<Label>&) {
         box->setFrame(Rect(10, 100, 100, 0));
       },
       "outside its container UIView (10 100; 100 0)"},
      {"past the content a scroll view scrolls to", inScrollView(100),
       "outside its container UIScrollView"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto box = std::make_shared<View>(Rect(10, 100, 100, 50));
    back->addSubview(box);
    auto label = std::make_shared<Label>(Rect(0, 0, 100, 50));
    label->setNumberOfLines(0);
    label->setText(std::string(2000, 'w'));
    box->addSubview(label);
    c.arrange(box, label);
    const auto found = os::testing::textsDrawnOutsideWhatShowsThem(back);
    if (!c.found) {
      EXPECT_EQ(found, std::vector<std::string>());
    } else {
      ASSERT_EQ(found.size(), 1u) << ::testing::PrintToString(found);
      EXPECT_NE(found[0].find(c.found), std::string::npos) << found[0];
      EXPECT_NE(found[0].find("UILabel draws"), std::string::npos) << found[0];
    }
    (box->superview() == back ? box : box->superview())->removeFromSuperview();
  }
}

// A text drawn over another text of the same window is found, by the one in
// front, whether its text or its background covers the other's: a title
// grown over the names below it. Labels that only touch, a text cut by a
// box that clips it before the other, a text on an opaque form put over the
// other, and texts in different windows are not.
TEST_F(UITestingTest, FindsTextsDrawnOverEachOther) {
  front->setHidden(true);
  struct Case {
    const char* name;
    Rect first, second;  // the frames of two labels on a 300 x 300 box
    std::string firstText;
    bool firstHasBackground;
    bool boxClipsAt100;  // the first label in a box that clips at y = 100
    bool secondOnAForm;  // the second label on an opaque form over the first
    bool found;
  };
  const std::string words = [] {
    std::string w;
    for (int i = 0; i < 400; ++i) w += "word ";
    return w;
  }();
  const std::vector<Case> cases = {
      {"apart", Rect(0, 0, 100, 50), Rect(0, 60, 100, 20), words, false, false, false, false},
      {"touching", Rect(0, 0, 100, 60), Rect(0, 60, 100, 20), words, false, false, false, false},
      {"grown over the other", Rect(0, 0, 100, 200), Rect(0, 60, 100, 20), words, false, false,
       false, true},
      {"a short text whose background covers the other", Rect(0, 0, 100, 100), Rect(0, 60, 100, 20),
       "T", true, false, false, true},
      {"grown over the other, cut above it", Rect(0, 0, 100, 200), Rect(0, 110, 100, 20), words,
       false, true, false, false},
      {"under an opaque form holding the other", Rect(0, 0, 100, 200), Rect(0, 60, 100, 20), words,
       false, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto box = std::make_shared<View>(Rect(10, 100, 300, 300));
    back->addSubview(box);
    auto holder = std::make_shared<View>(Rect(0, 0, 300, c.boxClipsAt100 ? 100 : 300));
    holder->setClipsToBounds(c.boxClipsAt100);
    box->addSubview(holder);
    auto first = std::make_shared<Label>(c.first);
    first->setNumberOfLines(0);
    first->setText(c.firstText);
    if (c.firstHasBackground) first->setBackgroundColor(Color::colorWithRed(1, 1, 1, 0.3));
    holder->addSubview(first);
    auto second = std::make_shared<Label>(c.second);
    second->setText("Name*10");
    if (c.secondOnAForm) {
      auto form = std::make_shared<View>(Rect(0, 0, 300, 300));
      form->setBackgroundColor(Color::whiteColor());
      box->addSubview(form);
      form->addSubview(second);
    } else {
      box->addSubview(second);
    }
    std::vector<std::string> over;
    for (const auto& line : os::testing::textsDrawnOutsideWhatShowsThem(box)) {
      if (line.find("pixels over") != std::string::npos) over.push_back(line);
    }
    if (!c.found) {
      EXPECT_EQ(over, std::vector<std::string>());
    } else {
      ASSERT_EQ(over.size(), 1u) << ::testing::PrintToString(over);
      EXPECT_NE(over[0].find("UILabel draws"), std::string::npos) << over[0];
      EXPECT_NE(over[0].find("over UILabel '"), std::string::npos) << over[0];
    }
    box->removeFromSuperview();
  }
  // The same texts in two windows: the front one covers the back one by design.
  auto behind = std::make_shared<Label>(Rect(10, 50, 100, 40));
  behind->setText("Behind");
  back->addSubview(behind);
  front->setHidden(false);
  EXPECT_EQ(os::testing::textsDrawnOutsideWhatShowsThem(), std::vector<std::string>());
}

TEST_F(UITestingTest, TapsGoToTheFrontWindowWhereItCovers) {
  auto toggle = std::make_shared<Switch>(Rect(10, 10, 0, 0));
  back->addSubview(toggle);
  EXPECT_FALSE(os::testing::tap(toggle)) << "the front window covers it";
  EXPECT_FALSE(toggle->isOn());
  front->setHidden(true);
  EXPECT_TRUE(os::testing::tap(toggle));
  EXPECT_TRUE(toggle->isOn());
  auto detached = std::make_shared<Button>(Rect(0, 0, 10, 10));
  EXPECT_FALSE(os::testing::tap(detached)) << "not on a window";
}

TEST_F(UITestingTest, AHeldTouchStaysDownUntilLiftedOrCancelled) {
  std::vector<std::string> events;
  auto record = [&](const char* name) {
    return [&events, name](Control&, const Event*) { events.push_back(name); };
  };
  ok->addTarget(this, record("down"), kControlEventTouchDown);
  ok->addTarget(this, record("upInside"), kControlEventTouchUpInside);
  ok->addTarget(this, record("upOutside"), kControlEventTouchUpOutside);
  ok->addTarget(this, record("cancel"), kControlEventTouchCancel);

  {
    auto held = os::testing::touchDown(ok);
    EXPECT_TRUE(held.landed());
    EXPECT_TRUE(held.isDown());
    EXPECT_EQ(events, std::vector<std::string>{"down"});
    os::testing::advance(1);
    EXPECT_EQ(events, std::vector<std::string>{"down"}) << "held: nothing more yet";
    EXPECT_TRUE(held.lift());
    EXPECT_FALSE(held.isDown());
    EXPECT_FALSE(held.lift()) << "a lifted finger cannot be lifted again";
    EXPECT_FALSE(held.cancel());
  }
  EXPECT_EQ(events, (std::vector<std::string>{"down", "upInside"}));

  events.clear();
  {
    auto held = os::testing::touchDown(ok);
    EXPECT_TRUE(held.cancel());
  }
  EXPECT_EQ(events, (std::vector<std::string>{"down", "cancel"}));

  events.clear();
  {
    auto held = os::testing::touchDown(ok);
    EXPECT_TRUE(held.moveTo({300, 300}));
    EXPECT_TRUE(held.lift());
  }
  EXPECT_EQ(events, (std::vector<std::string>{"down", "upOutside"}));

  // Dropped while down: the touch is cancelled, not left in the window.
  events.clear();
  { auto held = os::testing::touchDown(ok); }
  EXPECT_EQ(events, (std::vector<std::string>{"down", "cancel"}));

  // A covered view is not touched.
  auto covered = os::testing::touchDown(title);
  EXPECT_FALSE(covered.landed());
  auto detached = os::testing::touchDown(std::make_shared<Button>(Rect(0, 0, 10, 10)));
  EXPECT_FALSE(detached.isDown());
  EXPECT_FALSE(detached.lift());
}

}  // namespace
}  // namespace os::ui
