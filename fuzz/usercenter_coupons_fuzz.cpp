// The coupon centre, the player's coupons and the ledgers from arbitrary
// JSON: the same bytes as the reply of each path, taken by its page (the
// claim list as its one page, a claim and claim all; the player's list and
// a ledger as first and next page) and shown in its cells. A claimed
// voucher takes no room; a confirmed claim marks its voucher and a
// confirmed claim-all empties the list, anything else leaves both; every
// ledger row carries a sign and every voucher amount the "¥". No crash, no
// hang.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/FuzzCheck.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/JSONSerialization.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "platform/account/MVBaseResponse.h"
#include "platform/usercenter/MVSuBillCell.h"
#include "platform/usercenter/MVSuBillVC.h"
#include "platform/usercenter/MVSuCouponCell.h"
#include "platform/usercenter/MVSuCouponVC.h"
#include "platform/usercenter/MVSuMyCouponCell.h"
#include "platform/usercenter/MVSuMyCouponVC.h"

namespace {

template <class T>
std::shared_ptr<T> child(const std::shared_ptr<os::ui::View>& parent) {
  auto view = std::make_shared<T>();
  parent->addSubview(view);
  return view;
}

// A page whose view exists without being loaded (no request is sent).
template <class Page>
std::shared_ptr<Page> quiet(std::shared_ptr<Page> page) {
  page->setView(std::make_shared<os::ui::View>(os::ui::Rect(0, 0, 375, 667)));
  return page;
}

// Takes the reply as first page (and as next page where the list is
// paged), then shows every row.
template <class Page, class Show>
void paged(const std::shared_ptr<Page>& page, const MVListPaging& paging, const os::Value& reply,
           bool nextPage, const Show& show) {
  auto host = std::static_pointer_cast<MVListPagingHost>(page);
  const std::size_t rows = paging.rowsOf(reply).count();
  paging.takeFirstPage(*host, reply);
  if (!paging.firstPageTestsA || MVBaseResponse::intField(reply, "a") == 1) {
    FUZZ_CHECK(host->pagingRows().count() == rows);
  }
  if (nextPage) {
    const std::size_t before = host->pagingRows().count();
    paging.takeNextPage(*host, reply);
    FUZZ_CHECK(host->pagingRows().count() == before + rows);
  }
  for (std::size_t i = 0; i < host->pagingRows().count(); ++i) show(i, host->pagingRows()[i]);
}

bool startsWith(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool clock = (os::testing::useManualClock(), true);
  (void)clock;
  const os::Value reply = os::foundation::JSONSerialization::JSONObjectWithData(
      os::Data(data, data + size), os::foundation::kJSONReadingFragmentsAllowed);
  const bool confirmed = MVBaseResponse::intField(reply, "a") == 1;

  // The claim centre: its list, a claim of its first voucher, claim all.
  auto couponCell = std::make_shared<MVSuCouponCell>();
  couponCell->moneyL = child<os::ui::Label>(couponCell);
  couponCell->manL = child<os::ui::Label>(couponCell);
  couponCell->showL = child<os::ui::Label>(couponCell);
  couponCell->timeL = child<os::ui::Label>(couponCell);
  couponCell->bgPic = child<os::ui::ImageView>(couponCell);
  couponCell->awakeFromNib();
  auto coupons = quiet(std::make_shared<MVSuCouponVC>());
  auto table = coupons->tableView();
  paged(coupons, coupons->paging, reply, false, [&](std::size_t i, const os::Value& row) {
    auto model = row.objectAs<MVSuCouponModel>();
    FUZZ_CHECK(model != nullptr);
    couponCell->setModel(model);
    FUZZ_CHECK(startsWith(couponCell->manL.lock()->text(), "满"));
    const double height =
        coupons->tableView_heightForRowAtIndexPath(*table, {0, static_cast<long>(i)}).value_or(-1);
    FUZZ_CHECK(height == (model->isGot() ? 0 : MVSuCouponVC::kRowHeight));
  });
  const std::size_t listed = coupons->dataSource().count();
  auto first = listed ? coupons->dataSource()[0].objectAs<MVSuCouponModel>()
                      : std::make_shared<MVSuCouponModel>();
  const bool wasGot = first->isGot();
  coupons->takeClaimReply(first, reply);
  FUZZ_CHECK(first->isGot() == (wasGot || confirmed));
  FUZZ_CHECK(coupons->dataSource().count() == listed);
  coupons->takeClaimAllReply(reply);
  FUZZ_CHECK(coupons->dataSource().count() == (confirmed ? 0 : listed));

  // The player's vouchers of either status.
  auto myCell = std::make_shared<MVSuMyCouponCell>();
  myCell->bgPic = child<os::ui::ImageView>(myCell);
  myCell->moneyL = child<os::ui::Label>(myCell);
  myCell->manL = child<os::ui::Label>(myCell);
  myCell->showL = child<os::ui::Label>(myCell);
  myCell->nameL = child<os::ui::Label>(myCell);
  myCell->timeL = child<os::ui::Label>(myCell);
  myCell->awakeFromNib();
  auto mine = quiet(std::make_shared<MVSuMyCouponVC>());
  paged(mine, mine->paging, reply, true, [&](std::size_t i, const os::Value& row) {
    auto model = row.objectAs<MVSuCouponModel>();
    FUZZ_CHECK(model != nullptr);
    myCell->setModel(model);
    myCell->setStatus(i % 2 ? "0" : "1");
    FUZZ_CHECK(startsWith(myCell->moneyL.lock()->attributedText().string(), "¥"));
  });

  // A ledger: every row signed.
  auto billCell = std::make_shared<MVSuBillCell>();
  billCell->timeL = child<os::ui::Label>(billCell);
  billCell->numL = child<os::ui::Label>(billCell);
  billCell->extL = child<os::ui::Label>(billCell);
  auto bills = quiet(std::make_shared<MVSuBillVC>());
  bills->paging.path = "Sdkhome/getdjqlog";
  paged(bills, bills->paging, reply, true, [&](std::size_t i, const os::Value& row) {
    billCell->setDic(row);
    billCell->setIsGet(i % 2 == 0);
    const std::string number = billCell->numL.lock()->text();
    FUZZ_CHECK(startsWith(number, "+") || startsWith(number, "-"));
  });

  os::testing::discardPendingWork();
  return 0;
}
