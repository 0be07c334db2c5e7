/*
 * Fetches a list's rows and page numbers one page at a time and hands them to the page through
 * MVListPagingHost. loadFirstPage and loadNextPage both go through send, which posts the request
 * and passes a reply that still counts to takeFirstPage or takeNextPage; these read it by layout
 * and change the host's rows and numbers. Tickets kept on the host decide which replies count, so
 * a late answer can't mix rows of an old state into a new one. The host is held weakly while a
 * request is on the way, and a page closed meanwhile is left alone.
 */
#include "platform/usercenter/MVListPaging.h"

#include "os/base/Log.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/runtime/Class.h"
#include "platform/account/MVBaseResponse.h"
#include "platform/net/NSObject+MVKeyValue.h"
#include "platform/net/ROZSdpNetTool.h"
#include "platform/usercenter/MVValueText.h"

namespace {

// The one conversion for page numbers: a text such as "4" counts as 4, a missing value as 0.
std::int32_t integerOf(const os::Value& value) { return value.intValue(); }

}  // namespace

os::Value MVListPaging::rowsOf(const os::Value& reply) const {
  os::Value rows;
  switch (layout) {
    case Layout::Messages:
      rows = reply["c"];
      break;
    case Layout::Lists:
      rows = reply["lists"];
      break;
    case Layout::ListsInC:
      rows = reply["c"]["lists"];
      break;
    case Layout::DataInC:
      rows = reply["c"]["data"];
      break;
  }
  // A reply's rows beyond what a page takes at once are left out.
  rows = MVBaseResponse::shownRows(rows);
  if (modelClass.empty()) return rows;
  const auto* cls = os::runtime::Class::named(modelClass);
  // An unregistered class gives an empty list rather than raw elements in the place of models.
  if (!cls) return os::Value::array();
  os::Value models = NSObject_MVKeyValue::mk_objectArrayWithKeyValuesArray(*cls, rows);
  return models.isArray() ? models : os::Value::array();
}

std::int32_t MVListPaging::nowPageOf(const os::Value& reply) const {
  switch (layout) {
    case Layout::Messages:
      return integerOf(reply["nowpage"]);
    case Layout::Lists:
      return integerOf(reply["now_page"]);
    case Layout::ListsInC:
      return integerOf(reply["c"]["now_page"]);
    case Layout::DataInC:
      return 1;
  }
  return 0;
}

std::int32_t MVListPaging::totalPageOf(const os::Value& reply) const {
  switch (layout) {
    case Layout::Messages:
      return integerOf(reply["allnum"]);
    case Layout::Lists:
      return integerOf(reply["total_page"]);
    case Layout::ListsInC:
      return integerOf(reply["c"]["total_page"]);
    case Layout::DataInC:
      return 1;
  }
  return 0;
}

void MVListPaging::takeFirstPage(MVListPagingHost& host, const os::Value& reply) const {
  if (firstPageTestsA && MVBaseResponse::intField(reply, "a") != 1) {
    // The rows stay; the pull-down the player started ends with a word.
    host.pagingToast(mvuc::refusalText(reply));
    host.pagingDidFinish(true, false);
    return;
  }
  auto& rows = host.pagingRows();
  // Emptied only after the refusal above has returned, so a refused reply costs no rows.
  if (rows.count() > 0) rows.removeAll();
  for (const auto& row : rowsOf(reply).items()) rows.add(row);
  host.pagingDidAddRows(path, 0);
  host.setPagingPage(nowPageOf(reply));
  host.setPagingTotalPage(totalPageOf(reply));
  host.setPagingFooterShown(true);
  host.pagingDidTakeFirstPage(reply);
  host.pagingDidFinish(true, true);
}

void MVListPaging::takeNextPage(MVListPagingHost& host, const os::Value& reply) const {
  auto& rows = host.pagingRows();
  // Counted before the append: with 2 rows in the list, the new ones start at index 2.
  const std::size_t from = rows.count();
  for (const auto& row : rowsOf(reply).items()) rows.add(row);
  host.pagingDidAddRows(path, from);
  host.setPagingPage(nowPageOf(reply));
  host.pagingDidFinish(false, true);
}

void MVListPaging::loadFirstPage(const std::weak_ptr<MVListPagingHost>& host) const {
  send(host, 1, true);
}

void MVListPaging::loadNextPage(const std::weak_ptr<MVListPagingHost>& host) const {
  auto self = host.lock();
  if (!self) return;
  const std::int32_t page = self->pagingPage() + 1;
  self->setPagingPage(page);
  send(host, page, false);
}

void MVListPaging::send(const std::weak_ptr<MVListPagingHost>& host, std::int32_t page,
                        bool first) const {
  OS_DCHECK_ON_MAIN();
  auto self = host.lock();
  if (!self) return;
  // One rising count for both kinds and for all hosts, so a larger ticket was sent later; it
  // starts at 1, which leaves 0 to mean none.
  static std::uint64_t lastTicket = 0;
  const std::uint64_t ticket = ++lastTicket;
  if (first) {
    self->pagingFirstTicket_ = ticket;
    // Unlike pagingFirstTicket_, this isn't cleared by the reply, so an older next page is known
    // as such even after the first page was taken.
    self->pagingLastFirstSent_ = ticket;
  } else {
    self->pagingNextTicket_ = ticket;
  }
  // The host, while it lives and this request is not superseded; the
  // request is then answered. A superseded request ends its own control
  // here when no later request of its kind is on the way to end it (a
  // header's end resets the footer as well, so not while a next page is
  // on the way either).
  auto take = [host, ticket, first, path = path]() -> std::shared_ptr<MVListPagingHost> {
    auto self = host.lock();
    if (!self) return nullptr;
    auto& pending = first ? self->pagingFirstTicket_ : self->pagingNextTicket_;
    const bool latestOfItsKind = pending == ticket;
    if (latestOfItsKind) pending = 0;
    // A next page 5 still on the way when first page 6 is sent is the latest of its kind, but 5 <
    // 6, so its rows, which belong to the old list, are left.
    if (latestOfItsKind && (first || ticket > self->pagingLastFirstSent_)) return self;
    os::log("MVListPaging: the answer to an earlier request to %@ is left", os::Value(path));
    if (pending == 0 && (!first || self->pagingNextTicket_ == 0)) {
      self->pagingDidFinish(first, false);
    }
    return nullptr;
  };
  // A copy, since the callbacks can run after the object this was called on is gone.
  const MVListPaging contract = *this;
  ROZSdpNetTool::sharedTool().PostWithURLString(
      path, body ? body(page) : os::Value::dict(),
      [take, contract, first](const os::Value& reply) {
        auto self = take();
        if (!self) return;
        first ? contract.takeFirstPage(*self, reply) : contract.takeNextPage(*self, reply);
      },
      [take, first](const os::ErrorPtr&) {
        if (auto self = take()) {
          self->pagingToast(os::Value(mvuc::kServerError));
          self->pagingDidFinish(first, false);
        }
      });
}
