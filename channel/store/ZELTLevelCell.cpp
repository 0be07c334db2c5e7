/*
 * Builds the row once in the constructor from metrics taken for the main screen's size at that
 * moment, then refills it through setModel whenever the row is to show another gift. The button,
 * name label and chip strip are created on first use by their accessors, so layout and refilling
 * work on the same instances. setModel keeps the gift in model_; a tap on the button reaches
 * toCharge, which reads that gift and hands the order to ZELTStoreServer with the cell's user
 * info. The countdown label is only created and placed here.
 */
#include "channel/store/ZELTLevelCell.h"

#include "channel/ZELTDataFormat.h"
#include "channel/store/ZELTFixBtn.h"
#include "channel/store/ZELTStoreColors.h"
#include "channel/store/ZELTStoreNotifications.h"
#include "channel/store/ZELTStoreResources.h"
#include "channel/store/ZELTStoreServer.h"
#include "os/base/Describe.h"
#include "os/base/DisplayText.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/text/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Screen.h"

namespace {

// Takes channels on the 0 to 255 scale and divides them down to 0 to 1, so 241 becomes about
// 0.945. The colour is opaque.
os::ui::Color rgb(double r, double g, double b) {
  return os::ui::Color::colorWithRed(r / 255.0, g / 255.0, b / 255.0, 1);
}

std::shared_ptr<os::ui::Label> boldCentredLabel() {
  auto label = std::make_shared<os::ui::Label>();
  label->setFont(os::text::Font::boldSystemFontOfSize(12));
  label->setNumberOfLines(0);
  label->setTextAlignment(os::ui::TextAlignment::Center);
  label->setTextColor(os::ui::Color::blackColor());
  return label;
}

}  // namespace

ZELTLevelCell::ZELTLevelCell(ZELTStoreLayout layout, os::ui::TableViewCellStyle style,
                             std::string reuseIdentifier)
    : os::ui::TableViewCell(style, std::move(reuseIdentifier)),
      layout_(layout),
      metrics_(
          ZELTLevelStoreMetrics::forLayout(layout, os::ui::Screen::mainScreen().bounds().size)) {
  setSelectionStyle(os::ui::TableViewCellSelectionStyle::None);
  contentView()->setBackgroundColor(os::ui::Color::whiteColor());
  setupUI();
}

void ZELTLevelCell::setupUI() {
  auto outer = std::make_shared<os::ui::View>(metrics_.outerBox);
  outer->layer()->setCornerRadius(4);
  outer->setBackgroundColor(rgb(241, 241, 241));
  contentView()->addSubview(outer);
  // The white box is a sibling added after the grey one, so it draws on top and the grey shows
  // only where the white does not cover it. The remaining parts go into the white box, so their
  // metrics are in its coordinates.
  auto inner = std::make_shared<os::ui::View>(metrics_.innerBox);
  inner->layer()->setCornerRadius(4);
  inner->setBackgroundColor(os::ui::Color::whiteColor());
  contentView()->addSubview(inner);

  nameLabel()->setFrame(metrics_.nameLabel);
  inner->addSubview(nameLabel());
  timeLabel_ = boldCentredLabel();
  timeLabel_->setFrame(metrics_.timeLabel);
  inner->addSubview(timeLabel_);
  auto arrow = std::make_shared<os::ui::ImageView>(metrics_.arrow);
  arrow->setImage(ZELTStoreResources::bundleImage("arrow"));
  inner->addSubview(arrow);
  buyBtn()->setFrame(metrics_.buyBtn);
  inner->addSubview(buyBtn());
  fixView()->setFrame(metrics_.fixView);
  inner->addSubview(fixView());
}

std::shared_ptr<os::ui::Label> ZELTLevelCell::nameLabel() {
  if (!nameLabel_) nameLabel_ = boldCentredLabel();
  return nameLabel_;
}

