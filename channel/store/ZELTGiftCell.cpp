/*
 * Draws one gift pack as a table cell and places the order for it. setModel rebuilds the chip row
 * from the pack; for a customisable pack the user fills empty slots through a chooser, and
 * choose() moves gifts between the list still on offer and the list already picked. A tap on the
 * buy button makes remark() join the ids of the pack and its gifts, and the order goes out once
 * that text is complete. The lists belong to the current pack, so setModel must reset them
 * whenever a cell is reused. Work on the cell happens on the main thread.
 */
#include "channel/store/ZELTGiftCell.h"

#include <algorithm>

#include "channel/ZELTDataFormat.h"
#include "channel/ZELTProgressHUD.h"
#include "channel/store/ZELTStoreNotifications.h"
#include "channel/store/ZELTStoreResources.h"
#include "channel/store/ZELTStoreServer.h"
#include "channel/store/ZELTStoreTexts.h"
#include "os/base/Describe.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/text/Font.h"
#include "os/ui/Screen.h"

namespace {

// A value that is not an array gives an empty list. Each call makes new model objects, so gifts
// from two calls are different pointers even for the same data, which matters because choose()
// compares pointers.
ZELTGiftCell::Gifts giftsOf(const os::Value& list) {
  ZELTGiftCell::Gifts gifts;
  if (!list.isArray()) return gifts;
  for (std::size_t i = 0; i < list.count(); ++i) {
    gifts.push_back(ZELTFixedGiftModel::modelWithDictionary(list[i]));
  }
  return gifts;
}

}  // namespace

// The sizes are taken from the screen once, at construction. The model stays null until setModel
// is called, so the cell starts with an empty chip row.
ZELTGiftCell::ZELTGiftCell(ZELTStoreLayout layout, os::ui::TableViewCellStyle style,
                           std::string reuseIdentifier)
    : os::ui::TableViewCell(style, std::move(reuseIdentifier)),
      layout_(layout),
      metrics_(
          ZELTTimeStoreMetrics::forLayout(layout, os::ui::Screen::mainScreen().bounds().size)) {
  setSelectionStyle(os::ui::TableViewCellSelectionStyle::None);
  auto content = contentView();
  content->setBackgroundColor(os::ui::Color::whiteColor());
  content->setClipsToBounds(true);
  content->layer()->setCornerRadius(4);

  nameLabel_ = std::make_shared<os::ui::Label>();
  nameLabel_->setFont(os::text::Font::boldSystemFontOfSize(metrics_.nameFontSize));
  nameLabel_->setTextColor(os::ui::Color::blackColor());
  nameLabel_->setTextAlignment(os::ui::TextAlignment::Left);
  // Zero means no limit on lines, so a long pack name wraps within its frame.
  nameLabel_->setNumberOfLines(0);
  content->addSubview(nameLabel_);

  fixImage_ = std::make_shared<os::ui::ImageView>(metrics_.fixImage);
  fixImage_->setImage(ZELTStoreResources::bundleImage("fixbg"));
  auto tag = std::make_shared<os::ui::Label>(
      os::ui::Rect(0, 0, metrics_.fixImage.size.width, metrics_.fixImage.size.height));
  tag->setText("私人定制");
  tag->setFont(os::text::Font::boldSystemFontOfSize(8));
  tag->setTextColor(os::ui::Color::whiteColor());
  tag->setTextAlignment(os::ui::TextAlignment::Center);
  fixImage_->addSubview(tag);
  content->addSubview(fixImage_);

  auto arrow = std::make_shared<os::ui::ImageView>(metrics_.arrow);
  arrow->setImage(ZELTStoreResources::bundleImage("arrow"));
  content->addSubview(arrow);

  buyBtn_ = os::ui::Button::buttonWithType(os::ui::ButtonType::Custom);
  buyBtn_->setFrame(metrics_.buyBtn);
  buyBtn_->setBackgroundImage(ZELTStoreResources::bundleImage("tobuy"),
                              os::ui::kControlStateNormal);
  buyBtn_->addTarget(
      this, [this](os::ui::Control&, const os::ui::Event*) { toCharge(); },
      os::ui::kControlEventTouchUpInside);
  content->addSubview(buyBtn_);

  // Holds the chips, and its height sets their side length. setModel empties it completely, so
  // nothing permanent should be added to it.
  fixView_ = std::make_shared<os::ui::View>(metrics_.fixView);
  content->addSubview(fixView_);
}

