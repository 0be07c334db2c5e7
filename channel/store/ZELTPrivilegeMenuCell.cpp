/*
 * Draws one row of the category menu as a rounded box with a label of the same size over it. The
 * title can be set before layout, since the views are made on demand. Layout places them and a
 * selection change recolours them, both ending in applyLook.
 */
#include "channel/store/ZELTPrivilegeMenuCell.h"

#include "channel/store/ZELTStoreColors.h"
#include "os/text/Font.h"

ZELTPrivilegeMenuCell::ZELTPrivilegeMenuCell(const ZELTPrivilegeKind& kind,
                                             const std::string& reuseIdentifier)
    : os::ui::TableViewCell(os::ui::TableViewCellStyle::Default, reuseIdentifier), kind_(&kind) {
  // The table's own highlight is switched off because applyLook shows the selection through the
  // box and the label.
  setSelectionStyle(os::ui::TableViewCellSelectionStyle::None);
  setBackgroundColor(os::ui::Color::whiteColor());
  contentView()->setBackgroundColor(os::ui::Color::whiteColor());
}

std::shared_ptr<os::ui::Label> ZELTPrivilegeMenuCell::categoryTitleLabel() {
  if (!categoryTitleLabel_) {
    categoryTitleLabel_ = std::make_shared<os::ui::Label>();
    categoryTitleLabel_->setFont(os::text::Font::systemFontOfSize(10));
    categoryTitleLabel_->setTextAlignment(os::ui::TextAlignment::Center);
  }
  return categoryTitleLabel_;
}

std::shared_ptr<os::ui::ImageView> ZELTPrivilegeMenuCell::bgView() {
  if (!bgView_) {
    bgView_ = std::make_shared<os::ui::ImageView>();
    bgView_->setUserInteractionEnabled(true);
    bgView_->setClipsToBounds(true);
    bgView_->layer()->setCornerRadius(4);
    bgView_->setBackgroundColor(ZELTStoreColors::lightGrey());
  }
  return bgView_;
}

void ZELTPrivilegeMenuCell::setFirstTitle(std::string firstTitle) {
  firstTitle_ = std::move(firstTitle);
  categoryTitleLabel()->setText(firstTitle_);
}

void ZELTPrivilegeMenuCell::setSelected(bool selected, bool animated) {
  // The base class must store the flag before applyLook reads it.
  os::ui::TableViewCell::setSelected(selected, animated);
  applyLook();
}

void ZELTPrivilegeMenuCell::layoutSubviews() {
  os::ui::TableViewCell::layoutSubviews();
  // The box spans the full width from y 3 to y 35, whatever the row's height; the 3 points above
  // it keep neighbouring boxes apart.
  const os::ui::Rect frame(0, 3, contentView()->frame().size.width, 32);
  // The box is added before the label, which has to lie over it.
  contentView()->addSubview(bgView());
  bgView()->setFrame(frame);
  contentView()->addSubview(categoryTitleLabel());
  categoryTitleLabel()->setFrame(frame);
  applyLook();
}

// Derives both colours from the flag alone, so it can be repeated at any time and a reused row
// does not keep the colours of its former use.
void ZELTPrivilegeMenuCell::applyLook() {
  bgView()->setBackgroundColor(isSelected() ? ZELTStoreColors::teal()
                                            : ZELTStoreColors::lightGrey());
  categoryTitleLabel()->setTextColor(isSelected() ? os::ui::Color::whiteColor()
                                                  : ZELTStoreColors::teal());
}
