// NavigationBar (UINavigationBar): the bar at the top of a navigation
// controller. It shows the top item: its title (or title view), its left and
// right bar button items (custom views as they are, other items as buttons)
// and, unless the item hides it or has left items, a back button titled
// from the item below (its back item's title, else its title, else "Back").
// The look (bar tint, title text attributes, background and shadow images,
// translucency) falls back to the appearance defaults of "UINavigationBar".
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "os/text/AttributedString.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/View.h"

namespace os::ui {

// UIBarStyle.
enum class BarStyle : int { Default = 0, Black = 1 };

class NavigationBar : public View {
 public:
  static constexpr double kHeight = 44;

  explicit NavigationBar(const Rect& frame = Rect());

  // --- look (own value, else the appearance default) ---------------------------
  std::optional<Color> barTintColor() const;
  void setBarTintColor(std::optional<Color> c);
  text::Attributes titleTextAttributes() const;
  void setTitleTextAttributes(text::Attributes a);
  ImagePtr backgroundImage() const;  // for the default bar metrics
  void setBackgroundImage(ImagePtr image);
  ImagePtr shadowImage() const;
  void setShadowImage(ImagePtr image);
  bool isTranslucent() const;
  void setTranslucent(bool t);
  BarStyle barStyle() const { return barStyle_; }
  void setBarStyle(BarStyle s) { barStyle_ = s; }

  // --- items -----------------------------------------------------------------
  const std::vector<NavigationItemPtr>& items() const { return items_; }
  void setItems(std::vector<NavigationItemPtr> items, bool animated = false);
  void pushNavigationItem(NavigationItemPtr item, bool animated = false);
  NavigationItemPtr popNavigationItemAnimated(bool animated = false);
  NavigationItemPtr topItem() const { return items_.empty() ? nullptr : items_.back(); }
  NavigationItemPtr backItem() const {
    return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
  }
  // What a tap on the back button does (set by the navigation controller).
  void setBackHandler(std::function<void()> handler) { backHandler_ = std::move(handler); }

  // --- what is shown (for tests and layout) ------------------------------------
  // The title shown: the top item's title, else its fallback. Fallbacks are
  // given per item (the navigation controller gives its controllers' titles)
  // and also title the back button.
  std::string displayedTitle() const;
  void setTitleFallbacks(std::vector<std::string> titles);
  const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
  // The back button, or nullptr when none is shown.
  std::shared_ptr<Button> backButton() const;
  // The views shown for the left and right items, in order.
  const std::vector<ViewPtr>& leftViews() const { return leftViews_; }
  const std::vector<ViewPtr>& rightViews() const { return rightViews_; }

  // Rebuilds the shown views from the top item.
  void reloadItems();

  void tintColorDidChange() override;
  void willMoveToWindow(Window* newWindow) override;
  void willMoveToSuperview(View* newSuperview) override;
  void layoutSubviews() override;
  Size sizeThatFits(Size size) const override;
  std::string className() const override { return "UINavigationBar"; }

 private:
  template <typename T>
  std::optional<T> look(std::string_view key) const;
  ViewPtr viewForItem(const BarButtonItemPtr& item);
  void applyLook();
  // Adds the bar's own subviews once the bar is owned (not in the constructor).
  bool attachParts();
  bool partsAttached_ = false;

  std::optional<Color> barTintColor_;
  std::optional<text::Attributes> titleTextAttributes_;
  std::optional<ImagePtr> backgroundImage_;
  std::optional<ImagePtr> shadowImage_;
  std::optional<bool> translucent_;
  BarStyle barStyle_ = BarStyle::Default;

  std::vector<NavigationItemPtr> items_;
  std::function<void()> backHandler_;
  std::vector<std::string> fallbacks_;
  std::string fallbackAt(std::size_t i) const {
    return i < fallbacks_.size() ? fallbacks_[i] : std::string();
  }

  std::shared_ptr<ImageView> background_;
  std::shared_ptr<ImageView> shadow_;
  std::shared_ptr<Label> titleLabel_;
  ViewPtr titleView_;
  std::shared_ptr<Button> backButton_;
  std::vector<ViewPtr> leftViews_;
  std::vector<ViewPtr> rightViews_;
};

}  // namespace os::ui