// The chooser is shown apart from the cell, so it is closed here and does not stay up after the
// cell it serves is gone.
ZELTGiftCell::~ZELTGiftCell() {
  if (alert_) alert_->dissmiss();
}

// Chips are squares as high as the row, and x is their left edge within it.
std::shared_ptr<ZELTFixBtn> ZELTGiftCell::addChip(
    double x, const std::shared_ptr<ZELTFixedGiftModel>& model) {
  const double h = fixView_->frame().size.height;
  auto chip = ZELTFixBtn::make();
  chip->setFrame(os::ui::Rect(x, 0, h, h));
  fixView_->addSubview(chip);
  chip->setModel(model);
  return chip;
}

// Fills the cell for a new pack and clears all that the last one left behind. A null model is
// replaced by an empty one, so the code below can read its fields without checks.
void ZELTGiftCell::setModel(std::shared_ptr<ZELTTimeStoreModel> model) {
  OS_DCHECK_ON_MAIN();
  model_ = model ? std::move(model) : std::make_shared<ZELTTimeStoreModel>();
  // Loops over a copy, because removing a view changes the list being walked.
  for (const auto& view : std::vector<os::ui::ViewPtr>(fixView_->subviews())) {
    view->removeFromSuperview();
  }
  // The value is compared as text, so a number 1 and a string "1" both count as bought. A bought
  // pack gets the other picture and its button stops taking touches.
  const bool bought = os::describe(model_->is_buy) == "1";
  buyBtn_->setBackgroundImage(ZELTStoreResources::bundleImage(bought ? "giftget" : "tobuy"),
                              os::ui::kControlStateNormal);
  buyBtn_->setUserInteractionEnabled(!bought);

  // "1" means fixed gifts plus slots to fill, and "2" means a pack with nothing to choose; any
  // other value leaves the row without chips.
  const std::string kind = os::describe(model_->is_all_fixed);
  nameLabel_->setText(ZELTDataFormat::displayText(model_->gift_name));
  fixImage_->setHidden(kind == "2");
  nameLabel_->setFrame(kind == "2" ? metrics_.nameFixedPack : metrics_.nameOtherPack);

  // The gifts still open to choice. It shrinks as slots are filled and grows again when a slot's
  // gift is replaced.
  giftModelArray_ = giftsOf(model_->optional_gift);
  fixDataArray_.clear();
  showPlus_ = false;
  const Gifts fixed = giftsOf(model_->fixed_gift);
  const double h = fixView_->frame().size.height;
  // Chips are evenly spaced: with a height of 40, a gap of 5 and a start of 10, index 2 lands at
  // 45 * 2 + 10 = 100.
  auto x = [&](std::size_t i, double start) {
    return (h + metrics_.chipGap) * static_cast<double>(i) + start;
  };
  if (kind == "1") {
    showPlus_ = !fixed.empty();
    std::shared_ptr<ZELTFixBtn> lastFixed;
    for (std::size_t i = 0; i < fixed.size(); ++i) {
      lastFixed = addChip(x(i, metrics_.fixedChipStart), fixed[i]);
    }
    // The plus sign stands between fixed gifts and slots, so it needs at least one fixed gift;
    // that also guarantees lastFixed is set.
    if (showPlus_) {
      auto plus = std::make_shared<os::ui::ImageView>(os::ui::Rect(
          lastFixed->frame().origin.x + lastFixed->frame().size.width + metrics_.plusGap,
          (h - 20) / 2, metrics_.plusSide, metrics_.plusSide));
      plus->setImage(ZELTStoreResources::bundleImage("plusimg"));
      fixView_->addSubview(plus);
    }
    const std::size_t slots = static_cast<std::size_t>(model_->optionalCount());
    for (std::size_t j = 0; j < slots; ++j) {
      // Slots continue the index of the fixed chips but use their own start, which can leave room
      // for the plus sign. With two fixed gifts the first slot has index 2. Its empty model marks
      // it as unfilled.
      auto slot = addChip(x(fixed.size() + j, metrics_.slotChipStart),
                          std::make_shared<ZELTFixedGiftModel>());
      slot->addTarget(
          this,
          [this](os::ui::Control& sender, const os::ui::Event*) {
            clickFixBtn(static_cast<ZELTFixBtn&>(sender));
          },
          os::ui::kControlEventTouchUpInside);
    }
  } else if (kind == "2") {
    Gifts gifts = fixed;
    // Limited to the gifts that exist: a count of 3 with two optional gifts takes two, and the
    // insert below stays within the array.
    const std::size_t optional =
        std::min(static_cast<std::size_t>(model_->optionalCount()), giftModelArray_.size());
    gifts.insert(gifts.end(), giftModelArray_.begin(), giftModelArray_.begin() + optional);
    for (std::size_t i = 0; i < gifts.size(); ++i) {
      addChip(x(i, metrics_.fixedChipStart), gifts[i]);
      // Kept in the same order as the chips, since remark() lists a fixed pack's gifts from here.
      fixDataArray_.push_back(gifts[i]);
    }
  }
  // A chooser still open offers the previous pack's gifts, so it is closed and the old picks are
  // dropped.
  if (alert_) alert_->dissmiss();
  chooseModelArray_.clear();
}

