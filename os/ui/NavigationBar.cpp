/*
 * Shows the top item of a stack of navigation items as a title, a back button and bar buttons over
 * a styled background. Changes to the stack or to the top item lead to reloadItems, which discards
 * the item views, builds new ones and requests layout; layoutSubviews then places them. Styling
 * runs separately through applyLook, where a value set on the bar comes before the Appearance
 * default. The fixed parts can't be attached while the constructor runs, so several methods try
 * again through attachParts.
 */
#include "os/ui/NavigationBar.h"

#include "os/ui/Appearance.h"

namespace os::ui {

namespace {
constexpr double kBarMargin = 8;
constexpr double kBarSpacing = 8;
}  // namespace

// No shared_ptr owns the bar yet, so the attachParts call inside applyLook does nothing here. The
// parts are created and styled now and join the view tree later.
NavigationBar::NavigationBar(const Rect& frame) : View(frame) {
  background_ = std::make_shared<ImageView>(bounds());
  background_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  background_->setUserInteractionEnabled(false);
  // Starts at the bar's full height, so the half-point line lies just below the bottom edge.
  shadow_ = std::make_shared<ImageView>(Rect(0, bounds().size.height, bounds().size.width, 0.5));
  shadow_->setUserInteractionEnabled(false);
  titleLabel_ = std::make_shared<Label>();
  titleLabel_->setTextAlignment(TextAlignment::Center);
  titleLabel_->setFont(text::Font::boldSystemFontOfSize(17));
  applyLook();
}

// Waits until a shared_ptr owns the bar and then inserts the parts once. The flag is set before
// the inserts, so a call made during them returns at once. The indexes keep the parts behind the
// item views, which are added after them.
bool NavigationBar::attachParts() {
  if (partsAttached_) return true;
  if (weak_from_this().expired()) return false;
  partsAttached_ = true;
  insertSubview(background_, 0);
  insertSubview(shadow_, 1);
  insertSubview(titleLabel_, 2);
  return true;
}

void NavigationBar::willMoveToSuperview(View*) {
  // A bar filled before it had an owner has no item views yet, so its first move to a superview
  // builds them.
  if (!partsAttached_) reloadItems();
}

template <typename T>
std::optional<T> NavigationBar::look(std::string_view key) const {
  // The bar's class chain and the bar itself go into the lookup, so the result can depend on where
  // the bar is placed.
  return Appearance::lookup<T>(Appearance::classChain(*this), this, key);
}

std::optional<Color> NavigationBar::barTintColor() const {
  if (barTintColor_) return barTintColor_;
  return look<Color>("barTintColor");
}

void NavigationBar::setBarTintColor(std::optional<Color> c) {
  barTintColor_ = std::move(c);
  applyLook();
}

text::Attributes NavigationBar::titleTextAttributes() const {
  if (titleTextAttributes_) return *titleTextAttributes_;
  return look<text::Attributes>("titleTextAttributes").value_or(text::Attributes{});
}

void NavigationBar::setTitleTextAttributes(text::Attributes a) {
  titleTextAttributes_ = std::move(a);
  applyLook();
}

ImagePtr NavigationBar::backgroundImage() const {
  // The optional tells "not set" from "set to no image": an explicit null is returned as it is and
  // hides the Appearance default. The shadow image works the same way.
  if (backgroundImage_) return *backgroundImage_;
  return look<ImagePtr>("backgroundImage").value_or(nullptr);
}

void NavigationBar::setBackgroundImage(ImagePtr image) {
  backgroundImage_ = std::move(image);
  applyLook();
}

ImagePtr NavigationBar::shadowImage() const {
  if (shadowImage_) return *shadowImage_;
  return look<ImagePtr>("shadowImage").value_or(nullptr);
}

void NavigationBar::setShadowImage(ImagePtr image) {
  shadowImage_ = std::move(image);
  applyLook();
}

bool NavigationBar::isTranslucent() const {
  if (translucent_) return *translucent_;
  return look<bool>("translucent").value_or(true);
}

void NavigationBar::setTranslucent(bool t) { translucent_ = t; }

// A background image wins over the tint colour, and the tint wins over the default light grey,
// whose alpha is 0.8 when translucent and 1 when not. Safe to repeat, since each run works the
// look out again from the current values.
void NavigationBar::applyLook() {
  attachParts();
  auto image = backgroundImage();
  background_->setImage(image);
  auto tint = barTintColor();
  if (image) {
    background_->setBackgroundColor(std::nullopt);
  } else if (tint) {
    background_->setBackgroundColor(*tint);
  } else {
    background_->setBackgroundColor(Color::colorWithWhite(0.97, isTranslucent() ? 0.8 : 1));
  }
  auto shadow = shadowImage();
  shadow_->setImage(shadow);
  shadow_->setBackgroundColor(shadow ? std::nullopt
                                     : std::optional<Color>(Color::colorWithWhite(0, 0.3)));
  auto attrs = titleTextAttributes();
  // Starting from black means that removing the colour attribute brings black back. The font is
  // handled differently: without a font attribute the label keeps the one it has.
  Color color = Color::blackColor();
  if (auto it = attrs.find(text::kForegroundColorAttributeName); it != attrs.end()) {
    if (const Color* c = it->second.color()) color = *c;
  }
  titleLabel_->setTextColor(color);
  if (auto it = attrs.find(text::kFontAttributeName); it != attrs.end()) {
    if (auto f = it->second.font()) titleLabel_->setFont(f);
  }
}

// The buttons are built anew so that they are made under the new tint.
void NavigationBar::tintColorDidChange() { reloadItems(); }

void NavigationBar::willMoveToWindow(Window* newWindow) {
  // Appearance defaults scoped to containers are known once the bar is placed.
  if (newWindow) applyLook();
}

void NavigationBar::setItems(std::vector<NavigationItemPtr> items, bool) {
  // An equal list is skipped once the parts are attached; before that the call goes on, as the
  // item views may still have to be built.
  if (items == items_ && partsAttached_) return;
  // Items can outlive their place in the bar, so their handlers are cleared to keep a dropped item
  // from reloading it.
  for (auto& old : items_) old->setChangeHandler(nullptr);
  items_ = std::move(items);
  reloadItems();
}

void NavigationBar::pushNavigationItem(NavigationItemPtr item, bool) {
  if (!item) return;
  // The item underneath keeps the change handler it got as top item, so a new title there still
  // refreshes the back button.
  items_.push_back(std::move(item));
  reloadItems();
}

NavigationItemPtr NavigationBar::popNavigationItemAnimated(bool) {
  if (items_.empty()) return nullptr;
  auto item = items_.back();
  item->setChangeHandler(nullptr);
  items_.pop_back();
  reloadItems();
  return item;
}

std::string NavigationBar::displayedTitle() const {
  auto top = topItem();
  if (!top) return "";
  if (!top->title().empty()) return top->title();
  // Fallback titles are matched to items by position, so the last item uses the fallback at the
  // same index.
  return fallbackAt(items_.size() - 1);
}

void NavigationBar::setTitleFallbacks(std::vector<std::string> titles) {
  if (titles == fallbacks_ && partsAttached_) return;
  fallbacks_ = std::move(titles);
  reloadItems();
}

std::shared_ptr<Button> NavigationBar::backButton() const { return backButton_; }

// A custom view is used as it is, without the item's styling or action. Otherwise a button is
// made, with the image taking the place of the title.
ViewPtr NavigationBar::viewForItem(const BarButtonItemPtr& item) {
  if (item->customView()) return item->customView();
  auto button = Button::buttonWithType(ButtonType::System);
  if (item->image()) {
    button->setImage(item->image(), kControlStateNormal);
  } else {
    button->setTitle(item->title(), kControlStateNormal);
  }
  auto attrs = item->titleTextAttributesForState(kControlStateNormal);
  // A foreground colour in the title attributes takes precedence, and the item's tint is looked at
  // just when that attribute is absent.
  if (auto it = attrs.find(text::kForegroundColorAttributeName); it != attrs.end()) {
    if (const Color* c = it->second.color()) button->setTitleColor(*c, kControlStateNormal);
  } else if (item->tintColor()) {
    button->setTitleColor(*item->tintColor(), kControlStateNormal);
  }
  if (auto it = attrs.find(text::kFontAttributeName); it != attrs.end()) {
    if (auto f = it->second.font()) button->titleLabel()->setFont(f);
  }
  button->setEnabled(item->isEnabled());
  button->setTag(item->tag());
  // The button's action holds the item weakly, so a button doesn't keep its item alive and a tap
  // after the item is gone does nothing.
  std::weak_ptr<BarButtonItem> weak = item;
  button->addTarget(
      item.get(),
      [weak](Control&, const Event*) {
        if (auto i = weak.lock()) i->performAction();
      },
      kControlEventTouchUpInside);
  // Measured after the title, image and font are set, since these decide the size. A positive item
  // width then replaces the measured width and leaves the height.
  button->sizeToFit();
  if (item->width() > 0) {
    Rect f = button->frame();
    button->setFrame(Rect(f.origin, Size{item->width(), f.size.height}));
  }
  return button;
}

// Old views go first, so that repeated calls don't pile up buttons. While the parts can't be
// attached, no item views are built, but the title label is still updated.
void NavigationBar::reloadItems() {
  for (auto& v : leftViews_) v->removeFromSuperview();
  for (auto& v : rightViews_) v->removeFromSuperview();
  leftViews_.clear();
  rightViews_.clear();
  if (titleView_) titleView_->removeFromSuperview();
  titleView_.reset();
  if (backButton_) backButton_->removeFromSuperview();
  backButton_.reset();

  auto top = topItem();
  if (attachParts() && top) {
    // The handlers below hold the bar weakly. A strong reference would form a cycle, since the bar
    // owns the items and buttons that own the handlers.
    std::weak_ptr<NavigationBar> weak =
        std::static_pointer_cast<NavigationBar>(weak_from_this().lock());
    top->setChangeHandler([weak] {
      if (auto bar = weak.lock()) bar->reloadItems();
    });
    auto back = backItem();
    // Left items take the back button's place unless the top item says that they supplement it.
    bool showBack = back && !top->hidesBackButton() &&
                    (top->leftBarButtonItems().empty() || top->leftItemsSupplementBackButton());
    if (showBack) {
      // The previous item's back button item comes first, even with an empty title, then its own
      // title, then its fallback. With three items that fallback has index 1. "Back" is what
      // remains.
      std::string title = "Back";
      if (back->backBarButtonItem()) {
        title = back->backBarButtonItem()->title();
      } else if (!back->title().empty()) {
        title = back->title();
      } else if (!fallbackAt(items_.size() - 2).empty()) {
        title = fallbackAt(items_.size() - 2);
      }
      backButton_ = Button::buttonWithType(ButtonType::System);
      backButton_->setTitle(title, kControlStateNormal);
      backButton_->setAccessibilityLabel("Back");
      backButton_->addTarget(
          this,
          [weak](Control&, const Event*) {
            auto bar = weak.lock();
            if (bar && bar->backHandler_) {
              // Calling a copy keeps the handler alive even if the call replaces the one stored in
              // the bar.
              auto handler = bar->backHandler_;
              handler();
            }
          },
          kControlEventTouchUpInside);
      backButton_->sizeToFit();
      addSubview(backButton_);
    }
    for (auto& item : top->leftBarButtonItems()) {
      auto v = viewForItem(item);
      leftViews_.push_back(v);
      addSubview(v);
    }
    for (auto& item : top->rightBarButtonItems()) {
      auto v = viewForItem(item);
      rightViews_.push_back(v);
      addSubview(v);
    }
    if (top->titleView()) {
      titleView_ = top->titleView();
      addSubview(titleView_);
    }
  }
  titleLabel_->setText(displayedTitle());
  titleLabel_->setHidden(titleView_ != nullptr);
  setNeedsLayout();
}

Size NavigationBar::sizeThatFits(Size size) const { return {size.width, kHeight}; }

void NavigationBar::layoutSubviews() {
  attachParts();
  Rect b = bounds();
  double h = b.size.height;
  shadow_->setFrame(Rect(0, h, b.size.width, 0.5));
  // Sets x and centres the view vertically, keeping its size: a view 30 high in a bar 44 high gets
  // y = 7.
  auto centreY = [h](const ViewPtr& v, double x) {
    Rect f = v->frame();
    v->setFrame(Rect(x, (h - f.size.height) / 2, f.size.width, f.size.height));
  };
  double left = kBarMargin;
  if (backButton_) {
    centreY(backButton_, left);
    left += backButton_->frame().size.width + kBarSpacing;
  }
  for (auto& v : leftViews_) {
    centreY(v, left);
    left += v->frame().size.width + kBarSpacing;
  }
  // Right items are placed from the edge inwards, so the first in the list is the rightmost.
  double right = b.size.width - kBarMargin;
  for (auto& v : rightViews_) {
    right -= v->frame().size.width;
    centreY(v, right);
    right -= kBarSpacing;
  }
  // The title is centred on the bar, within the room the items leave.
  double room = std::max(0.0, std::min(b.size.width / 2 - left, right - b.size.width / 2));
  if (titleView_) {
    Rect f = titleView_->frame();
    // A title view keeps its own width if it fits and is narrowed if not, whereas the label takes
    // all the room.
    double w = std::min(f.size.width, room * 2);
    titleView_->setFrame(Rect((b.size.width - w) / 2, (h - f.size.height) / 2, w, f.size.height));
  }
  titleLabel_->setFrame(Rect(b.size.width / 2 - room, 0, room * 2, h));
}

}  // namespace os::ui
