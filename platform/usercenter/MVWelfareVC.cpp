/*
 * Shows the rebate text, the VIP table and the welfare text in three stacked boxes, two of which
 * can fold. One request is sent at set-up; its reply fills the labels, the rows and the height
 * constraints and asks for a layout. The fold buttons change only a constraint and ask for a
 * layout as well. stackBoxes then turns those constants into frames, so heights are decided in one
 * place and applied in another.
 */
#include "platform/usercenter/MVWelfareVC.h"

#include <algorithm>
#include <cmath>

#include "os/base/Describe.h"
#include "os/runtime/ClassBuilder.h"
#include "os/ui/Presentation.h"
#include "os/ui/TabBarController.h"
#include "platform/account/MVBaseResponse.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/NSString+URLEncode.h"
#include "platform/net/ROZSdpNetTool.h"
#include "platform/net/ShareVale.h"
#include "platform/ui/MVListLoadFailedView.h"
#include "platform/ui/ROZMessage.h"
#include "platform/ui/UIColor+XTExtention.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/usercenter/MVUserCentreScenes.h"
#include "platform/usercenter/MVValueText.h"
#include "platform/usercenter/MVWelfareVipCell.h"

OS_RUNTIME_REGISTER(MVWelfareVC) {
  using C = MVWelfareVC;
  // Wraps a member function that needs the pressed button as a runtime method. When the first
  // argument is missing or is no button, the action is not run.
  auto button = [](void (C::*action)(os::ui::Button&)) {
    return [action](C& c, const os::runtime::Arguments& args) {
      auto sender = args.empty() ? nullptr : args[0].objectAs<os::ui::Button>();
      if (sender) (c.*action)(*sender);
    };
  };
  os::runtime::ClassBuilder<C>("MVWelfareVC", "UIViewController")
      .property("scrollView", &C::scrollView)
      .property("fanliView", &C::fanliView)
      .property("fanliL", &C::fanliL)
      .property("fanliBtn", &C::fanliBtn)
      .property("vipView", &C::vipView)
      .property("tableView", &C::tableView)
      .property("tableViewH", &C::tableViewH)
      .property("tableViewBottom", &C::tableViewBottom)
      .property("vipBtn", &C::vipBtn)
      .property("fuliView", &C::fuliView)
      .property("fuliL", &C::fuliL)
      .property("fuliH", &C::fuliH)
      .property("fuliBottom", &C::fuliBottom)
      .property("fuliBtn", &C::fuliBtn)
      .method("doFanliBtnClick:", [](C& c) { c.doFanliBtnClick(); })
      .method("showFuliOrClose:", button(&C::showFuliOrClose))
      .method("doVipBtnClick:", button(&C::doVipBtnClick));
}

namespace {

using mvuc::orEmpty;

using mvuc::textOf;

void setConstant(const std::weak_ptr<os::ui::LayoutConstraint>& constraint, double value) {
  if (auto c = constraint.lock()) c->setConstant(value);
}

// The fallback stands in for a constraint that is not connected; stackBoxes passes the view's
// current height or a fixed gap.
double constantOf(const std::weak_ptr<os::ui::LayoutConstraint>& constraint, double fallback) {
  auto c = constraint.lock();
  return c ? c->constant() : fallback;
}

}  // namespace

void MVWelfareVC::viewDidLoad() {
  ViewController::viewDidLoad();
  view()->setBackgroundColor(os::ui::Color::clearColor());
  if (auto button = fanliBtn.lock()) {
    button->layer()->setBorderColor(UIColor_XTExtention::colorWithHexString("#4816CA"));
  }
  if (auto box = vipView.lock()) {
    box->layer()->setBorderColor(UIColor_XTExtention::colorWithHexString("#F08726"));
    box->layer()->setBorderWidth(1);
  }
  if (auto table = tableView.lock()) {
    auto self = std::dynamic_pointer_cast<MVWelfareVC>(shared_from_this());
    table->setDataSource(std::static_pointer_cast<os::ui::TableViewDataSource>(self));
    table->setSeparatorStyle(os::ui::TableViewCellSeparatorStyle::None);
    table->setDelegate(std::static_pointer_cast<os::ui::TableViewDelegate>(self));
    MVUserCentreScenes::registerCellNib(*table, MVWelfareVipCell::kReuseIdentifier);
    table->setRowHeight(kRowHeight);
  }
  // Sent after the table has its data source and cell nib, so a reply finds it ready to reload.
  loadData();
}

