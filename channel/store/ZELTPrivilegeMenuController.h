// ZELTPrivilegeMenuController: the category menu of a privilege page
// (ZELTGMMenuController, ZELTVIPMenuController): one row per category of
// the list, named by its "name".
//
// setMenuArray with entries rebuilds the rows and, on a later main-queue
// turn, reloads the table and selects row 0 without announcing it. A row tap
// gives the row the selected look, scrolls it to the top and posts the
// kind's category notification with the row number as text; a row the
// table deselects is drawn afresh. Entries that are not dictionaries are
// skipped. Main queue.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "channel/store/ZELTPrivilegeKind.h"
#include "channel/store/ZELTPrivilegeModel.h"
#include "os/base/Value.h"
#include "os/ui/TableViewController.h"

class ZELTPrivilegeMenuController : public os::ui::TableViewController {
 public:
  explicit ZELTPrivilegeMenuController(const ZELTPrivilegeKind& kind);

  const ZELTPrivilegeKind& kind() const { return *kind_; }
  void setMenuArray(const os::Value& menuArray);
  const os::Value& menuArray() const { return menuArray_; }
  const std::vector<std::shared_ptr<ZELTPrivilegeModel>>& catelogyList() const {
    return catelogyList_;
  }
  const std::optional<os::ui::IndexPath>& selectedIndexPath() const { return selectedIndexPath_; }

  void viewDidLoad() override;
  long tableView_numberOfRowsInSection(os::ui::TableView&, long) override;
  os::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(os::ui::TableView& tableView,
                                                           const os::ui::IndexPath& ip) override;
  void tableView_didSelectRowAtIndexPath(os::ui::TableView& tableView,
                                         const os::ui::IndexPath& ip) override;
  void tableView_didDeselectRowAtIndexPath(os::ui::TableView& tableView,
                                           const os::ui::IndexPath& ip) override;
  std::string className() const override { return kind_->menuControllerClass; }

 private:
  const ZELTPrivilegeKind* kind_;
  std::optional<os::ui::IndexPath> selectedIndexPath_;
  std::vector<std::shared_ptr<ZELTPrivilegeModel>> catelogyList_;
  os::Value menuArray_;
};
