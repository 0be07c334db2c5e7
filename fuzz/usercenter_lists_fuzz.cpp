// The user centre's lists from arbitrary JSON: the same bytes as the reply
// of every list path, taken by its page (first page and next page of the
// paged lists, the welfare page, the gift list, the sub-accounts) and shown
// in its cells. The rows are what the reply's array holds (none when it is
// no array); page numbers follow the reply; a gift list holds dictionaries
// only, 120 a row; the VIP table starts with its header row. No crash, no
// hang.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/FuzzCheck.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/JSONSerialization.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/LayoutConstraint.h"
#include "os/ui/TableView.h"
#include "platform/account/MVBaseResponse.h"
#include "platform/ui/MVShowLabel.h"
#include "platform/usercenter/MVActivityCell.h"
#include "platform/usercenter/MVActivityVC.h"
#include "platform/usercenter/MVGiftCell.h"
#include "platform/usercenter/MVGiftVC.h"
#include "platform/usercenter/MVServerCell.h"
#include "platform/usercenter/MVServerVC.h"
#include "platform/usercenter/MVSuOrderCell.h"
#include "platform/usercenter/MVSuOrderVC.h"
#include "platform/usercenter/MVSuSuNameCell.h"
#include "platform/usercenter/MVSuSubNameVC.h"
#include "platform/usercenter/MVUserMsgCell.h"
#include "platform/usercenter/MVUserMsgVC.h"
#include "platform/usercenter/MVWelfareVC.h"
#include "platform/usercenter/MVWelfareVipCell.h"

