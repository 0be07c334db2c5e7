/*
 * Builds a table as the controller's view on first use and hands it back under its own type.
 * Reading the table goes through view(), which runs loadView when needed; loadView then connects
 * the table to the controller.
 */
#include "os/ui/TableViewController.h"

#include "os/base/Log.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/ui/Screen.h"

namespace os::ui {

TableViewController::TableViewController(TableViewStyle style) : style_(style) {}

std::shared_ptr<TableView> TableViewController::tableView() {
  OS_DCHECK_ON_MAIN();
  // Null when the view in place is not a TableView.
  return std::dynamic_pointer_cast<TableView>(view());
}

void TableViewController::setTableView(const std::shared_ptr<TableView>& table) { setView(table); }

void TableViewController::loadView() {
  auto table = std::make_shared<TableView>(Screen::mainScreen().bounds(), style_);
  table->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  // lock() gives null for a controller no shared_ptr owns, where shared_from_this() would throw.
  auto self = std::dynamic_pointer_cast<TableViewController>(weak_from_this().lock());
  if (self) {
    table->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
    table->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
  } else {
    os::log(
        "TableViewController: the view loaded before the controller had an owner; the "
        "table has no data source");
  }
  setView(table);
}

}  // namespace os::ui
