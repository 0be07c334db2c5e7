/*
 * Builds a bar from a background image and two buttons, whose taps run whatever blocks are stored
 * at that moment. make() constructs the toolbar and only then adds the parts, so a toolbar from
 * the constructor alone has none. Each layout stretches the background and moves the refresh
 * button with the width, while the shut-down button keeps its place on the left.
 */
#include "paysdk/h5/APayH5WapViewToolbar.h"

#include "os/base/Describe.h"
#include "os/graphics/Color.h"
#include "os/graphics/Image.h"

APayH5WapViewToolbar::APayH5WapViewToolbar(const os::ui::Rect& frame, std::string bundleName)
    : os::ui::View(frame), bundleName_(std::move(bundleName)) {
  setBackgroundColor(os::graphics::Color::clearColor());
}

void APayH5WapViewToolbar::addParts() {
  // Added first, so that it lies behind the buttons.
  bgImageView_ = std::make_shared<os::ui::ImageView>(bounds());
  bgImageView_->setImage(imageNamed("bar", bundleName_));
  addSubview(bgImageView_);

  shutDownButton_ =
      makeButton({kShutDownX, kButtonTop, kButtonSide, kButtonSide}, "shutdown", "shutdown_click");
  // The handler goes through shutDown(), which looks up the block at the tap, so blocks set after
  // make() still take effect.
  shutDownButton_->addTarget(
      this, [this](os::ui::Control&, const os::ui::Event*) { shutDown(); },
      os::ui::kControlEventTouchUpInside);
  // In a bar 320 wide the button starts at 320 - 42 = 278 and ends at 300, which leaves 20 points
  // on the right, as on the left.
  refreshButton_ =
      makeButton({bounds().size.width - kRefreshFromRight, kButtonTop, kButtonSide, kButtonSide},
                 "refresh", "refresh_click");
  refreshButton_->addTarget(
      this, [this](os::ui::Control&, const os::ui::Event*) { refresh(); },
      os::ui::kControlEventTouchUpInside);
}

std::shared_ptr<APayH5WapViewToolbar> APayH5WapViewToolbar::make(const os::ui::Rect& frame,
                                                                 std::string bundleName) {
  auto toolbar = std::make_shared<APayH5WapViewToolbar>(frame, std::move(bundleName));
  toolbar->addParts();
  return toolbar;
}

std::shared_ptr<os::ui::Button> APayH5WapViewToolbar::makeButton(os::ui::Rect frame,
                                                                 std::string_view normal,
                                                                 std::string_view highlighted) {
  auto button = os::ui::Button::buttonWithType(os::ui::ButtonType::Custom);
  button->setFrame(frame);
  button->setBackgroundImage(imageNamed(normal, bundleName_), os::ui::kControlStateNormal);
  button->setBackgroundImage(imageNamed(highlighted, bundleName_),
                             os::ui::kControlStateHighlighted);
  addSubview(button);
  return button;
}

void APayH5WapViewToolbar::shutDown() {
  // Calling an empty std::function throws, so a tap with no block set does nothing.
  if (shutDownBlock_) shutDownBlock_();
}

void APayH5WapViewToolbar::refresh() {
  if (refreshBlock_) refreshBlock_();
}

void APayH5WapViewToolbar::setShutDown(Block shutDown, Block refresh) {
  // Both blocks are replaced together; an empty argument clears the one it stands for.
  shutDownBlock_ = std::move(shutDown);
  refreshBlock_ = std::move(refresh);
}

void APayH5WapViewToolbar::layoutSubviews() {
  os::ui::View::layoutSubviews();
  // A layout without parts has nothing to place. addParts makes the background and the refresh
  // button together, so one check serves for both.
  if (!bgImageView_) return;
  bgImageView_->setFrame(bounds());
  refreshButton_->setFrame(
      {bounds().size.width - kRefreshFromRight, kButtonTop, kButtonSide, kButtonSide});
}

os::ui::ImagePtr APayH5WapViewToolbar::imageNamed(std::string_view name,
                                                  std::string_view bundleName) {
  return os::graphics::Image::imageNamed(os::format("%@/%@", bundleName, name));
}
