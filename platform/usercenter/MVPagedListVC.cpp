/*
 * Joins the table's two refresh hooks to `paging` and answers its callbacks on the page. A header
 * or footer refresh passes the page as a weak host; results come back through pagingToast and
 * pagingDidFinish, which bring the load-failed text into line with the row count. The rest builds
 * and toggles the view for an empty list and opens a row's address.
 */
#include "platform/usercenter/MVPagedListVC.h"

#include "os/base/Describe.h"
#include "os/text/Font.h"
#include "os/ui/Application.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"
#include "os/ui/SystemVersion.h"
#include "os/ui/Window.h"
#include "platform/ui/ROZMessage.h"
#include "platform/ui/ROZWindowManager.h"
#include "platform/ui/UIImage+MVColor.h"
#include "platform/usercenter/MVUserCentreScenes.h"

std::weak_ptr<MVListPagingHost> MVPagedListVC::weakHost() {
  // The host interface is a separate base class, so the pointer is first cast down to this class
  // and then across to the interface. The page must already be owned by a shared_ptr, which rules
  // out a call from a constructor.
  return std::dynamic_pointer_cast<MVListPagingHost>(
      std::static_pointer_cast<MVPagedListVC>(shared_from_this()));
}

void MVPagedListVC::tableViewDidTriggerHeaderRefresh() { paging.loadFirstPage(weakHost()); }

void MVPagedListVC::tableViewDidTriggerFooterRefresh() { paging.loadNextPage(weakHost()); }

void MVPagedListVC::pagingToast(const os::Value& text) {
  ROZMessage::showMessage(text, view());
  MVListLoadFailedView::loadEnded(*view(), os::describe(text), dataSource().count() == 0);
}

void MVPagedListVC::pagingDidFinish(bool isHeader, bool reload) {
  // An answered load clears the text even with 0 rows; without a reload, the text stays over 0
  // rows and goes once there are some.
  if (reload || dataSource().count() > 0) MVListLoadFailedView::rowsTaken(*view());
  tableViewDidFinishTriggerHeader(isHeader, reload);
}

double MVPagedListVC::tableTop() { return ROZWindowManager::hasBottomInset() ? 88 : 64; }

std::shared_ptr<os::ui::View> MVPagedListVC::makeEmptyListView(const std::string& text) {
  // The picture is centred, (200 - 120) / 2 = 40, and ends at 95; the label fills 100 to 120, the
  // view's bottom edge.
  auto view = std::make_shared<os::ui::View>(os::ui::Rect(0, 0, 200, 120));
  view->setBackgroundColor(os::ui::Color::clearColor());
  auto picture = std::make_shared<os::ui::ImageView>(os::ui::Rect(40, 0, 120, 95));
  picture->setImage(UIImage_MVColor::sdkImageNamed("mv_tab_noPic.png"));
  view->addSubview(picture);
  auto label = std::make_shared<os::ui::Label>(os::ui::Rect(0, 100, 200, 20));
  label->setText(text);
  label->setTextColor(os::ui::Color::darkGrayColor());
  label->setTextAlignment(os::text::TextAlignment::Center);
  label->setFont(os::text::Font::systemFontOfSize(14));
  view->addSubview(label);
  return view;
}

void MVPagedListVC::showEmptyListViewIfEmpty(const std::shared_ptr<os::ui::View>& emptyView) {
  // Removal acts on the view passed in, so a caller must keep the one it had shown and pass it
  // again.
  if (dataSource().count() == 0) {
    view()->addSubview(emptyView);
  } else {
    emptyView->removeFromSuperview();
  }
}

void MVPagedListVC::openRowAddress(const os::ui::IndexPath& ip) {
  if (ip.row() < 0 || static_cast<std::size_t>(ip.row()) >= dataSource().count()) return;
  const os::Value address = dataSource()[ip.row()]["openurl"];
  // An address that is missing or is neither text nor a number is passed as "" instead of as its
  // printed description.
  auto page = MVUserCentreScenes::webPage(
      "", address.isString() || address.isNumber() ? os::describe(address) : "");
  auto nav = os::ui::navigationController(*this);
  if (page && nav) nav->pushViewController(page, true);
}
