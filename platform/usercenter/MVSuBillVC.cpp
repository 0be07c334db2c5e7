/*
 * Shows one balance's ledger and switches it between income and spending and between filters. The
 * two flags choose the balance when the view loads; after that url_ and flag_ hold the current
 * choice, and each change ends in a refresh that copies them into paging before the base class
 * sends the request. Replies come back through pagingDidAddRows, which notes the path behind each
 * row, and the cells take their sign from that note. The flags must therefore be set before the
 * view loads.
 */
#include "platform/usercenter/MVSuBillVC.h"

#include "os/runtime/ClassBuilder.h"
#include "os/text/Font.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/ShareVale.h"
#include "platform/ui/UIImage+MVColor.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/usercenter/MVSuBillCell.h"
#include "platform/usercenter/MVUserCentreScenes.h"
#include "platform/usercenter/MVValueText.h"

OS_RUNTIME_REGISTER(MVSuBillVC) {
  using C = MVSuBillVC;
  os::runtime::ClassBuilder<C>("MVSuBillVC", "UIViewController")
      .property("bgView", &C::bgView)
      .property("oneBtn", &C::oneBtn)
      .property("indicator", &C::indicator)
      .property("showL", &C::showL)
      .method("doTypeBtnClick:", [](C& c, const os::runtime::Arguments& args) {
        // The sender must be a button, because the underline is centred on it; anything else is
        // ignored.
        auto sender = args.empty() ? nullptr : args[0].objectAs<os::ui::Button>();
        if (sender) c.doTypeBtnClick(*sender);
      });
}

namespace {

const std::vector<std::string> kVoucherIncomeFilters = {"后台代充", "金币兑换", "渠道代充"};
const std::vector<std::string> kVoucherSpendingFilters = {"游戏充值", "代理撤回"};
const std::vector<std::string> kStarCoinIncomeFilters = {"后台发放", "金币兑换"};

// The sign of a row rests on this test, so an income path added for another balance has to be
// listed here too.
bool isIncomePath(const std::string& path) {
  return path == kMVAPIPtbGotLog || path == kMVAPIVoucherGotLog || path == kMVAPIStarCoinGotLog;
}

}  // namespace

MVSuBillVC::MVSuBillVC() {
  paging.layout = MVListPaging::Layout::ListsInC;
  paging.firstPageTestsA = true;
}

MVSuBillVC::Balance MVSuBillVC::balance() const {
  // Tested first, so with both flags set the page is the platform currency ledger.
  if (isPtb) return Balance::PlatformCurrency;
  return isStars ? Balance::StarCoins : Balance::Vouchers;
}

void MVSuBillVC::viewDidLoad() {
  MVPagedListVC::viewDidLoad();
  view()->setBackgroundColor(os::ui::Color::colorWithRed(250 / 255.0, 250 / 255.0, 250 / 255.0));
  std::string name, title;
  switch (balance()) {
    case Balance::PlatformCurrency:
      name = "平台币";
      title = "平台币明细";
      url_ = kMVAPIPtbGotLog;
      break;
    case Balance::Vouchers:
      name = "代金券";
      title = "代金券明细";
      menuArr_ = kVoucherIncomeFilters;
      url_ = kMVAPIVoucherGotLog;
      break;
    case Balance::StarCoins:
      name = "星币";
      title = "星币明细";
      menuArr_ = kStarCoinIncomeFilters;
      url_ = kMVAPIStarCoinGotLog;
      break;
  }
  if (auto label = showL.lock()) label->setText(name);
  if (auto label = navTitleL()) {
    label->setText(title);
    label->sizeToFit();
  }
  // Income is selected at the start, matching the income paths chosen above.
  nowBtn_ = oneBtn;
  if (!menuArr_.empty()) {
    // menu() starts with the title 后台代充, which is not a star coin filter, so the first entry of
    // the current list replaces it.
    menu()->setTitle(menuArr_.front());
    if (auto bar = bgView.lock()) bar->addSubview(menu());
  }
  auto table = tableView();
  table->setBackgroundColor(os::ui::Color::clearColor());
  MVUserCentreScenes::registerCellNib(*table, MVSuBillCell::kReuseIdentifier);
  table->setRowHeight(kRowHeight);
  // Has to follow the switch above: takeRequest copies url_, which is empty until then. flag_ is
  // still 0, so this load sends "screen" 0.
  tableViewDidTriggerHeaderRefresh();
}

void MVSuBillVC::viewWillLayoutSubviews() {
  MVPagedListVC::viewWillLayoutSubviews();
  auto line = indicator.lock();
  auto button = nowBtn_.lock();
  // Centred on nowBtn_ and not on a fixed button, so a layout pass after a type change keeps the
  // line under the chosen type.
  if (line && button) setCenterX(*line, centerX(*button));
  auto bar = bgView.lock();
  // The table starts 5 below the bar, or at 5 without one, and has 16 free on each side: a view
  // 375 wide gives a table 343 wide.
  const double top = (bar ? bottom(*bar) : 0) + 5;
  tableView()->setFrame(os::ui::Rect(16, top, width(*view()) - 32, height(*view()) - top));
}

