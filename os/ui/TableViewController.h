// TableViewController (UITableViewController): a controller whose view is a
// table it serves as data source and delegate. Reading tableView loads the
// view (loadView, then viewDidLoad) on first use, like view().
//
// The table is held through the view; the table holds the controller weakly
// (data source and delegate), so the controller must be owned by a
// shared_ptr when its view loads. Main queue only.
#pragma once

#include <memory>
#include <string>

#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

namespace os::ui {

class TableViewController : public ViewController,
                            public TableViewDataSource,
                            public TableViewDelegate {
 public:
  explicit TableViewController(TableViewStyle style = TableViewStyle::Plain);

  // The table, loading the view first when it is not loaded yet.
  std::shared_ptr<TableView> tableView();
  // Replaces the view with the table (data source and delegate are left as
  // the table has them).
  void setTableView(const std::shared_ptr<TableView>& table);
  TableViewStyle tableViewStyle() const { return style_; }

  // A table of the style, the main screen's size, flexible width and height,
  // this controller as data source and delegate.
  void loadView() override;

  // No rows and no cells unless a subclass says otherwise.
  long tableView_numberOfRowsInSection(TableView&, long) override { return 0; }
  TableViewCellPtr tableView_cellForRowAtIndexPath(TableView&, const IndexPath&) override {
    return nullptr;
  }

  std::string className() const override { return "UITableViewController"; }

 private:
  TableViewStyle style_;
};

using TableViewControllerPtr = std::shared_ptr<TableViewController>;

}  // namespace os::ui
