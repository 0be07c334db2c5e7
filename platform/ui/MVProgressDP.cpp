/*
 * Draws the ring by letting a replicator layer copy a single dot layer, and steps a caption under
 * it from a repeating timer. The constructor builds the ring and awakeFromNib can rebuild it until
 * the first showing; showWithTitle needs it in place, as the caption is laid out from the ring's
 * frame. The label's tag carries the caption's step from tick to tick. The timer's block and the
 * view hold each other, so a captioned view stays alive until dismiss.
 */
#include "platform/ui/MVProgressDP.h"

#include <limits>
#include <numbers>

#include "os/base/Describe.h"
#include "os/dispatch/RunLoop.h"
#include "os/runtime/ClassBuilder.h"
#include "os/ui/Animation.h"
#include "platform/ui/UIView+Extension.h"

using os::ui::Color;
using os::ui::Rect;

OS_RUNTIME_REGISTER(MVProgressDP) {
  os::runtime::ClassBuilder<MVProgressDP>("MVProgressDP", "UIView")
      .method("awakeFromNib", [](MVProgressDP& v) { v.awakeFromNib(); });
}

MVProgressDP::MVProgressDP(const Rect& frame) : View(frame) { setup(); }

MVProgressDP::~MVProgressDP() {
  if (timer_) timer_->invalidate();
}

void MVProgressDP::initLoadView() {
  const double w = bounds().size.width;
  // 1. The dot, invisible until animated.
  auto dot = std::make_shared<os::ui::Layer>();
  dot->setBounds(Rect(0, 0, kDotSize, kDotSize));
  // In a view 100 points wide the dot sits at (50, 10).
  dot->setPosition({w / 2, 10});
  dot->setBackgroundColor(Color::grayColor());
  dot->setCornerRadius(kDotSize / 2);
  dot->setMasksToBounds(true);
  dot->setAffineTransform(os::graphics::makeScale(0, 0));
  // 2. The ring: nine copies, each turned 40° further and starting 0.7 / 9 s
  // later (single precision) than the one before.
  auto ring = os::ui::ReplicatorLayer::layer();
  ring->setFrame(bounds());
  ring->instanceCount = kDotCount;
  ring->instanceTransform = os::graphics::makeRotation(2 * std::numbers::pi / kDotCount);
  // About 0.078 s: the ninth copy runs 8 x 0.078 = 0.62 s behind the first, so the nine delays
  // fill one 0.7 s cycle.
  ring->instanceDelay = static_cast<double>(static_cast<float>(kDotAnimationDuration) /
                                            static_cast<float>(kDotCount));
  ring->addSublayer(dot);
  layer()->addSublayer(ring);
  dotLayer_ = dot;
  replayer_ = ring;
}

void MVProgressDP::awakeFromNib() {
  // The ring was built at the size the view had before the scene gave it its
  // frame; build it again at the scene size.
  if (shown_) return;
  if (auto ring = replayer()) ring->removeFromSuperlayer();
  initLoadView();
}

void MVProgressDP::showLoadView() {
  auto dot = dotLayer();
  if (!dot) return;
  shown_ = true;
  auto animation = os::ui::BasicAnimation::animationWithKeyPath(kDotScaleKeyPath);
  animation->fromValue = os::Value(1);
  animation->toValue = os::Value(0.0);
  animation->duration = kDotAnimationDuration;
  animation->timingFunction = os::ui::kTimingFunctionEaseInEaseOut;
  animation->repeatCount = std::numeric_limits<float>::max();
  dot->addAnimation(animation, "");
}

void MVProgressDP::dimssLoadView() {
  // The dot comes before the ring: the ring owns it, so after the removal the weak reference may
  // yield nothing.
  if (auto dot = dotLayer()) dot->removeAllAnimations();
  if (auto ring = replayer()) ring->removeFromSuperlayer();
}

void MVProgressDP::showWithTitle(const std::string& title) {
  title_ = title;
  show();
  // Has to come before timer_ is overwritten, or the run loop would keep firing the old timer.
  if (timer_) timer_->invalidate();
  if (auto old = label()) old->removeFromSuperview();
  // 1. The caption under the ring.
  auto caption = std::make_shared<os::ui::Label>();
  caption->setTextColor(Color::grayColor());
  auto ring = replayer();
  const Rect ringFrame = ring ? ring->frame() : Rect();
  setY(*caption, ringFrame.origin.y + ringFrame.size.height + 8);
  caption->setText(os::format("%@...", title_));
  caption->setFont(os::text::Font::systemFontOfSize(15));
  // Sized before it is centred, since a later change of width would move the centre. Under a 100 x
  // 100 ring the caption starts at y = 108 and centres on x = 50.
  caption->sizeToFit();
  setCenterX(*caption, ringFrame.size.width / 2);
  addSubview(caption);
  label_ = caption;
  caption->setTag(0);
  // 2. Its timer; the run loop keeps the view through it until dismiss.
  auto self = std::static_pointer_cast<MVProgressDP>(shared_from_this());
  timer_ = os::dispatch::Timer::scheduledTimerWithTimeInterval(
      kCaptionInterval, true, [self](const os::dispatch::TimerPtr&) { self->changeLable(); });
}

void MVProgressDP::changeLable() {
  auto caption = label();
  if (!caption) return;
  // The tag names the step to run next. As it starts at 0, the first tick repeats the text already
  // shown: three dots stand from 0 to 0.4 s, and from then on each text lasts 0.2 s.
  switch (caption->tag()) {
    case 0:
      caption->setText(os::format("%@...", title_));
      caption->setTag(1);
      break;
    case 1:
      caption->setText(os::format("%@..", title_));
      caption->setTag(2);
      break;
    case 2:
      caption->setText(os::format("%@.", title_));
      caption->setTag(0);
      break;
    default:
      break;
  }
}

void MVProgressDP::dismiss() {
  dimssLoadView();
  if (auto caption = label()) caption->removeFromSuperview();
  if (timer_) timer_->invalidate();
  timer_ = nullptr;
}
