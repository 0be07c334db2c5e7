/*
 * Stores image sequences by state and shows them in one lazily created image view. The caller
 * passes in its control each time, so the helper keeps no reference to it.
 */
#include "platform/ui/refresh/MVRefreshGifImages.h"

#include <algorithm>
#include <cmath>

#include "os/ui/LayoutConstraint.h"
#include "platform/ui/UIView+Extension.h"

std::shared_ptr<os::ui::ImageView> MVRefreshGifImages::gifView(os::ui::View& control) {
  if (!gifView_) {
    gifView_ = std::make_shared<os::ui::ImageView>();
    control.addSubview(gifView_);
  }
  return gifView_;
}

void MVRefreshGifImages::setImages(os::ui::View& control, Images images, double duration,
                                   MVRefreshState state) {
  // Nulls go before the empty check, so a list of nothing but nulls is ignored and the first image
  // can be dereferenced.
  std::erase(images, nullptr);
  if (images.empty()) return;
  // Read before the list is moved into the map. The control grows but never shrinks: at height 54,
  // a 60-point image makes it 60 and a 40-point one changes nothing.
  const double first = images.front()->size().height;
  stateImages_[state] = std::move(images);
  stateDurations_[state] = duration;
  if (first > height(control)) setHeight(control, first);
}

bool MVRefreshGifImages::hasImages(MVRefreshState state) const {
  auto it = stateImages_.find(state);
  return it != stateImages_.end() && !it->second.empty();
}

void MVRefreshGifImages::play(os::ui::View& control, MVRefreshState state) {
  if (!hasImages(state)) return;
  // The check above guarantees an entry, so this lookup does not insert an empty one.
  const Images& images = stateImages_[state];
  auto view = gifView(control);
  view->stopAnimating();
  if (images.size() == 1) {
    view->setImage(images.front());
  } else {
    view->setAnimationImages(images);
    view->setAnimationDuration(stateDurations_[state]);
    view->startAnimating();
  }
}

void MVRefreshGifImages::showIdleFrame(os::ui::View& control, double percent) {
  if (!hasImages(MVRefreshStateIdle)) return;
  const Images& images = stateImages_[MVRefreshStateIdle];
  auto view = gifView(control);
  view->stopAnimating();
  double index = std::floor(static_cast<double>(images.size()) * percent);
  // With 10 images, a pull of 0.35 gives index 3. A full pull gives 10, which is clamped to 9, and
  // a negative pull gives 0.
  index = std::clamp(index, 0.0, static_cast<double>(images.size() - 1));
  view->setImage(images[static_cast<std::size_t>(index)]);
}

void MVRefreshGifImages::place(os::ui::View& control, bool showsText, double textWidth,
                               double labelLeftInset) {
  auto view = gifView(control);
  if (!os::ui::LayoutConstraint::constraintsOf(*view).empty()) return;
  view->setFrame(control.bounds());
  if (!showsText) {
    view->setContentMode(os::ui::ContentMode::Center);
  } else {
    view->setContentMode(os::ui::ContentMode::Right);
    // For a control 320 wide, text 100 wide and an inset of 20, the width is 160 - 50 - 20 = 90.
    // The centred text starts at 110, which leaves the 20-point gap.
    setWidth(*view, width(control) * 0.5 - textWidth * 0.5 - labelLeftInset);
  }
}
