/*
 * Exercises the drop-down menu through its public calls and simulated taps, on a test clock that
 * moves when advance is called. Options supplies the rows and logs which heights were asked for,
 * Recorder logs the delegate calls in order, and the fixture puts the menu into a key window
 * before each test. A typical test opens the menu, advances by the 0.25 s animation, and compares
 * frames, the call log and covers(), the views left in the window. Tests that look up cells lay
 * the list out first, since a lookup finds only cells that were already made.
 */
#include "platform/ui/MVDropdownMenu.h"

#include <gtest/gtest.h>

#include <numbers>

#include "os/dispatch/Testing.h"
#include "os/runtime/Class.h"
#include "os/testing/UI.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"

using os::testing::advance;
using os::ui::Rect;

namespace {

// Answers from public vectors, so a test changes the data between two openings by assigning to
// them. The titles alone decide the number of rows.
class Options : public MVDropdownMenuDataSource {
 public:
  std::vector<std::string> titles;
  std::vector<double> heights;
  // The indices asked about, in order and with repeats. Clearing it before an action shows which
  // rows that action asks for again.
  std::vector<unsigned long> heightQuestions;
  std::vector<os::ui::ImagePtr> icons;  // empty: icons not answered

  unsigned long numberOfOptionsInDropdownMenu(MVDropdownMenu&) override { return titles.size(); }
  double dropdownMenu_heightForOptionAtIndex(MVDropdownMenu&, unsigned long i) override {
    heightQuestions.push_back(i);
    // A row without a listed height is 30 high, so a test may set titles and leave the heights
    // short.
    return i < heights.size() ? heights[i] : 30;
  }
  std::string dropdownMenu_titleForOptionAtIndex(MVDropdownMenu&, unsigned long i) override {
    // at() throws for an index past the titles, so a question about a row that does not exist
    // fails the test instead of reading stray memory.
    return titles.at(i);
  }
  std::optional<os::ui::ImagePtr> dropdownMenu_iconForOptionAtIndex(MVDropdownMenu&,
                                                                    unsigned long i) override {
    // No answer differs from an answer without an image: an empty vector gives nullopt, while a
    // null entry gives an optional that holds a null pointer. A vector that is not empty needs an
    // entry for each row asked about, or at() throws.
    if (icons.empty()) return std::nullopt;
    return icons.at(i);
  }
};

// Puts the calls into one list, so a single comparison checks their order, their number and the
// absence of others.
class Recorder : public MVDropdownMenuDelegate {
 public:
  std::vector<std::string> calls;
  std::string titleAtSelect;
  void dropdownMenuWillShow(MVDropdownMenu&) override { calls.push_back("willShow"); }
  void dropdownMenuDidShow(MVDropdownMenu&) override { calls.push_back("didShow"); }
  void dropdownMenuWillHidden(MVDropdownMenu&) override { calls.push_back("willHide"); }
  void dropdownMenuDidHidden(MVDropdownMenu&) override { calls.push_back("didHide"); }
  void dropdownMenu_didSelectOptionAtIndex(MVDropdownMenu& menu, unsigned long index,
                                           const std::string& title) override {
    calls.push_back("select " + std::to_string(index) + " " + title);
    // Read inside the callback, because a check after the tap could not tell whether the button's
    // title changed before or after the delegate was called. An unset title is recorded as an
    // empty string.
    titleAtSelect = menu.mainBtn()->titleForState(os::ui::kControlStateNormal).value_or("");
  }
};

// Finds the label by its tag in the cell the table holds for the row. The result is null when the
// table has no such cell or the tagged view is not a label.
std::shared_ptr<os::ui::Label> rowLabel(MVDropdownMenu& menu, long row) {
  auto cell = menu.optionsList()->cellForRowAtIndexPath(os::ui::IndexPath(0, row));
  if (!cell) return nullptr;
  return std::dynamic_pointer_cast<os::ui::Label>(
      cell->viewWithTag(MVDropdownMenu::kOptionLabelTag));
}

// Compares within 1e-9, for frames computed through a rotation, where sine and cosine leave
// rounding errors that an exact comparison would reject.
void expectNear(const Rect& a, const Rect& b) {
  EXPECT_NEAR(a.origin.x, b.origin.x, 1e-9);
  EXPECT_NEAR(a.origin.y, b.origin.y, 1e-9);
  EXPECT_NEAR(a.size.width, b.size.width, 1e-9);
  EXPECT_NEAR(a.size.height, b.size.height, 1e-9);
}

// A menu at (10, 20) in a clipping container at (20, 100) of a key window.
class MVDropdownMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window is made key before the menu is used, since the menu unfolds onto a cover in the
    // key window and stays closed without one.
    window = std::make_shared<os::ui::Window>(os::ui::Screen::mainScreen().bounds());
    window->makeKeyAndVisible();
    // The container is 70 high and the menu ends at 60 inside it, so a list left in the container
    // would be cut off after 10 points.
    container = std::make_shared<os::ui::View>(Rect(20, 100, 300, 70));
    container->setClipsToBounds(true);
    window->addSubview(container);
    menu = MVDropdownMenu::make(Rect(10, 20, 200, 40));
    container->addSubview(menu);
    options->titles = {"最新", "最热", "好评"};
    // The heights add up to 100, and the last one differs so that a mix-up of rows shows in the
    // frames.
    options->heights = {30, 30, 40};
    menu->setDataSource(options);
    menu->setDelegate(recorder);
  }
  // Folds a menu the test left open and runs the clock well past the 0.25 s animation, so the fold
  // has ended before the UI is reset. The menu pointer must not be null here.
  void TearDown() override {
    if (menu->isOpened()) {
      menu->hideDropDown();
      advance(1);
    }
    os::testing::resetUI();
  }
  // The views directly in the key window that are not the container.
 public:
  // Counts whatever lies in the window beside the container, not just what coverView() returns, so
  // a cover left behind by a fold is found as well.
  std::vector<os::ui::ViewPtr> covers() const {
    std::vector<os::ui::ViewPtr> out;
    for (auto& v : window->subviews()) {
      if (v != container) out.push_back(v);
    }
    return out;
  }

  // Public because the lambdas in WaysToFold reach these members through a reference to the
  // fixture class, which C++ refuses for protected members even inside a derived test.
  std::shared_ptr<os::ui::Window> window;
  os::ui::ViewPtr container;
  std::shared_ptr<MVDropdownMenu> menu;
  std::shared_ptr<Options> options = std::make_shared<Options>();
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(MVDropdownMenuTest, StartsClosedWithStoredOnlyDefaults) {
  // Stored values the menu never applies itself.
  EXPECT_EQ(menu->title(), "Please Select");
  EXPECT_FALSE(menu->mainBtn()->titleForState(os::ui::kControlStateNormal));
  EXPECT_EQ(menu->titleBgColor(), os::ui::Color::colorWithRed(64 / 255.0, 151 / 255.0, 1, 1));
  EXPECT_FALSE(menu->mainBtn()->backgroundColor());
  EXPECT_EQ(menu->titleEdgeInsets(), (os::ui::EdgeInsets{0, 10, 0, 10}));
  EXPECT_EQ(menu->mainBtn()->titleEdgeInsets(), (os::ui::EdgeInsets{0, 15, 0, 0}));
  EXPECT_EQ(menu->titleAlignment(), 0);
  EXPECT_EQ(menu->mainBtn()->contentHorizontalAlignment(),
            os::ui::ControlContentHorizontalAlignment::Left);
  EXPECT_EQ(menu->animateTime, 0.25);
  EXPECT_EQ(menu->optionTextAlignment, os::text::TextAlignment::Center);
  EXPECT_FALSE(menu->isOpened());

  // The view tree.
  EXPECT_TRUE(menu->clipsToBounds());
  EXPECT_EQ(menu->floatView()->superview(), menu);
  EXPECT_EQ(menu->floatView()->frame(), Rect(0, 0, 200, 40));
  EXPECT_EQ(menu->mainBtn()->frame(), Rect(0, 0, 200, 40));
  EXPECT_EQ(menu->arrowMark()->superview(), menu->mainBtn());
  // With no right margin set, the arrow keeps 7.5 from the edge: x is 200 - 7.5 - 15 = 177.5, and
  // y is (40 - 15) / 2 = 12.5, which centres it.
  EXPECT_EQ(menu->arrowMark()->frame(), Rect(200 - 7.5 - 15, 12.5, 15, 15));
  EXPECT_EQ(menu->optionsList()->frame(), Rect(0, 40, 200, 0));
  EXPECT_FALSE(menu->optionsList()->isScrollEnabled());
  EXPECT_EQ(menu->optionsList()->separatorStyle(), os::ui::TableViewCellSeparatorStyle::None);
  EXPECT_TRUE(covers().empty());  // no cover until the first opening
}

