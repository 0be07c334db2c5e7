/*
 * Draws a loading line by raising a shape layer's stroke end from a repeating timer. The timer is
 * created paused, startLoad sets it going, and pathChanged advances the line until it nears the
 * end. finishedLoad discards the timer, so a layer serves one load only.
 */
#include "platform/ui/MVWebProgressLayer.h"

#include "os/dispatch/Queue.h"
#include "os/ui/Screen.h"
#include "os/ui/Transaction.h"
#include "platform/ui/NSTimer+MVAddition.h"

// Setup is separate from construction because initialize calls shared_from_this, which works only
// once a shared_ptr owns the layer.
std::shared_ptr<MVWebProgressLayer> MVWebProgressLayer::make() {
  auto layer = std::make_shared<MVWebProgressLayer>();
  layer->initialize();
  return layer;
}

std::shared_ptr<MVWebProgressLayer> MVWebProgressLayer::layerWithFrame(const os::ui::Rect& frame) {
  auto layer = make();
  layer->setFrame(frame);
  return layer;
}

MVWebProgressLayer::~MVWebProgressLayer() { closeTimer(); }

void MVWebProgressLayer::initialize() {
  // 1. Look.
  setAnchorPoint({0, 0.5});
  setLineWidth(2);
  setStrokeColor(os::ui::Color::colorWithRed(1.0, 127 / 255.0, 0, 1.0));
  // 2. A paused timer that holds the layer weakly.
  std::weak_ptr<MVWebProgressLayer> weak =
      std::static_pointer_cast<MVWebProgressLayer>(shared_from_this());
  timer_ = NSTimer_MVAddition::wy_scheduledTimerWithTimeInterval(
      kTickInterval, true, [weak](const os::dispatch::TimerPtr& timer) {
        if (auto layer = weak.lock()) layer->pathChanged(timer);
      });
  // The timer is already scheduled when created, so without this pause the line would start moving
  // before startLoad.
  NSTimer_MVAddition::pause(timer_);
  // 3. Path.
  os::graphics::Path path;
  path.moveTo({0, 2});
  path.addLineTo({os::ui::Screen::mainScreen().bounds().size.width, 2});
  setPath(path);
  // 4.
  setStrokeEnd(0);
  plusWidth_ = 0.01;
}

void MVWebProgressLayer::startLoad() {
  NSTimer_MVAddition::resumeWithTimeInterval(timer_, kTickInterval);
}

void MVWebProgressLayer::pathChanged(const os::dispatch::TimerPtr&) {
  // Tested before stepping, so the last step may end slightly above 0.97.
  if (strokeEnd() >= 0.97) {
    NSTimer_MVAddition::pause(timer_);
    return;
  }
  os::ui::Transaction::begin();
  os::ui::Transaction::setDisableActions(true);
  setStrokeEnd(strokeEnd() + plusWidth_);
  // Checked after the step, so the slower rate applies from the next tick.
  if (strokeEnd() > 0.8) plusWidth_ = 0.001;
  os::ui::Transaction::commit();
}

void MVWebProgressLayer::finishedLoad() {
  // Ending the timer first means no later tick can touch the full line.
  closeTimer();
  os::ui::Transaction::begin();
  os::ui::Transaction::setDisableActions(true);
  setStrokeEnd(1.0);
  os::ui::Transaction::commit();
  auto self = std::static_pointer_cast<MVWebProgressLayer>(shared_from_this());
  // The strong capture keeps the layer alive until it has been removed.
  os::dispatch::mainQueue()->after(0.25, [self] {
    self->setHidden(true);
    self->removeFromSuperlayer();
  });
}

void MVWebProgressLayer::closeTimer() {
  if (timer_) timer_->invalidate();
  timer_ = nullptr;
}
