/*
 * Exercises the view tree: geometry, subview order, window moves, autoresizing, layout and
 * drawing, hit testing, first responder, and some stock views built on it. Small subclasses log or
 * alter the hooks a view calls, so tests can compare the order and number of calls. Layout and
 * drawing wait for a main-loop turn: a test marks a view, checks that nothing has run yet, then
 * lets the loop go idle. Windows are built by the tests that need them and shown with
 * makeKeyAndVisible where visibility matters.
 */
#include "os/ui/View.h"

#include <gtest/gtest.h>

#include "os/dispatch/Testing.h"
#include "os/graphics/ImageContext.h"
#include "os/testing/UI.h"
#include "os/ui/ActivityIndicatorView.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/ProgressView.h"
#include "os/ui/Window.h"

namespace os::ui {
namespace {

class ViewTest : public ::testing::Test {
 protected:
  void TearDown() override { os::testing::resetUI(); }
};

// Records the hooks a subclass sees.
class HookView : public View {
 public:
  using View::View;
  // Hook names in call order; a "(nil)" suffix marks a move to no superview or window.
  std::vector<std::string> calls;
  int layouts = 0;
  void willMoveToSuperview(View* v) override {
    calls.push_back(v ? "willMoveToSuperview" : "willMoveToSuperview(nil)");
  }
  void didMoveToSuperview() override { calls.push_back("didMoveToSuperview"); }
  void willMoveToWindow(Window* w) override {
    calls.push_back(w ? "willMoveToWindow" : "willMoveToWindow(nil)");
  }
  void didMoveToWindow() override { calls.push_back("didMoveToWindow"); }
  void layoutSubviews() override { ++layouts; }
};

// The frame follows from centre, bounds and transform. Here the centre starts at (10 + 50, 20 +
// 25) = (60, 45), and moving it to (100, 100) puts the origin at (100 - 50, 100 - 25) = (50, 75).
TEST_F(ViewTest, GeometryFollowsFrameBoundsCenterAndTransform) {
  auto v = std::make_shared<View>(Rect(10, 20, 100, 50));
  EXPECT_EQ(v->bounds(), Rect(0, 0, 100, 50));
  EXPECT_EQ(v->center(), (Point{60, 45}));
  v->setCenter({100, 100});
  EXPECT_EQ(v->frame(), Rect(50, 75, 100, 50));
  // A new bounds size grows or shrinks around the centre: 100 - 40 / 2 = 80 on both axes.
  v->setBounds(Rect(0, 0, 40, 40));
  EXPECT_EQ(v->frame(), Rect(80, 80, 40, 40));  // centre kept
  // Scaling also works around the centre: the side becomes 80 and the origin 100 - 40 = 60, while
  // the bounds stay 40x40.
  v->setTransform(graphics::makeScale(2, 2));
  EXPECT_EQ(v->frame(), Rect(60, 60, 80, 80));
  EXPECT_EQ(v->bounds(), Rect(0, 0, 40, 40));
  // Setting a transform replaces the earlier scale instead of adding to it, so the 40x40 frame is
  // back, moved by 5 to x = 85.
  v->setTransform(graphics::makeTranslation(5, 0));
  EXPECT_EQ(v->frame(), Rect(85, 80, 40, 40));
}

TEST_F(ViewTest, LayersRecordGroupOpacity) {
  auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
  EXPECT_TRUE(v->layer()->allowsGroupOpacity());  // the platform's default
  v->layer()->setAllowsGroupOpacity(false);
  EXPECT_FALSE(v->layer()->allowsGroupOpacity());
}

TEST_F(ViewTest, SubviewOrderOperationsKeepLayersInStep) {
  auto root = std::make_shared<View>(Rect(0, 0, 100, 100));
  auto a = std::make_shared<View>(), b = std::make_shared<View>(), c = std::make_shared<View>();
  root->addSubview(a);
  root->addSubview(b);
  root->insertSubview(c, 0);  // c a b
  // Spells the subviews and the sublayers as letters, back to front, and checks that they agree. A
  // layer belonging to none of the three views shows as "?", so a stray one fails the comparison.
  auto order = [&] {
    std::string s;
    for (auto& v : root->subviews()) s += v == a ? "a" : v == b ? "b" : "c";
    std::string l;
    for (auto& layer : root->layer()->sublayers()) {
      l += layer == a->layer() ? "a" : layer == b->layer() ? "b" : layer == c->layer() ? "c" : "?";
    }
    EXPECT_EQ(s, l) << "layers out of step";
    return s;
  };
  EXPECT_EQ(order(), "cab");
  // The front is the end of the list: "cab" becomes "abc".
  root->bringSubviewToFront(c.get());
  EXPECT_EQ(order(), "abc");
  root->sendSubviewToBack(b.get());
  EXPECT_EQ(order(), "bac");
  // Views already in the tree are moved, not added twice: b leaves the start of "bac" and lands
  // just after c, giving "acb".
  root->insertSubviewAbove(b, c.get());
  EXPECT_EQ(order(), "acb");
  root->insertSubviewBelow(b, a.get());
  EXPECT_EQ(order(), "bac");
  // Swaps the two ends, b and c, and leaves a in the middle.
  root->exchangeSubviewAtIndex(0, 2);
  EXPECT_EQ(order(), "cab");
  a->removeFromSuperview();
  EXPECT_EQ(order(), "cb");
  EXPECT_EQ(a->superview(), nullptr);
  // Moving to another superview leaves the old one.
  auto other = std::make_shared<View>();
  other->addSubview(b);
  EXPECT_EQ(order(), "c");
  EXPECT_EQ(b->superview(), other);
  // A view can't become its own ancestor's subview.
  b->addSubview(other);
  // b is already inside other, so adding other to b would close a loop; the call leaves the tree
  // as it was.
  EXPECT_EQ(other->superview(), nullptr);
}

TEST_F(ViewTest, HooksRunAroundMovesBetweenSuperviewsAndWindows) {
  auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
  auto container = std::make_shared<View>(Rect(0, 0, 100, 100));
  auto v = std::make_shared<HookView>(Rect(0, 0, 10, 10));
  container->addSubview(v);
  // The container is in no window yet, so the window hooks stay silent.
  EXPECT_EQ(v->calls, (std::vector<std::string>{"willMoveToSuperview", "didMoveToSuperview"}));
  v->calls.clear();
  window->addSubview(container);  // v only changes window
  EXPECT_EQ(v->calls, (std::vector<std::string>{"willMoveToWindow", "didMoveToWindow"}));
  EXPECT_EQ(v->window(), window);
  v->calls.clear();
  v->removeFromSuperview();
  // The window hooks run nested inside the superview hooks: both "will" calls come before the
  // change to the window is reported, and didMoveToSuperview comes last.
  EXPECT_EQ(v->calls, (std::vector<std::string>{"willMoveToSuperview(nil)", "willMoveToWindow(nil)",
                                                "didMoveToWindow", "didMoveToSuperview"}));
  EXPECT_EQ(v->window(), nullptr);
}

TEST_F(ViewTest, ViewWithTagSearchesDepthFirstIncludingItself) {
  auto root = std::make_shared<View>();
  auto a = std::make_shared<View>(), b = std::make_shared<View>(), deep = std::make_shared<View>();
  root->addSubview(a);
  root->addSubview(b);
  a->addSubview(deep);
  deep->setTag(7);
  b->setTag(7);
  // deep wins over b although it lies a level lower, because a's whole subtree is searched before
  // b. Once the root carries the tag, it is found before its subviews.
  EXPECT_EQ(root->viewWithTag(7), deep);
  root->setTag(7);
  EXPECT_EQ(root->viewWithTag(7), root);
  EXPECT_EQ(root->viewWithTag(99), nullptr);
}

struct AutoresizeCase {
  AutoresizingMask mask;
  Rect expected;  // child frame after the parent goes from 100x100 to 200x150
};

TEST_F(ViewTest, AutoresizingMasksApplyOnSuperviewResize) {
  // The parent grows by 100 in width and 50 in height. The child starts with 10 left, 30 wide and
  // 60 right, and with 10 above, 20 high and 70 below. Growth is shared among the flexible parts
  // by size, so with height and top margin flexible the 50 splits 10 : 20, giving y = 26.67 and
  // height 53.33.
  const AutoresizeCase cases[] = {
      {kAutoresizingNone, Rect(10, 10, 30, 20)},
      {kAutoresizingFlexibleWidth, Rect(10, 10, 130, 20)},
      {kAutoresizingFlexibleLeftMargin, Rect(110, 10, 30, 20)},
      {kAutoresizingFlexibleHeight | kAutoresizingFlexibleTopMargin,
       Rect(10, 10 + 50.0 * 10 / 30, 30, 20 + 50.0 * 20 / 30)},
      // Both margins flexible: the change is shared in proportion (10 : 60).
      {kAutoresizingFlexibleLeftMargin | kAutoresizingFlexibleRightMargin,
       Rect(10 + 100.0 * 10 / 70, 10, 30, 20)},
      {kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight, Rect(10, 10, 130, 70)},
  };
  // Fresh views for each case, so one resize does not feed the next. The shares are fractions,
  // hence the tolerance in the comparisons.
  for (const auto& c : cases) {
    auto parent = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto child = std::make_shared<View>(Rect(10, 10, 30, 20));
    child->setAutoresizingMask(c.mask);
    parent->addSubview(child);
    parent->setFrame(Rect(0, 0, 200, 150));
    Rect f = child->frame();
    EXPECT_NEAR(f.origin.x, c.expected.origin.x, 1e-9) << "mask " << c.mask;
    EXPECT_NEAR(f.origin.y, c.expected.origin.y, 1e-9) << "mask " << c.mask;
    EXPECT_NEAR(f.size.width, c.expected.size.width, 1e-9) << "mask " << c.mask;
    EXPECT_NEAR(f.size.height, c.expected.size.height, 1e-9) << "mask " << c.mask;
  }
  // Turned off on the superview: nothing moves.
  auto parent = std::make_shared<View>(Rect(0, 0, 100, 100));
  auto child = std::make_shared<View>(Rect(10, 10, 30, 20));
  child->setAutoresizingMask(kAutoresizingFlexibleWidth);
  parent->setAutoresizesSubviews(false);
  parent->addSubview(child);
  parent->setFrame(Rect(0, 0, 300, 100));
  EXPECT_EQ(child->frame(), Rect(10, 10, 30, 20));
}

TEST_F(ViewTest, LayoutPassRunsOncePerMainLoopTurnForMarkedViewsInWindows) {
  auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
  auto v = std::make_shared<HookView>(Rect(0, 0, 100, 100));
  window->addSubview(v);
  window->makeKeyAndVisible();
  os::testing::runUntilIdle();
  // Later counts are relative to this one, so the test does not depend on how many passes showing
  // the window took.
  int base = v->layouts;
  EXPECT_GE(base, 1);  // laid out once after being added
  v->setNeedsLayout();
  v->setNeedsLayout();
  v->setFrame(Rect(0, 0, 50, 50));  // a size change marks it too
  EXPECT_EQ(v->layouts, base) << "layout runs on the next turn, not at once";
  os::testing::runUntilIdle();
  // Two explicit marks and a size change add up to a single layout.
  EXPECT_EQ(v->layouts, base + 1);
  os::testing::runUntilIdle();
  EXPECT_EQ(v->layouts, base + 1) << "nothing marked, no layout";
  // Asking for it runs it at once, and only when marked.
  v->setNeedsLayout();
  // Laying out at once also clears the mark, so the second call does nothing.
  v->layoutIfNeeded();
  EXPECT_EQ(v->layouts, base + 2);
  v->layoutIfNeeded();
  EXPECT_EQ(v->layouts, base + 2);
  // Moving the view without resizing it does not mark it.
  v->setCenter({10, 10});
  os::testing::runUntilIdle();
  EXPECT_EQ(v->layouts, base + 2);
}

// Records its drawing: the order against layout and whether a context was
// current.
class DrawLog : public View {
 public:
  using View::View;
  std::vector<std::string> log;
  void layoutSubviews() override { log.push_back("layout"); }
  void drawRect(const Rect& rect) override {
    // "draw?" would show that no context was current or that the rect was not the full bounds, and
    // so fail the comparisons below.
    log.push_back(os::graphics::getCurrentContext() && rect == bounds() ? "draw" : "draw?");
  }
};

TEST_F(ViewTest, DisplayPassDrawsMarkedViewsOnceTheyAreShownAfterLayout) {
  auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
  auto holder = std::make_shared<View>(Rect(0, 0, 200, 200));
  auto v = std::make_shared<DrawLog>(Rect(0, 0, 100, 40));
  holder->addSubview(v);

  // Out of any window: the mark waits.
  v->setNeedsDisplay();
  os::testing::runUntilIdle();
  EXPECT_TRUE(v->log.empty());
  EXPECT_TRUE(v->needsDrawing());

  // In a window that is not shown yet: still waiting.
  window->addSubview(holder);
  os::testing::runUntilIdle();
  // Layout needs just a window, while drawing also needs that window to be shown.
  EXPECT_EQ(v->log, std::vector<std::string>{"layout"});

  // Shown: laid out, then drawn into a scratch context, once.
  v->setNeedsLayout();
  window->makeKeyAndVisible();
  os::testing::runUntilIdle();
  // The first "layout" is left from the step before; showing the window adds one more layout and
  // then the drawing.
  EXPECT_EQ(v->log, (std::vector<std::string>{"layout", "layout", "draw"}));
  EXPECT_FALSE(v->needsDrawing());
  os::testing::runUntilIdle();
  EXPECT_EQ(v->log.size(), 3u) << "no mark, no drawing";

  // A hidden ancestor keeps the mark until it shows again.
  v->log.clear();
  holder->setHidden(true);
  v->setNeedsDisplay();
  v->setNeedsDisplay();
  os::testing::runUntilIdle();
  EXPECT_TRUE(v->log.empty());
  holder->setHidden(false);
  os::testing::runUntilIdle();
  // Unhiding is enough to serve the waiting mark. Two marks give one drawing, and no layout is
  // logged because nothing marked the view for it.
  EXPECT_EQ(v->log, std::vector<std::string>{"draw"});

  // An unmarked view in a shown window is not drawn by the pass.
  auto plain = std::make_shared<DrawLog>(Rect(0, 0, 10, 10));
  window->addSubview(plain);
  os::testing::runUntilIdle();
  // Being added brings a layout, but drawing needs a setNeedsDisplay call, which this view did not
  // get.
  EXPECT_EQ(plain->log, std::vector<std::string>{"layout"});
}

TEST_F(ViewTest, ViewsOutsideWindowsAreLaidOutOnlyWhenAsked) {
  auto v = std::make_shared<HookView>(Rect(0, 0, 100, 100));
  v->setNeedsLayout();
  os::testing::runUntilIdle();
  // The loop's pass skips a view without a window, but its mark stays, so the explicit call below
  // still finds work to do.
  EXPECT_EQ(v->layouts, 0);
  v->layoutIfNeeded();
  EXPECT_EQ(v->layouts, 1);
}

TEST_F(ViewTest, ConvertsPointsAndRectsBetweenViews) {
  auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
  auto a = std::make_shared<View>(Rect(10, 20, 200, 200));
  auto b = std::make_shared<View>(Rect(5, 5, 50, 50));
  auto c = std::make_shared<View>(Rect(100, 100, 50, 50));
  window->addSubview(a);
  a->addSubview(b);
  window->addSubview(c);
  // A null target means window coordinates: b's origin is (10 + 5, 20 + 5) = (15, 25), and adding
  // (1, 1) gives (16, 26).
  EXPECT_EQ(b->convertPointToView(Point{1, 1}, nullptr), (Point{16, 26}));
  // c sits at (100, 100) in the window, so (16, 26) becomes (-84, -74). convertPointFromView,
  // called on c, must give the same result.
  EXPECT_EQ(b->convertPointToView(Point{1, 1}, c.get()), (Point{-84, -74}));
  EXPECT_EQ(c->convertPointFromView(Point{1, 1}, b.get()), (Point{-84, -74}));
  EXPECT_EQ(b->convertRectToView(Rect(0, 0, 10, 10), window.get()), Rect(15, 25, 10, 10));
  // Bounds origin shifts the children (scrolling).
  a->setBounds(Rect(0, 10, 200, 200));
  // The bounds origin is subtracted from the children's positions: y = 20 + 5 - 10 = 15, while x
  // stays 15.
  EXPECT_EQ(b->convertPointToView(Point{0, 0}, nullptr), (Point{15, 15}));
  // Transforms count.
  c->setTransform(graphics::makeScale(2, 2));
  // The scale leaves c's centre at (125, 125) and doubles the distance to its corner, which moves
  // from 100 to 125 - 50 = 75.
  EXPECT_EQ(c->convertPointToView(Point{25, 25}, nullptr), (Point{125, 125}));
  EXPECT_EQ(c->convertPointToView(Point{0, 0}, nullptr), (Point{75, 75}));
}

TEST_F(ViewTest, HitTestingFollowsOrderVisibilityAlphaAndInteraction) {
  auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
  window->makeKeyAndVisible();
  auto back = std::make_shared<View>(Rect(0, 0, 200, 200));
  auto front = std::make_shared<View>(Rect(50, 50, 100, 100));
  auto inner = std::make_shared<View>(Rect(10, 10, 20, 20));
  window->addSubview(back);
  window->addSubview(front);
  front->addSubview(inner);
  // inner covers 60 to 80 in the window, so this is exactly its top left corner: the near edges
  // count as inside.
  Point p{60, 60};    // inside front and inner
  Point q{100, 100};  // inside front only
  EXPECT_EQ(window->hitTest(p, nullptr), inner);
  EXPECT_EQ(window->hitTest(q, nullptr), front);
  EXPECT_EQ(window->hitTest(Point{10, 10}, nullptr), back);
  // The window itself takes points that no subview claims; a point outside it hits nothing.
  EXPECT_EQ(window->hitTest(Point{300, 400}, nullptr), window);
  EXPECT_EQ(window->hitTest(Point{-1, 10}, nullptr), nullptr);

  inner->setHidden(true);
  EXPECT_EQ(window->hitTest(p, nullptr), front);
  inner->setHidden(false);
  // The limit lies at 0.01: a view with that alpha is still hit, while one at 0.005 is passed
  // over.
  inner->setAlpha(0.005);
  EXPECT_EQ(window->hitTest(p, nullptr), front);
  inner->setAlpha(0.01);
  EXPECT_EQ(window->hitTest(p, nullptr), inner);
  // Without interaction the view and its subviews are skipped; the view
  // behind gets the point.
  front->setUserInteractionEnabled(false);
  EXPECT_EQ(window->hitTest(p, nullptr), back);
  front->setUserInteractionEnabled(true);
  // Subviews sticking out of their superview are not hit outside it.
  inner->setFrame(Rect(90, 90, 40, 40));
  // inner now covers 140 to 180 in the window, so it contains the point, but front ends at 150.
  // The search does not go into front, and back receives the hit.
  EXPECT_EQ(window->hitTest(Point{170, 170}, nullptr), back);
  // Order decides.
  window->bringSubviewToFront(back.get());
  EXPECT_EQ(window->hitTest(q, nullptr), back);
}

class BigHitView : public View {
 public:
  using View::View;
  bool pointInside(Point p, const Event*) const override {
    // A negative inset widens the rect: the view at 100 to 110 accepts 80 to 130, so 95 hits and
    // 75 falls through to the window.
    return graphics::contains(graphics::inset(bounds(), -20, -20), p);
  }
};

TEST_F(ViewTest, PointInsideOverridesWidenTheTarget) {
  auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
  window->makeKeyAndVisible();
  auto v = std::make_shared<BigHitView>(Rect(100, 100, 10, 10));
  window->addSubview(v);
  EXPECT_EQ(window->hitTest(Point{95, 95}, nullptr), v);
  EXPECT_EQ(window->hitTest(Point{75, 75}, nullptr), window);
}

TEST_F(ViewTest, TintColorIsInherited) {
  auto root = std::make_shared<View>();
  auto child = std::make_shared<View>();
  root->addSubview(child);
  // With no colour set on the view or its superview, the default blue applies.
  EXPECT_EQ(child->tintColor(), Color::colorWithRed(0, 122.0 / 255, 1));
  root->setTintColor(Color::redColor());
  EXPECT_EQ(child->tintColor(), Color::redColor());
  // A colour of its own takes precedence over the inherited one.
  child->setTintColor(Color::greenColor());
  EXPECT_EQ(child->tintColor(), Color::greenColor());
}

TEST_F(ViewTest, SizeToFitUsesSizeThatFits) {
  auto label = std::make_shared<Label>(Rect(5, 5, 0, 0));
  label->setText("Hello");
  // A zero size does not limit the result: the label still reports the room its text needs.
  Size fit = label->sizeThatFits({0, 0});
  EXPECT_GT(fit.width, 0);
  EXPECT_GT(fit.height, 0);
  label->sizeToFit();
  // The origin stays at (5, 5); sizeToFit changes only the size.
  EXPECT_EQ(label->frame(), Rect(Point{5, 5}, fit));
  label->setText("Hello, longer");
  EXPECT_GT(label->sizeThatFits({0, 0}).width, fit.width);
}

TEST_F(ViewTest, SafeAreaInsetsShrinkWithDistanceFromTheWindowEdges) {
  auto window = std::make_shared<Window>();
  EdgeInsets w = window->safeAreaInsets();
  // Without a top inset the checks below would prove nothing, so the test stops here.
  ASSERT_GT(w.top, 0);
  auto v = std::make_shared<View>(Rect(0, 10, 100, 100));
  window->addSubview(v);
  // The view starts 10 below the window's top, so that much of the inset is already behind it. An
  // inset smaller than 10 leaves 0, not a negative value.
  EXPECT_DOUBLE_EQ(v->safeAreaInsets().top, std::max(0.0, w.top - 10));
  v->setFrame(Rect(0, w.top + 5, 100, 100));
  EXPECT_DOUBLE_EQ(v->safeAreaInsets().top, 0);
}

class Field : public View {
 public:
  using View::View;
  // While true, the field will not give up first responder when asked.
  bool refuse = false;
  bool canBecomeFirstResponder() const override { return true; }
  bool canResignFirstResponder() const override { return !refuse; }
};

TEST_F(ViewTest, FirstResponderNeedsAWindowAndEndEditingResignsIt) {
  auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
  auto form = std::make_shared<View>(Rect(0, 0, 320, 200));
  auto a = std::make_shared<Field>(Rect(0, 0, 100, 30));
  auto b = std::make_shared<Field>(Rect(0, 40, 100, 30));
  form->addSubview(a);
  form->addSubview(b);
  EXPECT_FALSE(a->becomeFirstResponder()) << "not in a window";
  window->addSubview(form);
  EXPECT_TRUE(a->becomeFirstResponder());
  EXPECT_TRUE(b->becomeFirstResponder());
  // a resigned when b took over: there is one first responder at a time.
  EXPECT_FALSE(a->isFirstResponder());
  b->refuse = true;
  EXPECT_FALSE(a->becomeFirstResponder()) << "b refuses to resign";
  // With false the field is asked and may refuse; with true it loses the status in spite of
  // refuse.
  EXPECT_FALSE(form->endEditing(false));
  EXPECT_TRUE(form->endEditing(true));
  EXPECT_EQ(Responder::currentFirstResponder(), nullptr);
  b->refuse = false;
  EXPECT_TRUE(a->becomeFirstResponder());
  // a leaves the window along with its superview, and that alone makes it resign.
  form->removeFromSuperview();
  EXPECT_FALSE(a->isFirstResponder()) << "leaving the window resigns";
}

TEST_F(ViewTest, IndicatorsProgressAndImageAnimations) {
  auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
  // No frame is passed; the size comes from the style.
  EXPECT_EQ(spinner->frame().size, (Size{37, 37}));
  EXPECT_TRUE(spinner->isHidden()) << "hidden while stopped";
  spinner->startAnimating();
  EXPECT_TRUE(spinner->isAnimating());
  EXPECT_FALSE(spinner->isHidden());
  // With hiding switched off, stopping leaves the spinner visible.
  spinner->setHidesWhenStopped(false);
  spinner->stopAnimating();
  EXPECT_FALSE(spinner->isHidden());

  auto bar = std::make_shared<ProgressView>(ProgressViewStyle::Default);
  // Progress is kept within 0 to 1: 1.5 becomes 1 and -1 becomes 0.
  bar->setProgress(1.5, true);
  EXPECT_EQ(bar->progress(), 1.0);
  bar->setProgress(-1);
  EXPECT_EQ(bar->progress(), 0.0);

  auto frame = graphics::Image::imageWithColor(Color::redColor(), {4, 4}, 1);
  auto player = std::make_shared<ImageView>(frame);
  // The view takes its size from the image, 4x4 at scale 1.
  EXPECT_EQ(player->frame(), Rect(0, 0, 4, 4));
  EXPECT_FALSE(player->isUserInteractionEnabled());
  player->startAnimating();
  EXPECT_FALSE(player->isAnimating()) << "no animation images";
  player->setAnimationImages({frame, frame});
  player->setAnimationDuration(0.5);
  // The duration covers one pass through the images, so two repeats of 0.5 end at 1.0; the steps
  // below stop at 0.99 and then land on it.
  player->setAnimationRepeatCount(2);
  player->startAnimating();
  EXPECT_TRUE(player->isAnimating());
  os::testing::advance(0.99);
  EXPECT_TRUE(player->isAnimating());
  os::testing::advance(0.01);
  EXPECT_FALSE(player->isAnimating()) << "stops after its repeats";
}

TEST_F(ViewTest, LabelShrinksItsFontToFitWhenAsked) {
  auto label = std::make_shared<Label>(Rect(0, 0, 60, 30));
  label->setText("A rather long title");
  // The text is too long for a width of 60, yet the font stays as set until shrinking is switched
  // on.
  EXPECT_EQ(label->fontForDrawing(), label->font());
  label->setAdjustsFontSizeToFitWidth(true);
  label->setMinimumScaleFactor(0.5);
  EXPECT_LT(label->fontForDrawing()->pointSize(), label->font()->pointSize());
  // The scale factor is a lower limit: the font shrinks to no less than half its size. The small
  // slack allows for rounding.
  EXPECT_GE(label->fontForDrawing()->pointSize(), label->font()->pointSize() * 0.5 - 1e-9);
  EXPECT_FALSE(label->isUserInteractionEnabled());
}

}  // namespace
}  // namespace os::ui