void MVWelfareVC::viewWillLayoutSubviews() {
  ViewController::viewWillLayoutSubviews();
  if (auto box = fanliView.lock()) setShadowWithRadius(*box, 10);
  if (auto box = fuliView.lock()) setShadowWithRadius(*box, 10);
  // Runs on each layout pass, which is why the other methods only change constants and call
  // setNeedsLayout().
  stackBoxes();
}

void MVWelfareVC::loadData() {
  auto& store = ShareVale::sharedInstance();
  os::Value body = os::Value::dict({{"username", orEmpty(store.userName())},
                                    {"gid", orEmpty(store.gameID())},
                                    {"cpsId", orEmpty(store.chanelid())},
                                    {"appid", orEmpty(store.appID())}});
  // The request does not keep the page alive; a reply or an error that comes after it is gone is
  // dropped.
  std::weak_ptr<MVWelfareVC> weak = std::dynamic_pointer_cast<MVWelfareVC>(shared_from_this());
  ROZSdpNetTool::sharedTool().PostWithURLString(
      kMVAPIWelfare, body,
      [weak](const os::Value& reply) {
        if (auto self = weak.lock()) self->takeReply(reply);
      },
      [weak](const os::ErrorPtr&) {
        if (auto self = weak.lock()) self->loadEnded(os::Value(mvuc::kServerError));
      });
}

// Height of the welfare text when folded: kFoldedLines lines of the label's font, rounded up so
// that the last line is not cut. A product of 50.1 gives 51. Without a label or a font the result
// is 0.
double MVWelfareVC::foldedTextHeight() const {
  auto label = fuliL.lock();
  const double line = label && label->font() ? label->font()->lineHeight() : 0;
  return std::ceil(kFoldedLines * line);
}

void MVWelfareVC::loadEnded(const os::Value& text) {
  ROZMessage::showMessage(text, view());
  // The last argument says whether there are no rows to show. An accepted reply leaves at least
  // the heading row in dataSource_, so it is true only while none has been taken.
  MVListLoadFailedView::loadEnded(*view(), os::describe(text), dataSource_.count() == 0);
}

void MVWelfareVC::takeReply(const os::Value& reply) {
  // A refusal leaves the labels and rows untouched and takes the same way out as a failed request,
  // with the reply's own text if it has one.
  if (MVBaseResponse::intField(reply, "a") != 1) {
    loadEnded(mvuc::refusalText(reply));
    return;
  }
  MVListLoadFailedView::rowsTaken(*view());
  const os::Value c = reply["c"];
  if (auto label = fanliL.lock()) label->setText(textOf(c["fanli"]));
  // The column headings are row 0 of the data itself, so the count is one more than the number of
  // VIP rows, and the table is never empty after an accepted reply.
  std::vector<os::Value> rows = {os::Value::dict({{"item1", "等级"}, {"item2", "充值"}})};
  for (const auto& row : MVBaseResponse::shownRows(c["vipList"]).items()) rows.push_back(row);
  dataSource_ = os::Value::array(std::move(rows));
  if (auto label = fuliL.lock()) {
    // The width and the text are both set before rows and maxHeight are read below.
    label->w = width(*view()) - 64;
    label->setText(NSString_URLEncode::trimmedWhitespaceAndNewlineString(textOf(c["box_content"])));
    auto button = fuliBtn.lock();
    // True when the text fits into kFoldedLines lines: it then gets its full height and needs no
    // button. A longer text starts folded, with the button shown and not selected.
    if (label->rows < kFoldedLines + 1) {
      setConstant(fuliH, label->maxHeight);
      if (button) button->setHidden(true);
      setConstant(fuliBottom, 16);
    } else {
      setConstant(fuliH, foldedTextHeight());
      if (button) {
        button->setHidden(false);
        button->setSelected(false);
      }
    }
  }
  const double n = static_cast<double>(dataSource_.count());
  setConstant(tableViewH, n * kRowHeight);
  if (auto button = vipBtn.lock()) {
    // The heading counts here. Two VIP rows give n = 3 and no button; three give n = 4 and show
    // it.
    if (n < 4) {
      setConstant(tableViewBottom, 0);
      button->setHidden(true);
    } else {
      button->setHidden(false);
      // Selected means unfolded. The height set above is the full one, so the table starts open,
      // unlike the welfare text, which starts folded.
      button->setSelected(true);
    }
  }
  if (auto table = tableView.lock()) table->reloadData();
  // Brings on the layout pass in which stackBoxes applies the new constants.
  view()->setNeedsLayout();
}