void ZELTGiftCell::clickFixBtn(ZELTFixBtn& slot) {
  OS_DCHECK_ON_MAIN();
  if (giftModelArray_.empty()) return;  // nothing left to pick, and no way out of an empty chooser
  alert_ = std::make_shared<ZELTOptionalGiftView>();
  alert_->setGiftArray(giftModelArray_);
  // The cell holds the chooser and the chooser holds the block, so a strong reference to the cell
  // would form a cycle. If the cell or the slot is gone when a gift is picked, the pick is
  // ignored.
  std::weak_ptr<ZELTFixBtn> weakSlot =
      std::static_pointer_cast<ZELTFixBtn>(slot.shared_from_this());
  std::weak_ptr<ZELTGiftCell> weakSelf = std::static_pointer_cast<ZELTGiftCell>(shared_from_this());
  alert_->setChooseBlock([weakSelf, weakSlot](const std::shared_ptr<ZELTFixedGiftModel>& picked) {
    auto self = weakSelf.lock();
    auto slotChip = weakSlot.lock();
    if (self && slotChip && picked) self->choose(*slotChip, picked);
  });
  alert_->show();
}

// Keeps each optional gift in one list at a time. With A and B on offer, picking A leaves B on
// offer; picking B in the same slot then puts A back at the end of the offer. A slot whose model
// has a nil mid has nothing to give back.
void ZELTGiftCell::choose(ZELTFixBtn& slot, const std::shared_ptr<ZELTFixedGiftModel>& picked) {
  if (auto current = slot.model(); current && !current->mid.isNil()) {
    std::erase(chooseModelArray_, current);
    giftModelArray_.push_back(current);
  }
  chooseModelArray_.push_back(picked);
  std::erase(giftModelArray_, picked);
  slot.setModel(picked);
}

// Joins the ids with bars: pack 7 with fixed gifts 1 and 2 and pick 5 gives "7|1|2|5". Picks
// follow the order they were made in, not the slots' order. Returns nothing while a customisable
// pack has unfilled slots.
std::optional<std::string> ZELTGiftCell::remark() const {
  std::string text = os::describe(model_->good_id);
  if (os::describe(model_->is_all_fixed) == "1") {
    if (static_cast<long>(chooseModelArray_.size()) != model_->optionalCount()) return std::nullopt;
    for (const auto& gift : giftsOf(model_->fixed_gift)) {
      text = os::format("%@|%@", text, gift->mid);
    }
    for (const auto& gift : chooseModelArray_) text = os::format("%@|%@", text, gift->mid);
  } else {
    for (const auto& gift : fixDataArray_) text = os::format("%@|%@", text, gift->mid);
  }
  return text;
}

// Does nothing before the first setModel. An incomplete choice shows an error and sends no order.
void ZELTGiftCell::toCharge() {
  OS_DCHECK_ON_MAIN();
  if (!model_) return;
  const auto unpadded = remark();
  if (!unpadded) {
    ZELTProgressHUD::showErrorWithStatus(os::Value("请选择定制礼包"));
    return;
  }
  const std::string remarkText = ZELTStoreTexts::paddedRemark(*unpadded);
  // The notice names the pack this tap was for.
  ZELTStoreServer::placeOrder(userInfo_, {.path = "charge/order",
                                          .goodId = os::describe(model_->good_id),
                                          .remark = remarkText,
                                          .notificationName = ZELTGIFTPAYNotification,
                                          .goodName = model_->gift_name,
                                          .modelGoodId = model_->good_id,
                                          .money = model_->gift_money});
}
