/*
 * Keeps an ordered list of child controllers and shows the selected one in a container view that
 * lies under the tab bar. A selection comes from code through setSelectedIndex or from a tap
 * through userSelectedItem, and show then puts the child's view into the container. Before the
 * view is loaded only the index is stored, and loadView shows the child later. The public list and
 * selection methods first call syncChildren, so that controllers_ takes in children added by other
 * means. controllers_, selected_ and the bar's items have to stay in step.
 */
#include "os/ui/TabBarController.h"

#include <algorithm>

#include "os/dispatch/SequenceChecker.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Screen.h"
#include "os/ui/TabBarItem.h"

namespace os::ui {

TabBarController::TabBarController() = default;
TabBarController::~TabBarController() = default;

// Appends children that are not yet in controllers_, then updates the bar and the shown view. It
// runs on nearly every access, so it returns early when nothing is new.
void TabBarController::syncChildren() {
  bool changed = false;
  for (auto& child : childViewControllers()) {
    if (std::find(controllers_.begin(), controllers_.end(), child) == controllers_.end()) {
      controllers_.push_back(child);
      changed = true;
    }
  }
  if (!changed) return;
  // The first child to arrive becomes the selected one.
  if (selected_ == kNotFound && !controllers_.empty()) selected_ = 0;
  if (tabBar_) {
    std::vector<TabBarItemPtr> items;
    for (auto& c : controllers_) items.push_back(tabBarItem(*c));
    tabBar_->setItems(std::move(items));
    if (selected_ != kNotFound) tabBar_->setSelectedItem(tabBarItem(*controllers_[selected_]));
  }
  if (isViewLoaded() && selected_ != kNotFound) show(selected_);
}

const std::vector<ViewControllerPtr>& TabBarController::viewControllers() {
  syncChildren();
  return controllers_;
}

void TabBarController::setViewControllers(std::vector<ViewControllerPtr> controllers, bool) {
  OS_DCHECK_ON_MAIN();
  // Takes in children added directly first, so that the loop over the old list can also remove
  // those.
  syncChildren();
  std::vector<ViewControllerPtr> next;
  for (auto& c : controllers) {
    // Skips null entries, this controller itself and repeats: {A, null, A, B} becomes {A, B}.
    if (c && c.get() != this && std::find(next.begin(), next.end(), c) == next.end()) {
      next.push_back(c);
    }
  }
  // Read before the list changes, because selected_ is an index into the old list.
  auto shown = selectedViewController();
  for (auto& old : controllers_) {
    if (std::find(next.begin(), next.end(), old) == next.end()) {
      if (old == shown && isViewLoaded()) {
        bool onScreen = appearState() == AppearState::Appeared;
        // The two appearance calls enclose the removal of the view, and are sent only if the child
        // was really on screen.
        if (onScreen) old->beginAppearanceTransition(false, false);
        if (auto v = old->viewIfLoaded()) v->removeFromSuperview();
        if (onScreen) old->endAppearanceTransition();
      }
      // Containment order: a leaving child is told before it is removed, a new one after it has
      // been added.
      old->willMoveToParentViewController(nullptr);
      old->removeFromParentViewController();
    }
  }
  for (auto& c : next) {
    if (c->parentViewController().get() != this) {
      addChildViewController(c);
      c->didMoveToParentViewController(this);
    }
  }
  controllers_ = next;
  std::size_t index = selected_;
  if (controllers_.empty()) {
    index = kNotFound;
  } else if (index == kNotFound || index >= controllers_.size()) {
    index = 0;
  }
  // Cleared because setSelectedIndex returns at once when the index equals selected_.
  selected_ = kNotFound;
  if (tabBar_) {
    std::vector<TabBarItemPtr> items;
    for (auto& c : controllers_) items.push_back(tabBarItem(*c));
    tabBar_->setItems(std::move(items));
  }
  if (index != kNotFound) setSelectedIndex(index);
}

std::size_t TabBarController::selectedIndex() {
  syncChildren();
  return selected_;
}

ViewControllerPtr TabBarController::selectedViewController() {
  syncChildren();
  return selected_ < controllers_.size() ? controllers_[selected_] : nullptr;
}

void TabBarController::setSelectedViewController(const ViewControllerPtr& controller) {
  OS_DCHECK_ON_MAIN();
  syncChildren();
  auto it = std::find(controllers_.begin(), controllers_.end(), controller);
  if (it != controllers_.end())
    setSelectedIndex(static_cast<std::size_t>(it - controllers_.begin()));
}

void TabBarController::setSelectedIndex(std::size_t index) {
  OS_DCHECK_ON_MAIN();
  syncChildren();
  if (index >= controllers_.size()) return;
  if (index == selected_) return;
  // Must come before selected_ changes, since the lookup goes through it.
  auto old = selectedViewController();
  selected_ = index;
  if (tabBar_) tabBar_->setSelectedItem(tabBarItem(*controllers_[index]));
  if (!isViewLoaded()) return;
  bool onScreen = appearState() == AppearState::Appeared || appearState() == AppearState::Appearing;
  if (old) {
    if (onScreen) old->beginAppearanceTransition(false, false);
    // A view that has meanwhile moved to another superview is left there.
    if (auto v = old->viewIfLoaded(); v && v->superview() == container_) v->removeFromSuperview();
    if (onScreen) old->endAppearanceTransition();
  }
  show(index);
}

void TabBarController::show(std::size_t index) {
  auto c = controllers_[index];
  auto v = c->view();
  // Already showing: returning here prevents a second appearance transition, so callers may repeat
  // the call.
  if (v->superview() == container_) return;
  bool onScreen = appearState() == AppearState::Appeared || appearState() == AppearState::Appearing;
  if (onScreen) c->beginAppearanceTransition(true, false);
  v->setFrame(contentFrame());
  v->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  container_->addSubview(v);
  // While this controller is itself still appearing, the child's transition is begun here but not
  // ended.
  if (onScreen && appearState() == AppearState::Appeared) c->endAppearanceTransition();
  updateTabBarVisibility();
}

// Finds the controller by its tab bar item. The delegate can refuse before anything changes, and
// is told of the selection afterwards, even when the tab was already selected.
void TabBarController::userSelectedItem(const TabBarItemPtr& item) {
  syncChildren();
  for (std::size_t i = 0; i < controllers_.size(); ++i) {
    auto c = controllers_[i];
    if (tabBarItem(*c) != item) continue;
    auto d = delegate();
    if (d && !d->tabBarController_shouldSelectViewController(*this, *c)) return;
    if (i == selected_) {
      // A tap on the selected tab takes its navigation stack back to the root.
      if (auto nav = std::dynamic_pointer_cast<NavigationController>(c)) {
        nav->popToRootViewControllerAnimated(true);
      }
    } else {
      setSelectedIndex(i);
    }
    if (d) d->tabBarController_didSelectViewController(*this, *c);
    return;
  }
}

// Creates the bar on first use and fills it from the current list. The controller must already be
// owned by a shared_ptr then, otherwise the weak pointer stays empty and taps do nothing.
std::shared_ptr<TabBar> TabBarController::tabBar() {
  if (!tabBar_) {
    Rect screen = Screen::mainScreen().bounds();
    tabBar_ = std::make_shared<TabBar>(
        Rect(0, screen.size.height - TabBar::kHeight, screen.size.width, TabBar::kHeight));
    tabBar_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleTopMargin);
    std::weak_ptr<TabBarController> weak =
        std::static_pointer_cast<TabBarController>(weak_from_this().lock());
    // The controller owns the bar and the bar owns this handler, so a strong pointer here would
    // keep both alive.
    tabBar_->setSelectionHandler([weak](const TabBarItemPtr& item) {
      if (auto tab = weak.lock()) tab->userSelectedItem(item);
    });
    std::vector<TabBarItemPtr> items;
    for (auto& c : controllers_) items.push_back(tabBarItem(*c));
    tabBar_->setItems(std::move(items));
    if (selected_ < controllers_.size()) {
      tabBar_->setSelectedItem(tabBarItem(*controllers_[selected_]));
    }
  }
  return tabBar_;
}