namespace {

// Makes a view and hands its ownership to the parent. Outlets such as pointView and tagL are read
// back through lock(), so they don't keep a view alive; being a subview of the cell does. That is
// why callers may drop the returned pointer. The tag matters only for labels that get no outlet.
template <class T>
std::shared_ptr<T> child(const std::shared_ptr<os::ui::View>& parent, long tag = 0) {
  auto view = std::make_shared<T>();
  view->setTag(tag);
  parent->addSubview(view);
  return view;
}

// A page whose view exists without being loaded (no request is sent).
template <class Page>
std::shared_ptr<Page> quiet(std::shared_ptr<Page> page) {
  page->setView(std::make_shared<os::ui::View>(os::ui::Rect(0, 0, 375, 667)));
  return page;
}

// Takes the reply as first and as next page, then shows every row.
template <class Page, class Show>
void paged(const std::shared_ptr<Page>& page, MVListPaging paging, const os::Value& reply,
           const Show& show) {
  auto host = std::static_pointer_cast<MVListPagingHost>(page);
  // The expected row count comes from the reply itself, before the page has touched it, so both
  // takes below are measured against the same number.
  const std::size_t rows = paging.rowsOf(reply).count();
  paging.takeFirstPage(*host, reply);
  // Where the paging tests "a", a reply whose "a" isn't 1 may leave the page as it was, so nothing
  // is claimed about its rows or page number. Without that test the checks hold for any reply.
  if (!paging.firstPageTestsA || MVBaseResponse::intField(reply, "a") == 1) {
    FUZZ_CHECK(host->pagingRows().count() == rows);
    FUZZ_CHECK(host->pagingPage() == paging.nowPageOf(reply));
  }
  // Counted afresh, since the first take may have been refused. The next page appends whatever "a"
  // says: an accepted reply of 3 rows gives 3, then 6.
  const std::size_t before = host->pagingRows().count();
  paging.takeNextPage(*host, reply);
  FUZZ_CHECK(host->pagingRows().count() == before + rows);
  // Rows of both takes go through the same cell, so each setter also runs over what the previous
  // row left behind.
  for (std::size_t i = 0; i < host->pagingRows().count(); ++i) show(host->pagingRows()[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The static initialiser switches the clock once per process, on the first input; the comma
  // expression only supplies a value to store.
  static bool clock = (os::testing::useManualClock(), true);
  (void)clock;
  // Fragments are allowed, so a bare number or string at top level also reaches the pages, not
  // just dictionaries and arrays.
  const os::Value reply = os::foundation::JSONSerialization::JSONObjectWithData(
      os::Data(data, data + size), os::foundation::kJSONReadingFragmentsAllowed);

  auto msgCell = std::make_shared<MVUserMsgCell>();
  msgCell->nameL = child<os::ui::Label>(msgCell);
  msgCell->timeL = child<os::ui::Label>(msgCell);
  msgCell->showL = child<os::ui::Label>(msgCell);
  msgCell->pointView = child<os::ui::View>(msgCell);
  auto messages = quiet(std::make_shared<MVUserMsgVC>());
  paged(messages, messages->paging, reply, [&](const os::Value& row) {
    auto model = row.objectAs<MVUserMsgModel>();
    FUZZ_CHECK(model != nullptr);
    msgCell->setModel(model);
    // The cell is reused, so the view has to be set both ways: an unread row after a read one must
    // show it again.
    FUZZ_CHECK(msgCell->pointView.lock()->isHidden() == model->isRead());
  });

  auto activityCell = std::make_shared<MVActivityCell>();
  activityCell->nameL = child<os::ui::Label>(activityCell);
  activityCell->tagL = child<os::ui::Label>(activityCell);
  activityCell->timeL = child<os::ui::Label>(activityCell);
  auto activities = quiet(std::make_shared<MVActivityVC>());
  paged(activities, activities->paging, reply,
        [&](const os::Value& row) { activityCell->setDic(row); });
  // Not guarded by "a": the placeholder's presence must follow the reply's row count even if the
  // first take was refused.
  FUZZ_CHECK((activities->tempView()->superview() != nullptr) ==
             (activities->paging.rowsOf(reply).count() == 0));

  auto orderCell = std::make_shared<MVSuOrderCell>();
  orderCell->nameL = child<os::ui::Label>(orderCell);
  orderCell->showL = child<os::ui::Label>(orderCell);
  orderCell->tagL = child<os::ui::Label>(orderCell);
  // These three labels get no outlet; their tags 10 to 12 are the only handle on them.
  for (long tag = 10; tag <= 12; ++tag) child<os::ui::Label>(orderCell, tag);
  auto orders = quiet(std::make_shared<MVSuOrderVC>());
  paged(orders, orders->paging, reply, [&](const os::Value& row) {
    auto model = row.objectAs<MVSuOrderModel>();
    FUZZ_CHECK(model != nullptr);
    orderCell->setModel(model);
    FUZZ_CHECK(orderCell->tagL.lock()->isHidden() == !model->hasDiscount());
  });

  auto serverCell = std::make_shared<MVServerCell>();
  serverCell->serverL = child<os::ui::Label>(serverCell);
  serverCell->timeL = child<os::ui::Label>(serverCell);
  serverCell->statusL = child<os::ui::Label>(serverCell);
  auto servers = quiet(std::make_shared<MVServerVC>());
  // The table isn't added to the page's view; this local holds it until its header is read below.
  auto serverTable = std::make_shared<os::ui::TableView>();
  servers->tableView = serverTable;
  // Unlike the other lists, the paging is built here instead of being taken from the page; only
  // the layout differs from the defaults.
  MVListPaging serverPaging;
  serverPaging.layout = MVListPaging::Layout::Lists;
  paged(servers, serverPaging, reply, [&](const os::Value& row) { serverCell->setDic(row); });
  FUZZ_CHECK((serverTable->tableHeaderView() != nullptr) == reply["auto"].boolValue());

  auto giftCell = std::make_shared<MVGiftCell>();
  giftCell->nameL = child<os::ui::Label>(giftCell);
  giftCell->showL = child<os::ui::Label>(giftCell);
  giftCell->timeL = child<os::ui::Label>(giftCell);
  giftCell->btn = child<os::ui::Button>(giftCell);
  auto gifts = quiet(std::make_shared<MVGiftVC>());
  auto giftHeight = std::make_shared<os::ui::LayoutConstraint>();
  gifts->tableViewH = giftHeight;
  gifts->takeReply(gifts->selectedType(), reply);
  for (const auto& row : gifts->dataSource().items()) {
    FUZZ_CHECK(row.isDict());
    giftCell->setDic(row);
  }
  // Must hold for refused or empty replies too: no gifts means 0, three mean 360.
  FUZZ_CHECK(giftHeight->constant() == 120.0 * gifts->dataSource().count());

  auto welfare = quiet(std::make_shared<MVWelfareVC>());
  auto fuliL = std::make_shared<MVShowLabel>(os::ui::Rect(0, 0, 300, 20));
  welfare->view()->addSubview(fuliL);
  welfare->fuliL = fuliL;
  auto tableH = std::make_shared<os::ui::LayoutConstraint>();
  welfare->tableViewH = tableH;
  auto vipBtn = child<os::ui::Button>(welfare->view());
  welfare->vipBtn = vipBtn;
  welfare->takeReply(reply);
  // A reply without "a" equal to 1 promises nothing about the table, so rows and button are tried
  // only on success.
  if (MVBaseResponse::intField(reply, "a") == 1) {
    FUZZ_CHECK(welfare->dataSource().count() >= 1);
    // The header row counts as well: a header and two levels make 3 rows, so 132.
    FUZZ_CHECK(tableH->constant() == 44.0 * welfare->dataSource().count());
    auto vipCell = std::make_shared<MVWelfareVipCell>();
    child<os::ui::Label>(vipCell, 10);
    child<os::ui::Label>(vipCell, 11);
    for (const auto& row : welfare->dataSource().items()) vipCell->setDic(row);
    // Nothing is checked after the press; it only has to survive the rows just taken.
    welfare->doVipBtnClick(*vipBtn);
  }

  auto subs = quiet(std::make_shared<MVSuSubNameVC>());
  subs->takeListReply(reply);
  auto subCell = std::make_shared<MVSuSuNameCell>();
  subCell->nameL = child<os::ui::Label>(subCell);
  subCell->roleL = child<os::ui::Label>(subCell);
  // This list already holds models, so no conversion from a row is needed.
  for (const auto& model : subs->dataSource()) subCell->setModel(model);

  // One process runs many inputs; work queued by these pages must not carry over into the next
  // one.
  os::testing::discardPendingWork();
  return 0;
}
