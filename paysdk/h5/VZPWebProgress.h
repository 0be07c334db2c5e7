// VZPWebProgress: the thin load progress bar of the H5 cashier page. The
// coloured bar (progressBarView) is as wide as the view times the progress.
//
// PHASES
//   start    startProgress: 0.001 at once, then a repeating 0.02 s timer on
//            the main run loop (held by `timer`, the bar held weakly by it)
//   creep    handleTimer: +0.006 per tick up to 0.7 (about 2.3 s), then
//            +0.0013 up to 0.9 (about 3.1 s more), then the bar waits
//   stop     stopProgress: 1 with animation (fill over 0.27 s, fade out
//            after 0.1 s over 0.27 s, then width 0); the timer ends
// Main queue only; the view's end stops its timer.
#pragma once

#include <memory>

#include "os/dispatch/Timer.h"
#include "os/ui/View.h"

class VZPWebProgress : public os::ui::View {
 public:
  // Animation length of each step of the bar, the fade delay at the end, the
  // creep timer's period and its two stages.
  static constexpr double kStepDuration = 0.27;
  static constexpr double kFadeDelay = 0.1;
  static constexpr double kTimerInterval = 0.02;
  static constexpr float kFastStageEnd = 0.7f;
  static constexpr float kFastStep = 0.006f;
  static constexpr float kSlowStageEnd = 0.9f;
  static constexpr float kSlowStep = 0.0013f;

  // initWithFrame: through make(): the bar is added once the view is owned.
  explicit VZPWebProgress(const os::ui::Rect& frame = os::ui::Rect());
  ~VZPWebProgress() override;
  static std::shared_ptr<VZPWebProgress> make(const os::ui::Rect& frame);

  float progress() const { return progress_; }
  // setProgress: without animation.
  void setProgress(float progress) { setProgress(progress, false); }
  void setProgress(float progress, bool animated);
  void startProgress();
  void stopProgress();
  void handleTimer(const os::dispatch::TimerPtr& timer);
  void clearTimer();

  const os::ui::ViewPtr& progressBarView() const { return progressBarView_; }
  const os::dispatch::TimerPtr& timer() const { return timer_; }

  std::string className() const override { return "VZPWebProgress"; }

 private:
  void configureViews();

  float progress_ = 0;
  os::ui::ViewPtr progressBarView_;
  os::dispatch::TimerPtr timer_;
};
