/*
 * Lists the player's vouchers under two tabs, usable and not usable, on top of the paged list of
 * the base class. The chosen tab lives in status_, which goes into the request body and also
 * decides the background of the cells. A tab tap changes status_ and then starts a header refresh;
 * both refresh overrides rebuild the body first, so a request matches the tab chosen when it
 * starts.
 */
#include "platform/usercenter/MVSuMyCouponVC.h"

#include "os/text/Font.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/ShareVale.h"
#include "platform/ui/UIColor+XTExtention.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/usercenter/MVSuMyCouponCell.h"
#include "platform/usercenter/MVUserCentreScenes.h"
#include "platform/usercenter/MVValueText.h"

namespace {

constexpr const char* kMyCouponSelectedColor = "#4958A7";
constexpr const char* kMyCouponNormalColor = "#959697";

}  // namespace

// The base class reads its path, layout and model class from paging, so these are set before the
// view loads.
MVSuMyCouponVC::MVSuMyCouponVC() {
  paging.path = kMVAPIMyCoupon;
  paging.layout = MVListPaging::Layout::Lists;
  paging.modelClass = "MVSuCouponModel";
  takeStatus();
}

void MVSuMyCouponVC::takeStatus() {
  // The status is copied into the closure, so a later change of status_ has no effect until
  // takeStatus runs again. The session values are read on each call instead and follow the store.
  paging.body = [status = status_](std::int32_t page) {
    auto& store = ShareVale::sharedInstance();
    return os::Value::dict({{"username", mvuc::orEmpty(store.userName())},
                            {"gid", mvuc::orEmpty(store.gameID())},
                            {"cpsId", mvuc::orEmpty(store.chanelid())},
                            {"appid", mvuc::orEmpty(store.appID())},
                            {"status", status},
                            {"pagecode", page}});
  };
}

void MVSuMyCouponVC::viewDidLoad() {
  MVPagedListVC::viewDidLoad();
  if (auto title = navTitleL()) {
    title->setText("我的抵扣券");
    title->sizeToFit();
  }
  // Has to be set before the refresh at the end, which copies it into the first request; it
  // matches the first tab, which topView marks as chosen.
  status_ = "1";
  view()->addSubview(topView());
  auto table = tableView();
  table->setBackgroundColor(os::ui::Color::colorWithRed(245 / 255.0, 245 / 255.0, 245 / 255.0));
  const double top = bottom(*topView());
  // The table takes what is left below the tab bar: with the bar ending at 100 in a view 600 high,
  // it starts at 100 and is 500 high.
  table->setFrame(os::ui::Rect(0, top, width(*view()), height(*view()) - top));
  // The nib is registered before the first refresh so that cells can be dequeued by this
  // identifier when rows arrive.
  MVUserCentreScenes::registerCellNib(*table, MVSuMyCouponCell::kReuseIdentifier);
  table->setRowHeight(kRowHeight);
  tableViewDidTriggerHeaderRefresh();
}

