// MVListPagingHost: what the paging of MVListPaging needs of a list page:
// its page numbers, its rows, its load-more footer, the end of a request,
// and, for a refused first page, a toast. The list pages on
// MVRefreshViewController forward to the base (MVPagedListVC); a page with
// fields and a footer of its own (MVServerVC) implements it itself.
// Main queue only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "os/base/Value.h"

class MVListPagingHost {
 public:
  virtual ~MVListPagingHost() = default;

  virtual std::int32_t pagingPage() const = 0;
  virtual void setPagingPage(std::int32_t page) = 0;
  virtual void setPagingTotalPage(std::int32_t totalPage) = 0;
  virtual os::MutableArray& pagingRows() = 0;
  // setShowRefreshFooter.
  virtual void setPagingFooterShown(bool shown) = 0;
  // tableViewDidFinishTriggerHeader:reload:.
  virtual void pagingDidFinish(bool isHeader, bool reload) = 0;
  // A refused first page's "b" (only for contracts that test "a"; its
  // "服务器错误" when it has no text), and "服务器错误" for a request that
  // failed. The request is finished right after.
  virtual void pagingToast(const os::Value&) {}
  // A first page was taken: its rows are in, the footer is on; the request
  // is finished right after.
  virtual void pagingDidTakeFirstPage(const os::Value&) {}
  // The rows from index `from` on came in the reply of a request to `path`
  // (a first page's rows replaced the list: `from` 0).
  virtual void pagingDidAddRows(const std::string& /*path*/, std::size_t /*from*/) {}

 private:
  friend struct MVListPaging;
  // The latest first-page and next-page requests still on the way (0:
  // none), and the latest first page sent: a first page supersedes every
  // request sent before it, a next page only an earlier next page.
  std::uint64_t pagingFirstTicket_ = 0;
  std::uint64_t pagingNextTicket_ = 0;
  std::uint64_t pagingLastFirstSent_ = 0;
};
