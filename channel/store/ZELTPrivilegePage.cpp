/*
 * Builds the privilege page's views once and later puts content into them. The menu and grid
 * controllers come from outside; build places their table and collection view inside boxes of the
 * page, and the page keeps the controllers. fill and loadDescData write to views that build made,
 * without checking them, so build has to come first. After that fill passes the same list to both
 * panes, and loadDescData rewrites the text boxes for one item at a time.
 */
#include "channel/store/ZELTPrivilegePage.h"

#include <cmath>

#include "channel/ZELTDataFormat.h"
#include "channel/store/ZELTStoreColors.h"
#include "channel/store/ZELTStoreResources.h"
#include "os/base/Describe.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/text/AttributedString.h"
#include "os/text/Font.h"
#include "os/text/StringDrawing.h"

namespace {

// Interaction is switched on because boxes hold a table, a grid and a scrolling text that have to
// receive touches. Without artwork the box simply has no picture.
std::shared_ptr<os::ui::ImageView> box(const os::ui::Rect& frame, const char* artwork = nullptr) {
  auto view = std::make_shared<os::ui::ImageView>(frame);
  view->setUserInteractionEnabled(true);
  if (artwork) view->setImage(ZELTStoreResources::bundleImage(artwork));
  return view;
}

// An empty action gives a button with no target, which is how the recharged total gets its picture
// and title. The button holds its own copy of the action, so the caller's Actions need not outlive
// build.
std::shared_ptr<os::ui::Button> button(const os::ui::Rect& frame, const char* artwork,
                                       std::function<void()> action) {
  auto b = os::ui::Button::buttonWithType(os::ui::ButtonType::Custom);
  b->setFrame(frame);
  b->setBackgroundImage(ZELTStoreResources::bundleImage(artwork), os::ui::kControlStateNormal);
  if (action) {
    b->addTarget(
        nullptr, [action = std::move(action)](os::ui::Control&, const os::ui::Event*) { action(); },
        os::ui::kControlEventTouchUpInside);
  }
  return b;
}

std::string text(const os::Value& value) { return ZELTDataFormat::displayText(value); }

}  // namespace

ZELTPrivilegePage::ZELTPrivilegePage(const ZELTPrivilegeKind& kind,
                                     std::shared_ptr<ZELTPrivilegeMenuController> menu,
                                     std::shared_ptr<ZELTPrivilegeDetailViewController> grid)
    : kind_(&kind), menu_(std::move(menu)), grid_(std::move(grid)) {}

void ZELTPrivilegePage::build(const ZELTGMShopMetrics& metrics, Actions actions) {
  OS_DCHECK_ON_MAIN();
  // limitLabel_ is the first view made and so doubles as the mark that the page is built: a second
  // call returns here, and its metrics and actions are dropped.
  if (limitLabel_) return;
  // One reading of the flag serves both the layout and the recharge button below, so the frames
  // and the views present agree.
  const bool openRecharge = ZELTStoreResources::plistText("openRecharge") == "1";
  // The kind is told by address, not by content: the page must be given the vip() record itself,
  // as a copy of it would get the other layout.
  const ZELTGMShopMetrics::Page p = metrics.page(kind_ == &ZELTPrivilegeKind::vip(), openRecharge);

  limitLabel_ = std::make_shared<os::ui::Label>(p.limit);
  limitLabel_->setTextColor(ZELTStoreColors::teal());
  limitLabel_->setFont(os::text::Font::systemFontOfSize(10));
  limitLabel_->setNumberOfLines(0);
  limitLabel_->setTextAlignment(os::ui::TextAlignment::Center);
  addSubview(limitLabel_);

  menuBox_ = box(p.menuBox);
  addSubview(menuBox_);
  auto table = menu_->tableView();
  // This frame is in the coordinates of menuBox_, not of the page, since the table becomes a child
  // of the box; the grid's frame below works the same way.
  table->setFrame(p.menuTable);
  menuBox_->addSubview(table);

  gridBox_ = box(p.gridBox);
  addSubview(gridBox_);
  auto cv = grid_->collectionView();
  cv->setFrame(p.grid);
  gridBox_->addSubview(cv);

  descBgView_ = box(p.descBox, "desc");
  addSubview(descBgView_);
  nameLabel_ = std::make_shared<os::ui::Label>(p.name);
  nameLabel_->setFont(os::text::Font::boldSystemFontOfSize(12));
  nameLabel_->setTextColor(os::ui::Color::blackColor());
  nameLabel_->setTextAlignment(os::ui::TextAlignment::Left);
  nameLabel_->setNumberOfLines(0);
  descBgView_->addSubview(nameLabel_);
  descTextView_ = std::make_shared<os::ui::TextView>(p.descText);
  descTextView_->setEditable(false);
  descTextView_->setScrollEnabled(true);
  descTextView_->setFont(os::text::Font::systemFontOfSize(10));
  descTextView_->setTextColor(os::ui::Color::blackColor());
  descTextView_->setTextAlignment(os::ui::TextAlignment::Left);
  descTextView_->setBackgroundColor(ZELTStoreColors::lightGrey());
  descTextView_->setTextContainerInset(os::ui::EdgeInsets{5, 0, 0, 0});
  descBgView_->addSubview(descTextView_);

  categoryBgView_ = box(p.categoryBox, "desc");
  addSubview(categoryBgView_);
  categoryLabel_ = std::make_shared<os::ui::Label>(p.categoryText);
  categoryLabel_->setFont(os::text::Font::systemFontOfSize(10));
  categoryLabel_->setTextColor(os::ui::Color::blackColor());
  categoryLabel_->setTextAlignment(os::ui::TextAlignment::Left);
  categoryLabel_->setNumberOfLines(0);
  categoryBgView_->addSubview(categoryLabel_);

  claimButton_ = button(p.claim, "getbtn", actions.claim);
  addSubview(claimButton_);
  if (openRecharge) {
    rechargeButton_ = button(p.recharge, "chargebtn", actions.recharge);
    addSubview(rechargeButton_);
  }
  totalMoney_ = button(p.total, "totalmoneybg", nullptr);
  totalMoney_->setUserInteractionEnabled(false);
  totalMoney_->setTitleColor(os::ui::Color::whiteColor(), os::ui::kControlStateNormal);
  totalMoney_->titleLabel()->setFont(os::text::Font::systemFontOfSize(13));
  addSubview(totalMoney_);
  if (p.close) {
    closeButton_ = button(*p.close, "close", actions.close);
    addSubview(closeButton_);
  }
}

