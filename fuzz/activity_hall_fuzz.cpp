// Activity hall: arbitrary bytes, read as JSON, go through the hall's tab
// row (the value, or its "menu", as the menu codes) and, as a GM or VIP
// category list (the value, or its "list"), through the privilege panes: the
// menu's and the grid's fill, a row change (to a tapped row and to the
// value's "row" as the announced text), tiles laid out, and the claimed
// update for the value's "claimed" id. No crash, no hang; the row holds only
// known tabs with the level store never last unless alone, and the grid
// only dictionaries of the list.
//
// Item icons are blanked before the panes see them: a tile reads its icon's
// address, and the fuzzer's addresses are not to be read.
//
// The panes and the row need os/ only; their sources are compiled in here,
// as the rest of channel/ is not part of the fuzz build.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "channel/ZELTDataFormat.cpp"
#include "channel/store/ZELTHallTabRow.cpp"
#include "channel/store/ZELTPrivilegeDetailCell.cpp"
#include "channel/store/ZELTPrivilegeDetailViewController.cpp"
#include "channel/store/ZELTPrivilegeItemModel.cpp"
#include "channel/store/ZELTPrivilegeKind.cpp"
#include "channel/store/ZELTPrivilegeMenuCell.cpp"
#include "channel/store/ZELTPrivilegeMenuController.cpp"
#include "channel/store/ZELTPrivilegeModel.cpp"
#include "channel/store/ZELTStoreResources.cpp"
#include "fuzz/FuzzCheck.h"
#include "os/base/Describe.h"
#include "os/base/Value.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/JSONSerialization.h"
#include "os/foundation/NotificationCenter.h"

namespace {

using os::Value;

Value parse(const std::string& text) {
  return os::foundation::JSONSerialization::JSONObjectWithData(
      os::Data(text.begin(), text.end()), os::foundation::kJSONReadingMutableContainers);
}

// The value with every "icon" of a dictionary made "" (depth-bounded).
Value blankIcons(const Value& value, int depth = 0) {
  if (depth > 8) return Value();
  if (value.isArray()) {
    std::vector<Value> items;
    for (std::size_t i = 0; i < value.count() && i < 64; ++i)
      items.push_back(blankIcons(value[i], depth + 1));
    return Value::array(std::move(items));
  }
  if (value.isDict()) {
    os::MutableDict copy;
    for (const std::string& key : os::MutableDict::from(value).keys()) {
      copy.set(key, key == "icon" ? Value("") : blankIcons(value[key], depth + 1));
    }
    return copy.value();
  }
  return value;
}

void checkTabRow(const Value& menu) {
  const auto tabs = ZELTHallTabRow::tabsForMenu(menu);
  FUZZ_CHECK(tabs.size() <= (menu.isArray() ? menu.count() : 0));
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const ZELTHallTab& tab = tabs[i];
    FUZZ_CHECK(tab.code == "1" || tab.code == "2" || tab.code == "3" || tab.code == "4" ||
               tab.code == "8");
    FUZZ_CHECK(tab.tag == std::stol(tab.code));
    FUZZ_CHECK(tab.selectedImage == tab.image + "sel");
    (void)ZELTHallTabRow::opensWhenMade(i, tab.code, "1");
  }
  // The level store goes before the last tab collected when it comes.
  if (tabs.size() > 1 && tabs.back().code == "8") {
    for (std::size_t i = 0; i + 1 < tabs.size(); ++i) FUZZ_CHECK(tabs[i].code == "8");
  }
  FUZZ_CHECK(tabs.empty() || ZELTHallTabRow::opensWhenMade(0, tabs[0].code, ""));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool clock = [] {
    os::testing::useManualClock();
    return true;
  }();
  (void)clock;
  if (size < 1 || size > 1 << 14) return 0;
  const bool vip = data[0] & 1;
  const Value input = parse(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  checkTabRow(input);
  checkTabRow(input["menu"]);

  const ZELTPrivilegeKind& kind = vip ? ZELTPrivilegeKind::vip() : ZELTPrivilegeKind::gm();
  const Value list = blankIcons(input.isArray() ? input : input["list"]);
  {
    auto menu = std::make_shared<ZELTPrivilegeMenuController>(kind);
    auto grid = std::make_shared<ZELTPrivilegeDetailViewController>(kind);
    menu->tableView()->setFrame(os::ui::Rect(0, 0, 100, 300));
    grid->collectionView()->setFrame(os::ui::Rect(0, 0, 280, 300));
    menu->setMenuArray(list);
    grid->setSecondMArr(list);
    os::testing::runUntilIdle();
    menu->tableView()->layoutIfNeeded();
    grid->collectionView()->layoutIfNeeded();
    FUZZ_CHECK(grid->secondMArr().count() <= (list.isArray() ? list.count() : 0));

    // A tapped row (the menu announces it; the grid follows in the post).
    const long rows = menu->tableView()->numberOfRowsInSection(0);
    if (rows > 0) {
      const long row = (data[0] >> 1) % rows;
      menu->tableView_didSelectRowAtIndexPath(*menu->tableView(), os::ui::IndexPath(0, row));
      FUZZ_CHECK(grid->index() == std::to_string(row));
    }
    grid->loadHeaderCategoryData(input["row"]);
    grid->collectionView()->layoutIfNeeded();

    // The claimed update for an id of the input.
    auto claimed = std::make_shared<ZELTPrivilegeItemModel>(kind);
    claimed->categoryid = input["claimed"];
    os::foundation::NotificationCenter::defaultCenter().post(kind.successNotification,
                                                             Value(claimed));
    os::testing::runUntilIdle();
    grid->collectionView()->layoutIfNeeded();
    for (std::size_t i = 0; i < grid->secondMArr().count(); ++i)
      FUZZ_CHECK(grid->secondMArr()[i].isDict());
  }
  os::testing::runUntilIdle();
  return 0;
}