TEST_F(MVDropdownMenuTest, OpenChooseAndFold) {
  menu->setRotateIcon(os::graphics::Image::imageWithColor(os::ui::Color::redColor(), {4, 4}, 1));
  ASSERT_TRUE(os::testing::tap(menu->mainBtn()));

  // Unfolding: the float view sits on the cover at the menu's place in the
  // window, outside the clipping container.
  EXPECT_TRUE(menu->isOpened());
  EXPECT_TRUE(menu->mainBtn()->isSelected());
  // The announcement comes at once, while didShow waits for the end of the animation.
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"willShow"}));
  ASSERT_EQ(covers().size(), 1u);
  auto cover = covers()[0];
  EXPECT_EQ(cover, menu->coverView());
  EXPECT_EQ(cover->frame(), window->bounds());
  EXPECT_EQ(cover->backgroundColor(), os::ui::Color::clearColor());
  EXPECT_EQ(menu->floatView()->superview(), cover);
  // The origin is the container's plus the menu's, (20 + 10, 100 + 20). The height is the title's
  // 40 plus the rows' 30 + 30 + 40. The frames already hold their final values while the animation
  // still runs.
  EXPECT_EQ(menu->floatView()->frame(), Rect(30, 120, 200, 40 + 100));
  EXPECT_EQ(menu->optionsList()->frame(), Rect(0, 40, 200, 100));
  // A half turn has a cosine of -1 in a and d. Turned about its centre, the square arrow fills the
  // same frame as before.
  auto turned = menu->arrowMark()->transform();
  EXPECT_NEAR(turned.a, -1, 1e-9);
  EXPECT_NEAR(turned.d, -1, 1e-9);
  expectNear(menu->arrowMark()->frame(), Rect(200 - 7.5 - 15, 12.5, 15, 15));
  // Stops just short of the 0.25 s, so a didShow sent too early is caught. The next 0.01 completes
  // the animation.
  advance(0.24);
  EXPECT_EQ(recorder->calls.size(), 1u);
  advance(0.01);
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"willShow", "didShow"}));

  // The rows: label (15, 0, W - 30, h), icon at the right, a top line.
  menu->optionsList()->layoutIfNeeded();
  auto cell = menu->optionsList()->cellForRowAtIndexPath(os::ui::IndexPath(0, 2));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->reuseIdentifier(), "MenuOptionListCell");
  EXPECT_EQ(cell->selectionStyle(), os::ui::TableViewCellSelectionStyle::None);
  EXPECT_EQ(cell->backgroundColor(), menu->optionBgColor);
  auto label = rowLabel(*menu, 2);
  ASSERT_TRUE(label);
  EXPECT_EQ(label->superview(), cell);
  EXPECT_EQ(label->text(), "好评");
  // The width is 200 less 15 on each side, as the icon takes no room here, and the height is that
  // of row 2.
  EXPECT_EQ(label->frame(), Rect(15, 0, 170, 40));
  EXPECT_EQ(label->textAlignment(), os::text::TextAlignment::Center);
  auto icon = cell->viewWithTag(MVDropdownMenu::kOptionIconTag);
  ASSERT_TRUE(icon);
  // The icon view exists even without an icon. With its size zero it sits at x = 200 - 7.5 and at
  // half the row's height, 40 / 2.
  EXPECT_EQ(icon->frame(), Rect(192.5, 20, 0, 0));
  os::ui::ViewPtr line;
  // The line is found by elimination, as the subview that is neither the content view nor the
  // label nor the icon. Another subview added to the row could be mistaken for it.
  for (auto& v : cell->subviews()) {
    if (v != cell->contentView() && v != label && v != icon) line = v;
  }
  ASSERT_TRUE(line);
  // As wide as a new cell (320), not the row (200): the row clips nothing.
  EXPECT_EQ(line->frame(), Rect(0, 0, 320, 0.5));
  EXPECT_EQ(line->backgroundColor(), os::ui::Color::whiteColor());

  // A tap on a row chooses it; the cover's tap does not take it (one fold).
  ASSERT_TRUE(os::testing::tap(cell));
  EXPECT_EQ(menu->title(), "好评");
  EXPECT_EQ(recorder->titleAtSelect, "好评");  // shown before the delegate hears
  EXPECT_FALSE(menu->mainBtn()->isSelected());
  // The button is deselected and the frame is folded at once, but the menu counts as open until
  // the animation ends.
  EXPECT_TRUE(menu->isOpened());
  EXPECT_TRUE(os::graphics::isIdentity(menu->arrowMark()->transform()));
  EXPECT_EQ(menu->floatView()->frame(), Rect(30, 120, 200, 40));
  advance(0.25);
  // The selection is reported before the fold begins. A second fold started by the cover would
  // show up as another willHide.
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"willShow", "didShow", "select 2 好评",
                                                       "willHide", "didHide"}));
  EXPECT_FALSE(menu->isOpened());
  EXPECT_EQ(menu->floatView()->superview(), menu);
  EXPECT_EQ(menu->floatView()->frame(), Rect(0, 0, 200, 40));
  EXPECT_EQ(menu->optionsList()->frame(), Rect(0, 40, 200, 0));
  EXPECT_TRUE(covers().empty());
  EXPECT_EQ(menu->mainBtn()->titleForState(os::ui::kControlStateNormal), "好评");
}

