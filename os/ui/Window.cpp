/*
 * Keeps the process-wide record of windows and of the key window, shows and hides windows with
 * their root controller's appearance calls, and routes touches. Showing a window stamps its order;
 * hiding the key window hands that role to the latest earlier holder still visible. Each touch is
 * hit tested once, when it begins, and the view and recognisers found then receive its later
 * phases through deliver().
 */
#include "os/ui/Window.h"

#include <algorithm>

#include "os/base/NoDestructor.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Application.h"
#include "os/ui/GestureRecognizer.h"
#include "os/ui/Screen.h"
#include "os/ui/ViewController.h"

namespace os::ui {

namespace {
// The process-wide window list and key-window record. Windows held by objects
// with static lifetime (an application delegate) leave the list while the
// process exits, so it is never destroyed.
struct WindowList {
  // Non-owning: the constructor adds the pointer and the destructor removes it, so being listed
  // does not keep a window alive.
  std::vector<Window*> windows;
  std::weak_ptr<Object> keyWindow;
  std::vector<std::weak_ptr<Object>> keyHistory;  // most recent key window last
};
WindowList& windowList() {
  static os::NoDestructor<WindowList> list;
  return *list;
}
std::vector<Window*>& registry() { return windowList().windows; }
// Incremented before use, so the first window shown gets 1 and a stamp of 0 means not shown yet.
unsigned long gOrderCounter = 0;

std::shared_ptr<Window> lockWindow(const std::weak_ptr<Object>& w) {
  return std::dynamic_pointer_cast<Window>(w.lock());
}
}  // namespace

// What one touch is bound to from its beginning to its end. The view is held weakly and may vanish
// midway; the recognisers are held strongly and stay until the touch is over.
struct Window::TouchState {
  std::weak_ptr<View> view;
  std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
  bool viewCancelled = false;
};

Window::Window() : Window(Screen::mainScreen().bounds()) {}

Window::Window(const Rect& frame) : View(frame) {
  // Calls the base version because the override would run appearance and key window handling,
  // which a window still under construction has no use for.
  View::setHidden(true);
  registry().push_back(this);
}

Window::~Window() {
  auto& r = registry();
  r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

std::vector<std::shared_ptr<Window>> Window::allWindows() {
  std::vector<std::shared_ptr<Window>> out;
  for (Window* w : registry()) {
    // The lock fails for a window with no shared owner, such as one being constructed or
    // destroyed, and that window is left out.
    if (auto p = std::static_pointer_cast<Window>(w->weak_from_this().lock())) out.push_back(p);
  }
  return out;
}

Screen& Window::screen() const { return Screen::mainScreen(); }

void Window::setRootViewController(const std::shared_ptr<ViewController>& controller) {
  OS_DCHECK_ON_MAIN();
  if (controller == rootViewController_) return;
  bool visible = !isHidden();
  auto old = rootViewController_;
  if (old) {
    if (visible) old->beginAppearanceTransition(false, false);
    // viewIfLoaded() avoids creating a view only to remove it, and the superview check leaves
    // alone a view that has since moved elsewhere.
    if (auto v = old->viewIfLoaded(); v && v->superview().get() == this) v->removeFromSuperview();
    if (visible) old->endAppearanceTransition();
  }
  rootViewController_ = controller;
  if (controller) {
    auto v = controller->view();
    v->setFrame(bounds());
    v->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    if (visible) controller->beginAppearanceTransition(true, false);
    addSubview(v);
    if (visible) controller->endAppearanceTransition();
    controller->setNeedsStatusBarAppearanceUpdate();
  }
}

// Showing attaches the root view again if it is no longer in this window. Hiding sends the
// callbacks but leaves the view attached, ready for the next show.
void Window::appearRoot(bool appearing) {
  auto root = rootViewController_;
  if (!root) return;
  root->beginAppearanceTransition(appearing, false);
  if (appearing) {
    auto v = root->view();
    if (v->superview().get() != this) {
      v->setFrame(bounds());
      addSubview(v);
    }
  }
  root->endAppearanceTransition();
}

void Window::setHidden(bool hidden) {
  if (hidden == isHidden()) return;
  // Keeps the window alive through the callbacks below, which may drop its last other owner.
  auto keep = weak_from_this().lock();
  if (!hidden) {
    // Each show takes a fresh stamp: with windows stamped 1 and 2, hiding and showing the first
    // gives it 3, ahead of the second.
    orderStamp_ = ++gOrderCounter;
    View::setHidden(false);
    appearRoot(true);
    setNeedsLayout();
    return;
  }
  appearRoot(false);
  View::setHidden(true);
  if (isKeyWindow()) {
    // Cleared before the callback so that isKeyWindow() is already false there, and so that
    // makeKeyWindow() below finds no old key window to resign a second time.
    windowList().keyWindow.reset();
    resignKeyWindow();
    foundation::NotificationCenter::defaultCenter().post("UIWindowDidResignKeyNotification",
                                                         Value(keep));
    // The most recent key window still shown takes over.
    auto& history = windowList().keyHistory;
    // Searches from the newest entry. With history A, B, C and C hiding, a visible B becomes key
    // and the history turns into A, C, B. The loop must stop right after makeKeyWindow(), which
    // edits this vector and invalidates the iterators. If nothing qualifies, there is no key
    // window.
    for (auto it = history.rbegin(); it != history.rend(); ++it) {
      auto w = lockWindow(*it);
      if (w && w.get() != this && !w->isHidden()) {
        w->makeKeyWindow();
        break;
      }
    }
  }
}

void Window::makeKeyAndVisible() {
  OS_DCHECK_ON_MAIN();
  setHidden(false);
  makeKeyWindow();
}

void Window::makeKeyWindow() {
  OS_DCHECK_ON_MAIN();
  if (isKeyWindow()) return;
  auto self = std::static_pointer_cast<Window>(weak_from_this().lock());
  // Without a shared owner there is nothing to record weakly, so the key window stays as it was.
  if (!self) return;
  auto& list = windowList();
  auto old = lockWindow(list.keyWindow);
  // Recorded before any callback or notification, so handlers on both sides already see the new
  // key window.
  list.keyWindow = self;
  // Removes expired entries and this window's earlier one, so a window appears at most once: A, B
  // becomes B, A when A is made key again.
  list.keyHistory.erase(std::remove_if(list.keyHistory.begin(), list.keyHistory.end(),
                                       [&](const auto& w) {
                                         auto p = w.lock();
                                         return !p || p.get() == this;
                                       }),
                        list.keyHistory.end());
  list.keyHistory.push_back(self);
  auto& center = foundation::NotificationCenter::defaultCenter();
  if (old) {
    old->resignKeyWindow();
    center.post("UIWindowDidResignKeyNotification", Value(old));
  }
  becomeKeyWindow();
  center.post("UIWindowDidBecomeKeyNotification", Value(self));
}

bool Window::isKeyWindow() const { return windowList().keyWindow.lock().get() == this; }

// The bounds origin is subtracted because it shifts the window's own coordinates. With frame
// origin (0, 100) and bounds origin (0, 20), point (10, 50) maps to (10, 130);
// convertPointFromScreen() reverses this.
Point Window::convertPointToScreen(Point p) const {
  Rect f = frame(), b = bounds();
  return {f.origin.x + p.x - b.origin.x, f.origin.y + p.y - b.origin.y};
}

Point Window::convertPointFromScreen(Point p) const {
  Rect f = frame(), b = bounds();
  return {p.x - f.origin.x + b.origin.x, p.y - f.origin.y + b.origin.y};
}

// Gives the part of the screen's insets that reaches into this window. With a top inset of 44, a
// window starting 30 below the screen's top gets 14, and one starting 60 below gets 0 rather than
// a negative inset.
EdgeInsets Window::safeAreaInsets() const {
  EdgeInsets s = Screen::mainScreen().safeAreaInsets();
  Rect f = frame();
  Rect sb = Screen::mainScreen().bounds();
  EdgeInsets r;
  r.top = std::max(0.0, s.top - (graphics::minY(f) - graphics::minY(sb)));
  r.left = std::max(0.0, s.left - (graphics::minX(f) - graphics::minX(sb)));
  r.bottom = std::max(0.0, s.bottom - (graphics::maxY(sb) - graphics::maxY(f)));
  r.right = std::max(0.0, s.right - (graphics::maxX(sb) - graphics::maxX(f)));
  return r;
}

std::shared_ptr<Responder> Window::nextResponder() const { return Application::shared(); }

// --- touch delivery -------------------------------------------------------------------

void Window::sendEvent(const Event& event) {
  auto keep = weak_from_this().lock();
  for (auto& touch : event.allTouches()) {
    if (touch->phase() == TouchPhase::Began) {
      deliverBegan(touch, event);
    } else {
      deliver(touch, event);
    }
  }
}

namespace {
// Ended counts too, since a recogniser may go from Possible straight to Ended without passing
// through Began.
bool hasBegun(const GestureRecognizer& g) {
  auto s = g.state();
  return s == GestureRecognizerState::Began || s == GestureRecognizerState::Changed ||
         s == GestureRecognizerState::Ended;
}
}  // namespace

void Window::deliverBegan(const std::shared_ptr<Touch>& touch, const Event& event) {
  auto self = std::static_pointer_cast<Window>(weak_from_this().lock());
  touch->setWindow(self);
  auto hit = hitTest(touch->windowLocation(), &event);
  auto state = std::make_shared<TouchState>();
  // Stored even when nothing is hit; later phases then find no view and no recognisers, and the
  // entry is removed when the touch ends.
  touches_[touch.get()] = state;
  if (!hit) return;
  touch->setView(hit);
  state->view = hit;
  // Walks from the hit view up to the root, so recognisers on deeper views come first in the list
  // and get the first chance to win in deliver().
  for (View* v = hit.get(); v;) {
    for (auto& g : v->gestureRecognizers()) {
      if (g->shouldReceiveTouch(*touch)) {
        g->setTouchedView(hit);
        state->recognizers.push_back(g);
        touch->addGestureRecognizer(g);
      }
    }
    auto super = v->superview();
    v = super.get();
  }
  deliver(touch, event);
}

void Window::deliver(const std::shared_ptr<Touch>& touch, const Event& event) {
  auto it = touches_.find(touch.get());
  if (it == touches_.end()) return;
  // This reference keeps the state, and the recogniser list being looped over, alive if a handler
  // causes the map entry to be erased or replaced.
  auto state = it->second;
  TouchSet set{touch};
  TouchPhase phase = touch->phase();
  auto view = state->view.lock();

  for (auto& g : state->recognizers) {
    bool before = hasBegun(*g);
    if (g->state() == GestureRecognizerState::Failed ||
        g->state() == GestureRecognizerState::Cancelled) {
      continue;
    }
    switch (phase) {
      case TouchPhase::Began:
        g->touchesBegan(set, event);
        break;
      case TouchPhase::Moved:
      case TouchPhase::Stationary:
        g->touchesMoved(set, event);
        break;
      case TouchPhase::Ended:
        g->touchesEnded(set, event);
        break;
      case TouchPhase::Cancelled:
        g->touchesCancelled(set, event);
        break;
    }
    // Runs only on the step where the recogniser goes from not begun to begun. If a drag begins on
    // a move while a tap is still Possible, the tap is failed here and skipped from then on;
    // recognisers already begun are left running.
    if (!before && hasBegun(*g)) {
      // The first recogniser to begin wins over the others still possible,
      // unless one of the two delegates lets them go together.
      for (auto& other : state->recognizers) {
        if (other == g || other->state() != GestureRecognizerState::Possible) continue;
        auto d1 = g->delegate();
        auto d2 = other->delegate();
        bool together =
            (d1 && d1->gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
                       *g, *other)) ||
            (d2 &&
             d2->gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(*other, *g));
        if (!together) other->setState(GestureRecognizerState::Failed);
      }
      if (g->cancelsTouchesInView() && view && !state->viewCancelled) {
        state->viewCancelled = true;
        // On Began the view has not been given this touch yet, as views come after recognisers, so
        // there is nothing to cancel; the flag alone keeps the touch from it.
        if (phase != TouchPhase::Began) view->touchesCancelled(set, &event);
      }
    }
  }

  if (view && !state->viewCancelled) {
    switch (phase) {
      case TouchPhase::Began:
        view->touchesBegan(set, &event);
        break;
      case TouchPhase::Moved:
      case TouchPhase::Stationary:
        view->touchesMoved(set, &event);
        break;
      case TouchPhase::Ended:
        view->touchesEnded(set, &event);
        break;
      case TouchPhase::Cancelled:
        view->touchesCancelled(set, &event);
        break;
    }
  }

  if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
    for (auto& g : state->recognizers) {
      auto s = g->state();
      if (s == GestureRecognizerState::Possible && g->numberOfTouches() > 0) {
        // Still waiting (a tap needing more taps): nothing more will come.
        g->reset();
      } else if (s != GestureRecognizerState::Possible) {
        g->reset();
      }
    }
    // The key is a raw address, so the entry must not outlast the touch.
    touches_.erase(touch.get());
  }
}

}  // namespace os::ui
