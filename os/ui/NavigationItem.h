// NavigationItem (UINavigationItem): what a navigation bar shows for one
// controller: a title or a title view, the left and right bar button items,
// and the back item that the next controller's back button uses.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "os/ui/BarButtonItem.h"
#include "os/ui/View.h"

namespace os::ui {

class NavigationItem : public os::Object {
 public:
  explicit NavigationItem(std::string title = "") : title_(std::move(title)) {}

  const std::string& title() const { return title_; }
  void setTitle(std::string t);
  const std::string& prompt() const { return prompt_; }
  void setPrompt(std::string p) { prompt_ = std::move(p); }
  const ViewPtr& titleView() const { return titleView_; }
  void setTitleView(ViewPtr v);

  // The back item shown by the bar when the next controller is on top.
  const BarButtonItemPtr& backBarButtonItem() const { return backItem_; }
  void setBackBarButtonItem(BarButtonItemPtr item);
  bool hidesBackButton() const { return hidesBackButton_; }
  void setHidesBackButton(bool h, bool animated = false);
  bool leftItemsSupplementBackButton() const { return leftItemsSupplementBackButton_; }
  void setLeftItemsSupplementBackButton(bool b);

  // The first of the left/right items (setting one replaces the list).
  BarButtonItemPtr leftBarButtonItem() const;
  void setLeftBarButtonItem(BarButtonItemPtr item, bool animated = false);
  BarButtonItemPtr rightBarButtonItem() const;
  void setRightBarButtonItem(BarButtonItemPtr item, bool animated = false);
  const std::vector<BarButtonItemPtr>& leftBarButtonItems() const { return left_; }
  void setLeftBarButtonItems(std::vector<BarButtonItemPtr> items, bool animated = false);
  const std::vector<BarButtonItemPtr>& rightBarButtonItems() const { return right_; }
  void setRightBarButtonItems(std::vector<BarButtonItemPtr> items, bool animated = false);

  // Called after every change (the bar showing the item listens).
  void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

  std::string className() const override { return "UINavigationItem"; }

 private:
  void changed() {
    if (changed_) changed_();
  }
  std::string title_;
  std::string prompt_;
  ViewPtr titleView_;
  BarButtonItemPtr backItem_;
  bool hidesBackButton_ = false;
  bool leftItemsSupplementBackButton_ = false;
  std::vector<BarButtonItemPtr> left_;
  std::vector<BarButtonItemPtr> right_;
  std::function<void()> changed_;
};

using NavigationItemPtr = std::shared_ptr<NavigationItem>;

}  // namespace os::ui
