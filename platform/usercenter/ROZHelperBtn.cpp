/*
 * Runs the single floating button of the game window: it can be dragged, docks at a nearby edge,
 * opens the user centre on a tap and sends the online-time heartbeat. shared() makes the button
 * and completes it with setUp(); other parts reach it through the Forwarder that install()
 * registers. A touch goes through touchesMoved() and finishes in endTouch(), which either docks
 * the button or opens the user centre. status_ tells a docked button (0) from a floating one (1).
 * The heartbeat ticks on a background queue, but its state is handled on the main queue.
 */
#include "platform/usercenter/ROZHelperBtn.h"

#include <cmath>
#include <mutex>

#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/runtime/ClassBuilder.h"
#include "os/ui/Application.h"
#include "os/ui/Presentation.h"
#include "os/ui/Screen.h"
#include "os/ui/SystemVersion.h"
#include "os/ui/Touch.h"
#include "platform/account/MVGameOverView.h"
#include "platform/account/NSObject+MVLoginAPI.h"
#include "platform/account/ROZHelperBtnInterface.h"
#include "platform/ui/MVSuWebVC.h"
#include "platform/ui/ROZWindowManager.h"
#include "platform/ui/UIImage+MVColor.h"
#include "platform/usercenter/MVSuTabBarVC.h"

OS_RUNTIME_REGISTER(ROZHelperBtn) {
  os::runtime::ClassBuilder<ROZHelperBtn>("ROZHelperBtn", "UIButton");
}

namespace {

using os::ui::EdgeInsets;
using os::ui::Point;

// Returned by reference so that shared() can fill the slot and resetForTesting() can empty it.
std::shared_ptr<ROZHelperBtn>& sharedButton() {
  static os::NoDestructor<std::shared_ptr<ROZHelperBtn>> button;
  return *button;
}

// What the facade and the login window ask of the floating button, passed
// to the one button (made on the first call).
class Forwarder : public ROZHelperBtnInterface {
 public:
  void show() override { ROZHelperBtn::show(); }
  void hide() override { ROZHelperBtn::hide(); }
  void setFailedBlock(MVmsSDK::LoginFailedRelay failedBlock) override {
    ROZHelperBtn::shared()->setFailedBlock(std::move(failedBlock));
  }
  void setLoginData(std::shared_ptr<LoginResult> loginData) override {
    ROZHelperBtn::shared()->setLoginData(std::move(loginData));
  }
  void startTimer() override { ROZHelperBtn::shared()->startTimer(); }
  // Tells whether a source is held, not whether it ticks: onlineTimeStop() cancels the source but
  // leaves it in place.
  bool hasTimer() const override { return ROZHelperBtn::shared()->timer() != nullptr; }
  void cancelTimer() override {
    auto button = ROZHelperBtn::shared();
    if (auto timer = button->timer()) timer->cancel();
    button->setTimer(nullptr);
  }
};

void setImageNamed(ROZHelperBtn& button, const char* name) {
  button.setImage(UIImage_MVColor::sdkImageNamed(name), os::ui::kControlStateNormal);
}

}  // namespace

// setUp() is called here and not from the constructor, because it uses shared_from_this(), which
// works only once a shared_ptr owns the object.
std::shared_ptr<ROZHelperBtn> ROZHelperBtn::shared() {
  OS_DCHECK_ON_MAIN();
  auto& button = sharedButton();
  if (!button) {
    button = std::make_shared<ROZHelperBtn>();
    button->setUp();
  }
  return button;
}

void ROZHelperBtn::show() { shared()->setHidden(false); }

// Hiding leaves the button in its window and the heartbeat running. Like show(), it makes the
// button if there is none yet.
void ROZHelperBtn::hide() { shared()->setHidden(true); }

void ROZHelperBtn::install() {
  ROZHelperBtnInterface::install(std::make_shared<Forwarder>());
  MVSuWebVC::setShowFloatingButton([] { ROZHelperBtn::show(); });
}

void ROZHelperBtn::resetForTesting() {
  auto& button = sharedButton();
  if (!button) return;
  if (button->timer_) button->timer_->cancel();
  // Dropping the slot alone would leave the button in its superview, next to the one the following
  // shared() call adds.
  button->removeFromSuperview();
  button.reset();
}

