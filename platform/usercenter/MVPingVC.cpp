/*
 * Shows the game's reviews as a paged, sortable list under a banner, with a bar for posting a new
 * one. The base class does the paging and calls paging.body for every request; the body reads
 * flag_, which the sort menu sets before it starts a new first page. Views are made on first use
 * and placed in viewDidAppear, since the view's size may not be settled when it loads. A tapped
 * row hands its model object to the detail page, and posting leaves the list as it is.
 */
#include "platform/usercenter/MVPingVC.h"

#include "os/base/Log.h"
#include "os/text/Font.h"
#include "os/ui/GestureRecognizer.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Presentation.h"
#include "os/ui/Screen.h"
#include "platform/account/MVBaseResponse.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/ROZSdpNetTool.h"
#include "platform/net/ShareVale.h"
#include "platform/ui/ROZMessage.h"
#include "platform/ui/UIImage+MVColor.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/usercenter/MVPingCell.h"
#include "platform/usercenter/MVPingModel.h"
#include "platform/usercenter/MVPingTwoVC.h"
#include "platform/usercenter/MVUserCentreScenes.h"
#include "platform/usercenter/MVValueText.h"

namespace {

using mvuc::orEmpty;

}  // namespace

MVPingVC::MVPingVC() {
  paging.path = kMVAPICommentsGet;
  paging.layout = MVListPaging::Layout::ListsInC;
  paging.firstPageTestsA = true;
  paging.modelClass = "MVPingModel";
}

void MVPingVC::viewDidLoad() {
  MVPagedListVC::viewDidLoad();
  // Asked while a request is made (the page held weakly), so every page
  // carries the chosen order.
  std::weak_ptr<MVPingVC> weak = std::static_pointer_cast<MVPingVC>(shared_from_this());
  paging.body = [weak](std::int32_t page) {
    auto self = weak.lock();
    // With the page gone there is no order to ask for, so the body is empty.
    if (!self) return os::Value::dict();
    // At first flag_ and page are both 1, so the request carries px 1 and page code 1.
    return MVPingModel::requestBody("px", static_cast<std::int64_t>(self->flag_), page);
  };
  view()->setBackgroundColor(os::ui::Color::clearColor());
  view()->addSubview(picView());
  // Has to be set before the first load below, which sends it. The value is also the position of
  // "按热度" in menuArr_.
  flag_ = 1;
  // The order of the titles matters: a chosen title's index is sent as px without any mapping.
  // Filled before topView() makes the menu, which uses this page as its data source.
  menuArr_ = {"按时间", "按热度"};
  view()->addSubview(topView());
  auto table = tableView();
  MVUserCentreScenes::registerCellNib(*table, MVPingCell::kReuseIdentifier);
  table->setRowHeight(os::ui::kTableViewAutomaticDimension);
  table->setBackgroundColor(os::ui::Color::clearColor());
  setShowRefreshHeader(true);
  // Starts the first load, so the body, the order and the cell nib must be ready by now.
  tableViewDidTriggerHeaderRefresh();
  // Added last, so the bar lies over the table.
  view()->addSubview(inputView());
}

void MVPingVC::viewDidAppear(bool animated) {
  MVPagedListVC::viewDidAppear(animated);
  // Every frame builds on an earlier one, so the order counts. In a view 667 high with a bar of
  // 44, the bar starts at 623, the banner takes 0 to 44, the caption 54 to 84 after a gap of 10,
  // and the table the 539 points from 84 to 623.
  auto bar = inputView();
  const double h = bar->heightThatFits();
  bar->setFrame(os::ui::Rect(0, height(*view()) - h, width(*view()), h));
  picView()->setFrame(os::ui::Rect(0, 0, width(*view()), kBannerHeight));
  topView()->setFrame(os::ui::Rect(0, bottom(*picView()) + 10, width(*view()), kCaptionHeight));
  const double top = bottom(*topView());
  tableView()->setFrame(os::ui::Rect(0, top, width(*view()), y(*bar) - top));
}

const std::shared_ptr<MVInputView>& MVPingVC::inputView() {
  if (!inputView_) {
    inputView_ = MVInputView::make();
    // The page inherits the delegate interface beside its controller base, and only a dynamic cast
    // can cross between the two.
    inputView_->setDelegate(std::dynamic_pointer_cast<MVInputViewDelegate>(shared_from_this()));
  }
  return inputView_;
}

