/*
 * Counts whole seconds down in a button's title with a repeating timer. startWithSecond sets both
 * counters and schedules the timer, each tick goes through timerStart, and the tick that finds 1
 * or less hands over to stop(), which sets the end title. The title blocks are looked up at the
 * moment of use, so they can be set or replaced during a count.
 */
#include "platform/ui/MVCountDownButton.h"

#include "os/base/Describe.h"
#include "os/dispatch/RunLoop.h"
#include "os/runtime/ClassBuilder.h"

OS_RUNTIME_REGISTER(MVCountDownButton) {
  os::runtime::ClassBuilder<MVCountDownButton>("MVCountDownButton", "UIButton");
}

MVCountDownButton::MVCountDownButton(const os::ui::Rect& frame) : Button(frame) {}

MVCountDownButton::~MVCountDownButton() {
  if (timer_) timer_->invalidate();
}

// An ended count leaves timer_ set but invalidated, so a null check alone would not do.
bool MVCountDownButton::isCounting() const { return timer_ && timer_->isValid(); }

void MVCountDownButton::startWithSecond(int second) {
  // A second start would leave the first timer ticking for ever.
  if (timer_) timer_->invalidate();
  totalSecond_ = second;
  second_ = second;
  auto self = std::static_pointer_cast<MVCountDownButton>(shared_from_this());
  timer_ = os::dispatch::Timer::timerWithTimeInterval(
      1.0, true, [self](const os::dispatch::TimerPtr&) { self->timerStart(); });
  os::dispatch::RunLoop::currentRunLoop()->addTimer(timer_, os::dispatch::kDefaultRunLoopMode);
}

void MVCountDownButton::timerStart() {
  // 1 (or a start at 0 or less) ends the count at this tick.
  if (second_ <= 1) {
    stop();
    return;
  }
  // Lowered before the title is made: a start at 3 shows 2, then 1, and ends on the third tick.
  --second_;
  setTitle(didChangeBlock_ ? didChangeBlock_(*this, second_) : os::format("%d秒", second_),
           os::ui::kControlStateNormal);
}

void MVCountDownButton::stop() {
  if (!timer_ || !timer_->isValid()) return;
  auto keep = timer_;  // the timer's handler holds this button
  // Invalidated before the finish block runs, so the block sees isCounting() false and a count it
  // starts itself is not cut off here.
  timer_->invalidate();
  second_ = totalSecond_;
  setTitle(didFinishedBlock_ ? didFinishedBlock_(*this, totalSecond_) : std::string("重新获取"),
           os::ui::kControlStateNormal);
}

void MVCountDownButton::addToucheHandler(TouchedBlock block) {
  touchedDownBlock_ = std::move(block);
  addTarget(
      this,
      [this](os::ui::Control& sender, const os::ui::Event*) {
        if (touchedDownBlock_) touchedDownBlock_(*this, sender.tag());
      },
      os::ui::kControlEventTouchUpInside);
}
