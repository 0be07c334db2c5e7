/*
 * Presents and dismisses controllers over others, and keeps a side record for each controller with
 * its modal links, flags and bar items. A presentation picks a context, links the two records,
 * starts the appearance calls and adds the view to the window; a dismissal undoes this for a whole
 * chain. Both end in finishLater, at once or after the animation. Requests made while a transition
 * runs are queued and run in order afterwards. The table, the tokens and the queue are shared by
 * the whole process, and presenting and dismissing must happen on the main queue.
 */
#include "os/ui/Presentation.h"

#include <algorithm>
#include <map>

#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/TabBarController.h"
#include "os/ui/TabBarItem.h"
#include "os/ui/Window.h"

namespace os::ui {

namespace {

// --- the records ----------------------------------------------------------------

struct Entry {
  // Weak, so the record does not keep its controller alive; once it expires, the address used as
  // the key may belong to another object.
  std::weak_ptr<const os::Object> owner;
  // False while the controller has no shared owner yet, as during its construction. An empty weak
  // pointer then means "not yet owned", not "dead".
  bool ownerKnown = false;
  std::unique_ptr<ViewControllerExtras> extras;
};

std::map<const ViewController*, Entry>& table() {
  static os::NoDestructor<std::map<const ViewController*, Entry>> t;
  return *t;
}

// Removes the records of dead controllers. The records are moved to a local list and destroyed
// after the loop, because releasing one may release other controllers and so change the table
// while it is being walked.
void sweep() {
  auto& t = table();
  std::vector<std::unique_ptr<ViewControllerExtras>> gone;
  for (auto it = t.begin(); it != t.end();) {
    if (it->second.ownerKnown && it->second.owner.expired()) {
      gone.push_back(std::move(it->second.extras));
      it = t.erase(it);
    } else {
      ++it;
    }
  }
}

// --- transitions in flight ------------------------------------------------------------

// A transition is running while its token lives (the token dies with the
// scheduled end, so work dropped between tests does not leave it running).
struct Token {};
// Weak references, so listing a transition does not keep it running.
std::vector<std::weak_ptr<Token>>& tokens() {
  static os::NoDestructor<std::vector<std::weak_ptr<Token>>> t;
  return *t;
}
// Present and dismiss requests held back by a running transition, oldest first.
std::vector<std::function<void()>>& waiting() {
  static os::NoDestructor<std::vector<std::function<void()>>> w;
  return *w;
}

bool transitionRunning() {
  auto& t = tokens();
  // Drops the tokens that have died, so what is left are transitions still in flight.
  t.erase(std::remove_if(t.begin(), t.end(), [](auto& w) { return w.expired(); }), t.end());
  return !t.empty();
}

std::shared_ptr<Token> startTransition() {
  auto token = std::make_shared<Token>();
  tokens().push_back(token);
  return token;
}

// Runs the work that waited, one item at a time, while no transition runs.
void runWaiting() {
  // Both conditions are tested again after each item: if the work starts an animated transition,
  // the loop stops and the rest waits for that one to end.
  while (!transitionRunning() && !waiting().empty()) {
    // Taken out of the queue before it runs, since the work may add to the queue or run it again.
    auto work = std::move(waiting().front());
    waiting().erase(waiting().begin());
    work();
  }
}

// Runs the end of a transition now or after the presentation duration.
void finishLater(bool animated, std::function<void()> finish) {
  // Without animation no token is made, so the end runs within the caller's own call, followed by
  // any waiting work.
  if (!animated) {
    finish();
    runWaiting();
    return;
  }
  auto token = startTransition();
  dispatch::mainQueue()->after(kPresentationDuration,
                               [token, finish = std::move(finish)]() mutable {
                                 // The token goes before the end runs, so a completion that
                                 // presents or dismisses something starts at once instead of being
                                 // queued. If it starts an animation, runWaiting sees that and
                                 // leaves the queue alone.
                                 token.reset();
                                 finish();
                                 runWaiting();
                               });
}

// Gives nullptr for a controller that no shared_ptr owns; callers test for that.
ViewControllerPtr sharedOf(const ViewController& vc) {
  return std::static_pointer_cast<ViewController>(
      std::const_pointer_cast<os::Object>(vc.weak_from_this().lock()));
}

ModalPresentationStyle effectiveStyle(ModalPresentationStyle s) {
  switch (s) {
    case ModalPresentationStyle::OverFullScreen:
    case ModalPresentationStyle::CurrentContext:
    case ModalPresentationStyle::OverCurrentContext:
    case ModalPresentationStyle::Custom:
      return s;
    default:  // a phone shows sheets, popovers and the automatic style full screen
      return ModalPresentationStyle::FullScreen;
  }
}

// Finds the controller that will do the presenting. By default this is the outermost parent, so a
// page in a navigation controller in a tab controller gives the tab controller. The two context
// styles stop at the first controller, the caller included, that defines a presentation context,
// and fall back to the outermost parent.
ViewControllerPtr contextFor(const ViewControllerPtr& caller, ModalPresentationStyle style) {
  ViewControllerPtr top = caller;
  bool context = style == ModalPresentationStyle::CurrentContext ||
                 style == ModalPresentationStyle::OverCurrentContext;
  for (auto c = caller; c; c = c->parentViewController()) {
    if (context && extras(*c).definesPresentationContext) return c;
    top = c;
  }
  return top;
}

}  // namespace

// Finds the controller's record or makes it on first use. The record is a separate heap object, so
// a reference to it stays valid while others are added, until this record is removed.
ViewControllerExtras& extras(const ViewController& controller) {
  auto& t = table();
  auto it = t.find(&controller);
  if (it != t.end()) {
    Entry& e = it->second;
    if (e.ownerKnown && e.owner.expired()) {
      // A dead controller's record at a reused address: start afresh.
      auto gone = std::move(e.extras);
      e = Entry{};
      e.owner = controller.weak_from_this();
      e.ownerKnown = !e.owner.expired();
      e.extras = std::make_unique<ViewControllerExtras>();
      return *e.extras;
    } else if (e.ownerKnown || !(e.owner = controller.weak_from_this()).expired()) {
      e.ownerKnown = true;
      return *e.extras;
    } else {
      return *e.extras;  // still being made (not yet owned)
    }
  }
  // Cleans up just before the 64th, 128th and later such records are added, so the cost of walking
  // the table is spread over many calls.
  if (t.size() % 64 == 63) sweep();
  Entry& e = t[&controller];
  e.owner = controller.weak_from_this();
  e.ownerKnown = !e.owner.expired();
  e.extras = std::make_unique<ViewControllerExtras>();
  return *e.extras;
}

void forgetExtras(const ViewController* controller) {
  auto& t = table();
  auto it = t.find(controller);
  if (it == t.end()) return;
  // The record may hold the last reference to other controllers: it goes
  // after the table no longer lists it.
  auto gone = std::move(it->second.extras);
  t.erase(it);
}

// --- presentation -------------------------------------------------------------------

void presentViewController(ViewController& presenter, const ViewControllerPtr& controller,
                           bool animated, std::function<void()> completion) {
  OS_DCHECK_ON_MAIN();
  auto caller = sharedOf(presenter);
  if (!controller || !caller) return;
  if (transitionRunning()) {
    // The queued work holds strong references, so both controllers live until their turn comes;
    // the checks below are made then, on the state of that time.
    waiting().push_back([caller, controller, animated, completion = std::move(completion)] {
      presentViewController(*caller, controller, animated, completion);
    });
    return;
  }
  auto& vex = extras(*controller);
  // A controller has one presenter at a time and cannot present itself. The completion does not
  // run when a request is refused.
  if (vex.presenting.lock() || controller == caller) {
    os::log("Warning: attempt to present %@ which is already presented", controller->className());
    return;
  }
  auto style = effectiveStyle(vex.modalPresentationStyle);
  auto context = contextFor(caller, style);
  auto& cex = extras(*context);
  // Each context presents one controller; a further one has to be presented from the controller on
  // top.
  if (cex.presented) {
    os::log("Warning: attempt to present %@ on %@ which is already presenting %@",
            controller->className(), context->className(), cex.presented->className());
    return;
  }
  // Asks only for a view that is already loaded, so a refused request does not load one as a side
  // effect.
  auto contextView = context->viewIfLoaded();
  auto window = contextView ? contextView->window() : nullptr;
  if (!window) {
    os::log("Warning: attempt to present %@ on %@ whose view is not in the window hierarchy",
            controller->className(), context->className());
    return;
  }

  Rect container = window->bounds();
  Rect frame = container;
  // True when the context's view will be hidden completely, so that it gets the disappearance
  // calls and is taken off the screen at the end.
  bool covers = false;
  switch (style) {
    case ModalPresentationStyle::CurrentContext:
      covers = true;
      // The presented view is added to the window, so the context's area is converted to window
      // coordinates.
      frame = contextView->convertRectToView(contextView->bounds(), nullptr);
      break;
    case ModalPresentationStyle::OverCurrentContext:
      frame = contextView->convertRectToView(contextView->bounds(), nullptr);
      break;
    case ModalPresentationStyle::Custom:
      if (vex.presentedViewFrame) frame = vex.presentedViewFrame(container);
      break;
    case ModalPresentationStyle::OverFullScreen:
      break;
    default:
      covers = true;
      break;
  }

  // Linked before the view is asked for: loading it can run the controller's own code, which then
  // already finds its presenter and the flag.
  cex.presented = controller;
  vex.presenting = context;
  vex.beingPresented = true;

  auto view = controller->view();
  view->setFrame(frame);
  controller->beginAppearanceTransition(true, animated);
  if (covers) context->beginAppearanceTransition(false, animated);
  if (animated) {
    // Sets the starting state of the animation: transparent for a dissolve, otherwise just below
    // the window. In a window 800 high the view starts at y 800 and slides up to its frame.
    if (vex.modalTransitionStyle == ModalTransitionStyle::CrossDissolve) {
      view->setAlpha(0);
    } else {
      view->setFrame(
          Rect(frame.origin.x, container.size.height, frame.size.width, frame.size.height));
    }
  }
  window->addSubview(view);
  if (animated) {
    View::animateWithDuration(kPresentationDuration, [view, frame] {
      // Both final values are set for either style; the one that already holds does not change.
      view->setAlpha(1);
      view->setFrame(frame);
    });
  }

  finishLater(animated, [controller, context, covers, completion = std::move(completion)] {
    // The records are looked up again here, as this may run long after the request; the captured
    // pointers keep both controllers alive until then.
    auto& vex = extras(*controller);
    vex.beingPresented = false;
    if (covers) {
      context->endAppearanceTransition();
      auto& cex = extras(*context);
      // The covered view leaves the screen until the dismissal, unless the
      // presented controller already went away.
      if (cex.presented == controller) {
        if (auto v = context->viewIfLoaded()) {
          if (auto super = v->superview()) {
            const auto& subs = super->subviews();
            auto pos = std::find(subs.begin(), subs.end(), v);
            // The place among the siblings is noted before the removal, so the dismissal can put
            // the view back in the same order.
            cex.coveredView = v;
            cex.coveredSuperview = super;
            cex.coveredIndex = static_cast<std::size_t>(pos - subs.begin());
            v->removeFromSuperview();
          }
        }
      }
    }
    // The covered controller finishes disappearing first, then the new one finishes appearing, and
    // the completion runs last.
    controller->endAppearanceTransition();
    if (completion) completion();
  });
}

void dismissViewControllerAnimated(ViewController& controller, bool animated,
                                   std::function<void()> completion) {
  OS_DCHECK_ON_MAIN();
  controller.dismissViewControllerAnimated(animated, std::move(completion));
}

// Takes away the whole chain above the presenter it finds. Unlike a refused presentation, a call
// with nothing to dismiss still runs its completion.
void performDismissal(ViewController& controller, bool animated, std::function<void()> completion) {
  OS_DCHECK_ON_MAIN();
  auto self = sharedOf(controller);
  if (!self) {
    if (completion) completion();
    return;
  }
  if (transitionRunning()) {
    waiting().push_back([self, animated, completion = std::move(completion)] {
      performDismissal(*self, animated, completion);
    });
    return;
  }
  // The controller whose presented controller goes: this one when it
  // presents, else the presenter of this one or of the nearest parent.
  ViewControllerPtr presenter;
  if (extras(*self).presented) {
    presenter = self;
  } else {
    for (auto c = self; c && !presenter; c = c->parentViewController()) {
      presenter = extras(*c).presenting.lock();
    }
  }
  if (!presenter || !extras(*presenter).presented) {
    if (completion) completion();
    return;
  }
  auto& pex = extras(*presenter);
  std::vector<ViewControllerPtr> chain;
  // Collects from the lowest up: if A presents B and B presents C, dismissing from A gives B, C,
  // and top is C.
  for (auto c = pex.presented; c; c = extras(*c).presented) chain.push_back(c);
  auto top = chain.back();

  // Set for the whole chain before any appearance call, so those callbacks can already see that
  // they are being dismissed.
  for (auto& c : chain) extras(*c).beingDismissed = true;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    (*it)->beginAppearanceTransition(false, animated);
  }
  bool uncover = pex.coveredView != nullptr;
  if (uncover) {
    presenter->beginAppearanceTransition(true, animated);
    auto view = pex.coveredView;
    if (auto super = pex.coveredSuperview.lock()) {
      // Siblings may have left in the meantime, so the index is limited: a saved 3 with only 1
      // subview left inserts at 1, the end.
      super->insertSubview(view, std::min(pex.coveredIndex, super->subviews().size()));
    }
    pex.coveredView.reset();
    pex.coveredSuperview.reset();
  }
  if (animated) {
    // Only the topmost view is animated; the views below it in the chain stay where they are until
    // the end removes them.
    if (auto view = top->viewIfLoaded()) {
      bool fade = extras(*top).modalTransitionStyle == ModalTransitionStyle::CrossDissolve;
      Rect f = view->frame();
      // Sliding by the superview's height takes the view past the lower edge, the reverse of how
      // it came in.
      double height = view->superview() ? view->superview()->bounds().size.height : f.size.height;
      View::animateWithDuration(kPresentationDuration, [view, fade, f, height] {
        if (fade) {
          view->setAlpha(0);
        } else {
          view->setFrame(Rect(f.origin.x, height, f.size.width, f.size.height));
        }
      });
    }
  }

