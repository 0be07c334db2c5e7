/*
 * Shows the single prize of a one-spin on a fixed panel that build() lays out and setName and
 * setIconUrl fill afterwards, in either order. The setters reach the picture and the label through
 * getters that create them on first use, so they change the same views that build() placed.
 * setName takes its vertical position from the picture's frame, so build() has to run first, which
 * make() ensures. show() then centres the finished pop-up on the key window.
 */
#include "channel/store/ZELTTurnOneGiftPopView.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "channel/store/ZELTStoreResources.h"
#include "os/base/Describe.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/graphics/Image.h"
#include "os/text/Font.h"
#include "os/text/StringDrawing.h"
#include "os/ui/Application.h"
#include "os/ui/Button.h"
#include "os/ui/Window.h"

namespace {

// Also the lower limit of the name label, which setName cuts at this height.
constexpr double kBackgroundHeight = 200;
// The width at which the name wraps when measured; the label itself gets wider by its side
// padding.
constexpr double kNameWidthLimit = 200;

os::ui::Color nameColour() {
  return os::ui::Color::colorWithRed(238 / 255.0, 192 / 255.0, 118 / 255.0, 1);
}

}  // namespace

ZELTTurnOneGiftPopView::ZELTTurnOneGiftPopView() = default;

std::shared_ptr<ZELTTurnOneGiftPopView> ZELTTurnOneGiftPopView::make() {
  auto pop = std::make_shared<ZELTTurnOneGiftPopView>();
  pop->build();
  return pop;
}

void ZELTTurnOneGiftPopView::build() {
  auto background =
      std::make_shared<os::ui::ImageView>(os::ui::Rect(0, 0, kBackgroundWidth, kBackgroundHeight));
  background->setImage(ZELTStoreResources::bundleImage("onegiftbg"));
  addSubview(background);
  auto close = os::ui::Button::buttonWithType(os::ui::ButtonType::Custom);
  // Spans x 224 to 256: 4 points over the 228 wide background, the rest beside it, ending at
  // kWidth.
  close->setFrame(os::ui::Rect(224, 18, 32, 32));
  close->setBackgroundImage(ZELTStoreResources::bundleImage("onegiftclose"),
                            os::ui::kControlStateNormal);
  close->addTarget(
      this, [this](os::ui::Control&, const os::ui::Event*) { closeClick(); },
      os::ui::kControlEventTouchUpInside);
  addSubview(close);
  auto get = os::ui::Button::buttonWithType(os::ui::ButtonType::Custom);
  // 36 points stay free on each side: 228 - 72 = 156 wide, with its top at 200 - 55 = 145.
  get->setFrame(os::ui::Rect(36, kBackgroundHeight - 55, kBackgroundWidth - 72, 52));
  get->setBackgroundImage(ZELTStoreResources::bundleImage("onegiftget"),
                          os::ui::kControlStateNormal);
  get->addTarget(
      this, [this](os::ui::Control&, const os::ui::Event*) { giftgetBtnClick(); },
      os::ui::kControlEventTouchUpInside);
  addSubview(get);
  // Centred over the background at x (228 - 62) / 2 = 83. Its bottom edge, 32 + 62 = 94, is where
  // the name label starts, and setName reads that from this frame.
  iconImg()->setFrame(os::ui::Rect((kBackgroundWidth - 62) / 2, 32, 62, 62));
  iconImg()->setImage(ZELTStoreResources::bundleImage("onegifticonbg"));
  addSubview(iconImg());
  // A starting frame only; setName replaces it with one fitted to the text.
  nameLabel()->setFrame(os::ui::Rect(5, 94, kBackgroundWidth - 10, 12));
  addSubview(nameLabel());
}

std::shared_ptr<os::ui::ImageView> ZELTTurnOneGiftPopView::iconImg() {
  // Created once and then kept, so a picture set later lands in the view that is already on the
  // panel.
  if (!iconImg_) iconImg_ = std::make_shared<os::ui::ImageView>();
  return iconImg_;
}

std::shared_ptr<os::ui::Label> ZELTTurnOneGiftPopView::nameLabel() {
  if (!nameLabel_) {
    nameLabel_ = std::make_shared<os::ui::Label>();
    nameLabel_->setTextColor(os::ui::Color::whiteColor());
    nameLabel_->setFont(os::text::Font::systemFontOfSize(10));
    nameLabel_->setTextAlignment(os::ui::TextAlignment::Center);
    nameLabel_->setNumberOfLines(0);
    nameLabel_->setBackgroundColor(nameColour());
    nameLabel_->layer()->setCornerRadius(4);
    nameLabel_->setClipsToBounds(true);
  }
  return nameLabel_;
}

void ZELTTurnOneGiftPopView::setName(const std::string& name) {
  name_ = name;
  const os::ui::Rect measured = os::text::boundingRectWithSize(
      name_, {kNameWidthLimit, FLT_MAX}, os::text::kStringDrawingUsesLineFragmentOrigin,
      {{os::text::kFontAttributeName, os::text::Font::systemFontOfSize(10)}});
  // A name taller than the panel below the picture stops at the panel's
  // bottom edge, its last line cut.
  const double top = iconImg()->frame().origin.y + 62;
  // With the picture at y 32, top is 94 and 106 points remain. A text measured at 11.9 gives 12 +
  // 5 = 17.
  const double h = std::min(std::ceil(measured.size.height) + 5, kBackgroundHeight - top);
  const double w = std::ceil(measured.size.width) + 1;
  // Both branches meet at 218: a w of exactly 200 gives 200 + 18, and anything above gives 228 -
  // 10, so the label does not jump in width at the limit.
  const double width = w > kNameWidthLimit ? kBackgroundWidth - 10 : w + 18;
  nameLabel()->setText(name_);
  // Centred over the 228 wide background, not over the 256 wide pop-up, which also holds the
  // overhanging close button.
  nameLabel()->setFrame(os::ui::Rect((kBackgroundWidth - width) / 2, top, width, h));
}

void ZELTTurnOneGiftPopView::setIconUrl(const std::string& iconUrl) {
  iconUrl_ = iconUrl;
  // The block holds the image view and not the pop-up, so an answer that comes after closing
  // touches no member of a destroyed object.
  auto view = iconImg();
  ZELTStoreResources::readRemote(os::Value(iconUrl_), [view](std::optional<os::Data> bytes) {
    view->setImage(bytes ? os::graphics::Image::imageWithData(*bytes) : nullptr);
  });
}

void ZELTTurnOneGiftPopView::show() {
  OS_DCHECK_ON_MAIN();
  auto window = os::ui::Application::sharedInstance().keyWindow();
  const os::ui::Rect bounds = window ? window->bounds() : os::ui::Rect();
  presentOnKeyWindow(
      os::ui::Rect(bounds.origin.x + bounds.size.width / 2 - kWidth / 2,
                   bounds.origin.y + bounds.size.height / 2 - kHeight / 2, kWidth, kHeight),
      KeyWindowUse::MakeKeyAndVisible);
}

void ZELTTurnOneGiftPopView::closeClick() { closeDeferred(); }
