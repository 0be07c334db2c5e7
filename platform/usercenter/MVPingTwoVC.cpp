/*
 * Shows one review above its paged replies and posts answers to it. The base class runs the list;
 * this class supplies the request body, the cells, the header and the comment bar. headModel
 * drives it all: its Id selects the replies and goes out as the answer's "pid", and it fills the
 * header. It should be set before the view loads, because the first request is made during set-up.
 */
#include "platform/usercenter/MVPingTwoVC.h"

#include "platform/account/MVBaseResponse.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/ROZSdpNetTool.h"
#include "platform/net/ShareVale.h"
#include "platform/ui/ROZMessage.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/usercenter/MVPingTwoCell.h"
#include "platform/usercenter/MVSegmentContainerVC.h"
#include "platform/usercenter/MVUserCentreScenes.h"
#include "platform/usercenter/MVValueText.h"

namespace {

using mvuc::orEmpty;

}  // namespace

MVPingTwoVC::MVPingTwoVC() {
  paging.path = kMVAPICommentReplies;
  paging.layout = MVListPaging::Layout::ListsInC;
  paging.firstPageTestsA = true;
  paging.modelClass = "MVPingModel";
}

void MVPingTwoVC::viewDidLoad() {
  MVPagedListVC::viewDidLoad();
  // Asked while a request is made (the page held weakly).
  std::weak_ptr<MVPingTwoVC> weak = std::static_pointer_cast<MVPingTwoVC>(shared_from_this());
  // Set before the first load below. headModel is read when a page is requested, not when the page
  // is built, so it may be assigned after construction. Without a model the id goes out as an
  // empty string.
  paging.body = [weak](std::int32_t page) {
    auto self = weak.lock();
    if (!self) return os::Value::dict();
    return MVPingModel::requestBody(
        "comments_id", self->headModel ? orEmpty(self->headModel->Id) : os::Value(""), page);
  };
  if (auto title = navTitleL()) {
    title->setText("评论");
    title->sizeToFit();
  }
  auto table = tableView();
  MVUserCentreScenes::registerCellNib(*table, MVPingTwoCell::kReuseIdentifier);
  table->setRowHeight(os::ui::kTableViewAutomaticDimension);
  // Comes after the body and the cell nib are in place, since the load asks for the one and its
  // rows need the other.
  tableViewDidTriggerHeaderRefresh();
  view()->addSubview(inputView());
}

void MVPingTwoVC::viewDidAppear(bool animated) {
  MVPagedListVC::viewDidAppear(animated);
  auto bar = inputView();
  // The bar is placed first because the table ends at its top edge. In a view 812 high with an
  // inset and a bar of 44, the bar starts at 812 - 44 - 34 = 734, and the table runs from 88 for
  // 646 points.
  const double h = bar->heightThatFits();
  const double lift = MVSegmentContainerVC::hasBottomInset() ? kInsetBarLift : 0;
  bar->setFrame(os::ui::Rect(0, height(*view()) - h - lift, width(*view()), h));
  const double top = tableTop();
  tableView()->setFrame(os::ui::Rect(0, top, width(*view()), y(*bar) - top));
  tableView()->setTableHeaderView(headView());
}

const std::shared_ptr<MVPingTwoHead>& MVPingTwoVC::headView() {
  if (!headView_) {
    headView_ = UIView_Extension::ViewFromXib<MVPingTwoHead>("MVPingTwoHead");
    // If the nib gives no view, a bare head without outlets stands in, so the callers get a
    // non-null view.
    if (!headView_) headView_ = std::make_shared<MVPingTwoHead>(os::ui::Rect());
    auto frame = headView_->frame();
    frame.size.width = width(*view());
    // The height is taken once, when the head is made; assigning another headModel later changes
    // neither the frame nor the content. With no model the height is 0.
    frame.size.height = headModel ? headModel->headH() : 0;
    headView_->setFrame(frame);
    headView_->setModel(headModel);
    headView_->setMyVC(std::static_pointer_cast<os::ui::ViewController>(shared_from_this()));
  }
  return headView_;
}

const std::shared_ptr<MVInputView>& MVPingTwoVC::inputView() {
  if (!inputView_) {
    inputView_ = MVInputView::make();
    // The delegate interface is a separate base class, so the cast across to it has to be a
    // dynamic one.
    inputView_->setDelegate(std::dynamic_pointer_cast<MVInputViewDelegate>(shared_from_this()));
  }
  return inputView_;
}

os::ui::TableViewCellPtr MVPingTwoVC::tableView_cellForRowAtIndexPath(os::ui::TableView& table,
                                                                      const os::ui::IndexPath& ip) {
  auto cell = std::dynamic_pointer_cast<MVPingTwoCell>(
      table.dequeueReusableCellWithIdentifier(MVPingTwoCell::kReuseIdentifier));
  if (!cell) return MVPagedListVC::tableView_cellForRowAtIndexPath(table, ip);
  // A row outside the loaded data gets the cell as dequeued, without a model.
  if (ip.row() >= 0 && static_cast<std::size_t>(ip.row()) < dataSource().count()) {
    cell->setModel(dataSource()[ip.row()].objectAs<MVPingModel>());
    cell->setMyVC(std::static_pointer_cast<os::ui::ViewController>(shared_from_this()));
  }
  return cell;
}

void MVPingTwoVC::inputViewDidClickSendButton(MVInputView& bar) {
  // Read before the bar is cleared, or an empty text would be posted.
  const std::string text = bar.plainText();
  bar.clearText();
  doCommitWithText(text);
}

// Empty text isn't stopped here; the server's answer decides what is toasted.
void MVPingTwoVC::doCommitWithText(const std::string& text) {
  auto& store = ShareVale::sharedInstance();
  const os::Value body =
      os::Value::dict({{"gid", orEmpty(store.gameID())},
                       {"username", orEmpty(store.userName())},
                       {"appid", orEmpty(store.appID())},
                       {"content", text},
                       {"pid", headModel ? orEmpty(headModel->Id) : os::Value("")},
                       {"cpsId", orEmpty(store.chanelid())}});
  // The reply may arrive after the page has been closed; then nothing is toasted.
  std::weak_ptr<MVPingTwoVC> weak = std::static_pointer_cast<MVPingTwoVC>(shared_from_this());
  ROZSdpNetTool::sharedTool().PostWithURLString(
      kMVAPICommentCommit, body,
      [weak](const os::Value& reply) {
        if (auto self = weak.lock()) {
          ROZMessage::showMessage(
              mvuc::answerText(reply, MVBaseResponse::intField(reply, "a") == 1), self->view());
        }
      },
      [weak](const os::ErrorPtr&) {
        if (auto self = weak.lock()) ROZMessage::showMessage(os::Value("服务器错误"), self->view());
      });
}
