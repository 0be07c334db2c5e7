/*
 * Shows a row of equally wide buttons, one per item, over a background and a thin shadow line.
 * Setting the items rebuilds the buttons, while changes of selection, colours or images only run
 * refresh, which writes the current state into the existing views. items_ and buttons_ belong
 * together by index. The subviews can be added only once a shared_ptr owns the bar, so rebuild may
 * stop early and is tried again when the bar moves to a superview.
 */
#include "os/ui/TabBar.h"

#include <algorithm>

#include "os/text/Font.h"
#include "os/ui/Appearance.h"

namespace os::ui {

namespace {

// An item's button: the image centred at the top, the title in small type
// centred under it (a plain button would put them side by side).
class TabBarButton : public Button {
 public:
  static constexpr double kImageTop = 5;
  static constexpr double kImageSide = 30;
  static constexpr double kTitleHeight = 12;
  static constexpr double kTitleBottom = 3;

  TabBarButton() { titleLabel()->setFont(text::Font::systemFontOfSize(10)); }

  Rect imageRectForContentRect(const Rect& content) const override {
    const auto image = currentImage();
    if (!image) return Rect(content.origin.x + content.size.width / 2, content.origin.y, 0, 0);
    Size size = image->size();
    // Scales down only and keeps the proportions: a 60 by 40 image gets the factor 0.5 and becomes
    // 30 by 20, while a 20 by 20 one stays as it is. Raising each side to at least 1 avoids a
    // division by zero.
    const double fit = std::min(
        {1.0, kImageSide / std::max(size.width, 1.0), kImageSide / std::max(size.height, 1.0)});
    size = {size.width * fit, size.height * fit};
    return Rect(content.origin.x + (content.size.width - size.width) / 2,
                content.origin.y + kImageTop, size.width, size.height);
  }
  Rect titleRectForContentRect(const Rect& content) const override {
    // Without an image the title sits in the middle of the bar.
    const double y = currentImage()
                         ? content.origin.y + content.size.height - kTitleBottom - kTitleHeight
                         : content.origin.y + (content.size.height - kTitleHeight) / 2;
    // In a content area 49 high, the title starts at 49 - 3 - 12 = 34 under an image and at (49 -
    // 12) / 2 = 18.5 without one.
    return Rect(content.origin.x, y, content.size.width, kTitleHeight);
  }
};

}  // namespace

TabBar::TabBar(const Rect& frame) : View(frame) {
  background_ = std::make_shared<ImageView>(bounds());
  background_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  background_->setUserInteractionEnabled(false);
  // The line lies just above the bar's top edge, outside its bounds.
  shadow_ = std::make_shared<ImageView>(Rect(0, -0.5, bounds().size.width, 0.5));
  shadow_->setAutoresizingMask(kAutoresizingFlexibleWidth);
  shadow_->setUserInteractionEnabled(false);
  refresh();
}

bool TabBar::attachParts() {
  if (partsAttached_) return true;
  // In the constructor no shared_ptr owns the bar yet, so the parts have to wait; the false result
  // makes rebuild stop before it creates buttons.
  if (weak_from_this().expired()) return false;
  partsAttached_ = true;
  insertSubview(background_, 0);
  insertSubview(shadow_, 1);
  return true;
}

// A setItems call made before the bar was owned left it without buttons, so rebuild runs again
// here.
void TabBar::willMoveToSuperview(View*) {
  if (!partsAttached_) rebuild();
}

template <typename T>
std::optional<T> TabBar::look(std::string_view key) const {
  return Appearance::lookup<T>(Appearance::classChain(*this), this, key);
}

// The optional tells "never set" from "set to null": an explicit null image still hides the
// appearance default.
ImagePtr TabBar::backgroundImage() const {
  if (backgroundImage_) return *backgroundImage_;
  return look<ImagePtr>("backgroundImage").value_or(nullptr);
}
void TabBar::setBackgroundImage(ImagePtr image) {
  backgroundImage_ = std::move(image);
  refresh();
}
ImagePtr TabBar::shadowImage() const {
  if (shadowImage_) return *shadowImage_;
  return look<ImagePtr>("shadowImage").value_or(nullptr);
}
void TabBar::setShadowImage(ImagePtr image) {
  shadowImage_ = std::move(image);
  refresh();
}
// Unlike the images, a colour set to nullopt counts as unset and falls back to the appearance
// default.
std::optional<Color> TabBar::barTintColor() const {
  if (barTintColor_) return barTintColor_;
  return look<Color>("barTintColor");
}
void TabBar::setBarTintColor(std::optional<Color> c) {
  barTintColor_ = std::move(c);
  refresh();
}
std::optional<Color> TabBar::unselectedItemTintColor() const {
  if (unselectedTint_) return unselectedTint_;
  return look<Color>("unselectedItemTintColor");
}
void TabBar::setUnselectedItemTintColor(std::optional<Color> c) {
  unselectedTint_ = std::move(c);
  refresh();
}

void TabBar::setItems(std::vector<TabBarItemPtr> items, bool) {
  // Items that leave the bar must no longer refresh it; those that stay get a new handler in
  // rebuild.
  for (auto& i : items_) i->setChangeHandler(nullptr);
  items_ = std::move(items);
  auto sel = selected_.lock();
  // The selection survives a new list only if its item is still in it.
  if (sel && std::find(items_.begin(), items_.end(), sel) == items_.end()) selected_.reset();
  rebuild();
}

void TabBar::setSelectedItem(const TabBarItemPtr& item) {
  selected_ = item;
  refresh();
}

std::shared_ptr<Button> TabBar::buttonForItem(const TabBarItem* item) const {
  // Both sizes are checked because items can exist without buttons while the parts are not
  // attached.
  for (std::size_t i = 0; i < items_.size() && i < buttons_.size(); ++i) {
    if (items_[i].get() == item) return buttons_[i];
  }
  return nullptr;
}

void TabBar::rebuild() {
  for (auto& b : buttons_) b->removeFromSuperview();
  buttons_.clear();
  if (!attachParts()) return;
  // The closures below are kept by the buttons and items, so they hold the bar weakly; a strong
  // pointer would form a cycle and keep it alive.
  std::weak_ptr<TabBar> weak = std::static_pointer_cast<TabBar>(weak_from_this().lock());
  for (auto& item : items_) {
    auto button = std::make_shared<TabBarButton>();
    std::weak_ptr<TabBarItem> weakItem = item;
    button->addTarget(
        item.get(),
        [weak, weakItem](Control&, const Event*) {
          auto bar = weak.lock();
          auto it = weakItem.lock();
          if (!bar || !it) return;
          if (bar->onSelect_) {
            // Calls a copy, so the running handler stays valid even if it replaces the bar's
            // selection handler.
            auto handler = bar->onSelect_;
            handler(it);
          } else {
            bar->setSelectedItem(it);
          }
        },
        kControlEventTouchUpInside);
    // A changed item updates its existing button through refresh, with no rebuild.
    item->setChangeHandler([weak] {
      if (auto bar = weak.lock()) bar->refresh();
    });
    buttons_.push_back(button);
    addSubview(button);
  }
  refresh();
  setNeedsLayout();
}

void TabBar::refresh() {
  attachParts();
  auto image = backgroundImage();
  background_->setImage(image);
  if (image) {
    background_->setBackgroundColor(std::nullopt);
  } else {
    // The fill colour is used only without an image; with one it is cleared above.
    background_->setBackgroundColor(barTintColor().value_or(Color::colorWithWhite(0.97, 1)));
  }
  auto shadow = shadowImage();
  shadow_->setImage(shadow);
  shadow_->setBackgroundColor(shadow ? std::nullopt
                                     : std::optional<Color>(Color::colorWithWhite(0, 0.3)));
  auto sel = selected_.lock();
  Color unselected = unselectedItemTintColor().value_or(Color::grayColor());
  for (std::size_t i = 0; i < items_.size() && i < buttons_.size(); ++i) {
    auto& item = items_[i];
    auto& b = buttons_[i];
    bool isSelected = item == sel;
    b->setTitle(item->title(), kControlStateNormal);
    b->setImage(isSelected ? item->selectedImage() : item->image(), kControlStateNormal);
    b->setTitleColor(isSelected ? tintColor() : unselected, kControlStateNormal);
    b->setSelected(isSelected);
    b->setEnabled(item->isEnabled());
    b->setAccessibilityLabel(item->title());
  }
}

// Reads the look again on entering a window, which picks up appearance defaults set since the last
// refresh.
void TabBar::willMoveToWindow(Window* newWindow) {
  if (newWindow) refresh();
}

Size TabBar::sizeThatFits(Size size) const {
  return {size.width, kHeight + safeAreaInsets().bottom};
}

void TabBar::layoutSubviews() {
  Rect b = bounds();
  shadow_->setFrame(Rect(0, -0.5, b.size.width, 0.5));
  if (buttons_.empty()) return;
  // Five items in a bar 375 wide get 75 each. The buttons keep the height kHeight even when the
  // bar is taller by the bottom safe area, so they stay above that area.
  double w = b.size.width / static_cast<double>(buttons_.size());
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->setFrame(Rect(w * static_cast<double>(i), 0, w, kHeight));
  }
}

}  // namespace os::ui
