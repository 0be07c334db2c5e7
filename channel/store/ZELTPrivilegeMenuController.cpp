/*
 * Shows the privilege categories as a one-section table and tells the grid which one was tapped. A
 * new list is turned into models at once, while the table reloads and selects row 0 on a later
 * turn of the main queue. A tap posts the row number as text under the kind's category
 * notification, and the grid looks up its own list with that number. Both lists must therefore
 * count their entries in the same way.
 */
#include "channel/store/ZELTPrivilegeMenuController.h"

#include "channel/ZELTDataFormat.h"
#include "channel/store/ZELTPrivilegeMenuCell.h"
#include "os/base/Describe.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/foundation/NotificationCenter.h"

ZELTPrivilegeMenuController::ZELTPrivilegeMenuController(const ZELTPrivilegeKind& kind)
    : os::ui::TableViewController(os::ui::TableViewStyle::Plain), kind_(&kind) {}

void ZELTPrivilegeMenuController::viewDidLoad() {
  auto table = tableView();
  table->setBackgroundColor(kind_->menuBackground);
  table->setSeparatorStyle(os::ui::TableViewCellSeparatorStyle::None);
  table->setShowsVerticalScrollIndicator(false);
  table->setBounces(false);
  table->setContentInsetAdjustmentBehavior(os::ui::ScrollViewContentInsetAdjustmentBehavior::Never);
  table->setEstimatedRowHeight(40);
  // Captured in place of the controller, so the table's factory does not refer back to its owner.
  const ZELTPrivilegeKind* kind = kind_;
  table->registerCellFactory(kind_->menuCellIdentifier,
                             [kind](const std::string& id) -> os::ui::TableViewCellPtr {
                               return std::make_shared<ZELTPrivilegeMenuCell>(*kind, id);
                             });
}

void ZELTPrivilegeMenuController::setMenuArray(const os::Value& menuArray) {
  OS_DCHECK_ON_MAIN();
  menuArray_ = menuArray;
  // Without entries the rows already held stay, and no reload is queued.
  if (!menuArray.isArray() || menuArray.count() == 0) return;
  catelogyList_.clear();
  for (std::size_t i = 0; i < menuArray.count(); ++i) {
    // The grid's setSecondMArr skips the same entries. For a list of dictionary, null, dictionary,
    // both sides keep two, and row 1 means the third entry in each.
    if (!menuArray[i].isDict()) continue;
    catelogyList_.push_back(ZELTPrivilegeModel::modelWithDictionary(*kind_, menuArray[i]));
  }
  // Held weakly, as the table may be gone by the time the block runs.
  std::weak_ptr<os::ui::TableView> weakTable = tableView();
  os::dispatch::mainQueue()->async([weakTable] {
    auto table = weakTable.lock();
    if (!table) return;
    // Reloaded first, so that the row count and the selection below refer to the new list. This
    // first selection posts nothing from here; the grid opens its first category by itself when it
    // gets its list.
    table->reloadData();
    if (table->numberOfRowsInSection(0) > 0) {
      table->selectRowAtIndexPath(os::ui::IndexPath(0, 0), false,
                                  os::ui::TableViewScrollPosition::None);
    }
  });
}

long ZELTPrivilegeMenuController::tableView_numberOfRowsInSection(os::ui::TableView&, long) {
  return static_cast<long>(catelogyList_.size());
}

os::ui::TableViewCellPtr ZELTPrivilegeMenuController::tableView_cellForRowAtIndexPath(
    os::ui::TableView& tableView, const os::ui::IndexPath& ip) {
  auto cell = std::dynamic_pointer_cast<ZELTPrivilegeMenuCell>(
      tableView.dequeueReusableCellWithIdentifier(kind_->menuCellIdentifier, ip));
  if (!cell) cell = std::make_shared<ZELTPrivilegeMenuCell>(*kind_, kind_->menuCellIdentifier);
  // The bounds check guards the vector; a row outside it gets a cell whose title is not set.
  if (ip.row() >= 0 && ip.row() < static_cast<long>(catelogyList_.size())) {
    const os::Value& name = catelogyList_[static_cast<std::size_t>(ip.row())]->name;
    cell->setFirstTitle(ZELTDataFormat::displayText(name));
  }
  return cell;
}

void ZELTPrivilegeMenuController::tableView_didSelectRowAtIndexPath(os::ui::TableView& tableView,
                                                                    const os::ui::IndexPath& ip) {
  selectedIndexPath_ = ip;
  // The row may have no cell at the moment, in which case only its look is skipped.
  if (auto cell = tableView.cellForRowAtIndexPath(ip)) cell->setSelected(true);
  tableView.scrollToNearestSelectedRowAtScrollPosition(os::ui::TableViewScrollPosition::Top, true);
  // Posted last, because the grid reloads and announces its first item before this call returns.
  // Tapping the third row sends "2".
  os::foundation::NotificationCenter::defaultCenter().post(kind_->categoryNotification,
                                                           os::Value(os::format("%ld", ip.row())));
}

void ZELTPrivilegeMenuController::tableView_didDeselectRowAtIndexPath(os::ui::TableView& tableView,
                                                                      const os::ui::IndexPath& ip) {
  // The colours are not reset by hand: the row is asked for again, and its cell takes its look
  // from its own selected flag.
  tableView.reloadRowsAtIndexPaths({ip}, os::ui::TableViewRowAnimation::None);
}
