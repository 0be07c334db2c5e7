/*
 * Shows gifts as a grid of chips on a card that fits their number. show() presents a provisional
 * frame and asks for layout; the first layout pass that finds gifts builds the chips and resizes
 * the card. Chips are built once, so the gift array has to be set before that pass.
 */
#include "channel/store/ZELTOptionalGiftView.h"

#include <cmath>

#include "channel/store/ZELTStoreColors.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/ui/Application.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"

namespace {

constexpr double kChooserBlurAlpha = 0.5;
// The pitch is a chip of 45 plus a gap of 5.
constexpr double kChip = 45, kPitch = 50, kInset = 10;

}  // namespace

ZELTOptionalGiftView::ZELTOptionalGiftView() { setBackgroundColor(ZELTStoreColors::teal()); }

void ZELTOptionalGiftView::show() {
  OS_DCHECK_ON_MAIN();
  const double H = os::ui::Screen::mainScreen().bounds().size.height;
  // This size lasts only until the layout pass, unless there are no gifts.
  if (!presentOnKeyWindow(os::ui::Rect(10, H - 165, 165, 100), KeyWindowUse::AsItIs,
                          kChooserBlurAlpha)) {
    return;
  }
  if (auto window = os::ui::Application::sharedInstance().keyWindow()) {
    setCenter(window->center());
  }
  layer()->setCornerRadius(12);
  setNeedsLayout();
}

void ZELTOptionalGiftView::layoutSubviews() {
  ZELTStoreScreen::layoutSubviews();
  const std::size_t n = giftArray_.size();
  // An empty list leaves the flag unset, so a later pass with gifts can still build the chips.
  if (n == 0 || chipsBuilt_) return;
  chipsBuilt_ = true;
  for (std::size_t i = 0; i < n; ++i) {
    // Gift 4 falls in column 1, row 1, at (60, 60).
    auto chip = ZELTFixBtn::make(
        os::ui::Rect(kInset + kPitch * static_cast<double>(i % 3),
                     kInset + kPitch * std::floor(static_cast<double>(i) / 3), kChip, kChip));
    addSubview(chip);
    chip->setModel(giftArray_[i]);
    chip->addTarget(
        this,
        [this](os::ui::Control& sender, const os::ui::Event*) {
          ClickBtn(static_cast<ZELTFixBtn&>(sender));
        },
        os::ui::kControlEventTouchUpInside);
  }
  const double columns = static_cast<double>(std::min<std::size_t>(n, 3));
  const double rows = std::ceil(static_cast<double>(n) / 3);
  const os::ui::Point centre = superview() ? superview()->center() : center();
  // Four gifts make 3 columns and 2 rows, so 165 x 115. The 15 is both insets less the gap after
  // the last chip.
  setFrame(os::ui::Rect(0, 0, 15 + kPitch * columns, 15 + kPitch * rows));
  setCenter(centre);
}

void ZELTOptionalGiftView::ClickBtn(ZELTFixBtn& chip) {
  // Removal may drop the last other owner of the card, and chooseBlock_ is a member still needed
  // afterwards.
  auto keep = shared_from_this();
  auto picked = chip.model();
  removeScreen();
  if (chooseBlock_) chooseBlock_(picked);
}

void ZELTOptionalGiftView::dissmiss() { removeScreen(); }