std::shared_ptr<os::ui::Button> ZELTLevelCell::buyBtn() {
  if (!buyBtn_) {
    buyBtn_ = os::ui::Button::buttonWithType(os::ui::ButtonType::Custom);
    buyBtn_->titleLabel()->setFont(os::text::Font::systemFontOfSize(12));
    buyBtn_->setTitleColor(os::ui::Color::whiteColor(), os::ui::kControlStateNormal);
    buyBtn_->layer()->setMasksToBounds(true);
    buyBtn_->layer()->setCornerRadius(4);
    // The handler captures the bare pointer because the cell owns the button: a shared pointer to
    // the cell stored here would form a cycle and keep both alive.
    buyBtn_->addTarget(
        this, [this](os::ui::Control&, const os::ui::Event*) { toCharge(); },
        os::ui::kControlEventTouchUpInside);
  }
  return buyBtn_;
}

std::shared_ptr<os::ui::View> ZELTLevelCell::fixView() {
  if (!fixView_) fixView_ = std::make_shared<os::ui::View>();
  return fixView_;
}

void ZELTLevelCell::setModel(std::shared_ptr<ZELTLevelModel> model) {
  OS_DCHECK_ON_MAIN();
  model_ = std::move(model);
  // Stands in for the fields when the model is null, so the row is cleared by the same path
  // instead of keeping the previous gift's price, name and chips.
  const os::Value none;
  const os::Value& money = model_ ? model_->money : none;
  buyBtn()->setTitle(os::displayFormat("%@元购买", money), os::ui::kControlStateNormal);
  // Only the text "1" counts as bought; other values, a missing one included, leave the button
  // teal and tappable. Colour and interaction are both set on each call, because the row may have
  // shown a bought gift before.
  const bool bought = model_ && os::describe(model_->is_buy) == "1";
  buyBtn()->setBackgroundColor(bought ? rgb(181, 181, 181) : ZELTStoreColors::teal());
  buyBtn()->setUserInteractionEnabled(!bought);
  nameLabel()->setText(ZELTDataFormat::displayText(model_ ? model_->good_name : none));
  itemsArray_ = ZELTDataFormat::arrayWithJsonString(model_ ? model_->items : none);
  // Items that do not parse to an array become an empty one, so the loop below adds no chips.
  if (!itemsArray_.isArray()) itemsArray_ = os::Value::array({});
  // Walks a copy of the list, since removing a chip changes the strip's own subviews and would
  // upset the iteration.
  for (const auto& chip : std::vector<os::ui::ViewPtr>(fixView()->subviews())) {
    chip->removeFromSuperview();
  }
  const double h = fixView()->frame().size.height;
  for (std::size_t i = 0; i < itemsArray_.count(); ++i) {
    auto chip = ZELTFixBtn::make();
    // Chips are squares as high as the strip, one pitch of height plus gap apart. With a height of
    // 40, a gap of 10 and a start of 5, they would stand at x 5, 55 and 105.
    chip->setFrame(os::ui::Rect(
        (h + metrics_.chipGap) * static_cast<double>(i) + metrics_.chipStart, 0, h, h));
    fixView()->addSubview(chip);
    chip->setModel(ZELTFixedGiftModel::modelWithDictionary(itemsArray_[i]));
  }
}

void ZELTLevelCell::toCharge() {
  OS_DCHECK_ON_MAIN();
  // The notice names the gift this tap was for, even when the row shows
  // another one by the time the reply arrives.
  auto model = model_ ? model_ : std::make_shared<ZELTLevelModel>();
  // goodId carries the id as text, while modelGoodId, goodName and money pass on the model's
  // values as they are.
  ZELTStoreServer::placeOrder(userInfo_, {.path = "charge/levelorder",
                                          .goodId = os::describe(model->good_id),
                                          .remark = std::nullopt,
                                          .notificationName = ZELTLEVELPAYNotification,
                                          .goodName = model->good_name,
                                          .modelGoodId = model->good_id,
                                          .money = model->money});
}
