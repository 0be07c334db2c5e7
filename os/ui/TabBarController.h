// TabBarController (UITabBarController): child controllers shown one at a
// time, chosen with the tab bar at the bottom. The selected controller's view
// fills the tab bar controller's view above the bar; it appears and the
// previous one disappears when the selection changes. A tap on a tab asks the
// delegate (should select) and tells it (did select); selecting in code does
// not. The tab bar hides while the selected navigation controller shows a
// controller pushed with hidesBottomBarWhenPushed.
#pragma once

#include <memory>
#include <vector>

#include "os/ui/Presentation.h"
#include "os/ui/TabBar.h"
#include "os/ui/ViewController.h"

namespace os::ui {

class TabBarController;

// UITabBarControllerDelegate (every operation optional).
class TabBarControllerDelegate {
 public:
  virtual ~TabBarControllerDelegate() = default;
  virtual bool tabBarController_shouldSelectViewController(TabBarController&, ViewController&) {
    return true;
  }
  virtual void tabBarController_didSelectViewController(TabBarController&, ViewController&) {}
};

class TabBarController : public ViewController {
 public:
  // No tab selected.
  static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

  TabBarController();
  ~TabBarController() override;

  // The tabs. Children added with addChildViewController become tabs too
  // (after the existing ones), as on the platform.
  const std::vector<ViewControllerPtr>& viewControllers();
  // Replaces the tabs; the selection stays on the same index when it can
  // (else the first tab).
  void setViewControllers(std::vector<ViewControllerPtr> controllers, bool animated = false);

  std::size_t selectedIndex();
  void setSelectedIndex(std::size_t index);
  ViewControllerPtr selectedViewController();
  void setSelectedViewController(const ViewControllerPtr& controller);

  std::shared_ptr<TabBar> tabBar();
  std::shared_ptr<TabBarControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<TabBarControllerDelegate>& d) { delegate_ = d; }

  // Re-reads whether the tab bar hides (the selected navigation controller
  // calls this when its stack changes).
  void updateTabBarVisibility();
  // What a tap on a tab does: asks the delegate, selects, tells the delegate.
  void userSelectedItem(const TabBarItemPtr& item);

  void loadView() override;
  void viewDidLayoutSubviews() override;
  std::string className() const override { return "UITabBarController"; }

 private:
  void syncChildren();
  void show(std::size_t index);
  Rect contentFrame() const;
  void layoutTabBar();

  std::vector<ViewControllerPtr> controllers_;
  std::size_t selected_ = kNotFound;
  std::shared_ptr<TabBar> tabBar_;
  ViewPtr container_;
  std::weak_ptr<TabBarControllerDelegate> delegate_;
};

using TabBarControllerPtr = std::shared_ptr<TabBarController>;

}  // namespace os::ui
