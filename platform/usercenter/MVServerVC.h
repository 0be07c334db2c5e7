// MVServerVC: the server-opening list, the fourth segment of the welfare
// tab (scene "MVServerVC" of the storyboard "MVSuTabBarVC"). It keeps the
// paging contract of MVListPaging ("Server/lists2", "lists", "now_page",
// "total_page" at the top, raw rows) with fields and a footer of its own
// (an MVRefreshAutoNormalFooter titled "已全部加载完毕" when no more data)
// and no pull-down header; the first page loads when the view is built.
// While the first page's "auto" is true the table shows the 80 pt
// explanation header (headView). Registered with os/runtime as
// "MVServerVC". Main queue only.
#pragma once

#include <cstdint>
#include <memory>

#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"
#include "platform/usercenter/MVListPaging.h"
#include "platform/usercenter/MVListPagingHost.h"

class MVServerVC : public os::ui::ViewController,
                   public os::ui::TableViewDataSource,
                   public os::ui::TableViewDelegate,
                   public MVListPagingHost {
 public:
  static constexpr double kRowHeight = 44;
  static constexpr double kHeadHeight = 80;

  std::weak_ptr<os::ui::TableView> tableView;
  bool showRefreshHeader = false;  // stored only

  MVServerVC();

  os::MutableArray& dataSource();
  std::int32_t page() const { return page_; }
  void setPage(std::int32_t page) { page_ = page; }
  std::int32_t totalPage() const { return totalPage_; }
  void setTotalPage(std::int32_t totalPage) { totalPage_ = totalPage; }
  bool showRefreshFooter() const { return showRefreshFooter_; }
  void setShowRefreshFooter(bool show);
  // The explanation header, made on first use.
  std::shared_ptr<os::ui::View> headView();

  void viewDidLoad() override;
  void tableViewDidTriggerHeaderRefresh();
  void tableViewDidTriggerFooterRefresh();
  void tableViewDidFinishTriggerHeader(bool isHeader, bool reload);

  long tableView_numberOfRowsInSection(os::ui::TableView&, long) override {
    return static_cast<long>(dataSource().count());
  }
  os::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(os::ui::TableView& table,
                                                           const os::ui::IndexPath& ip) override;

  // --- MVListPagingHost -------------------------------------------------------
  std::int32_t pagingPage() const override { return page_; }
  void setPagingPage(std::int32_t value) override { page_ = value; }
  void setPagingTotalPage(std::int32_t value) override { totalPage_ = value; }
  os::MutableArray& pagingRows() override { return dataSource(); }
  void setPagingFooterShown(bool shown) override { setShowRefreshFooter(shown); }
  // Also takes away the text of an earlier load that ended without rows
  // once a load answered or rows are there (MVListLoadFailedView).
  void pagingDidFinish(bool isHeader, bool reload) override;
  void pagingDidTakeFirstPage(const os::Value& reply) override;
  // A failed request's text, in the page's view.
  void pagingToast(const os::Value& text) override;

  std::string className() const override { return "MVServerVC"; }

 private:
  std::weak_ptr<MVListPagingHost> weakHost();

  MVListPaging paging_;
  std::optional<os::MutableArray> dataSource_;
  std::int32_t page_ = 0;
  std::int32_t totalPage_ = 0;
  bool showRefreshFooter_ = false;
  std::shared_ptr<os::ui::View> headView_;
};