const std::shared_ptr<os::ui::ImageView>& MVPingVC::picView() {
  if (!picView_) {
    picView_ = std::make_shared<os::ui::ImageView>(os::ui::Rect());
    picView_->setImage(UIImage_MVColor::sdkImageNamed("mv_tab_ping_topPic.png"));
    picView_->setContentMode(os::ui::ContentMode::ScaleAspectFit);
    // Needed for the tap below to arrive; in UIKit an image view has this off by default.
    picView_->setUserInteractionEnabled(true);
    // The page owns the banner and the banner its recognizer, so a strong capture would close a
    // cycle and keep the page alive.
    std::weak_ptr<MVPingVC> weak = std::static_pointer_cast<MVPingVC>(shared_from_this());
    picView_->addGestureRecognizer(
        std::make_shared<os::ui::TapGestureRecognizer>([weak](os::ui::GestureRecognizer&) {
          if (auto self = weak.lock()) self->goToRoleVC();
        }));
  }
  return picView_;
}

const std::shared_ptr<os::ui::View>& MVPingVC::topView() {
  if (!topView_) {
    // The width is only a first value; viewDidAppear sets the frame again.
    topView_ = std::make_shared<os::ui::View>(os::ui::Rect(0, 0, width(*view()), kCaptionHeight));
    auto caption = std::make_shared<os::ui::Label>(os::ui::Rect(16, 0, 100, kCaptionHeight));
    caption->setText("游戏点评");
    caption->setTextAlignment(os::text::TextAlignment::Left);
    caption->setTextColor(os::ui::Color::blackColor());
    caption->setFont(os::text::Font::systemFontOfSize(15, os::text::kFontWeightMedium));
    topView_->addSubview(caption);
    topView_->addSubview(menu());
  }
  return topView_;
}

const std::shared_ptr<MVDropdownMenu>& MVPingVC::menu() {
  if (!menu_) {
    menu_ = MVDropdownMenu::make();
    const double screen = os::ui::Screen::mainScreen().bounds().size.width;
    // Placed from the screen's width, not the view's, and only once: on a screen 375 wide the menu
    // runs from 279 to 359, leaving 16 at the right.
    menu_->setFrame(os::ui::Rect(screen - kMenuWidth - 16, 0, kMenuWidth, kCaptionHeight));
    auto self = shared_from_this();
    menu_->setDataSource(std::dynamic_pointer_cast<MVDropdownMenuDataSource>(self));
    menu_->setDelegate(std::dynamic_pointer_cast<MVDropdownMenuDelegate>(self));
    menu_->setBackgroundColor(os::ui::Color::clearColor());
    // Must name the order flag_ starts with, as nothing here derives the title from flag_.
    menu_->setTitle("按热度");
    menu_->setTitleFont(os::text::Font::boldSystemFontOfSize(12));
    menu_->setTitleColor(os::ui::Color::darkGrayColor());
    menu_->setTitleAlignment(0);
    menu_->setTitleEdgeInsets(os::ui::EdgeInsets{0, 15, 0, 0});
    menu_->setRotateIcon(UIImage_MVColor::sdkImageNamed("mv_tab_autoArrow.png"));
    menu_->setRotateIconSize(os::ui::Size{15, 15});
    menu_->optionFont = os::text::Font::systemFontOfSize(12);
    menu_->optionTextColor = os::ui::Color::darkGrayColor();
    // The divisor is a floating-point number on purpose: 240 / 255.0 is about 0.94, while
    // whole-number division would give 0, which is black.
    menu_->optionBgColor = os::ui::Color::colorWithRed(240 / 255.0, 240 / 255.0, 240 / 255.0, 1);
    menu_->optionLineColor = os::ui::Color::whiteColor();
    menu_->optionTextAlignment = os::text::TextAlignment::Center;
    menu_->optionIconSize = os::ui::Size{1, 1};
  }
  return menu_;
}

void MVPingVC::goToRoleVC() {
  // The two strings are joined as they are, so the base URL has to end with the slash.
  auto page = MVUserCentreScenes::webPage("评论规则", MVEndpointTable::apiBaseURL() + kRulesPath);
  auto nav = os::ui::navigationController(*this);
  // Outside a navigation controller the tap has no effect.
  if (page && nav) nav->pushViewController(page, true);
}

