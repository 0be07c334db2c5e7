// MVUserMsgVC: the message centre, pushed by the Mine page. A paged list
// ("Mynews/listnews", MVListPaging with the messages' keys; the first page
// tests "a" and toasts "b") loaded once at set-up, without a pull-down
// header. A tap pushes the message's web page; an unread message is then
// marked read ("Mynews/news"): on "a" 1 its status becomes "1", its row
// reloads (the dot goes) and refreshBlock runs; anything else changes
// nothing. Main queue only.
#pragma once

#include <functional>

#include "platform/usercenter/MVPagedListVC.h"
#include "platform/usercenter/MVUserMsgModel.h"

class MVUserMsgVC : public MVPagedListVC {
 public:
  static constexpr double kRowHeight = 82;

  std::function<void()> refreshBlock;

  MVUserMsgVC();

  void viewDidLoad() override;
  void readNewsWithModel(const std::shared_ptr<MVUserMsgModel>& model,
                         const os::ui::IndexPath& indexPath);

  os::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(os::ui::TableView& table,
                                                           const os::ui::IndexPath& ip) override;
  void tableView_didSelectRowAtIndexPath(os::ui::TableView& table,
                                         const os::ui::IndexPath& ip) override;

  std::string className() const override { return "MVUserMsgVC"; }
};
