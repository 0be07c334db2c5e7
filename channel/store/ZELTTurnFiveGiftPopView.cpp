/*
 * Lays out the result pop-up of a five-spin in two passes: build() sets the background and the two
 * buttons, and setProp_listArray later adds one slot per prize over them. Sizes and places come
 * from the metrics record chosen in the constructor, so the landscape and portrait classes share
 * this code unchanged. show() centres the pop-up by the record's own size, and both buttons end in
 * closeClick.
 */
#include "channel/store/ZELTTurnFiveGiftPopView.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "channel/store/ZELTStoreResources.h"
#include "channel/store/ZELTStoreTexts.h"
#include "channel/store/ZELTTurnTableModel.h"
#include "os/base/Describe.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/text/Font.h"
#include "os/text/StringDrawing.h"
#include "os/ui/Application.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/Window.h"

ZELTTurnFiveGiftPopView::ZELTTurnFiveGiftPopView(ZELTStoreLayout layout)
    : layout_(layout), metrics_(ZELTTurnFiveGiftPopMetrics::forLayout(layout)) {}

std::shared_ptr<ZELTTurnFiveGiftPopView> ZELTTurnFiveGiftPopView::make() {
  // Through make() the pop-up is owned by a shared_ptr before build() adds the children; one
  // created directly by the public constructor has neither background nor buttons.
  auto pop = std::make_shared<ZELTTurnFiveGiftPopView>();
  pop->build();
  return pop;
}

void ZELTTurnFiveGiftPopView::build() {
  // Added first, so the buttons and the later prize slots draw over it.
  auto background = std::make_shared<os::ui::ImageView>(metrics_.background);
  background->setImage(ZELTStoreResources::bundleImage(metrics_.backgroundImage));
  addSubview(background);
  auto close = os::ui::Button::buttonWithType(os::ui::ButtonType::Custom);
  // In landscape the button spans x 474 to 506: it overlaps the 478 wide background by 4 points
  // and ends at the pop-up's width of 506, which is why size is wider than background.
  close->setFrame(metrics_.closeButton);
  close->setBackgroundImage(ZELTStoreResources::bundleImage("onegiftclose"),
                            os::ui::kControlStateNormal);
  close->addTarget(
      this, [this](os::ui::Control&, const os::ui::Event*) { closeClick(); },
      os::ui::kControlEventTouchUpInside);
  addSubview(close);
  auto get = os::ui::Button::buttonWithType(os::ui::ButtonType::Custom);
  get->setFrame(metrics_.getButton);
  get->setBackgroundImage(ZELTStoreResources::bundleImage("onegiftget"),
                          os::ui::kControlStateNormal);
  get->addTarget(
      this, [this](os::ui::Control&, const os::ui::Event*) { closeClick(); },
      os::ui::kControlEventTouchUpInside);
  addSubview(get);
}

void ZELTTurnFiveGiftPopView::setProp_listArray(const os::Value& prizes) {
  OS_DCHECK_ON_MAIN();
  // Anything but an array is stored as an empty one, so the loop below needs no check of its own.
  prop_listArray_ = prizes.isArray() ? prizes : os::Value::array({});
  const auto colour = os::ui::Color::colorWithRed(238 / 255.0, 192 / 255.0, 118 / 255.0, 1);
  for (std::size_t i = 0; i < prop_listArray_.count(); ++i) {
    auto model = ZELTTurnTableModel::modelWithDictionary(prop_listArray_[i]);
    auto slot = std::make_shared<os::ui::View>(metrics_.slot(i));
    addSubview(slot);
    slots_.push_back(slot);
    auto picture = std::make_shared<os::ui::ImageView>(os::ui::Rect(0, 0, 62, 62));
    slot->addSubview(picture);
    ZELTStoreResources::loadRemoteIcon(picture, model->icon);
    auto label = std::make_shared<os::ui::Label>();
    label->setNumberOfLines(0);
    label->setFont(os::text::Font::systemFontOfSize(8));
    label->setTextAlignment(os::ui::TextAlignment::Center);
    label->setTextColor(os::ui::Color::whiteColor());
    label->layer()->setCornerRadius(4);
    label->setClipsToBounds(true);
    label->setBackgroundColor(colour);
    const std::string text = ZELTStoreTexts::prizeText(model->name, model->amount);
    label->setText(text);
    // Measured with the label's font and width and no height limit, so the result is the height
    // the wrapped text wants.
    const os::ui::Rect measured = os::text::boundingRectWithSize(
        text, {62, FLT_MAX}, os::text::kStringDrawingUsesLineFragmentOrigin,
        {{os::text::kFontAttributeName, os::text::Font::systemFontOfSize(8)}});
    // A text taller than the slot below the picture stops at the slot's
    // bottom edge, its last line cut.
    const double top = 62 + 3;
    // A landscape slot leaves 180 - 65 = 115 for the label, a portrait one 80 - 65 = 15. A text
    // measured at 19.1 wants 20 + 5 = 25: it gets that in landscape and is cut to 15 in portrait.
    const double tallest = std::max(0.0, metrics_.slot(i).size.height - top);
    label->setFrame(
        os::ui::Rect(0, top, 62, std::min(std::ceil(measured.size.height) + 5, tallest)));
    slot->addSubview(label);
  }
}

void ZELTTurnFiveGiftPopView::show() {
  OS_DCHECK_ON_MAIN();
  auto window = os::ui::Application::sharedInstance().keyWindow();
  // Without a key window the bounds are zero and the frame is centred on the origin, in landscape
  // at -253, -137.5.
  const os::ui::Rect bounds = window ? window->bounds() : os::ui::Rect();
  const os::ui::Size size = metrics_.size;
  presentOnKeyWindow(os::ui::Rect(bounds.origin.x + bounds.size.width / 2 - size.width / 2,
                                  bounds.origin.y + bounds.size.height / 2 - size.height / 2,
                                  size.width, size.height),
                     KeyWindowUse::MakeKeyAndVisible);
}

void ZELTTurnFiveGiftPopView::closeClick() { closeDeferred(); }
