/*
 * Assembles a gift pop-up from a metrics record, so the same code can serve a landscape and a
 * portrait layout. build() creates the panel, title and button, and setType() dresses them, so it
 * needs build() to have run. The title and the tiles are read from the dictionary in show(), so
 * setPlayerDic() has to come first. The button leads through closeClick() to the base class, which
 * also holds the close block.
 */
#include "channel/store/ZELTLuckyPlayerView.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "channel/ZELTDataFormat.h"
#include "channel/store/ZELTStoreColors.h"
#include "channel/store/ZELTStoreResources.h"
#include "os/base/Describe.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/graphics/Image.h"
#include "os/text/Font.h"
#include "os/text/StringDrawing.h"
#include "os/ui/Application.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"

// The metrics are fixed here from the screen size at construction; show() reads the screen again,
// but only to place the panel.
ZELTLuckyPlayerView::ZELTLuckyPlayerView(ZELTStoreLayout layout)
    : layout_(layout),
      metrics_(
          ZELTLuckyPlayerMetrics::forLayout(layout, os::ui::Screen::mainScreen().bounds().size)) {}

std::shared_ptr<ZELTLuckyPlayerView> ZELTLuckyPlayerView::make() {
  // The default constructor selects the landscape metrics.
  auto pop = std::make_shared<ZELTLuckyPlayerView>();
  pop->build();
  return pop;
}

void ZELTLuckyPlayerView::build() {
  if (backbg_) return;
  backbg_ = std::make_shared<os::ui::ImageView>(metrics_.panel);
  // The button is a child of this image view, so the view has to let touches through.
  backbg_->setUserInteractionEnabled(true);
  if (metrics_.whitePanel) backbg_->setBackgroundColor(os::ui::Color::whiteColor());
  addSubview(backbg_);

  titleLabel_ = std::make_shared<os::ui::Label>(metrics_.titleAtBuild);
  titleLabel_->setBackgroundColor(os::ui::Color::colorWithRed(1, 1, 1, 0.3));
  titleLabel_->layer()->setCornerRadius(4);
  titleLabel_->setClipsToBounds(true);
  titleLabel_->setNumberOfLines(0);
  titleLabel_->setFont(os::text::Font::boldSystemFontOfSize(20));
  titleLabel_->setTextAlignment(os::ui::TextAlignment::Center);
  titleLabel_->setTextColor(ZELTStoreColors::teal());
  backbg_->addSubview(titleLabel_);

  closeBtn_ = os::ui::Button::buttonWithType(os::ui::ButtonType::Custom);
  closeBtn_->setFrame(metrics_.button);
  // The handler holds a plain this: the view owns the button, and a shared pointer here would keep
  // both alive in a cycle.
  closeBtn_->addTarget(
      this, [this](os::ui::Control&, const os::ui::Event*) { closeClick(); },
      os::ui::kControlEventTouchUpInside);
  backbg_->addSubview(closeBtn_);
}

void ZELTLuckyPlayerView::setType(const std::string& type) {
  type_ = type;
  os::ui::ImagePtr panel, button;
  if (type == "luck") {
    panel = ZELTStoreResources::bundleImage(metrics_.luckPanel);
    button = ZELTStoreResources::bundleImage("img_luckbtn");
  } else if (type == "day") {
    // Named with the path as written: the "day" folder of the bundle.
    panel = os::graphics::Image::imageNamed(metrics_.dayPanel);
    button = os::graphics::Image::imageNamed("ZELTLight.bundle/day/img_daybtn");
  } else if (type == "active") {
    panel = ZELTStoreResources::bundleImage(metrics_.activePanel);
    button = ZELTStoreResources::bundleImage("img_activebtn");
  } else {
    // Another type is remembered in type_, but the artwork already on the panel and the button
    // stays.
    return;
  }
  backbg_->setImage(panel);
  closeBtn_->setBackgroundImage(button, os::ui::kControlStateNormal);
}

void ZELTLuckyPlayerView::setCloseBlock(std::function<void()> closeBlock) {
  // Kept in the base class, where closeImmediately() finds it; dissMiss() goes past it.
  setScreenCloseBlock(std::move(closeBlock));
}

void ZELTLuckyPlayerView::show() {
  OS_DCHECK_ON_MAIN();
  const os::ui::Size screen = os::ui::Screen::mainScreen().bounds().size;
  const os::ui::Size panel = metrics_.panel.size;
  // Centres the panel on the screen: on 812 x 375 the landscape panel of 575 x 310 starts at
  // (118.5, 32.5).
  if (!presentOnKeyWindow(os::ui::Rect((screen.width - panel.width) / 2,
                                       (screen.height - panel.height) / 2, panel.width,
                                       panel.height))) {
    // Without a presented pop-up, neither the title nor the tiles are made.
    return;
  }
  // Set by the portrait metrics; the landscape pop-up keeps the frame worked out above.
  if (metrics_.centreOnKeyWindow) {
    if (auto window = os::ui::Application::sharedInstance().keyWindow()) {
      setCenter(window->center());
    }
  }

  const std::string title = ZELTDataFormat::displayText(playerDic_["title"]);
  titleLabel_->setText(title);
  if (ZELTDataFormat::isBlankString(os::Value(title))) {
    titleLabel_->setHidden(true);
  } else {
    const os::ui::Rect measured = os::text::boundingRectWithSize(
        title, {metrics_.titleLimit, DBL_MAX}, os::text::kStringDrawingUsesLineFragmentOrigin,
        {{os::text::kFontAttributeName, os::text::Font::systemFontOfSize(20)}});
    // A title taller than its space ends above the tiles, its last line
    // cut, so it never runs over the gifts' names or out of the pop-up.
    const double tallest = metrics_.titleBottom() - metrics_.titleOrigin.y;
    // The 20 points are padding around the text. In landscape the title has 112 - 5 - 35 = 72
    // points at most, in portrait 170 - 5 - 40 = 125.
    const double h = std::min(std::ceil(measured.size.height) + 20, tallest);
    const double w = std::ceil(measured.size.width) + 1;
    // In landscape a measured width of 199.3 gives w = 201 and a label of 221. A text filling the
    // limit of 435 gives w = 436 and takes the maximum of 455, which is also what w = 435 yields,
    // so the width does not jump.
    const double width = w > metrics_.titleLimit ? metrics_.titleMaximum : w + 20;
    titleLabel_->setFrame(os::ui::Rect(metrics_.titleOrigin.x, metrics_.titleOrigin.y, width, h));
  }

  const os::Value items = playerDic_["items"];
  // Items that are not an array give no tiles.
  for (std::size_t i = 0; items.isArray() && i < items.count(); ++i) {
    auto tile = ZELTLuckyPlayerItem::make();
    // Tiles are children of the pop-up, not of the panel; the panel starts at (0, 0), so the
    // places in the metrics hold for both.
    addSubview(tile);
    auto model = ZELTFixedGiftModel::modelWithDictionary(items[i]);
    tile->setModel(model);
    // Both lists grow together, so a model and its tile share an index.
    itemsArray_.push_back(model);
    tiles_.push_back(tile);
    // A tile without a place keeps its zero frame.
    if (auto frame = metrics_.tileFrame(i)) tile->setFrame(*frame);
  }
}

void ZELTLuckyPlayerView::closeClick() { closeImmediately(); }

void ZELTLuckyPlayerView::dissMiss() { removeScreen(); }
