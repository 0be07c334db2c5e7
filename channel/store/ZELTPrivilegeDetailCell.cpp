/*
 * Draws one tile of a privilege grid from views that are made when first asked for. The setters
 * store a text and pass it straight to its view, so a tile can be filled before it has ever been
 * laid out. Layout puts the views in place and then colours them, and a change of selection
 * colours them again. Both paths end in applyLook, which reads nothing but the selected flag.
 */
#include "channel/store/ZELTPrivilegeDetailCell.h"

#include <algorithm>

#include "channel/store/ZELTStoreColors.h"
#include "channel/store/ZELTStoreResources.h"
#include "os/text/Font.h"
#include "os/ui/Screen.h"

// The kind is kept as a pointer, so it must outlive the tile; the records from
// ZELTPrivilegeKind::gm() and vip() are statics and do.
ZELTPrivilegeDetailCell::ZELTPrivilegeDetailCell(const ZELTPrivilegeKind& kind,
                                                 const os::ui::Rect& frame)
    : os::ui::CollectionViewCell(frame), kind_(&kind) {
  contentView()->setBackgroundColor(os::ui::Color::whiteColor());
}

std::shared_ptr<os::ui::ImageView> ZELTPrivilegeDetailCell::bgView() {
  if (!bgView_) {
    bgView_ = std::make_shared<os::ui::ImageView>();
    bgView_->setUserInteractionEnabled(true);
    bgView_->setClipsToBounds(true);
    bgView_->layer()->setCornerRadius(4);
    bgView_->setBackgroundColor(ZELTStoreColors::lightGrey());
  }
  return bgView_;
}

std::shared_ptr<os::ui::ImageView> ZELTPrivilegeDetailCell::icon() {
  if (!icon_) icon_ = std::make_shared<os::ui::ImageView>();
  return icon_;
}

std::shared_ptr<os::ui::Label> ZELTPrivilegeDetailCell::name() {
  if (!name_) {
    name_ = std::make_shared<os::ui::Label>();
    name_->setFont(os::text::Font::systemFontOfSize(10));
    name_->setNumberOfLines(0);
    name_->setTextAlignment(os::ui::TextAlignment::Left);
  }
  return name_;
}

std::shared_ptr<os::ui::Label> ZELTPrivilegeDetailCell::num() {
  if (!num_) {
    num_ = std::make_shared<os::ui::Label>();
    num_->setFont(os::text::Font::systemFontOfSize(8));
    num_->setTextAlignment(os::ui::TextAlignment::Center);
    num_->setClipsToBounds(true);
    num_->layer()->setCornerRadius(5);
  }
  return num_;
}

std::shared_ptr<os::ui::ImageView> ZELTPrivilegeDetailCell::albuy() {
  if (!albuy_) {
    albuy_ = std::make_shared<os::ui::ImageView>();
    albuy_->setUserInteractionEnabled(true);
    albuy_->setImage(ZELTStoreResources::bundleImage("albuy"));
  }
  return albuy_;
}

void ZELTPrivilegeDetailCell::setIconUrl(std::string iconUrl) {
  iconUrl_ = std::move(iconUrl);
  ZELTStoreResources::loadRemoteIcon(icon(), os::Value(iconUrl_));
}

void ZELTPrivilegeDetailCell::setGiftName(std::string giftName) {
  giftName_ = std::move(giftName);
  name()->setText(giftName_);
}

void ZELTPrivilegeDetailCell::setGiftNum(std::string giftNum) {
  giftNum_ = std::move(giftNum);
  num()->setText(giftNum_);
}

void ZELTPrivilegeDetailCell::setSelected(bool selected) {
  // The base class stores the flag first, because applyLook reads it back through isSelected().
  os::ui::CollectionViewCell::setSelected(selected);
  applyLook();
}

void ZELTPrivilegeDetailCell::layoutSubviews() {
  os::ui::CollectionViewCell::layoutSubviews();
  const os::ui::Size screen = os::ui::Screen::mainScreen().bounds().size;
  // M is the longer screen side and m the shorter, whatever the orientation, so the scaled sizes
  // survive a rotation. On a 375 x 667 screen both factors are 1: the count is 45 wide, and the
  // stamp is 45 x 28, with its right edge 2 and its bottom edge 20 from the tile's edges.
  const double M = std::max(screen.width, screen.height);
  const double m = std::min(screen.width, screen.height);
  const os::ui::Rect content = contentView()->frame();
  const double cw = content.size.width, ch = content.size.height;
  auto& cv = *contentView();
  // The background goes in before the others, which are to lie over it.
  cv.addSubview(bgView());
  bgView()->setFrame(content);
  cv.addSubview(icon());
  icon()->setFrame(os::ui::Rect(0, 15, 36, 36));
  cv.addSubview(name());
  name()->setFrame(os::ui::Rect(40, 5, cw - 40, 40));
  cv.addSubview(num());
  // Takes its x from the name's frame, so the name must be placed first.
  num()->setFrame(os::ui::Rect(name()->frame().origin.x, 45, 45 * M / 667, 15));
  cv.addSubview(albuy());
  albuy()->setFrame(
      os::ui::Rect(cw - 45 * M / 667 - 2, ch - 28 * M / 667 - 20, 45 * M / 667, 28 * m / 375));
  applyLook();
}

void ZELTPrivilegeDetailCell::applyLook() {
  const bool on = isSelected();
  bgView()->setBackgroundColor(on ? ZELTStoreColors::teal() : ZELTStoreColors::lightGrey());
  name()->setTextColor(on ? os::ui::Color::whiteColor() : ZELTStoreColors::teal());
  num()->setTextColor(on ? ZELTStoreColors::teal() : os::ui::Color::whiteColor());
  num()->setBackgroundColor(on ? os::ui::Color::whiteColor() : ZELTStoreColors::teal());
}