ROZHelperBtn::ROZHelperBtn() : Button(os::ui::Rect()) {}

ROZHelperBtn::~ROZHelperBtn() {
  if (timer_) timer_->cancel();
}

void ROZHelperBtn::setUp() {
  auto window = ROZWindowManager::topWindow();
  if (window) {
    keyWindowWidth_ = window->bounds().size.width;
    keyWindowHeight_ = window->bounds().size.height;
  }
  // The origin lies half a width inside the right edge, so the centre falls on the edge and half
  // the button is outside. With a window 400 wide and a button 60 wide, the origin is 370 and the
  // centre 400.
  setFrame(os::ui::Rect(keyWindowWidth_ - kWidth / 2, 30, kWidth, kHeight));
  setAlpha(kRestAlpha);
  setImageNamed(*this, kRightImage);
  imageView()->setContentMode(os::ui::ContentMode::ScaleAspectFit);
  setImageEdgeInsets(EdgeInsets{0, 0, 0, 30});
  if (window) window->addSubview(std::static_pointer_cast<os::ui::View>(shared_from_this()));
  setStatus(0);
  // The button stores these handlers itself, so a strong reference in them would keep it alive for
  // good.
  std::weak_ptr<ROZHelperBtn> weak = std::static_pointer_cast<ROZHelperBtn>(shared_from_this());
  addTarget(
      this,
      [weak](os::ui::Control&, const os::ui::Event*) {
        if (auto self = weak.lock()) self->endDo();
      },
      os::ui::kControlEventTouchUpInside);
  // A touch lifted outside or taken away by the system ends the same way,
  // so the next touch starts afresh; it is no tap.
  addTarget(
      this,
      [weak](os::ui::Control&, const os::ui::Event*) {
        if (auto self = weak.lock()) self->endTouch(false);
      },
      os::ui::kControlEventTouchUpOutside | os::ui::kControlEventTouchCancel);
  recordScreenStatus();
}

// Setting 1 takes effect at once: a button whose centre lies exactly on an edge is moved inwards.
// Setting 0 moves nothing.
void ROZHelperBtn::setStatus(int status) {
  status_ = status;
  moveWhenTouchToChangesStatus();
}

// --- touches and docking -------------------------------------------------------------------

void ROZHelperBtn::touchesMoved(const os::ui::TouchSet& touches, const os::ui::Event*) {
  if (touches.empty()) return;
  const auto& touch = touches.front();
  auto super = superview();
  const Point p = touch->locationInView(super.get());
  // touchCount_ holds the stage of the touch: 0 before the first move, 1 until the finger is far
  // enough away, 2 while dragging. The first move only advances the stage, so a slight tremble
  // during a tap does not start a drag.
  if (touchCount_ == 0) {
    touchCount_ = 1;
    return;
  }
  if (touchCount_ == 1) {
    // Measured from the button's centre to the finger, not from where the touch began.
    const Point c = center();
    const float distance = static_cast<float>(std::hypot(p.x - c.x, p.y - c.y));
    if (distance < kDragThreshold) return;
    touchCount_ = 2;
  }
  if (touch->view().get() != this) return;
  // The resting alpha marks the docked look, so the switch to the dragged look happens once per
  // drag and not on each move.
  if (alpha() == kRestAlpha) {
    setAlpha(kDraggedAlpha);
    setImageNamed(*this, kCenterImage);
    setImageEdgeInsets(EdgeInsets{0, 0, 0, 0});
  }
  isMoving_ = true;
  btnAnimations_ = kNone;
  starMoveToCenter(p);
}

void ROZHelperBtn::endDo() { endTouch(true); }

// A dragged button docks however the touch ended. Only a touch that never became a drag, and was
// lifted inside the button, opens the user centre.
void ROZHelperBtn::endTouch(bool tap) {
  touchCount_ = 0;
  recordScreenStatus();
  if (!isMoving_) {
    if (tap) doShowHelperVC();
    return;
  }
  isMoving_ = false;
  btnAnimations_ = checkingDirection();
  startAnimation(btnAnimations_);
}