// Each way of folding must give the same four calls and leave the title alone, since no option was
// chosen. The cases share one menu, so they also show that it opens again after each kind of fold.
TEST_F(MVDropdownMenuTest, WaysToFold) {
  struct Case {
    const char* name;
    std::function<bool(MVDropdownMenuTest&)> fold;
  };
  const Case cases[] = {
      {"tap outside the list",
       [](MVDropdownMenuTest& t) {
         // The unfolded view spans x from 30 to 230 and y from 120 to 260, so this point misses it
         // and lands on the cover.
         return os::testing::tapAt(t.window, {300, 600});
       }},
      {"tap on the title button",
       [](MVDropdownMenuTest& t) { return os::testing::tap(t.menu->mainBtn()); }},
      {"hideDropDown",
       [](MVDropdownMenuTest& t) {
         t.menu->hideDropDown();
         return true;
       }},
  };
  for (const auto& c : cases) {
    // Without this the calls of the previous case would still be in the list.
    recorder->calls.clear();
    menu->showDropDown();
    advance(0.25);
    ASSERT_TRUE(c.fold(*this)) << c.name;
    advance(0.25);
    EXPECT_EQ(recorder->calls,
              (std::vector<std::string>{"willShow", "didShow", "willHide", "didHide"}))
        << c.name;
    EXPECT_FALSE(menu->isOpened()) << c.name;
    EXPECT_TRUE(covers().empty()) << c.name;
    EXPECT_EQ(menu->title(), "Please Select") << c.name;
  }
}

