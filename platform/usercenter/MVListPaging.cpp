#include "platform/usercenter/MVListPaging.h"

#include "os/runtime/Class.h"
#include "platform/account/MVBaseResponse.h"
#include "platform/net/NSObject+MVKeyValue.h"
#include "platform/net/ROZSdpNetTool.h"

namespace {

std::int32_t integerOf(const os::Value& value) { return value.intValue(); }

// What a page shows for a request that got no usable reply.
constexpr const char* kFailureText = "服务器错误";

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
    host.pagingToast(MVBaseResponse::shownText(MVBaseResponse::textField(reply, "b")));
    return;
  }
  auto& rows = host.pagingRows();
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
  const std::size_t from = rows.count();
  for (const auto& row : rowsOf(reply).items()) rows.add(row);
  host.pagingDidAddRows(path, from);
  host.setPagingPage(nowPageOf(reply));
  host.pagingDidFinish(false, true);
}

void MVListPaging::loadFirstPage(const std::weak_ptr<MVListPagingHost>& host) const {
  const MVListPaging contract = *this;
  ROZSdpNetTool::sharedTool().PostWithURLString(
      path, body ? body(1) : os::Value::dict(),
      [host, contract](const os::Value& reply) {
        if (auto self = host.lock()) contract.takeFirstPage(*self, reply);
      },
      [host](const os::ErrorPtr&) {
        if (auto self = host.lock()) {
          self->pagingToast(os::Value(kFailureText));
          self->pagingDidFinish(true, false);
        }
      });
}

void MVListPaging::loadNextPage(const std::weak_ptr<MVListPagingHost>& host) const {
  auto self = host.lock();
  if (!self) return;
  const std::int32_t page = self->pagingPage() + 1;
  self->setPagingPage(page);
  const MVListPaging contract = *this;
  ROZSdpNetTool::sharedTool().PostWithURLString(
      path, body ? body(page) : os::Value::dict(),
      [host, contract](const os::Value& reply) {
        if (auto self = host.lock()) contract.takeNextPage(*self, reply);
      },
      [host](const os::ErrorPtr&) {
        if (auto self = host.lock()) {
          self->pagingToast(os::Value(kFailureText));
          self->pagingDidFinish(false, false);
        }
      });
}
