/*
 * Checks the tab's layout, its initial selection and the difference between a tap and
 * setTabStateIndex. The helpers build a tab with fixed colours and read the selection back from
 * the buttons' visible colours, so the tests need no access to the tab's private state.
 */
#include "platform/ui/MVTab.h"

#include <gtest/gtest.h>

#include "os/testing/UI.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"

using os::ui::Color;
using os::ui::Rect;

namespace {

// The selected colours must differ from the normal ones, because marked() recognises a selected
// button by colour alone.
const Color kNormalItem = Color::whiteColor();
const Color kSelectItem = Color::blueColor();
const Color kNormalTitle = Color::grayColor();
const Color kSelectTitle = Color::redColor();

// Records each reported number in order, so a test can check both the values and how often the
// delegate was called.
class Listener : public MVTabDelegate {
 public:
  std::vector<long> items;
  void tab_didSelectedItemNumber(MVTab&, long item) override { items.push_back(item); }
};

// The default width of 300 gives whole-number button widths for three titles: 100 each.
std::shared_ptr<MVTab> makeTab(const std::vector<std::string>& titles, long selected,
                               double width = 300) {
  auto tab = std::make_shared<MVTab>(Rect(0, 100, width, 40), 1, Color::lightGrayColor());
  tab->setItemsWithTitle(titles, kNormalItem, kSelectItem, kNormalTitle, kSelectTitle, 14,
                         selected);
  return tab;
}

// Keeps subview order and leaves out the separators, so position i in the result is item i.
std::vector<std::shared_ptr<os::ui::Button>> buttons(const MVTab& tab) {
  std::vector<std::shared_ptr<os::ui::Button>> out;
  for (auto& v : tab.subviews()) {
    if (auto b = std::dynamic_pointer_cast<os::ui::Button>(v)) out.push_back(b);
  }
  return out;
}

// The item numbers shown in the selected colours (title and background).
std::vector<long> marked(const MVTab& tab) {
  std::vector<long> out;
  for (auto& b : buttons(tab)) {
    const bool title = b->titleColorForState(os::ui::kControlStateNormal) == kSelectTitle;
    const bool background = b->backgroundColor() == kSelectItem;
    // Title and background must change together; a button with only one of them in its selected
    // colour fails here, with its tag in the message.
    EXPECT_EQ(title, background) << b->tag();
    if (title) out.push_back(b->tag() - MVTab::kFirstItemTag);
  }
  return out;
}

TEST(MVTabTest, BuildsEqualButtonsAndSeparators) {
  auto tab = makeTab({"全部", "收入", "支出"}, 0);
  EXPECT_TRUE(tab->clipsToBounds());
  EXPECT_EQ(tab->layer()->borderWidth(), 1);
  EXPECT_EQ(tab->layer()->borderColor(), Color::lightGrayColor());
  auto b = buttons(*tab);
  ASSERT_EQ(b.size(), 3u);
  for (long i = 0; i < 3; ++i) {
    EXPECT_EQ(b[i]->frame(), Rect(100.0 * i, 0, 100, 40)) << i;
    EXPECT_EQ(b[i]->tag(), 1000 + i);
    EXPECT_EQ(b[i]->titleLabel()->font()->pointSize(), 14);
  }
  EXPECT_EQ(b[1]->titleForState(os::ui::kControlStateNormal), "收入");
  // Separators after the buttons, centred on the boundaries, untagged.
  ASSERT_EQ(tab->subviews().size(), 5u);
  for (std::size_t k = 1; k <= 2; ++k) {
    // The three buttons take subview positions 0 to 2, so separators 1 and 2 are at positions 3
    // and 4.
    auto line = tab->subviews()[2 + k];
    EXPECT_EQ(line->frame(), Rect(100.0 * k - 0.5, 0, 1, 40)) << k;
    EXPECT_EQ(line->backgroundColor(), Color::lightGrayColor());
    EXPECT_EQ(line->tag(), 0);
  }
  EXPECT_EQ(marked(*tab), std::vector<long>{0});
}

TEST(MVTabTest, ItemCounts) {
  auto one = makeTab({"only"}, 0);
  // A single title has no inner boundary, so its button is the only subview and fills the whole
  // width.
  ASSERT_EQ(one->subviews().size(), 1u);
  EXPECT_EQ(one->subviews()[0]->frame(), Rect(0, 0, 300, 40));
  auto none = makeTab({}, 0);
  EXPECT_TRUE(none->subviews().empty());
}

TEST(MVTabTest, SelectedNumberOutsideTheItemsMarksNone) {
  // The values are one below the first item, one past the last, and 1000, which is item 0's tag
  // but not a valid item number here.
  for (long selected : {-1L, 3L, 1000L}) {
    auto tab = makeTab({"a", "b", "c"}, selected);
    EXPECT_TRUE(marked(*tab).empty()) << selected;
  }
}

TEST(MVTabTest, TapsMarkAndTellTheDelegateTheQuietMarkDoesNot) {
  auto window = std::make_shared<os::ui::Window>(os::ui::Screen::mainScreen().bounds());
  window->makeKeyAndVisible();
  auto tab = makeTab({"a", "b", "c"}, 0);
  window->addSubview(tab);
  auto listener = std::make_shared<Listener>();
  tab->setDelegate(listener);

  // Item 0 was selected at the start, so this tap must also clear the old mark.
  ASSERT_TRUE(os::testing::tap(buttons(*tab)[2]));
  EXPECT_EQ(listener->items, std::vector<long>{2});
  EXPECT_EQ(marked(*tab), std::vector<long>{2});

  struct Case {
    unsigned long index;
    std::vector<long> marked;
  };
  // The cases run in order on the same tab: 1 moves the mark from item 2, 3 is one past the end
  // and clears it, 0 sets it again, and ~0UL is too large to be added to the tag base.
  for (const Case& c : {Case{1, {1}}, Case{3, {}}, Case{0, {0}}, Case{~0UL, {}}}) {
    tab->setTabStateIndex(c.index);
    EXPECT_EQ(marked(*tab), c.marked) << c.index;
  }
  // Still only the entry from the tap; the four setTabStateIndex calls added none.
  EXPECT_EQ(listener->items.size(), 1u);
  // Separators keep their colour whatever is marked.
  EXPECT_EQ(tab->subviews()[3]->backgroundColor(), Color::lightGrayColor());

  // The delegate is held weakly: gone, the tap still marks.
  listener.reset();
  // The listener's last strong reference is gone, so delegate() returns null and clickedButton
  // stops after marking.
  ASSERT_TRUE(os::testing::tap(buttons(*tab)[1]));
  EXPECT_EQ(marked(*tab), std::vector<long>{1});
  os::testing::resetUI();
}

}  // namespace
