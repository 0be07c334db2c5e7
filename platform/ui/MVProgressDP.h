// MVProgressDP: a ring of nine grey dots that swell and shrink one after
// another, optionally with a caption under the ring whose trailing dots
// cycle "..." (0.4 s), ".." (0.2 s), "." (0.2 s).
//
// Phases: built (the ring is made at the view's size of that moment,
// invisible: the dot is scaled to 0) → showing (show / showWithTitle start
// the dot animation; the caption's 0.2 s run-loop timer holds the view until
// it is invalidated) → dismissed (the ring is gone for good; one showing per
// view). The view refers to its layers and caption weakly: the layer tree
// and the view tree own them.
//
// Main thread only. Registered with os/runtime as "MVProgressDP"; a view
// from a scene builds its ring again at its scene size when it awakes.
#pragma once

#include <memory>
#include <string>

#include "os/dispatch/Timer.h"
#include "os/ui/Label.h"
#include "os/ui/ReplicatorLayer.h"
#include "os/ui/View.h"

class MVProgressDP : public os::ui::View {
 public:
  static constexpr int kDotCount = 9;
  static constexpr double kDotSize = 13;
  static constexpr double kDotAnimationDuration = 0.7;
  static constexpr double kCaptionInterval = 0.2;
  // The key of the dot animation (added without a key).
  static constexpr const char* kDotScaleKeyPath = "transform.scale";

  explicit MVProgressDP(const os::ui::Rect& frame = os::ui::Rect());
  ~MVProgressDP() override;

  void setup() { initLoadView(); }
  void initLoadView();
  // Starts the dot animation.
  void show() { showLoadView(); }
  // Keeps the title, shows, then adds the caption and starts its timer. A
  // second call replaces the caption and its timer.
  void showWithTitle(const std::string& title);
  // One caption step, by the label's tag (0, 1, 2; another tag: nothing).
  void changeLable();
  // Ends the dot animation, removes ring and caption, ends the timer.
  void dismiss();
  void showLoadView();
  void dimssLoadView();
  void awakeFromNib();

  const std::string& title() const { return title_; }
  std::shared_ptr<os::ui::Label> label() const { return label_.lock(); }
  const os::dispatch::TimerPtr& timer() const { return timer_; }
  os::ui::LayerPtr dotLayer() const { return dotLayer_.lock(); }
  std::shared_ptr<os::ui::ReplicatorLayer> replayer() const { return replayer_.lock(); }

  std::string className() const override { return "MVProgressDP"; }

 private:
  std::string title_;
  std::weak_ptr<os::ui::Label> label_;
  // The run loop holds the timer; kept here to invalidate it.
  os::dispatch::TimerPtr timer_;
  std::weak_ptr<os::ui::Layer> dotLayer_;
  std::weak_ptr<os::ui::ReplicatorLayer> replayer_;
  bool shown_ = false;
};
