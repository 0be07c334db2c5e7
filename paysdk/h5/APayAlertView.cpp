/*
 * Wraps a system alert so that its buttons reach a weakly held delegate as index numbers. The
 * alert is built with its buttons, then presented from a clear view controller whose view sits in
 * the key window. Button presses and dismissals are both reported through the main queue. When the
 * application is about to become inactive, the alert closes itself as if cancel had been chosen.
 */
#include "paysdk/h5/APayAlertView.h"

#include "os/dispatch/Queue.h"
#include "os/foundation/NotificationCenter.h"
#include "os/graphics/Color.h"
#include "os/ui/Application.h"
#include "os/ui/Presentation.h"
#include "os/ui/Window.h"
#include "paysdk/MMPTools.h"

APayAlertView::APayAlertView() = default;

// The observer is registered under the raw this pointer, so it has to be removed before the object
// goes.
APayAlertView::~APayAlertView() {
  stopObserving();
  takeDown();
  cancelButtonIndex_ = -1;
}

std::shared_ptr<APayAlertView> APayAlertView::make(
    const std::string& title, const std::string& message,
    std::weak_ptr<APayAlertViewDelegate> delegate, const std::string& cancelButtonTitle,
    const std::vector<std::string>& otherButtonTitles) {
  auto alert = std::make_shared<APayAlertView>();
  // Runs after make_shared because weak_from_this() yields an empty pointer inside a constructor.
  alert->internal_init();
  alert->delegate_ = std::move(delegate);
  alert->alertContrller_ = os::ui::AlertController::alertControllerWithTitle(
      title, message, os::ui::AlertControllerStyle::Alert);
  // Cancel goes first and so takes the lowest index; an empty title adds no button and leaves
  // cancelButtonIndex_ at -1.
  if (!cancelButtonTitle.empty()) alert->actionWithTitle(cancelButtonTitle, 1);
  for (const std::string& other : otherButtonTitles) {
    const std::int64_t index = alert->actionWithTitle(other, 0);
    if (alert->firstOtherButtonIndex_ < 0) alert->firstOtherButtonIndex_ = index;
  }
  return alert;
}

void APayAlertView::internal_init() {
  alertContrller_.reset();
  bottomContrller_.reset();
  cancelButtonIndex_ = -1;
  std::weak_ptr<APayAlertView> weak = weak_from_this();
  os::foundation::NotificationCenter::defaultCenter().addObserver(
      this, os::ui::kApplicationWillResignActiveNotification, nullptr,
      [weak](const os::foundation::Notification&) {
        if (auto self = weak.lock()) self->applicationEnterBackground();
      });
  observing_ = true;
}

void APayAlertView::stopObserving() {
  if (!observing_) return;
  os::foundation::NotificationCenter::defaultCenter().removeObserver(this);
  observing_ = false;
}

std::int64_t APayAlertView::actionWithTitle(const std::optional<std::string>& title,
                                            std::int64_t style) {
  if (!title || !alertContrller_) return -1;
  const std::int64_t index = totalIndex_;
  // The alert owns the controller, which holds this action; a strong capture would form a cycle
  // and keep both alive.
  std::weak_ptr<APayAlertView> weak = weak_from_this();
  auto action = os::ui::AlertAction::actionWithTitle(
      *title, style == 1 ? os::ui::AlertActionStyle::Cancel : os::ui::AlertActionStyle::Default,
      [weak, index](os::ui::AlertAction&) {
        if (auto self = weak.lock()) self->alertView_clickedButtonAtIndex(index);
      });
  if (style == 1) cancelButtonIndex_ = index;
  alertContrller_->addAction(action);
  ++totalIndex_;
  return index;
}

void APayAlertView::show() {
  if (!alertContrller_) return;
  if (!bottomContrller_) {
    bottomContrller_ = std::make_shared<os::ui::ViewController>();
    bottomContrller_->view()->setBackgroundColor(os::graphics::Color::clearColor());
  }
  auto bottomView = bottomContrller_->view();
  // A second show() must not add the view again.
  if (!bottomView->superview()) {
    if (auto window = MMPTools::keyWindow()) window->addSubview(bottomView);
  }
  os::ui::presentViewController(*bottomContrller_, alertContrller_, true);
}

void APayAlertView::tellDelegate(std::int64_t index) {
  if (!delegate_.lock()) return;
  // Keeps the alert alive until the queued call has run. The delegate is looked up again there,
  // since it may have gone meanwhile.
  auto self = shared_from_this();
  os::dispatch::mainQueue()->async([self, index] {
    if (auto delegate = self->delegate_.lock())
      delegate->alertView_clickedButtonAtIndex(*self, index);
  });
}

// Only reports and stops observing; the controllers stay until a dismissal or the destructor takes
// them down.
void APayAlertView::alertView_clickedButtonAtIndex(std::int64_t index) {
  tellDelegate(index);
  stopObserving();
}

void APayAlertView::dismissWithClickedButtonIndex(std::int64_t index, bool /*animated*/) {
  tellDelegate(index);
  stopObserving();
  takeDown();
}

// Clears the controllers at the end, so a second call, such as the destructor's after a dismissal,
// returns at once.
void APayAlertView::takeDown() {
  if (!alertContrller_) return;
  // The system may already have closed the alert after a press, so it is dismissed only while
  // still presented.
  if (bottomContrller_ && os::ui::presentedViewController(*bottomContrller_) == alertContrller_) {
    os::ui::dismissViewControllerAnimated(*bottomContrller_, false);
  }
  if (bottomContrller_) {
    // viewIfLoaded() avoids creating a view just to remove it.
    if (auto view = bottomContrller_->viewIfLoaded(); view && view->superview()) {
      view->removeFromSuperview();
    }
  }
  bottomContrller_.reset();
  alertContrller_.reset();
}

void APayAlertView::applicationEnterBackground() {
  std::weak_ptr<APayAlertView> weak = weak_from_this();
  os::dispatch::mainQueue()->async([weak] {
    if (auto self = weak.lock())
      self->dismissWithClickedButtonIndex(self->cancelButtonIndex(), false);
  });
}

void APayAlertView::install() {
  APayAlertViewInterface::setFactory(
      [](const std::string& title, const std::string& message,
         std::weak_ptr<APayAlertViewDelegate> delegate, const std::string& cancel,
         const std::vector<std::string>& others) -> std::shared_ptr<APayAlertViewInterface> {
        return make(title, message, std::move(delegate), cancel, others);
      });
}