void ROZHelperBtn::recordScreenStatus() {
  // 1 when the window is taller than wide, else 0; a square window counts as 0.
  screenFlag_ = keyWindowHeight_ > keyWindowWidth_ ? 1 : 0;
  moveWhenTouchToChangesStatus();
}

// Picks the edge to dock at, with the nearer edge winning in a corner. If the right edge is 10
// away and the bottom 5, both inside the zone, the result is kBottom; at 10 and 10 it is kRight,
// because the comparisons are strict. Away from all edges the result is kNone.
int ROZHelperBtn::checkingDirection() const {
  const Point c = center();
  const double x = c.x;
  const double y = c.y;
  const float dx = static_cast<float>(keyWindowWidth_ - x);
  const float dy = static_cast<float>(keyWindowHeight_ - y);
  if (dx <= kEdgeZone) {
    if (dy < dx) return kBottom;
    if (y < dx) return kTop;
    return kRight;
  }
  if (x <= kEdgeZone) {
    if (y < x) return kTop;
    if (x > dy) return kBottom;
    return kLeft;
  }
  if (dy < kEdgeZone) return kBottom;
  if (y < kEdgeZone) return kTop;
  return kNone;
}

void ROZHelperBtn::startAnimation(int direction) {
  // Dropped away from the edges, the button stays where it is and keeps the dragged look.
  if (direction == kNone) {
    setStatus(1);
    return;
  }
  // Status 0 comes before the move, or the next check would pull the docked button off the edge
  // again.
  setStatus(0);
  os::ui::View::beginAnimations();
  os::ui::View::setAnimationDuration(kDockDuration);
  const Point c = center();
  switch (direction) {
    case kLeft: {
      // In a wide window with a bottom inset the button stops kEdgeZone short of the left edge and
      // stays floating, so it keeps the dragged look.
      if (ROZWindowManager::hasBottomInset() && screenFlag_ == 0) {
        setCenter(Point{kEdgeZone, c.y});
        setStatus(1);
      } else {
        setCenter(Point{0, c.y});
        setImageEdgeInsets(EdgeInsets{0, 30, 0, 0});
        setImageNamed(*this, kLeftImage);
        setAlpha(kRestAlpha);
      }
      break;
    }
    case kTop:
      // In a tall window the button stops kEdgeZone below the top and counts as floating;
      // otherwise its centre goes onto the top edge.
      if (screenFlag_ == 1) {
        setCenter(Point{c.x, kEdgeZone});
        btnAnimations_ = kNone;
        setStatus(1);
      } else {
        setCenter(Point{c.x, 0});
      }
      break;
    case kRight:
      setCenter(Point{keyWindowWidth_, c.y});
      setAlpha(kRestAlpha);
      setImageNamed(*this, kRightImage);
      setImageEdgeInsets(EdgeInsets{0, 0, 0, 30});
      break;
    // Like the top edge, this changes neither image nor alpha; only the left and right docks
    // return to the resting look.
    case kBottom:
      setCenter(Point{c.x, keyWindowHeight_});
      break;
    default:
      break;
  }
  os::ui::View::commitAnimations();
}

void ROZHelperBtn::moveWhenTouchToChangesStatus() {
  if (status_ != 1) return;
  // Exact comparison works because docking assigns these very values. The centre is read anew for
  // each check, so a button at (0, 0) moves first to (kEdgeZone, 0) and then to (kEdgeZone,
  // kEdgeZone).
  if (center().x == 0) starMoveToCenter(Point{kEdgeZone, center().y});
  if (center().x == keyWindowWidth_)
    starMoveToCenter(Point{keyWindowWidth_ - kEdgeZone, center().y});
  if (center().y == keyWindowHeight_) {
    starMoveToCenter(Point{center().x, keyWindowHeight_ - kEdgeZone});
  }
  if (center().y == 0) starMoveToCenter(Point{center().x, kEdgeZone});
}

void ROZHelperBtn::starMoveToCenter(Point target) {
  const Point c = center();
  // Dividing the distance by a fixed speed gives longer moves more time: from (100, 100) to (130,
  // 140) it is 50 / kMoveSpeed.
  const float distance = static_cast<float>(std::hypot(target.x - c.x, target.y - c.y));
  os::ui::View::beginAnimations();
  os::ui::View::setAnimationDuration(distance / kMoveSpeed);
  setCenter(target);
  os::ui::View::commitAnimations();
}

