/*
 * Shows one prize of the turntable and, on a tap, a short-lived label with the prize's name.
 * make() creates the cell and then adds the subviews, setModel fills in picture and amount, and
 * tapCellView reads the name from the stored model. Tips are added to the wheel and not to the
 * cell, so the cell keeps them in tipsArray_ to be able to take them away again.
 */
#include "channel/store/ZELTTurnCellView.h"

#include "channel/ZELTDataFormat.h"
#include "channel/store/ZELTStoreResources.h"
#include "os/base/Describe.h"
#include "os/base/DisplayText.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/text/AttributedString.h"
#include "os/text/Font.h"
#include "os/text/Shadow.h"
#include "os/ui/Application.h"

ZELTTurnCellView::ZELTTurnCellView(const os::ui::Rect& frame) : os::ui::View(frame) {}

std::shared_ptr<ZELTTurnCellView> ZELTTurnCellView::make(const os::ui::Rect& frame) {
  auto cell = std::make_shared<ZELTTurnCellView>(frame);
  cell->commonInit();
  return cell;
}

void ZELTTurnCellView::commonInit() {
  icon()->setFrame(os::ui::Rect(22, 40, 36, 36));
  addSubview(icon());
  num()->setFrame(os::ui::Rect(0, 70, 80, 12));
  addSubview(num());
  selectBtn_ = os::ui::Button::buttonWithType(os::ui::ButtonType::Custom);
  selectBtn_->setFrame(os::ui::Rect(-2, 20, 85, 75));
  selectBtn_->setBackgroundImage(ZELTStoreResources::bundleImage("turnablechoose"),
                                 os::ui::kControlStateSelected);
  // The cell owns the button, so a strong pointer to the cell in this action would form a cycle;
  // it captures plain this instead.
  selectBtn_->addTarget(
      this, [this](os::ui::Control& sender, const os::ui::Event*) { tapCellView(sender); },
      os::ui::kControlEventTouchUpInside);
  // Added last, so the button lies over the picture and the amount and receives the taps.
  addSubview(selectBtn_);
}

std::shared_ptr<os::ui::ImageView> ZELTTurnCellView::icon() {
  if (!icon_) icon_ = std::make_shared<os::ui::ImageView>();
  return icon_;
}

std::shared_ptr<os::ui::Label> ZELTTurnCellView::num() {
  if (!num_) {
    num_ = std::make_shared<os::ui::Label>();
    num_->setTextColor(os::ui::Color::whiteColor());
    num_->setTextAlignment(os::ui::TextAlignment::Center);
    num_->setFont(os::text::Font::boldSystemFontOfSize(10));
  }
  return num_;
}

void ZELTTurnCellView::setModel(std::shared_ptr<ZELTTurnTableModel> model) {
  OS_DCHECK_ON_MAIN();
  // A null model is replaced by an empty one, so the lines below can read it unchecked and the
  // previous prize does not stay on show.
  model_ = model ? std::move(model) : std::make_shared<ZELTTurnTableModel>();
  ZELTStoreResources::loadRemoteIcon(icon(), model_->icon);
  const std::string amount = os::displayFormat("×%@", model_->amount);
  num()->setText(amount);
  // The same text again, with a dark shadow over its whole length; the
  // label's own look (white, centred, bold 10) goes with it.
  os::text::Shadow shadow;
  shadow.shadowColor = os::ui::Color::blackColor();
  shadow.shadowBlurRadius = 1;
  shadow.shadowOffset = {-1, 1};
  os::text::ParagraphStyle centred;
  centred.alignment = os::text::TextAlignment::Center;
  // Font, colour and alignment are repeated as attributes and the first two are read back from the
  // label, so a change to its look in num() carries over here.
  num()->setAttributedText(os::text::AttributedString(
      amount, {{os::text::kFontAttributeName, num()->font()},
               {os::text::kForegroundColorAttributeName, num()->textColor()},
               {os::text::kParagraphStyleAttributeName, centred},
               {os::text::kShadowAttributeName, shadow}}));
}

void ZELTTurnCellView::tapCellView(os::ui::Control& sender) {
  OS_DCHECK_ON_MAIN();
  removeTips();
  auto tip = std::make_shared<os::ui::Label>();
  tip->setTransform(os::ui::AffineTransform());
  tip->setTextColor(os::ui::Color::whiteColor());
  tip->setTextAlignment(os::ui::TextAlignment::Center);
  tip->setBackgroundColor(os::ui::Color::colorWithRed(0, 0, 0, 0.5));
  // The name as the model holds it: a missing name is an empty tip.
  const os::Value name = model_ ? model_->name : os::Value();
  tip->setText(ZELTDataFormat::displayText(name));
  tip->setFont(os::text::Font::systemFontOfSize(10));
  tip->setClipsToBounds(true);
  tip->layer()->setCornerRadius(4);
  // Needs the text and font set above, and must come before the frame is read for the tip's size.
  tip->sizeToFit();
  const bool portrait =
      os::ui::isPortrait(os::ui::Application::sharedInstance().statusBarOrientation());
  const os::ui::Point origin = sender.convertRectToView(sender.bounds(), nullptr).origin;
  const os::ui::Size fitted = tip->frame().size;
  // With the button at (300, 200) in the window, the tip starts at (140, 180) in landscape and at
  // (280, 40) in portrait. A fitted size of 40 x 12 becomes 50 x 17, which leaves a margin around
  // the centred text.
  tip->setFrame(os::ui::Rect(portrait ? origin.x - 20 : origin.x - 160,
                             portrait ? origin.y - 160 : origin.y - 20, fitted.width + 10,
                             fitted.height + 5));
  // The sender's superview is this sector; its parent is the wheel.
  auto sector = sender.superview();
  auto wheel = sector ? sector->superview() : nullptr;
  // A sector without a parent shows no tip.
  if (wheel) wheel->addSubview(tip);
  tipsArray_.push_back(tip);
  auto self = std::static_pointer_cast<ZELTTurnCellView>(shared_from_this());
  // The block holds the cell, so a sector dropped within that second still lives long enough to
  // take its tip off the wheel.
  os::dispatch::mainQueue()->after(kTipLifetime, [self] { self->removeTips(); });
}

void ZELTTurnCellView::removeTips() {
  for (const auto& tip : tipsArray_) tip->removeFromSuperview();
}
