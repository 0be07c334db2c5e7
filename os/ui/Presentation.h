// Presentation: what every view controller has beyond its view and life
// cycle (the parts of UIViewController that the base class leaves out):
// modal presentation and dismissal, the presented/presenting chain, the
// navigation item and tab bar item, the enclosing navigation and tab bar
// controllers, and the layout flags.
//
// The state lives beside the controller (one record per controller, made on
// first use) and is reached with os::ui::extras(vc). The operations are free
// functions taking the controller:
//
//   os::ui::presentViewController(*self, alert, true, [] { ... });
//   os::ui::dismissViewControllerAnimated(*self, true, nullptr);
//
// Presenting:
//   - Full screen (and the platform's page/form sheets, which a phone shows
//     full screen): the presented view covers the window; when the
//     transition ends the presenter's view leaves the window (it disappears)
//     and comes back at dismissal.
//   - Over full screen, over current context and custom: the presenter stays
//     on screen (no disappear/appear callbacks for it). Current context and
//     over current context cover the view of the nearest controller up the
//     parent chain that defines the presentation context (else the top one);
//     custom keeps the frame given by presentedViewFrame (else full screen).
//   - The presenting controller is the top of the caller's parent chain (or
//     the context controller for the context styles), as on the platform: a
//     page inside a navigation controller presents from the navigation
//     controller.
//   - Animated transitions last kPresentationDuration on the clock
//     (cover-vertical slides up from the bottom, cross-dissolve fades in);
//     will-appear/disappear run at the start, did-appear/disappear and the
//     completion at the end. Without animation everything runs at once.
//   - A controller that already presents another, or whose view is not in a
//     window, refuses to present (a warning is logged, the completion is
//     not called), as on the platform.
// Dismissing (sent to the presenting controller, the presented one or any
// controller inside the presented one): the presented controller and every
// controller it presents go away; the completion runs at the end. The
// completion also runs (at once) when there is nothing to dismiss. A
// dismissal or presentation asked for while a transition runs waits for it.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "os/ui/Types.h"
#include "os/ui/ViewController.h"

namespace os::ui {

class NavigationItem;
class TabBarItem;
class NavigationController;
class TabBarController;

// UIModalPresentationStyle.
enum class ModalPresentationStyle : int {
  FullScreen = 0,
  PageSheet = 1,
  FormSheet = 2,
  CurrentContext = 3,
  Custom = 4,
  OverFullScreen = 5,
  OverCurrentContext = 6,
  Popover = 7,
  None = -1,
  Automatic = -2,
};

// UIModalTransitionStyle.
enum class ModalTransitionStyle : int {
  CoverVertical = 0,
  FlipHorizontal = 1,
  CrossDissolve = 2,
  PartialCurl = 3,
};

// UIRectEdge (edgesForExtendedLayout).
using RectEdge = unsigned;
inline constexpr RectEdge kRectEdgeNone = 0;
inline constexpr RectEdge kRectEdgeTop = 1 << 0;
inline constexpr RectEdge kRectEdgeLeft = 1 << 1;
inline constexpr RectEdge kRectEdgeBottom = 1 << 2;
inline constexpr RectEdge kRectEdgeRight = 1 << 3;
inline constexpr RectEdge kRectEdgeAll = 0xF;

// Seconds an animated presentation or dismissal takes.
inline constexpr double kPresentationDuration = 0.3;

// The per-controller record.
struct ViewControllerExtras {
  ModalPresentationStyle modalPresentationStyle = ModalPresentationStyle::FullScreen;
  ModalTransitionStyle modalTransitionStyle = ModalTransitionStyle::CoverVertical;
  bool definesPresentationContext = false;
  bool providesPresentationContextTransitionStyle = false;
  // Custom style: the presented view's frame for the container's bounds
  // (empty: the whole container).
  std::function<Rect(const Rect& containerBounds)> presentedViewFrame;

  bool automaticallyAdjustsScrollViewInsets = true;
  bool extendedLayoutIncludesOpaqueBars = false;
  RectEdge edgesForExtendedLayout = kRectEdgeAll;
  bool hidesBottomBarWhenPushed = false;
  bool modalPresentationCapturesStatusBarAppearance = false;

  // Made on first use by navigationItem() / tabBarItem().
  std::shared_ptr<NavigationItem> navigationItem;
  std::shared_ptr<TabBarItem> tabBarItem;

  // --- presentation state (kept by the functions below) ---------------------
  std::weak_ptr<ViewController> presenting;
  ViewControllerPtr presented;
  bool beingPresented = false;
  bool beingDismissed = false;
  // Work waiting for the running transition to end.
  std::vector<std::function<void()>> afterTransition;
  // Full screen: the presenter's view taken off the window while covered,
  // with the window and its position there.
  ViewPtr coveredView;
  std::weak_ptr<View> coveredSuperview;
  std::size_t coveredIndex = 0;
};

// The record of a controller (made on first use; main thread).
ViewControllerExtras& extras(const ViewController& controller);
// Drops the record of a controller that is going away. Records of dead
// controllers are also dropped on their own, but a controller that set its
// record in its constructor calls this from its destructor.
void forgetExtras(const ViewController* controller);

// --- presentation ------------------------------------------------------------
void presentViewController(ViewController& presenter, const ViewControllerPtr& controller,
                           bool animated, std::function<void()> completion = nullptr);
// Sends the dismissal to the controller: its dismissViewControllerAnimated
// override decides (the default performs it).
void dismissViewControllerAnimated(ViewController& controller, bool animated,
                                   std::function<void()> completion = nullptr);
// The dismissal itself, as described above, whatever the controller's
// override would decide.
void performDismissal(ViewController& controller, bool animated,
                      std::function<void()> completion = nullptr);
ViewControllerPtr presentedViewController(const ViewController& controller);
// The controller that presented this one or the nearest parent that was
// presented (as on the platform, a child of a presented controller answers
// its container's presenter).
ViewControllerPtr presentingViewController(const ViewController& controller);
bool isBeingPresented(const ViewController& controller);
bool isBeingDismissed(const ViewController& controller);
// The controller at the end of the presented chain starting here (itself
// when it presents nothing).
ViewControllerPtr topPresentedViewController(const ViewControllerPtr& controller);

// --- items and containers ----------------------------------------------------
std::shared_ptr<NavigationItem> navigationItem(const ViewController& controller);
// A controller's tab bar item (made on first use with its title); a
// navigation controller without one of its own answers its root's.
std::shared_ptr<TabBarItem> tabBarItem(const ViewController& controller);
// The nearest navigation / tab bar controller up the parent chain (the
// controller itself excluded), or nullptr.
std::shared_ptr<NavigationController> navigationController(const ViewController& controller);
std::shared_ptr<TabBarController> tabBarController(const ViewController& controller);

}  // namespace os::ui