TEST_F(MVDropdownMenuTest, EmptyAndMissingDataSourcesUnfoldAnEmptyList) {
  // The turn with a source runs first, because the other one takes the source away for good. Both
  // unfold to the title's 40 plus nothing, and the arrow still turns.
  for (bool withSource : {true, false}) {
    options->titles.clear();
    if (!withSource) menu->setDataSource(nullptr);
    menu->showDropDown();
    EXPECT_EQ(menu->floatView()->frame().size.height, 40) << withSource;
    EXPECT_EQ(menu->optionsList()->frame().size.height, 0) << withSource;
    EXPECT_NEAR(menu->arrowMark()->transform().a, -1, 1e-9) << withSource;
    advance(0.25);
    EXPECT_EQ(menu->optionsList()->numberOfRowsInSection(0), 0);
    menu->hideDropDown();
    advance(0.25);
  }
}

TEST_F(MVDropdownMenuTest, TallListsRunPastTheWindow) {
  options->titles.assign(40, "option");
  options->heights.assign(40, 50);
  menu->showDropDown();
  // The height is the plain sum, 40 rows of 50, and the float view adds the title's 40. Neither is
  // cut to the window's height.
  EXPECT_EQ(menu->optionsList()->frame().size.height, 2000);
  EXPECT_EQ(menu->floatView()->frame().size.height, 2040);
  EXPECT_GT(menu->floatView()->frame().size.height, window->bounds().size.height);
  EXPECT_FALSE(menu->optionsList()->isScrollEnabled());
}

