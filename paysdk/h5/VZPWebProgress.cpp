/*
 * Draws load progress as a coloured subview whose width follows a fraction. Starting sets a small
 * first value and a repeating timer, whose ticks feed growing values back through setProgress
 * until the second stage ends. Stopping sets 1, which fills the bar and fades it out, and drops
 * the timer.
 */
#include "paysdk/h5/VZPWebProgress.h"

#include "os/graphics/Color.h"

VZPWebProgress::VZPWebProgress(const os::ui::Rect& frame) : os::ui::View(frame) {
  setUserInteractionEnabled(false);
  setAutoresizingMask(os::ui::kAutoresizingFlexibleWidth);
}

std::shared_ptr<VZPWebProgress> VZPWebProgress::make(const os::ui::Rect& frame) {
  auto progress = std::make_shared<VZPWebProgress>(frame);
  progress->configureViews();
  return progress;
}

VZPWebProgress::~VZPWebProgress() { clearTimer(); }

void VZPWebProgress::configureViews() {
  progressBarView_ = std::make_shared<os::ui::View>(bounds());
  progressBarView_->setAutoresizingMask(os::ui::kAutoresizingFlexibleWidth |
                                        os::ui::kAutoresizingFlexibleHeight);
  progressBarView_->setBackgroundColor(os::graphics::Color::colorWithRed(0, 2.0 / 3, 1, 1));
  addSubview(progressBarView_);
}

void VZPWebProgress::setProgress(float progress, bool animated) {
  progress_ = progress;
  if (!progressBarView_) return;
  // A view 320 wide at progress 0.5 gets a bar 160 wide.
  const double width = bounds().size.width * progress;
  os::ui::ViewPtr bar = progressBarView_;
  os::ui::View::animateWithDuration(animated && progress > 0 ? kStepDuration : 0, 0, 0,
                                    [bar, width] {
                                      os::ui::Rect frame = bar->frame();
                                      frame.size.width = width;
                                      bar->setFrame(frame);
                                    });
  // An earlier finish left the bar at alpha 0, so values below 1 bring it back.
  if (progress < 1) {
    os::ui::View::animateWithDuration(animated ? kStepDuration : 0, [bar] { bar->setAlpha(1); });
    return;
  }
  std::weak_ptr<os::ui::View> weakBar = bar;
  os::ui::View::animateWithDuration(
      animated ? kStepDuration : 0, kFadeDelay, 0, [bar] { bar->setAlpha(0); },
      [weakBar](bool) {
        auto strongBar = weakBar.lock();
        if (!strongBar) return;
        // The width is reset only after the fade, so the bar is not seen shrinking.
        os::ui::Rect frame = strongBar->frame();
        frame.size.width = 0;
        strongBar->setFrame(frame);
      });
}

void VZPWebProgress::startProgress() {
  setProgress(0.001f);
  clearTimer();
  // The view owns the timer, so a strong capture here would keep both alive.
  std::weak_ptr<VZPWebProgress> weak = std::static_pointer_cast<VZPWebProgress>(shared_from_this());
  timer_ = os::dispatch::Timer::scheduledTimerWithTimeInterval(
      kTimerInterval, true, [weak](const os::dispatch::TimerPtr& timer) {
        if (auto self = weak.lock()) self->handleTimer(timer);
      });
}

// The limits are inclusive, so a stage may overshoot by one step: from 0.001, 117 ticks reach
// about 0.703, then the slow steps end just above 0.9. Later ticks change nothing.
void VZPWebProgress::handleTimer(const os::dispatch::TimerPtr&) {
  if (progress_ <= kFastStageEnd) {
    setProgress(progress_ + kFastStep, true);
  } else if (progress_ <= kSlowStageEnd) {
    setProgress(progress_ + kSlowStep, true);
  }
}

void VZPWebProgress::stopProgress() {
  setProgress(1, true);
  clearTimer();
}

void VZPWebProgress::clearTimer() {
  if (!timer_) return;
  timer_->invalidate();
  timer_.reset();
}
