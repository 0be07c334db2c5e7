/*
 * Builds the fixed views once in make(), then fills them in show(), which centres the pop-up on
 * the key window, starts reading the picture and adds a tile for each parsed gift. The address and
 * the gifts therefore have to be set before show(). Two picture views share one frame, and the
 * reply shows one and hides the other according to the address. The close block is handed to the
 * base class, and both buttons end in its removal methods.
 */
#include "channel/store/ZELTLevelPopView.h"

#include "channel/ZELTDataFormat.h"
#include "channel/ZELTGIFAnimatedImage.h"
#include "channel/store/ZELTFixedGiftModel.h"
#include "channel/store/ZELTStoreResources.h"
#include "os/base/Describe.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/graphics/Image.h"
#include "os/text/Font.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"

namespace {

// The close button ends at x 296 + 30 and the go button at y 296 + 30, so both just fit this side;
// a smaller one would leave them partly outside the pop-up.
constexpr double kSide = 326;

std::shared_ptr<os::ui::ImageView> levelArtwork(const os::ui::Rect& frame, const char* name) {
  auto view = std::make_shared<os::ui::ImageView>(frame);
  view->setImage(ZELTStoreResources::bundleImage(name));
  return view;
}

std::shared_ptr<os::ui::Label> tileLabel(const os::ui::Rect& frame, os::ui::TextAlignment alignment,
                                         const os::ui::Color& colour, const std::string& text) {
  auto label = std::make_shared<os::ui::Label>(frame);
  label->setFont(os::text::Font::systemFontOfSize(8));
  label->setNumberOfLines(0);
  label->setTextAlignment(alignment);
  label->setTextColor(colour);
  label->setText(text);
  return label;
}

}  // namespace

ZELTLevelPopView::ZELTLevelPopView() = default;

std::shared_ptr<ZELTLevelPopView> ZELTLevelPopView::make() {
  auto pop = std::make_shared<ZELTLevelPopView>();
  pop->build();
  return pop;
}

void ZELTLevelPopView::build() {
  // Keeps a second call from adding another set of views and buttons.
  if (backbg_) return;
  backbg_ = levelArtwork(os::ui::Rect(0, 50, 300, 230), "levelpopbg");
  addSubview(backbg_);
  // Added after the backdrop so that it draws over the backdrop's top edge: it spans y 26 to 76,
  // and the backdrop starts at 50. The picture below uses the backdrop's coordinates, so its y of
  // 26 is 76 in the pop-up, right under the logo.
  addSubview(levelArtwork(os::ui::Rect(40, 26, 220, 50), "levelpoplogo"));
  mainImg_ = levelArtwork(os::ui::Rect(20, 26, 260, 136), "levelpopimg");
  backbg_->addSubview(mainImg_);
  adImge_ = std::make_shared<ZELTGIFAnimatedImageView>();
  adImge_->setFrame(os::ui::Rect(4, 4, 252, 128));
  adImge_->setContentMode(os::ui::ContentMode::ScaleAspectFit);
  mainImg_->addSubview(adImge_);
  // Lies exactly over the animated view and starts hidden; until the reply comes, the animated
  // view is the visible one, still without a picture.
  icon_ = std::make_shared<os::ui::ImageView>(adImge_->frame());
  icon_->setHidden(true);
  mainImg_->addSubview(icon_);

  auto close = os::ui::Button::buttonWithType(os::ui::ButtonType::Custom);
  close->setFrame(os::ui::Rect(296, 0, 30, 30));
  close->setBackgroundImage(ZELTStoreResources::bundleImage("levelpopclose"),
                            os::ui::kControlStateNormal);
  close->addTarget(
      this, [this](os::ui::Control&, const os::ui::Event*) { dissMiss(); },
      os::ui::kControlEventTouchUpInside);
  addSubview(close);
  auto go = os::ui::Button::buttonWithType(os::ui::ButtonType::Custom);
  go->setFrame(os::ui::Rect(100, 296, 100, 30));
  go->setBackgroundImage(ZELTStoreResources::bundleImage("levelpopbtn"),
                         os::ui::kControlStateNormal);
  go->setTitle("前往", os::ui::kControlStateNormal);
  go->addTarget(
      this, [this](os::ui::Control&, const os::ui::Event*) { popClick(); },
      os::ui::kControlEventTouchUpInside);
  addSubview(go);
}