// Font and colour are applied when a cell is created. Rows 0 and 1 reuse the cells of the first
// opening and keep 13 points and black, while row 2 needs a new cell and takes 20 points and red.
TEST_F(MVDropdownMenuTest, OptionLookIsReadWhenARowIsMade) {
  options->titles = {"a", "b"};
  menu->showDropDown();
  advance(0.25);
  menu->optionsList()->layoutIfNeeded();
  ASSERT_TRUE(rowLabel(*menu, 1));
  EXPECT_EQ(rowLabel(*menu, 1)->font()->pointSize(), 13);
  menu->hideDropDown();
  advance(0.25);

  menu->optionFont = os::text::Font::systemFontOfSize(20);
  menu->optionTextColor = os::ui::Color::redColor();
  options->titles = {"a", "b", "c"};
  menu->showDropDown();
  advance(0.25);
  menu->optionsList()->layoutIfNeeded();
  for (long row : {0, 1}) {
    ASSERT_TRUE(rowLabel(*menu, row));
    EXPECT_EQ(rowLabel(*menu, row)->font()->pointSize(), 13) << "reused row " << row;
    EXPECT_EQ(rowLabel(*menu, row)->textColor(), os::ui::Color::blackColor());
  }
  ASSERT_TRUE(rowLabel(*menu, 2));
  EXPECT_EQ(rowLabel(*menu, 2)->font()->pointSize(), 20);
  EXPECT_EQ(rowLabel(*menu, 2)->textColor(), os::ui::Color::redColor());
}

TEST_F(MVDropdownMenuTest, RowsBeyondTheUnfoldedCountAskTheDataSource) {
  options->titles = {"a", "b"};
  options->heights = {30, 30, 45};
  menu->showDropDown();
  advance(0.25);
  // The row is added after the unfolding, which measured two rows of 30. The list therefore stays
  // 60 high, although the table counts three rows after the reload.
  options->titles.push_back("c");
  // Drops the questions of the unfolding, so the search below sees only those asked from the
  // reload on.
  options->heightQuestions.clear();
  menu->reloadOptionsData();
  menu->optionsList()->layoutIfNeeded();
  // The list keeps the height of the unfolding; the new row exists with the
  // data source's height.
  EXPECT_EQ(menu->optionsList()->frame().size.height, 60);
  EXPECT_EQ(menu->optionsList()->numberOfRowsInSection(0), 3);
  EXPECT_EQ(menu->optionsList()->rectForRowAtIndexPath(os::ui::IndexPath(0, 2)).size.height, 45);
  // Row 2 lies below the list's bottom; the table would ask for its cell
  // once shown: it gets the data source's height.
  auto cell = menu->tableView_cellForRowAtIndexPath(*menu->optionsList(), os::ui::IndexPath(0, 2));
  ASSERT_TRUE(cell);
  auto label =
      std::dynamic_pointer_cast<os::ui::Label>(cell->viewWithTag(MVDropdownMenu::kOptionLabelTag));
  ASSERT_TRUE(label);
  EXPECT_EQ(label->frame().size.height, 45);
  EXPECT_EQ(label->text(), "c");
  // Looks for at least one question about row 2 and not an exact number, since both the table and
  // the cell may ask.
  EXPECT_NE(std::find(options->heightQuestions.begin(), options->heightQuestions.end(), 2u),
            options->heightQuestions.end());
  // Rows of the unfolding keep their collected heights.
  auto first = rowLabel(*menu, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->frame().size.height, 30);
}

