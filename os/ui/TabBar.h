// TabBar (UITabBar): the bar of a tab bar controller, one button per item.
// The selected item shows its selected image and the tint colour; tapping an
// item's button asks the bar's selection handler (the tab bar controller).
// The look falls back to the appearance defaults of "UITabBar".
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/TabBarItem.h"
#include "os/ui/View.h"

namespace os::ui {

class TabBar : public View {
 public:
  static constexpr double kHeight = 49;

  explicit TabBar(const Rect& frame = Rect());

  const std::vector<TabBarItemPtr>& items() const { return items_; }
  void setItems(std::vector<TabBarItemPtr> items, bool animated = false);
  TabBarItemPtr selectedItem() const { return selected_.lock(); }
  void setSelectedItem(const TabBarItemPtr& item);

  ImagePtr backgroundImage() const;
  void setBackgroundImage(ImagePtr image);
  ImagePtr shadowImage() const;
  void setShadowImage(ImagePtr image);
  std::optional<Color> barTintColor() const;
  void setBarTintColor(std::optional<Color> c);
  std::optional<Color> unselectedItemTintColor() const;
  void setUnselectedItemTintColor(std::optional<Color> c);
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool t) { translucent_ = t; }

  // The button shown for an item (nullptr when the item is not in the bar).
  std::shared_ptr<Button> buttonForItem(const TabBarItem* item) const;
  // What a tap on an item does (set by the tab bar controller); the bar
  // selects the item itself when no handler is set.
  void setSelectionHandler(std::function<void(const TabBarItemPtr&)> h) {
    onSelect_ = std::move(h);
  }

  void tintColorDidChange() override { refresh(); }
  void willMoveToWindow(Window* newWindow) override;
  void willMoveToSuperview(View* newSuperview) override;
  void layoutSubviews() override;
  Size sizeThatFits(Size size) const override;
  std::string className() const override { return "UITabBar"; }

 private:
  template <typename T>
  std::optional<T> look(std::string_view key) const;
  void rebuild();
  void refresh();
  // Adds the bar's own subviews once the bar is owned (not in the constructor).
  bool attachParts();
  bool partsAttached_ = false;

  std::vector<TabBarItemPtr> items_;
  std::weak_ptr<TabBarItem> selected_;
  std::vector<std::shared_ptr<Button>> buttons_;
  std::optional<ImagePtr> backgroundImage_;
  std::optional<ImagePtr> shadowImage_;
  std::optional<Color> barTintColor_;
  std::optional<Color> unselectedTint_;
  bool translucent_ = true;
  std::shared_ptr<ImageView> background_;
  std::shared_ptr<ImageView> shadow_;
  std::function<void(const TabBarItemPtr&)> onSelect_;
};

}  // namespace os::ui