os::ui::TableViewCellPtr MVPingVC::tableView_cellForRowAtIndexPath(os::ui::TableView& table,
                                                                   const os::ui::IndexPath& ip) {
  auto cell = std::dynamic_pointer_cast<MVPingCell>(
      table.dequeueReusableCellWithIdentifier(MVPingCell::kReuseIdentifier));
  // Without a cell from the nib the base class supplies one, so the table still gets a cell for
  // the row.
  if (!cell) return MVPagedListVC::tableView_cellForRowAtIndexPath(table, ip);
  // The index is checked against the rows held now; a row outside them returns a cell that hasn't
  // been configured.
  if (ip.row() >= 0 && static_cast<std::size_t>(ip.row()) < dataSource().count()) {
    cell->setModel(dataSource()[ip.row()].objectAs<MVPingModel>());
    cell->setMyVC(std::static_pointer_cast<os::ui::ViewController>(shared_from_this()));
  }
  return cell;
}

void MVPingVC::tableView_didSelectRowAtIndexPath(os::ui::TableView&, const os::ui::IndexPath& ip) {
  // A tap on a row that the data no longer has is ignored.
  if (ip.row() < 0 || static_cast<std::size_t>(ip.row()) >= dataSource().count()) return;
  auto detail = std::make_shared<MVPingTwoVC>();
  // Set before the push, because the detail reads it for its first request and for its header.
  detail->headModel = dataSource()[ip.row()].objectAs<MVPingModel>();
  auto nav = os::ui::navigationController(*this);
  if (nav) nav->pushViewController(detail, true);
}

unsigned long MVPingVC::numberOfOptionsInDropdownMenu(MVDropdownMenu&) { return menuArr_.size(); }

double MVPingVC::dropdownMenu_heightForOptionAtIndex(MVDropdownMenu&, unsigned long) {
  return kOptionHeight;
}

std::string MVPingVC::dropdownMenu_titleForOptionAtIndex(MVDropdownMenu&, unsigned long index) {
  // An index past the titles gives an empty string instead of reading outside the vector.
  return index < menuArr_.size() ? menuArr_[index] : "";
}

void MVPingVC::dropdownMenu_didSelectOptionAtIndex(MVDropdownMenu&, unsigned long index,
                                                   const std::string&) {
  // Stored before the reload, whose request body reads it. The index isn't compared with the
  // current order, so choosing the same option loads again.
  flag_ = static_cast<long>(index);
  tableViewDidTriggerHeaderRefresh();
}

void MVPingVC::inputViewDidClickSendButton(MVInputView& bar) {
  // Taken before clearText empties the bar.
  const std::string text = bar.plainText();
  os::log("输出 = %@", os::Value(text));
  bar.clearText();
  doCommitWithText(text);
}

// Sends no "pid", which is what sets a new review apart from a reply. The text isn't checked, so
// an empty one is posted as well and the server's answer is shown.
void MVPingVC::doCommitWithText(const std::string& text) {
  auto& store = ShareVale::sharedInstance();
  const os::Value body = os::Value::dict({{"gid", orEmpty(store.gameID())},
                                          {"username", orEmpty(store.userName())},
                                          {"appid", orEmpty(store.appID())},
                                          {"content", text},
                                          {"cpsId", orEmpty(store.chanelid())}});
  // Both handlers hold the page weakly, so a late answer doesn't keep it alive and is dropped if
  // the page is gone.
  std::weak_ptr<MVPingVC> weak = std::static_pointer_cast<MVPingVC>(shared_from_this());
  ROZSdpNetTool::sharedTool().PostWithURLString(
      kMVAPICommentCommit, body,
      [weak](const os::Value& reply) {
        if (auto self = weak.lock()) {
          ROZMessage::showMessage(
              mvuc::answerText(reply, MVBaseResponse::intField(reply, "a") == 1), self->view());
        }
      },
      [weak](const os::ErrorPtr&) {
        // Reached when the request itself fails and there is no reply to quote.
        if (auto self = weak.lock()) ROZMessage::showMessage(os::Value("服务器错误"), self->view());
      });
}