std::shared_ptr<MVDropdownMenu> MVSuBillVC::menu() {
  if (menu_) return menu_;
  menu_ = MVDropdownMenu::make(os::ui::Rect(0, 0, 100, 30));
  // shared_from_this needs the controller to be owned by a shared_ptr already, so menu() cannot be
  // called from the constructor.
  auto self = std::dynamic_pointer_cast<MVSuBillVC>(shared_from_this());
  menu_->setDataSource(self);
  menu_->setDelegate(self);
  menu_->setBackgroundColor(os::ui::Color::clearColor());
  menu_->setTitle("后台代充");
  menu_->setTitleFont(os::text::Font::boldSystemFontOfSize(12));
  menu_->setTitleColor(os::ui::Color::darkGrayColor());
  menu_->setTitleAlignment(0);
  menu_->setTitleEdgeInsets(os::ui::EdgeInsets{0, 15, 0, 0});
  menu_->setRotateIcon(UIImage_MVColor::sdkImageNamed("mv_tab_autoArrow.png"));
  menu_->setRotateIconSize(os::ui::Size{15, 15});
  menu_->optionFont = os::text::Font::systemFontOfSize(12);
  menu_->optionTextColor = os::ui::Color::darkGrayColor();
  menu_->optionBgColor = os::ui::Color::whiteColor();
  menu_->optionLineColor = os::ui::Color::colorWithRed(240 / 255.0, 240 / 255.0, 240 / 255.0);
  menu_->optionTextAlignment = os::text::TextAlignment::Center;
  menu_->optionIconSize = os::ui::Size{1, 1};
  return menu_;
}

void MVSuBillVC::doTypeBtnClick(os::ui::Button& button) {
  auto current = nowBtn_.lock();
  // A tap on the selected type keeps the rows and the chosen filter and sends nothing.
  if (current.get() == &button) return;
  auto chosen = std::dynamic_pointer_cast<os::ui::Button>(button.shared_from_this());
  if (auto line = indicator.lock()) setCenterX(*line, centerX(*chosen));
  nowBtn_ = chosen;
  // Whatever button is not oneBtn counts as spending.
  const bool income = chosen == oneBtn.lock();
  switch (balance()) {
    case Balance::PlatformCurrency:
      menu()->setHidden(true);
      url_ = income ? kMVAPIPtbGotLog : kMVAPIPtbPaidLog;
      break;
    case Balance::Vouchers:
      menu()->setHidden(false);
      url_ = income ? kMVAPIVoucherGotLog : kMVAPIVoucherPaidLog;
      menuArr_ = income ? kVoucherIncomeFilters : kVoucherSpendingFilters;
      break;
    case Balance::StarCoins:
      menu()->setHidden(!income);
      url_ = income ? kMVAPIStarCoinGotLog : kMVAPIStarCoinPaidLog;
      // Star coin spending has no filters; menuArr_ keeps the income ones behind the hidden menu.
      if (income) menuArr_ = kStarCoinIncomeFilters;
      break;
  }
  if (!menuArr_.empty()) menu()->setTitle(menuArr_.front());
  // The title was just reset to the first filter, so the request asks for that one: index 0 plus
  // 1.
  flag_ = 1;
  tableViewDidTriggerHeaderRefresh();
}

std::string MVSuBillVC::dropdownMenu_titleForOptionAtIndex(MVDropdownMenu&, unsigned long index) {
  // An index past the list gives an empty text instead of a read outside menuArr_.
  return index < menuArr_.size() ? menuArr_[index] : "";
}

void MVSuBillVC::dropdownMenu_didSelectOptionAtIndex(MVDropdownMenu&, unsigned long index,
                                                     const std::string&) {
  // The third filter, index 2, sends "screen" 3.
  flag_ = static_cast<long>(index) + 1;
  tableViewDidTriggerHeaderRefresh();
}

void MVSuBillVC::takeRequest() {
  paging.path = url_;
  // The filter is copied into the builder, so a later change of flag_ takes effect only through
  // the next takeRequest. The session is read each time a body is built.
  paging.body = [flag = flag_](std::int32_t page) {
    auto& store = ShareVale::sharedInstance();
    return os::Value::dict({{"username", mvuc::orEmpty(store.userName())},
                            {"appid", mvuc::orEmpty(store.appID())},
                            {"type", "ios"},
                            {"screen", static_cast<long long>(flag)},
                            {"pagecode", page}});
  };
}

void MVSuBillVC::tableViewDidTriggerHeaderRefresh() {
  takeRequest();
  MVPagedListVC::tableViewDidTriggerHeaderRefresh();
}

void MVSuBillVC::tableViewDidTriggerFooterRefresh() {
  // The next page also uses the current url_, which after a failed type change differs from the
  // path of the rows already shown.
  takeRequest();
  MVPagedListVC::tableViewDidTriggerFooterRefresh();
}

void MVSuBillVC::pagingDidAddRows(const std::string& path, std::size_t from) {
  // Paths before from stay, the rest are replaced by this reply's path. From 0 rewrites the whole
  // list; from 1 with 2 rows now present keeps the first path and adds one.
  rowPaths_.resize(std::min(from, rowPaths_.size()));
  rowPaths_.resize(dataSource().count(), path);
}

os::ui::TableViewCellPtr MVSuBillVC::tableView_cellForRowAtIndexPath(os::ui::TableView& table,
                                                                     const os::ui::IndexPath& ip) {
  auto cell = std::dynamic_pointer_cast<MVSuBillCell>(
      table.dequeueReusableCellWithIdentifier(MVSuBillCell::kReuseIdentifier));
  if (!cell) return MVPagedListVC::tableView_cellForRowAtIndexPath(table, ip);
  const auto row = static_cast<std::size_t>(ip.row());
  // A row outside the data gets the cell as dequeued, without reading past the list.
  if (ip.row() < 0 || row >= dataSource().count()) return cell;
  cell->setDic(dataSource()[row]);
  // The recorded path decides, so rows kept after a failed switch keep their sign. The selected
  // type is used only where no path is recorded.
  cell->setIsGet(row < rowPaths_.size() ? isIncomePath(rowPaths_[row])
                                        : nowBtn_.lock() == oneBtn.lock());
  return cell;
}