// --- the user centre -----------------------------------------------------------------------

void ROZHelperBtn::doShowHelperVC() {
  setHidden(true);
  auto tabBar = std::make_shared<MVSuTabBarVC>();
  os::ui::extras(*tabBar).modalPresentationStyle = os::ui::ModalPresentationStyle::FullScreen;
  std::weak_ptr<ROZHelperBtn> weak = std::static_pointer_cast<ROZHelperBtn>(shared_from_this());
  // Runs on logout from the user centre: the failure callback, if set, gets the logout message and
  // code, then the heartbeat ends. Clearing timer_ also makes onlineTimeStop() ignore an answer
  // still on its way.
  tabBar->logoutBlock = [weak] {
    auto self = weak.lock();
    if (!self) return;
    if (self->failedBlock_) self->failedBlock_(os::Value(kLogoutMessage), os::Value(kLogoutCode));
    if (self->timer_) {
      self->timer_->cancel();
      self->timer_ = nullptr;
    }
  };
  auto window = ROZWindowManager::topWindow();
  auto root = window ? window->rootViewController() : nullptr;
  if (!root) {
    os::log("ROZHelperBtn: no root controller on the top window, user centre not shown");
    return;
  }
  os::ui::presentViewController(*root, tabBar, true);
}

// --- the online-time timer -----------------------------------------------------------------

void ROZHelperBtn::startTimer() {
  os::log("开启定时器");
  requestTimer();
}

void ROZHelperBtn::requestTimer() {
  // A running source is cancelled first: two starts never double the
  // heartbeat, and no source keeps ticking out of reach.
  if (timer_) timer_->cancel();
  auto source =
      os::dispatch::TimerSource::make(os::dispatch::globalQueue(os::dispatch::Priority::Default));
  timer_ = source;
  // Ticks of this source, counted on the main queue.
  auto ticks = std::make_shared<int>(0);
  std::weak_ptr<ROZHelperBtn> weakSelf = std::static_pointer_cast<ROZHelperBtn>(shared_from_this());
  // Weak, because the source owns its handler and a strong reference would form a cycle.
  std::weak_ptr<os::dispatch::TimerSource> weakSource = source;
  // The first tick comes without delay, the following ones kHeartbeatInterval apart.
  source->setTimer(0, kHeartbeatInterval, 0);
  source->setEventHandler([weakSelf, weakSource, ticks] {
    os::dispatch::mainQueue()->async([weakSelf, weakSource, ticks] {
      auto self = weakSelf.lock();
      auto source = weakSource.lock();
      // A tick handed over just before the source was cancelled sends nothing.
      if (!self || !source || source->isCancelled()) return;
      // The immediate first tick only raises the count, so the first upload goes out one full
      // interval after the start.
      if (*ticks >= 1) {
        // The answer belongs to the login of this source: after a logout
        // (or a new login, which starts a new source) it stops nothing.
        NSObject_MVLoginAPI::doUploadUserOlineTimeBlock(*self,
                                                        [weakSelf, weakSource](const os::Value&) {
                                                          auto button = weakSelf.lock();
                                                          auto sender = weakSource.lock();
                                                          if (button && sender)
                                                            button->onlineTimeStop(sender);
                                                        });
      }
      ++*ticks;
    });
  });
  source->resume();
}

void ROZHelperBtn::onlineTimeStop(const os::dispatch::TimerSourcePtr& sender) {
  // The second condition covers two answers to the same source: the first cancels it, so the
  // second adds no further overlay.
  if (sender != timer_ || sender->isCancelled()) {
    os::log("ROZHelperBtn: a stop answer to a heartbeat of an ended login is ignored");
    return;
  }
  timer_->cancel();
  // The heartbeat is stopped by now even if there is no window to put the overlay on.
  auto overlay = MVGameOverView::make(os::ui::Screen::mainScreen().bounds());
  if (auto window = ROZWindowManager::topWindow()) window->addSubview(overlay);
}
