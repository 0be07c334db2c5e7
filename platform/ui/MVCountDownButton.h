// MVCountDownButton: the SMS-code button that counts down the seconds until
// another code may be requested. startWithSecond(30) shows 29, 28, … 1 at
// one-second steps (the change block's title, else "%d秒") and the end title
// 30 s after the start (the finish block's, else "重新获取"). The title and
// the enabled state at the start are the caller's.
//
// The 1.0 s repeating timer is a run-loop timer on the current (main) run
// loop; it holds the button while it runs. Nothing stops it when the button
// leaves the screen: only the end of the count or stop() does.
//
// Main thread only. Registered with os/runtime as "MVCountDownButton".
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "os/dispatch/Timer.h"
#include "os/ui/Button.h"

class MVCountDownButton : public os::ui::Button {
 public:
  using TitleBlock = std::function<std::string(MVCountDownButton& button, int second)>;
  using TouchedBlock = std::function<void(MVCountDownButton& button, long tag)>;

  explicit MVCountDownButton(const os::ui::Rect& frame = os::ui::Rect());
  ~MVCountDownButton() override;

  // Starts counting from `second`. A start while counting ends the running
  // timer first (without the end title); a start with 0 or less ends at the
  // first tick, like a start with 1.
  void startWithSecond(int second);
  void didChange(TitleBlock block) { didChangeBlock_ = std::move(block); }
  void didFinished(TitleBlock block) { didFinishedBlock_ = std::move(block); }
  // Ends a running countdown with the end title; nothing when none runs.
  void stop();
  // The tap handler, with the button's tag (touch-up-inside).
  void addToucheHandler(TouchedBlock block);

  int second() const { return second_; }
  int totalSecond() const { return totalSecond_; }
  bool isCounting() const;

  std::string className() const override { return "MVCountDownButton"; }

 private:
  void timerStart();

  int second_ = 0;
  int totalSecond_ = 0;
  os::dispatch::TimerPtr timer_;
  TitleBlock didChangeBlock_;
  TitleBlock didFinishedBlock_;
  TouchedBlock touchedDownBlock_;
};