  // The captured chain keeps the dismissed controllers alive while their links are cleared, since
  // those links may be the last other references to them.
  finishLater(animated, [presenter, chain, uncover, completion = std::move(completion)] {
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      auto& c = *it;
      auto& ex = extras(*c);
      if (auto v = c->viewIfLoaded()) {
        v->removeFromSuperview();
        // Undoes the fade, so the view is visible if the controller is presented again.
        v->setAlpha(1);
      }
      c->endAppearanceTransition();
      ex.presented.reset();
      ex.presenting.reset();
      ex.coveredView.reset();
      ex.coveredSuperview.reset();
      ex.beingDismissed = false;
      ex.beingPresented = false;
    }
    extras(*presenter).presented.reset();
    // The presenter finishes appearing only after the whole chain has finished disappearing and
    // the links are gone.
    if (uncover) presenter->endAppearanceTransition();
    if (completion) completion();
  });
}

void ViewController::dismissViewControllerAnimated(bool animated,
                                                   std::function<void()> completion) {
  performDismissal(*this, animated, std::move(completion));
}

ViewControllerPtr presentedViewController(const ViewController& controller) {
  return extras(controller).presented;
}

ViewControllerPtr presentingViewController(const ViewController& controller) {
  // Climbs the parents, so a page inside a presented navigation controller also finds the
  // presenter.
  for (auto c = sharedOf(controller); c; c = c->parentViewController()) {
    if (auto p = extras(*c).presenting.lock()) return p;
  }
  return nullptr;
}