TEST_F(MVDropdownMenuTest, IconsComeFromTheDataSourceWhenItAnswers) {
  auto image = os::graphics::Image::imageWithColor(os::ui::Color::blueColor(), {2, 2}, 1);
  // One entry per title, as at() needs. The null in the middle is an answer without an image.
  options->icons = {image, nullptr, image};
  menu->optionIconSize = {16, 12};
  menu->showDropDown();
  advance(0.25);
  menu->optionsList()->layoutIfNeeded();
  auto cell = menu->optionsList()->cellForRowAtIndexPath(os::ui::IndexPath(0, 0));
  ASSERT_TRUE(cell);
  auto icon = std::dynamic_pointer_cast<os::ui::ImageView>(
      cell->viewWithTag(MVDropdownMenu::kOptionIconTag));
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->image(), image);
  // x is 200 - 7.5 - 16 = 176.5, and y is (30 - 12) / 2 = 9.
  EXPECT_EQ(icon->frame(), Rect(200 - 7.5 - 16, 9, 16, 12));
  // The label gives way to the icon: 200 - 15 - 16 - 15 leaves a width of 154.
  EXPECT_EQ(rowLabel(*menu, 0)->frame(), Rect(15, 0, 200 - 15 - 16 - 15, 30));
}

TEST_F(MVDropdownMenuTest, ArrowPlacement) {
  struct Case {
    double right;
    double expectedX;
  };
  // A right margin of 0 stands for the default 7.5, while 12 is used as it is and gives x = 173.
  // The order matters, because the checks after the loop count on the 12 that the last case
  // leaves.
  for (const Case& c : {Case{0, 200 - 7.5 - 15}, Case{12, 200 - 12 - 15}}) {
    menu->setRotateIconRight(c.right);
    menu->setNeedsLayout();
    menu->layoutIfNeeded();
    EXPECT_EQ(menu->arrowMark()->frame().origin.x, c.expectedX) << c.right;
  }
  // The size re-places the arrow at once.
  menu->setRotateIconSize({20, 10});
  // x is 200 - 12 - 20 = 168 and y is (40 - 10) / 2 = 15, read without asking for a layout.
  EXPECT_EQ(menu->arrowMark()->frame(), Rect(200 - 12 - 20, 15, 20, 10));
  // A new frame re-places everything.
  menu->setFrame(Rect(0, 0, 100, 30));
  EXPECT_EQ(menu->mainBtn()->frame(), Rect(0, 0, 100, 30));
  EXPECT_EQ(menu->arrowMark()->frame(), Rect(100 - 12 - 20, 10, 20, 10));
  EXPECT_EQ(menu->optionsList()->frame(), Rect(0, 30, 100, 0));
}