void TabBarController::updateTabBarVisibility() {
  if (!tabBar_) return;
  bool hidden = false;
  if (selected_ < controllers_.size()) {
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(controllers_[selected_])) {
      auto stack = nav->viewControllers();
      // Starts at 1 because the root was not pushed. One controller in the stack that asks for
      // hiding is enough, so the bar also stays hidden for those above it.
      for (std::size_t i = 1; i < stack.size(); ++i) {
        if (extras(*stack[i]).hidesBottomBarWhenPushed) hidden = true;
      }
    }
  }
  tabBar_->setHidden(hidden);
}

Rect TabBarController::contentFrame() const {
  auto v = viewIfLoaded();
  if (!v) return Rect();
  // The content takes the full bounds and runs under the bar.
  return v->bounds();
}

void TabBarController::layoutTabBar() {
  auto v = viewIfLoaded();
  if (!v || !tabBar_) return;
  Rect b = v->bounds();
  // With a bottom inset of 34 the bar is 49 + 34 = 83 high and still ends at the view's lower
  // edge.
  double h = TabBar::kHeight + v->safeAreaInsets().bottom;
  tabBar_->setFrame(Rect(0, b.size.height - h, b.size.width, h));
}

void TabBarController::loadView() {
  auto v = std::make_shared<View>(Screen::mainScreen().bounds());
  v->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  container_ = std::make_shared<View>(v->bounds());
  container_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  v->addSubview(container_);
  // Added after the container so that the bar lies on top of it.
  v->addSubview(tabBar());
  // Must come before the calls below: layoutTabBar does nothing without a loaded view, and
  // syncChildren would not show a child.
  setView(v);
  layoutTabBar();
  syncChildren();
  if (selected_ < controllers_.size()) show(selected_);
}

// The bounds or the safe area may have changed, so the bar's frame is worked out again.
void TabBarController::viewDidLayoutSubviews() {
  syncChildren();
  layoutTabBar();
}

}  // namespace os::ui