bool isBeingPresented(const ViewController& controller) {
  return extras(controller).beingPresented;
}

bool isBeingDismissed(const ViewController& controller) {
  return extras(controller).beingDismissed;
}

// Follows the links up to the controller that presents nothing; one that presents nothing itself
// is returned as it is, and null gives null.
ViewControllerPtr topPresentedViewController(const ViewControllerPtr& controller) {
  auto c = controller;
  while (c && extras(*c).presented) c = extras(*c).presented;
  return c;
}

// --- items and containers -------------------------------------------------------------

std::shared_ptr<NavigationItem> navigationItem(const ViewController& controller) {
  auto& ex = extras(controller);
  // Made on first use from the title the controller has at that moment; later calls return the
  // same item.
  if (!ex.navigationItem) ex.navigationItem = std::make_shared<NavigationItem>(controller.title());
  return ex.navigationItem;
}

std::shared_ptr<TabBarItem> tabBarItem(const ViewController& controller) {
  auto& ex = extras(controller);
  if (ex.tabBarItem) return ex.tabBarItem;
  // A navigation controller with no item of its own shows its root's (the
  // usual way: the page sets its item, then goes into a navigation
  // controller that becomes the tab).
  if (const auto* nav = dynamic_cast<const NavigationController*>(&controller)) {
    // Reading the stack adopts a root given at construction (no other change).
    const auto stack = const_cast<NavigationController*>(nav)->viewControllers();
    // Asks for the root's item through this same function, so a root that is itself a navigation
    // controller passes the question on. The item is not stored in the outer record.
    if (!stack.empty() && stack.front()) return tabBarItem(*stack.front());
  }
  { ex.tabBarItem = std::make_shared<TabBarItem>(controller.title(), nullptr, nullptr); }
  return ex.tabBarItem;
}

std::shared_ptr<NavigationController> navigationController(const ViewController& controller) {
  // Starts at the parent, so a navigation controller does not find itself; with nested ones the
  // nearest is returned.
  for (auto c = controller.parentViewController(); c; c = c->parentViewController()) {
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(c)) return nav;
  }
  return nullptr;
}

std::shared_ptr<TabBarController> tabBarController(const ViewController& controller) {
  // The same climb as for the navigation controller: the nearest tab controller above this one, or
  // nullptr.
  for (auto c = controller.parentViewController(); c; c = c->parentViewController()) {
    if (auto tab = std::dynamic_pointer_cast<TabBarController>(c)) return tab;
  }
  return nullptr;
}

}  // namespace os::ui
