/*
 * Shows the vouchers of one game and claims them singly or all at once. The constructor describes
 * the list request in paging, viewDidLoad starts the load, and the row methods read the result
 * through modelAt. A tap goes through claim to takeClaimReply or claimEndedUnanswered;
 * getAllCoupons ends in takeClaimAllReply or that same failure method. The models in dataSource()
 * are the shared state: a confirmed claim sets is_get on one of them, and the row's height and
 * cell follow from it. An unclear outcome leads to a fresh load.
 */
#include "platform/usercenter/MVSuCouponVC.h"

#include "os/base/URL.h"
#include "os/net/URLError.h"
#include "os/runtime/ClassBuilder.h"
#include "os/text/Font.h"
#include "os/ui/Application.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Presentation.h"
#include "os/ui/SystemVersion.h"
#include "os/ui/Window.h"
#include "platform/account/MVBaseResponse.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/NetWorkManager.h"
#include "platform/net/ShareVale.h"
#include "platform/ui/MVGameBox.h"
#include "platform/ui/ROZMessage.h"
#include "platform/ui/ROZWindowManager.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/usercenter/MVSuCouponCell.h"
#include "platform/usercenter/MVSuMyCouponVC.h"
#include "platform/usercenter/MVUserCentreScenes.h"
#include "platform/usercenter/MVValueText.h"

OS_RUNTIME_REGISTER(MVSuCouponVC) {
  using C = MVSuCouponVC;
  os::runtime::ClassBuilder<C>("MVSuCouponVC", "UIViewController")
      .method("getAllCoupons", [](C& c) { c.getAllCoupons(); })
      .method("goToBox", [](C& c) { c.goToBox(); });
}

namespace {

void couponToast(const std::shared_ptr<MVSuCouponVC>& page, const os::Value& text) {
  ROZMessage::showMessage(text, page->view());
}

}  // namespace

MVSuCouponVC::MVSuCouponVC() {
  paging.path = kMVAPICouponLists;
  paging.layout = MVListPaging::Layout::DataInC;
  paging.firstPageTestsA = true;
  paging.modelClass = "MVSuCouponModel";
  // The store is read when this is called, not when the page is constructed, so a request carries
  // the user and game of that moment. The number passed in is ignored, as the list is a single
  // page.
  paging.body = [](std::int32_t) {
    auto& store = ShareVale::sharedInstance();
    return os::Value::dict({{"username", mvuc::orEmpty(store.userName())},
                            {"type", "ios"},
                            {"cpsId", mvuc::orEmpty(store.chanelid())},
                            {"gid", mvuc::orEmpty(store.gameID())}});
  };
}

void MVSuCouponVC::viewDidLoad() {
  MVPagedListVC::viewDidLoad();
  if (auto title = navTitleL()) {
    title->setText("抵扣券领取");
    title->sizeToFit();
  }
  auto holder = std::make_shared<os::ui::View>(navBtn()->bounds());
  holder->addSubview(navBtn());
  os::ui::navigationItem(*this)->setRightBarButtonItem(
      std::make_shared<os::ui::BarButtonItem>(holder));
  auto table = tableView();
  table->setBackgroundColor(os::ui::Color::colorWithRed(245 / 255.0, 245 / 255.0, 245 / 255.0));
  // The nib is registered before the load starts, so that the rows it brings can dequeue a voucher
  // cell.
  MVUserCentreScenes::registerCellNib(*table, MVSuCouponCell::kReuseIdentifier);
  tableViewDidTriggerHeaderRefresh();
}

void MVSuCouponVC::viewWillLayoutSubviews() {
  // The base lays out first, so the table frame set below is the one that stands.
  MVPagedListVC::viewWillLayoutSubviews();
  double bottom = 72;
  double top = 131;
  if (ROZWindowManager::hasBottomInset()) {
    bottom = 106;
    top = 155;
  }
  // In a view 667 high without a bottom inset the table gets 667 - 131 - 72 = 464; in one 812 high
  // with an inset, 812 - 155 - 106 = 551.
  tableView()->setFrame(os::ui::Rect(0, top, width(*view()), height(*view()) - top - bottom));
}

