// MVListPaging: the paging contract of the platform's list pages, written
// once and configured per page: the path and body, where the rows and the
// page numbers sit in the reply, whether the first page tests "a" (and
// toasts "b" when refused), and the model class the rows are mapped to (or
// the raw elements).
//
//   first page  request page 1. Success (and "a" 1 where tested): empty the
//               rows, append the reply's, page := current-page number,
//               totalPage := page count, footer on, host's
//               pagingDidTakeFirstPage, finish as header with reload. A
//               refusal where "a" is tested: toast "b" (or "服务器错误" when
//               it has no text), rows kept, finish as header without reload.
//               Failure: toast "服务器错误", finish as header without
//               reload: every first page ends its refresh control.
//   next page   page := page + 1 first, then request that page. Success
//               (whatever "a"): append the reply's rows, page := current-page
//               number (totalPage untouched), finish as footer with reload.
//               Failure: toast "服务器错误", finish as footer without reload;
//               page stays advanced, so the next pull-up asks for the page
//               after it.
// Numbers are converted to integers; a missing one counts 0. A reply that
// is no dictionary has no rows; one with more rows than a screen takes from
// one reply (MVBaseResponse::kShownRowCount) gives the first of them.
// Requests go through ROZSdpNetTool (form body); replies are taken on the
// main queue while the host lives.
//   one state  a reply (or failure) is taken only while its request is
//              not superseded, and only once: a first page supersedes every
//              request sent before it, a next page only an earlier next
//              page (a pull-up while a pull-down is on the way leaves the
//              pull-down its reply). A page that changes its state (tab,
//              type, filter, sort) asks for the first page of the new
//              state, so a slow reply for the state it left (or for a page
//              before) changes neither rows nor page numbers. A superseded
//              reply still ends its own refresh control (header or footer,
//              without reload) unless a later request of its own kind is
//              still on the way and ends it instead: no control spins for
//              a reply that is left.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "os/base/Value.h"
#include "platform/usercenter/MVListPagingHost.h"

struct MVListPaging {
  enum class Layout {
    Messages,  // rows in "c"; "nowpage" and "allnum" at the top
    Lists,     // "lists", "now_page", "total_page" at the top
    ListsInC,  // "lists", "now_page", "total_page" in "c"
    DataInC,   // "data" in "c", one page: current page and page count 1
  };

  std::string path;
  // The form body for a page number ("pagecode" among its fields).
  std::function<os::Value(std::int32_t page)> body;
  Layout layout = Layout::Lists;
  bool firstPageTestsA = false;
  // A registered model class the rows are mapped to; "" keeps them raw.
  std::string modelClass;

  // The reply's rows (mapped), current-page number and page count.
  os::Value rowsOf(const os::Value& reply) const;
  std::int32_t nowPageOf(const os::Value& reply) const;
  std::int32_t totalPageOf(const os::Value& reply) const;

  // What a reply does to the host.
  void takeFirstPage(MVListPagingHost& host, const os::Value& reply) const;
  void takeNextPage(MVListPagingHost& host, const os::Value& reply) const;

  // The two requests; the host is held weakly until the reply. Main queue.
  void loadFirstPage(const std::weak_ptr<MVListPagingHost>& host) const;
  void loadNextPage(const std::weak_ptr<MVListPagingHost>& host) const;

 private:
  // Sends a page's request for the host; a reply is taken (once) while the
  // request is still the host's latest.
  void send(const std::weak_ptr<MVListPagingHost>& host, std::int32_t page, bool first) const;
};