// Tiles are made in show(), so a call after that changes the stored list but not the tiles on
// screen.
void ZELTLevelPopView::setItems(const std::string& items) {
  items_ = items;
  const os::Value parsed = ZELTDataFormat::arrayWithJsonString(os::Value(items));
  itemsArray_ = parsed.isArray() ? parsed : os::Value::array({});
}

void ZELTLevelPopView::setCloseBlock(std::function<void()> closeBlock) {
  setScreenCloseBlock(std::move(closeBlock));
}

void ZELTLevelPopView::show() {
  OS_DCHECK_ON_MAIN();
  const os::ui::Size screen = os::ui::Screen::mainScreen().bounds().size;
  // On a 667 x 375 screen the origin is (667 - 326) / 2 = 170.5 and (375 - 326) / 2 = 24.5. A
  // false result ends the call before a picture is requested or a tile added.
  if (!presentOnKeyWindow(os::ui::Rect((screen.width - kSide) * 0.5, (screen.height - kSide) * 0.5,
                                       kSide, kSide))) {
    return;
  }
  // The callback holds a shared pointer, so the pop-up outlives its removal until the reply has
  // been handled.
  auto self = std::static_pointer_cast<ZELTLevelPopView>(shared_from_this());
  ZELTStoreResources::readRemote(os::Value(adPic_), [self](std::optional<os::Data> bytes) {
    // A case-sensitive search anywhere in the address: "a.gif?v=2" plays, "a.GIF" is shown as a
    // still. Without bytes the views still switch, and the chosen one gets a null picture.
    if (self->adPic_.find(".gif") != std::string::npos) {
      self->adImge_->setHidden(false);
      self->adImge_->setAnimatedImage(bytes ? ZELTGIFAnimatedImage::animatedImageWithGIFData(*bytes)
                                            : nullptr);
      self->icon_->setHidden(true);
    } else {
      self->adImge_->setHidden(true);
      self->icon_->setHidden(false);
      self->icon_->setImage(bytes ? os::graphics::Image::imageWithData(*bytes) : nullptr);
    }
  });
  for (std::size_t i = 0; i < itemsArray_.count(); ++i) addTile(i, itemsArray_[i]);
}

void ZELTLevelPopView::addTile(std::size_t index, const os::Value& gift) {
  auto model = ZELTFixedGiftModel::modelWithDictionary(gift);
  // Tiles 66 wide step by 70, leaving 4 between them: index 0 starts at 15, index 3 at 225 and
  // ends at 291, inside the 300 wide backdrop. The top at 160 is 2 above the picture's lower edge
  // (26 + 136 = 162), and the item artwork starts 2 lower, level with that edge.
  auto tile = std::make_shared<os::ui::View>(
      os::ui::Rect(15 + 70 * static_cast<double>(index), 160, 66, 66));
  auto backdrop = levelArtwork(os::ui::Rect(10, 2, 46, 46), "levelpopitembg");
  tile->addSubview(backdrop);
  auto iconView = std::make_shared<os::ui::ImageView>(os::ui::Rect(10, 10, 26, 26));
  backdrop->addSubview(iconView);
  ZELTStoreResources::loadRemoteIcon(iconView, model->icon);
  backdrop->addSubview(tileLabel(os::ui::Rect(0, 36, 44, 10), os::ui::TextAlignment::Right,
                                 os::ui::Color::whiteColor(),
                                 ZELTDataFormat::displayText(model->amount)));
  tile->addSubview(tileLabel(os::ui::Rect(0, 46, 66, 20), os::ui::TextAlignment::Center,
                             os::ui::Color::blackColor(),
                             ZELTDataFormat::displayText(model->name)));
  backbg_->addSubview(tile);
}

void ZELTLevelPopView::popClick() { closeImmediately(); }

void ZELTLevelPopView::dissMiss() { removeScreen(); }
