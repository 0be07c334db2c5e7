// MVWebProgressLayer: the thin orange line across the top of a page that
// creeps from left to right while a web page loads.
//
// Phases (the timer is a 0.03 s block timer of NSTimer(MVAddition) that
// refers to the layer weakly):
//   made      path (0, 2) → (main screen width, 2), stroke end 0, timer paused;
//   running   startLoad: each tick adds plusWidth (0.01, then 0.001 once the
//             stroke end passes 0.8) to the stroke end, implicit animations off;
//   waiting   at 0.97 or more the tick pauses the timer (startLoad resumes
//             it, and the next tick pauses it again);
//   finished  finishedLoad: the timer ends, the line is full, and 0.25 s
//             later (main queue) it is hidden and leaves its superlayer.
// The timer ends with the layer. Main thread only.
#pragma once

#include <memory>

#include "os/dispatch/Timer.h"
#include "os/ui/ShapeLayer.h"

class MVWebProgressLayer : public os::ui::ShapeLayer {
 public:
  // init: a new layer, set up (make layers with these, not the constructor).
  static std::shared_ptr<MVWebProgressLayer> make();
  static std::shared_ptr<MVWebProgressLayer> layerWithFrame(const os::ui::Rect& frame);
  MVWebProgressLayer() = default;
  ~MVWebProgressLayer() override;

  // Resumes the timer with its first tick 0.03 s from now (nothing after
  // finishedLoad: the timer is gone).
  void startLoad();
  // One tick.
  void pathChanged(const os::dispatch::TimerPtr& timer);
  void finishedLoad();
  void closeTimer();

  const os::dispatch::TimerPtr& timer() const { return timer_; }
  double plusWidth() const { return plusWidth_; }

  std::string className() const override { return "MVWebProgressLayer"; }

  static constexpr double kTickInterval = 0.03;

 private:
  void initialize();

  os::dispatch::TimerPtr timer_;
  double plusWidth_ = 0.01;
};
