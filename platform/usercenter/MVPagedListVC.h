// MVPagedListVC: a list page on MVRefreshViewController that keeps the
// paging contract of MVListPaging: its two hooks send the contract's
// first-page and next-page requests, and the paging host is the base's
// page, totalPage, dataSource, footer and finish. A subclass sets `paging`
// before its first load, and may override the first-page hook of the host
// (pagingDidTakeFirstPage) and the toast of a refused first page (shown in
// the page's view). Main queue only.
#pragma once

#include "platform/ui/MVListLoadFailedView.h"
#include "platform/ui/refresh/MVRefreshViewController.h"
#include "platform/usercenter/MVListPaging.h"
#include "platform/usercenter/MVListPagingHost.h"

class MVPagedListVC : public MVRefreshViewController, public MVListPagingHost {
 public:
  MVListPaging paging;

  void tableViewDidTriggerHeaderRefresh() override;
  void tableViewDidTriggerFooterRefresh() override;

  long tableView_numberOfRowsInSection(os::ui::TableView&, long) override {
    return static_cast<long>(dataSource().count());
  }

  // --- MVListPagingHost -------------------------------------------------------
  std::int32_t pagingPage() const override { return page(); }
  void setPagingPage(std::int32_t value) override { setPage(value); }
  void setPagingTotalPage(std::int32_t value) override { setTotalPage(value); }
  os::MutableArray& pagingRows() override { return dataSource(); }
  void setPagingFooterShown(bool shown) override { setShowRefreshFooter(shown); }
  // Also takes away the text of an earlier load that ended without rows
  // once a load answered or rows are there (MVListLoadFailedView).
  void pagingDidFinish(bool isHeader, bool reload) override;
  // The toast, and over an empty list the text that stays
  // (MVListLoadFailedView).
  void pagingToast(const os::Value& text) override;

  // The top of the table below the navigation bar: 88 on a system of 11 or
  // later whose key window has a bottom safe-area inset, else 64.
  static double tableTop();

  std::string className() const override { return "MVPagedListVC"; }

 protected:
  std::weak_ptr<MVListPagingHost> weakHost();
  // The view over an empty list: the no-content picture above the text,
  // 200 x 120 pt.
  static std::shared_ptr<os::ui::View> makeEmptyListView(const std::string& text);
  // Shows the view on the page when the list is empty, removes it otherwise.
  void showEmptyListViewIfEmpty(const std::shared_ptr<os::ui::View>& emptyView);
  // The row's "openurl" pushed in the user centre's web page.
  void openRowAddress(const os::ui::IndexPath& ip);
};