os::ui::TableViewCellPtr MVWelfareVC::tableView_cellForRowAtIndexPath(os::ui::TableView& table,
                                                                      const os::ui::IndexPath& ip) {
  auto cell = std::dynamic_pointer_cast<MVWelfareVipCell>(
      table.dequeueReusableCellWithIdentifier(MVWelfareVipCell::kReuseIdentifier));
  // Without the nib the table still gets a cell, though an empty one.
  if (!cell) return std::make_shared<os::ui::TableViewCell>();
  // Row 0 is the heading row that takeReply puts in front.
  cell->setIsFirst(ip.row() == 0);
  cell->setDic(dataSource_[static_cast<std::size_t>(ip.row())]);
  return cell;
}

void MVWelfareVC::showFuliOrClose(os::ui::Button& button) {
  button.setSelected(!button.isSelected());
  auto label = fuliL.lock();
  // The state has just been flipped, so selected now asks for the full text height and not
  // selected for the folded one.
  setConstant(fuliH, button.isSelected() ? (label ? label->maxHeight : 0) : foldedTextHeight());
  view()->setNeedsLayout();
}

void MVWelfareVC::doVipBtnClick(os::ui::Button& button) {
  button.setSelected(!button.isSelected());
  // With five rows in dataSource_ the open height is 5 * kRowHeight; closing uses the fixed
  // kFoldedTableHeight, whatever the count.
  setConstant(tableViewH, button.isSelected()
                              ? static_cast<double>(dataSource_.count()) * kRowHeight
                              : kFoldedTableHeight);
  view()->setNeedsLayout();
}

void MVWelfareVC::doFanliBtnClick() {
  // Indexes start at zero, so this selects the fifth tab. Outside a tab bar controller the button
  // does nothing.
  if (auto tabs = os::ui::tabBarController(*this)) tabs->setSelectedIndex(4);
}

void MVWelfareVC::stackBoxes() {
  // Rebate box, VIP box, welfare box, 16 apart; each box as high as what it
  // holds (the table or the text from their height constraints, the fold
  // button under them while shown).
  auto fanli = fanliView.lock();
  auto vip = vipView.lock();
  auto fuli = fuliView.lock();
  // Each box is placed from the one above it, so with one of them missing nothing is moved.
  if (!fanli || !vip || !fuli) return;
  setY(*vip, bottom(*fanli) + 16);
  if (auto table = tableView.lock()) {
    table->setFrame(
        os::ui::Rect(x(*table), y(*table), width(*table), constantOf(tableViewH, height(*table))));
    // The bottom of the table, measured inside the box, becomes the box's height. With the table
    // at y 40 and a constant of 120 this is 160; a shown button 30 high goes to 164 and ends at
    // 194, which makes the box 198 high. With the button hidden, the bottom constant is added to
    // 160 instead.
    double h = bottom(*table);
    auto button = vipBtn.lock();
    if (button && !button->isHidden()) {
      setY(*button, h + 4);
      h = bottom(*button) + 4;
    } else {
      h += constantOf(tableViewBottom, 0);
    }
    setHeight(*vip, h);
  }
  // Must follow the VIP box's new height, as bottom() reads it.
  setY(*fuli, bottom(*vip) + 16);
  if (auto label = fuliL.lock()) {
    label->setFrame(
        os::ui::Rect(x(*label), y(*label), width(*label), constantOf(fuliH, height(*label))));
    double h = bottom(*label);
    auto button = fuliBtn.lock();
    if (button && !button->isHidden()) {
      setY(*button, h + 4);
      h = bottom(*button) + 4;
    } else {
      // The bottom gap counts only while the button is hidden; 16 is used when its constraint is
      // absent.
      h += constantOf(fuliBottom, 16);
    }
    setHeight(*fuli, h);
  }
  if (auto scroll = scrollView.lock()) {
    // Comes last, because the scrolled height depends on the final bottom of the lowest box, plus
    // the same gap of 16.
    scroll->setContentSize(os::ui::Size{width(*scroll), bottom(*fuli) + 16});
  }
}