void ZELTPrivilegePage::fill(const os::Value& list, const std::string& totalMoney,
                             const std::string& limitText, double kerning) {
  OS_DCHECK_ON_MAIN();
  // Each pane gets its own copy, so the grid can mark a claimed category in its list without
  // changing the menu's.
  menu_->setMenuArray(list.mutableCopy());
  grid_->setSecondMArr(list.mutableCopy());
  totalMoney_->setTitle(os::format("已充值金额: %@", totalMoney), os::ui::kControlStateNormal);
  limitLabel_->setText(limitText);
  // Has to follow setText, because the spacing is applied to whatever text the label holds at this
  // moment.
  changeWordSpaceForLabel(limitLabel_, static_cast<float>(kerning));
}

void ZELTPrivilegePage::changeWordSpaceForLabel(const std::shared_ptr<os::ui::Label>& label,
                                                float space) {
  if (!label) return;
  // The label's own font and colour stay on the text, as they would for an
  // attributed text that names neither.
  os::text::AttributedString attributed(
      label->text(), {{os::text::kFontAttributeName, label->font()},
                      {os::text::kForegroundColorAttributeName, label->textColor()}});
  const os::Range16 all{0, attributed.length()};
  attributed.addAttribute(os::text::kKernAttributeName, static_cast<double>(space), all);
  // A default paragraph style, centred: centring a label rewrites the
  // alignment of the paragraph style its attributed text carries.
  os::text::ParagraphStyle paragraph = os::text::ParagraphStyle::defaultParagraphStyle();
  paragraph.alignment = os::text::TextAlignment::Center;
  attributed.addAttribute(os::text::kParagraphStyleAttributeName, paragraph, all);
  label->setAttributedText(attributed);
  label->setTextAlignment(os::ui::TextAlignment::Center);
}

void ZELTPrivilegePage::loadDescData(const std::shared_ptr<ZELTPrivilegeItemModel>& item) {
  OS_DCHECK_ON_MAIN();
  // Without an item the previous one stays current and its texts stay on show.
  if (!item) return;
  model_ = item;
  const double boxWidth = descBgView_->frame().size.width;
  const double boxHeight = descBgView_->frame().size.height;
  os::text::ParagraphStyle paragraph;
  paragraph.lineSpacing = 2;
  const os::text::Attributes attributes = {
      {os::text::kFontAttributeName, os::text::Font::systemFontOfSize(12)},
      {os::text::kParagraphStyleAttributeName, paragraph}};
  // The name is measured wrapped to the label's width, which is the box less 4 points on each
  // side, so a long name gives a taller label.
  const double h =
      os::text::boundingRectWithSize(text(item->name), os::ui::Size{boxWidth - 8, 0},
                                     os::text::kStringDrawingUsesLineFragmentOrigin, attributes)
          .size.height;
  nameLabel_->setText(text(item->name));
  categoryLabel_->setText(text(item->desc));
  // With a box of 200 by 120 and h at 28.6, the label is 192 wide and ceil(28.6) + 1 = 30 high, so
  // it ends at 4 + 30 = 34. The description then starts at 34 and is 120 - 34 - 2 = 84 high, which
  // leaves 2 points free at the bottom.
  nameLabel_->setFrame(os::ui::Rect(4, 4, boxWidth - 8, std::ceil(h) + 1));
  const double top = nameLabel_->frame().origin.y + nameLabel_->frame().size.height;
  descTextView_->setText(text(item->prop_desc));
  descTextView_->setFrame(os::ui::Rect(0, top, boxWidth, boxHeight - top - 2));
}
