// ZELTGiftViewController: the time store's pack table: one section of one
// row per pack, each row position with a gift-pack cell of its own (reuse
// identifier "cell" followed by the text of the index path).
// ZELTVerticalGiftViewController is its portrait twin. Main queue.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "channel/store/ZELTTimeStoreMetrics.h"
#include "channel/store/ZELTTimeStoreModel.h"
#include "os/base/Value.h"
#include "os/ui/TableViewController.h"

class ZELTGiftViewController : public os::ui::TableViewController {
 public:
  ZELTGiftViewController() : ZELTGiftViewController(ZELTStoreLayout::Landscape) {}

  void setUserInfo(std::string userInfo) { userInfo_ = std::move(userInfo); }
  const std::string& userInfo() const { return userInfo_; }
  // One model per pack dictionary; the table reloads on a later main-queue
  // turn (an empty list too, leaving no rows).
  void setGiftArray(const os::Value& list);
  const os::Value& giftArray() const { return giftArray_; }
  const std::vector<std::shared_ptr<ZELTTimeStoreModel>>& giftModelArray() const {
    return giftModelArray_;
  }

  void viewDidLoad() override;
  long numberOfSectionsInTableView(os::ui::TableView&) override;
  long tableView_numberOfRowsInSection(os::ui::TableView&, long) override { return 1; }
  os::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(os::ui::TableView& tableView,
                                                           const os::ui::IndexPath& ip) override;
  std::optional<double> tableView_heightForRowAtIndexPath(os::ui::TableView&,
                                                          const os::ui::IndexPath&) override {
    return metrics_.rowHeight;
  }
  std::optional<double> tableView_heightForHeaderInSection(os::ui::TableView&, long) override {
    return 0.1;
  }
  std::optional<double> tableView_heightForFooterInSection(os::ui::TableView&, long) override {
    return 5;
  }
  os::ui::ViewPtr tableView_viewForHeaderInSection(os::ui::TableView&, long) override {
    return std::make_shared<os::ui::View>();
  }
  os::ui::ViewPtr tableView_viewForFooterInSection(os::ui::TableView&, long) override {
    return std::make_shared<os::ui::View>();
  }

  ZELTStoreLayout layout() const { return layout_; }
  std::string className() const override { return "ZELTGiftViewController"; }

 protected:
  explicit ZELTGiftViewController(ZELTStoreLayout layout);

 private:
  ZELTStoreLayout layout_;
  ZELTTimeStoreMetrics metrics_;
  std::string userInfo_;
  os::Value giftArray_;
  std::vector<std::shared_ptr<ZELTTimeStoreModel>> giftModelArray_;
};