std::shared_ptr<os::ui::Button> MVSuCouponVC::navBtn() {
  // viewDidLoad calls this twice in a row, for the bounds and for the subview, and needs the same
  // button both times, so it is kept in navBtn_.
  if (!navBtn_) {
    navBtn_ = std::make_shared<os::ui::Button>(os::ui::Rect(0, 0, 80, 25));
    navBtn_->setTitle(std::string("我的抵扣券"), os::ui::kControlStateNormal);
    navBtn_->setTitleColor(os::ui::Color::darkGrayColor(), os::ui::kControlStateNormal);
    navBtn_->titleLabel()->setFont(os::text::Font::systemFontOfSize(14));
    // The page owns the button and the button its handler, so a strong capture would keep the page
    // alive for good. shared_from_this() needs the page to be held by a shared_ptr already, so
    // this can't be called from the constructor.
    std::weak_ptr<MVSuCouponVC> weak = std::dynamic_pointer_cast<MVSuCouponVC>(shared_from_this());
    navBtn_->addTarget(
        this,
        [weak](os::ui::Control&, const os::ui::Event*) {
          if (auto self = weak.lock()) self->goToMyCouponVC();
        },
        os::ui::kControlEventTouchUpInside);
  }
  return navBtn_;
}

void MVSuCouponVC::goToMyCouponVC() {
  if (auto nav = os::ui::navigationController(*this)) {
    nav->pushViewController(std::make_shared<MVSuMyCouponVC>(), true);
  }
}

void MVSuCouponVC::goToBox() { MVGameBox::open(); }

std::shared_ptr<MVSuCouponModel> MVSuCouponVC::modelAt(long row) {
  // A row outside the list gives null, for instance after claim all has emptied it. The callers
  // then hide the cell, keep the full height or ignore the tap.
  if (row < 0 || static_cast<std::size_t>(row) >= dataSource().count()) return nullptr;
  return dataSource()[static_cast<std::size_t>(row)].objectAs<MVSuCouponModel>();
}

os::ui::TableViewCellPtr MVSuCouponVC::tableView_cellForRowAtIndexPath(
    os::ui::TableView& table, const os::ui::IndexPath& ip) {
  auto cell = std::dynamic_pointer_cast<MVSuCouponCell>(
      table.dequeueReusableCellWithIdentifier(MVSuCouponCell::kReuseIdentifier));
  if (!cell) return MVPagedListVC::tableView_cellForRowAtIndexPath(table, ip);
  auto model = modelAt(ip.row());
  // Cells are reused, so both branches set the hidden flag; without the reset below, a cell that
  // last stood for a claimed voucher would stay invisible for an open one.
  if (!model || model->isGot()) {
    cell->setHidden(true);
  } else {
    cell->setHidden(false);
    cell->setModel(model);
  }
  return cell;
}

std::optional<double> MVSuCouponVC::tableView_heightForRowAtIndexPath(os::ui::TableView&,
                                                                      const os::ui::IndexPath& ip) {
  auto model = modelAt(ip.row());
  // A claimed voucher is folded to 0 instead of removed, so row numbers keep matching the indexes
  // of dataSource(). A row without a model still gets 110.
  return model && model->isGot() ? 0 : kRowHeight;
}

void MVSuCouponVC::tableView_didSelectRowAtIndexPath(os::ui::TableView&,
                                                     const os::ui::IndexPath& ip) {
  if (auto model = modelAt(ip.row())) claim(model);
}

void MVSuCouponVC::claim(const std::shared_ptr<MVSuCouponModel>& model) {
  if (!model) return;
  os::Value body =
      os::Value::dict({{"cid", mvuc::orEmpty(model->cid)},
                       {"username", mvuc::orEmpty(ShareVale::sharedInstance().userName())}});
  // The handlers hold the page weakly, so a reply that comes after it is gone is dropped. The
  // model is held strongly, so the reply marks the very voucher that was tapped even if the list
  // has changed meanwhile.
  std::weak_ptr<MVSuCouponVC> weak = std::dynamic_pointer_cast<MVSuCouponVC>(shared_from_this());
  NetWorkManager::sharedInstance().PostCouponURL(
      kMVAPIGetCoupon, body,
      [weak, model](const os::Value& reply) {
        if (auto self = weak.lock()) self->takeClaimReply(model, reply);
      },
      [weak](const os::ErrorPtr& error) {
        if (auto self = weak.lock()) self->claimEndedUnanswered(error);
      });
}

