// The guides tab from arbitrary JSON: the same bytes as the reply of every
// path of the guide list and the reviews, taken by its page (first page and
// next page of the guide list, the review list and a review's replies) and
// shown in their cells, the detail header and a like's reply. Rows are what
// the reply's array holds (none when it is no array; reviews mapped to
// models); a confirmed like adds one; the detail header's height is at
// least 147.5. No crash, no hang.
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
#include "platform/account/MVBaseResponse.h"
#include "platform/usercenter/MVPingCell.h"
#include "platform/usercenter/MVPingTwoCell.h"
#include "platform/usercenter/MVPingTwoHead.h"
#include "platform/usercenter/MVPingTwoVC.h"
#include "platform/usercenter/MVPingVC.h"
#include "platform/usercenter/MVStrategyCell.h"
#include "platform/usercenter/MVStrategyVC.h"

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

// Takes the reply as first and as next page, then shows every row.
template <class Page, class Show>
void paged(const std::shared_ptr<Page>& page, const os::Value& reply, const Show& show) {
  auto host = std::static_pointer_cast<MVListPagingHost>(page);
  const MVListPaging& paging = page->paging;
  const std::size_t rows = paging.rowsOf(reply).count();
  paging.takeFirstPage(*host, reply);
  if (!paging.firstPageTestsA || MVBaseResponse::intField(reply, "a") == 1) {
    FUZZ_CHECK(host->pagingRows().count() == rows);
    FUZZ_CHECK(host->pagingPage() == paging.nowPageOf(reply));
  }
  const std::size_t before = host->pagingRows().count();
  paging.takeNextPage(*host, reply);
  FUZZ_CHECK(host->pagingRows().count() == before + rows);
  for (std::size_t i = 0; i < host->pagingRows().count(); ++i) show(host->pagingRows()[i]);
}

// The outlets every review view has, made in code, the pay badge anchored
// to the name.
template <class View>
void commonOutlets(const std::shared_ptr<View>& view) {
  auto name = child<os::ui::Label>(view);
  view->nameL = name;
  view->timeL = child<os::ui::Label>(view);
  view->showL = child<os::ui::Label>(view);
  view->iconView = child<os::ui::ImageView>(view);
  view->vipPic = child<os::ui::ImageView>(view);
  auto pay = child<os::ui::ImageView>(view);
  view->payPic = pay;
  static std::vector<os::ui::LayoutConstraintPtr> kept;
  auto left = os::ui::LayoutConstraint::constraintWithItem(pay, os::ui::LayoutAttribute::Leading,
                                                           os::ui::LayoutRelation::Equal, name,
                                                           os::ui::LayoutAttribute::Trailing, 1, 5);
  kept.push_back(left);
  if (kept.size() > 8) kept.erase(kept.begin());
  view->payPicLeft = left;
}

// A like's reply to the view showing the model.
void like(const os::Value& reply, MVPingModel& model, const MVPingViewParts& parts) {
  const int before = model.good.intValue();
  if (!MVPingViewParts::isLikeConfirmed(reply)) return;
  MVPingViewParts::takeLike(model);
  parts.showLike(model);
  FUZZ_CHECK(model.good.intValue() == before + 1);
  FUZZ_CHECK(parts.goodBtn && !parts.goodBtn->isEnabled());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool clock = (os::testing::useManualClock(), true);
  (void)clock;
  const os::Value reply = os::foundation::JSONSerialization::JSONObjectWithData(
      os::Data(data, data + size), os::foundation::kJSONReadingFragmentsAllowed);

  auto guideCell = std::make_shared<MVStrategyCell>();
  guideCell->nameL = child<os::ui::Label>(guideCell);
  guideCell->timeL = child<os::ui::Label>(guideCell);
  guideCell->picView = child<os::ui::ImageView>(guideCell);
  auto guides = quiet(std::make_shared<MVStrategyVC>());
  paged(guides, reply, [&](const os::Value& row) { guideCell->setDic(row); });
  FUZZ_CHECK((guides->tempView()->superview() != nullptr) ==
             (guides->paging.rowsOf(reply).count() == 0));

  auto cell = std::make_shared<MVPingCell>();
  commonOutlets(cell);
  auto goodBtn = child<os::ui::Button>(cell);
  cell->goodBtn = goodBtn;
  cell->numberL = child<os::ui::Label>(cell);
  cell->goodIcon = child<os::ui::ImageView>(cell);
  auto gold = child<os::ui::View>(cell);
  cell->goldView = gold;
  cell->goldL = child<os::ui::Label>(gold);
  cell->goldPicView = child<os::ui::ImageView>(gold);
  cell->bgView = child<os::ui::View>(cell);
  cell->awakeFromNib();
  MVPingViewParts cellParts;
  cellParts.goodBtn = goodBtn;
  cellParts.goodL = cell->numberL.lock();
  cellParts.goodPic = cell->goodIcon.lock();

  auto head = std::make_shared<MVPingTwoHead>(os::ui::Rect(0, 0, 375, 200));
  commonOutlets(head);
  head->goodBtn = child<os::ui::Button>(head);
  head->goodL = child<os::ui::Label>(head);
  head->goodPic = child<os::ui::ImageView>(head);
  head->awakeFromNib();

  auto reviews = quiet(std::make_shared<MVPingVC>());
  paged(reviews, reply, [&](const os::Value& row) {
    auto model = row.objectAs<MVPingModel>();
    FUZZ_CHECK(model != nullptr);
    cell->setModel(model);
    cell->layoutSubviews();
    FUZZ_CHECK(goodBtn->isEnabled() == !model->isgood.boolValue());
    FUZZ_CHECK(model->headH() >= MVPingModel::kHeadExtraHeight);
    head->setModel(model);
    head->layoutSubviews();
    like(reply, *model, cellParts);
  });

  auto replyCell = std::make_shared<MVPingTwoCell>();
  commonOutlets(replyCell);
  replyCell->awakeFromNib();
  auto detail = quiet(std::make_shared<MVPingTwoVC>());
  paged(detail, reply, [&](const os::Value& row) {
    auto model = row.objectAs<MVPingModel>();
    FUZZ_CHECK(model != nullptr);
    replyCell->setModel(model);
    replyCell->layoutSubviews();
    (void)replyCell->sizeThatFits({375, 0});
  });

  os::testing::discardPendingWork();
  return 0;
}
