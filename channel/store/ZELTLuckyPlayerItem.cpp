/*
 * Builds a square gift tile and fills it from a gift model. The views are created once, and
 * setModel() then starts the icon load and fits the label to the measured text, so a tile can take
 * another model without new views. The label is added after the picture and is therefore drawn
 * over it when the text wraps.
 */
#include "channel/store/ZELTLuckyPlayerItem.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "channel/store/ZELTStoreResources.h"
#include "channel/store/ZELTStoreTexts.h"
#include "os/base/Describe.h"
#include "os/text/Font.h"
#include "os/text/StringDrawing.h"

ZELTLuckyPlayerItem::ZELTLuckyPlayerItem() = default;

std::shared_ptr<ZELTLuckyPlayerItem> ZELTLuckyPlayerItem::make() {
  auto tile = std::make_shared<ZELTLuckyPlayerItem>();
  tile->p_setUI();
  return tile;
}

void ZELTLuckyPlayerItem::p_setUI() {
  if (backbg_) return;
  backbg_ = std::make_shared<os::ui::View>(os::ui::Rect(0, 0, kSide, kSide));
  backbg_->setBackgroundColor(os::ui::Color::colorWithRed(1, 1, 1, 0.3));
  backbg_->layer()->setCornerRadius(4);
  backbg_->setClipsToBounds(true);
  addSubview(backbg_);
  icon_ = std::make_shared<os::ui::ImageView>(os::ui::Rect(12, 5, 60, 60));
  icon_->setContentMode(os::ui::ContentMode::ScaleAspectFit);
  addSubview(icon_);
  name_ = std::make_shared<os::ui::Label>(os::ui::Rect(0, 0, kSide, 10));
  name_->setNumberOfLines(0);
  name_->setFont(os::text::Font::systemFontOfSize(10));
  name_->setTextAlignment(os::ui::TextAlignment::Center);
  name_->setTextColor(os::ui::Color::blackColor());
  addSubview(name_);
}

void ZELTLuckyPlayerItem::setModel(std::shared_ptr<ZELTFixedGiftModel> model) {
  model_ = std::move(model);
  // A null model is stored, but the icon and the text stay as they were.
  if (!model_) return;
  ZELTStoreResources::loadRemoteIcon(icon_, model_->icon);
  const std::string text = ZELTStoreTexts::prizeText(model_->name, model_->amount);
  name_->setText(text);
  // Measured with the label's own font size and width, so the wrapping matches what the label
  // draws.
  const os::ui::Rect measured = os::text::boundingRectWithSize(
      text, {kSide, DBL_MAX}, os::text::kStringDrawingUsesLineFragmentOrigin,
      {{os::text::kFontAttributeName, os::text::Font::systemFontOfSize(10)}});
  // A longer text grows upwards over the picture as far as the tile's top,
  // its last line cut there, so it never runs out of the tile.
  const double h = std::min(std::ceil(measured.size.height) + 2, kSide - 5);
  // The label ends 5 points above the tile's bottom: a measured height of 11.9 gives h = 14 and y
  // = 66, while the cap of 80 gives y = 0.
  name_->setFrame(os::ui::Rect(0, kSide - h - 5, kSide, h));
}