void MVSuCouponVC::takeClaimReply(const std::shared_ptr<MVSuCouponModel>& model,
                                  const os::Value& reply) {
  auto self = std::static_pointer_cast<MVSuCouponVC>(shared_from_this());
  // Tested before "a" is compared with 1, so a reply without a usable status isn't taken for a
  // refusal: {"a":0} goes on to the refusal toast, {"a":"abc"} loads the list again.
  if (!mvuc::isAnswer(reply)) {
    claimOutcomeUnknown();
    return;
  }
  if (MVBaseResponse::intField(reply, "a") != 1) {
    couponToast(self, mvuc::refusalText(reply));
    return;
  }
  couponToast(self, os::Value("领取成功"));
  if (!model) return;
  // Set before the row is reloaded, because the reload asks for height and cell again and both
  // read isGot().
  model->is_get = os::Value("1");
  // The row of this voucher now; none once the list was emptied or
  // replaced since the claim was sent.
  const auto& rows = dataSource();
  // The voucher is found by object identity, not by a row number remembered from the tap, which
  // could point at another voucher or past the end by now. If claim all was confirmed first,
  // count() is 0 and nothing is reloaded.
  for (std::size_t row = 0; row < rows.count(); ++row) {
    if (rows[row].objectAs<MVSuCouponModel>() != model) continue;
    auto table = tableView();
    const os::ui::IndexPath ip(0, static_cast<long>(row));
    os::ui::View::performWithoutAnimation(
        [&] { table->reloadRowsAtIndexPaths({ip}, os::ui::TableViewRowAnimation::None); });
    return;
  }
}

void MVSuCouponVC::claimEndedUnanswered(const os::ErrorPtr& error) {
  couponToast(std::static_pointer_cast<MVSuCouponVC>(shared_from_this()), os::Value("服务器错误"));
  // A request that never got out can't have claimed anything, so the rows on screen still hold and
  // no reload is needed.
  if (!os::net::requestNeverReachedServer(error)) claimOutcomeUnknown();
}

void MVSuCouponVC::claimOutcomeUnknown() {
  // The server may have carried the claim out: the list is loaded again, so
  // a coupon is offered again only when it says it is still to be claimed.
  tableViewDidTriggerHeaderRefresh();
}

void MVSuCouponVC::takeClaimAllReply(const os::Value& reply) {
  auto self = std::static_pointer_cast<MVSuCouponVC>(shared_from_this());
  if (!mvuc::isAnswer(reply)) {
    claimOutcomeUnknown();
    return;
  }
  if (MVBaseResponse::intField(reply, "a") != 1) {
    couponToast(self, mvuc::refusalText(reply));
    return;
  }
  couponToast(self, os::Value("领取成功"));
  // The table is reloaded right after the rows go, so that its row count matches the empty list.
  // The models aren't marked here; a later load brings their claimed state from the server.
  dataSource().removeAll();
  tableView()->reloadData();
}

void MVSuCouponVC::getAllCoupons() {
  auto& store = ShareVale::sharedInstance();
  // No cid is sent: the game and the player alone say which vouchers are meant.
  os::Value body = os::Value::dict(
      {{"gid", mvuc::orEmpty(store.gameID())}, {"username", mvuc::orEmpty(store.userName())}});
  std::weak_ptr<MVSuCouponVC> weak = std::dynamic_pointer_cast<MVSuCouponVC>(shared_from_this());
  NetWorkManager::sharedInstance().PostCouponURL(
      kMVAPIGetCouponAll, body,
      [weak](const os::Value& reply) {
        if (auto self = weak.lock()) self->takeClaimAllReply(reply);
      },
      [weak](const os::ErrorPtr& error) {
        if (auto self = weak.lock()) self->claimEndedUnanswered(error);
      });
}