std::shared_ptr<os::ui::View> MVSuMyCouponVC::topView() {
  // Built on the first call and then reused, so the tabs and the marker keep their state.
  if (topView_) return topView_;
  const double w = width(*view());
  topView_ = std::make_shared<os::ui::View>(os::ui::Rect(0, tableTop(), w, kBarHeight));
  topView_->setBackgroundColor(os::ui::Color::whiteColor());
  auto line = std::make_shared<os::ui::View>(os::ui::Rect(0, kBarHeight - 3, 40, 3));
  line->setBackgroundColor(UIColor_XTExtention::colorWithHexString(kMyCouponSelectedColor));
  indicator_ = line;
  // The buttons belong to the bar and the bar to this controller; a strong capture in their
  // handlers would close a cycle and keep all of them alive.
  std::weak_ptr<MVSuMyCouponVC> weak =
      std::dynamic_pointer_cast<MVSuMyCouponVC>(shared_from_this());
  const char* titles[] = {"可用", "不可用"};
  for (int i = 0; i < 2; ++i) {
    // Each tab takes half the width: at 320 they start at 0 and 160.
    auto button = std::make_shared<os::ui::Button>(os::ui::Rect(w / 2 * i, 0, w / 2, kBarHeight));
    button->setTag(kFirstTabTag + i);
    button->setTitle(std::string(titles[i]), os::ui::kControlStateNormal);
    button->setTitleColor(UIColor_XTExtention::colorWithHexString(kMyCouponNormalColor),
                          os::ui::kControlStateNormal);
    // The chosen tab is the disabled one, so the disabled colour serves as the selected colour and
    // a second tap on it does nothing.
    button->setTitleColor(UIColor_XTExtention::colorWithHexString(kMyCouponSelectedColor),
                          os::ui::kControlStateDisabled);
    button->titleLabel()->setFont(os::text::Font::systemFontOfSize(15));
    button->titleLabel()->sizeToFit();
    button->addTarget(
        this,
        [weak](os::ui::Control& sender, const os::ui::Event*) {
          auto self = weak.lock();
          auto* tab = dynamic_cast<os::ui::Button*>(&sender);
          if (self && tab) self->btnClick(*tab);
        },
        os::ui::kControlEventTouchUpInside);
    topView_->addSubview(button);
    if (i == 0) {
      button->setEnabled(false);
      button->titleLabel()->setFont(os::text::Font::systemFontOfSize(16));
      // The marker starts under the first tab, at a quarter of the width: 80 for a width of 320.
      setCenterX(*line, centerX(*button));
      nowBtn_ = button;
    }
  }
  // Added after the buttons so that it is drawn above them.
  topView_->addSubview(line);
  return topView_;
}

void MVSuMyCouponVC::btnClick(os::ui::Button& button) {
  auto old = nowBtn_.lock();
  // A click on the current tab changes nothing and sends no request.
  if (old.get() == &button) return;
  auto chosen = std::dynamic_pointer_cast<os::ui::Button>(button.shared_from_this());
  chosen->setEnabled(false);
  if (old) old->setEnabled(true);
  auto line = indicator_.lock();
  // The block holds the views strongly, so they last as long as it does; the former tab and the
  // marker may be null and are then skipped.
  os::ui::View::animateWithDuration(kSwitchDuration, [chosen, old, line] {
    chosen->titleLabel()->setFont(os::text::Font::systemFontOfSize(16));
    if (old) old->titleLabel()->setFont(os::text::Font::systemFontOfSize(15));
    if (line) setCenterX(*line, centerX(*chosen));
  });
  nowBtn_ = chosen;
  // Set before the refresh, which copies it into the request. The first tag gives "1", the other
  // "0".
  status_ = chosen->tag() == kFirstTabTag ? "1" : "0";
  tableViewDidTriggerHeaderRefresh();
}

void MVSuMyCouponVC::tableViewDidTriggerHeaderRefresh() {
  takeStatus();
  MVPagedListVC::tableViewDidTriggerHeaderRefresh();
}

void MVSuMyCouponVC::tableViewDidTriggerFooterRefresh() {
  takeStatus();
  MVPagedListVC::tableViewDidTriggerFooterRefresh();
}

os::ui::TableViewCellPtr MVSuMyCouponVC::tableView_cellForRowAtIndexPath(
    os::ui::TableView& table, const os::ui::IndexPath& ip) {
  auto cell = std::dynamic_pointer_cast<MVSuMyCouponCell>(
      table.dequeueReusableCellWithIdentifier(MVSuMyCouponCell::kReuseIdentifier));
  // Without a voucher cell to dequeue, the base class supplies the cell.
  if (!cell) return MVPagedListVC::tableView_cellForRowAtIndexPath(table, ip);
  // The row is checked against the data before indexing; for a row outside it the model is left
  // alone and just the status is set.
  if (ip.row() >= 0 && static_cast<std::size_t>(ip.row()) < dataSource().count()) {
    cell->setModel(dataSource()[static_cast<std::size_t>(ip.row())].objectAs<MVSuCouponModel>());
  }
  // The status belongs to the tab and not to the single voucher, so the rows share one background.
  cell->setStatus(status_);
  return cell;
}