// The counterpart of the test of the defaults: a value reaches the button once its setter is
// called. The background colour goes to the arrow as well.
TEST_F(MVDropdownMenuTest, SettersWriteThrough) {
  menu->setTitle("排序");
  menu->setTitleColor(os::ui::Color::blackColor());
  menu->setTitleBgColor(os::ui::Color::greenColor());
  menu->setTitleFont(os::text::Font::systemFontOfSize(11));
  menu->setTitleEdgeInsets({1, 2, 3, 4});
  EXPECT_EQ(menu->mainBtn()->titleForState(os::ui::kControlStateNormal), "排序");
  EXPECT_EQ(menu->mainBtn()->titleColorForState(os::ui::kControlStateNormal),
            os::ui::Color::blackColor());
  EXPECT_EQ(menu->mainBtn()->backgroundColor(), os::ui::Color::greenColor());
  EXPECT_EQ(menu->arrowMark()->backgroundColor(), os::ui::Color::greenColor());
  EXPECT_EQ(menu->mainBtn()->titleLabel()->font()->pointSize(), 11);
  EXPECT_EQ(menu->mainBtn()->titleEdgeInsets(), (os::ui::EdgeInsets{1, 2, 3, 4}));

  using A = os::ui::ControlContentHorizontalAlignment;
  struct Case {
    long alignment;
    A expected;
  };
  // 5 is stored and changes nothing (the right alignment stays).
  for (const Case& c :
       {Case{1, A::Center}, Case{0, A::Left}, Case{2, A::Right}, Case{5, A::Right}}) {
    // The cases build on each other. Center comes before Left so that 0 has something to change,
    // as the button starts out at Left, and 5 follows 2 so that an unchanged Right can be seen.
    menu->setTitleAlignment(c.alignment);
    EXPECT_EQ(menu->titleAlignment(), c.alignment);
    EXPECT_EQ(menu->mainBtn()->contentHorizontalAlignment(), c.expected) << c.alignment;
  }
}

// A layout of the closed menu puts the float view back at its own origin with the title's height.
// While the menu is open that would fold the list on the cover without any delegate call, so the
// frames must stay as they are.
TEST_F(MVDropdownMenuTest, LayoutLeavesAnOpenMenuAlone) {
  menu->showDropDown();
  advance(0.25);
  const Rect open = menu->floatView()->frame();
  menu->setNeedsLayout();
  menu->layoutIfNeeded();
  EXPECT_EQ(menu->floatView()->frame(), open);
  EXPECT_EQ(menu->optionsList()->frame().size.height, 100);
}

TEST_F(MVDropdownMenuTest, AMenuGoneWhileOpenTakesItsCoverAway) {
  menu->showDropDown();
  advance(0.25);
  ASSERT_EQ(covers().size(), 1u);
  // The fold's completion holds the menu: go away without folding.
  menu->removeFromSuperview();
  std::weak_ptr<MVDropdownMenu> weak = menu;
  menu.reset();
  // Shows that neither the cover nor the finished opening keeps the menu alive. The cover must
  // then leave the window along with it.
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(covers().empty());
  menu = MVDropdownMenu::make();  // for TearDown
}

TEST_F(MVDropdownMenuTest, NoKeyWindowNoUnfolding) {
  os::testing::resetUI();
  // Without a key window there is no place for the cover, so the call ends before the delegate
  // hears of it and the float view stays in the menu.
  menu->showDropDown();
  EXPECT_FALSE(menu->isOpened());
  EXPECT_TRUE(recorder->calls.empty());
  EXPECT_EQ(menu->floatView()->superview(), menu);
}

// Creates the menu through the runtime's class registry instead of make(). The subviews must exist
// on this path too, and follow a frame that is set later.
TEST_F(MVDropdownMenuTest, MadeByClassNameWithItsViews) {
  const auto* cls = os::runtime::Class::named("MVDropdownMenu");
  ASSERT_TRUE(cls);
  EXPECT_TRUE(cls->isSubclassOf("UIView"));
  auto made = std::dynamic_pointer_cast<MVDropdownMenu>(cls->createInstance());
  ASSERT_TRUE(made);
  made->setFrame(Rect(0, 0, 120, 30));
  EXPECT_EQ(made->mainBtn()->superview(), made->floatView());
  EXPECT_EQ(made->mainBtn()->frame(), Rect(0, 0, 120, 30));
}

}  // namespace
