// View animations (the static View::animate... family) and the once-per-turn
// layout pass.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "os/base/NoDestructor.h"
#include "os/dispatch/Clock.h"
#include "os/dispatch/Queue.h"
#include "os/ui/AnimationContext.h"
#include "os/ui/Layer.h"
#include "os/ui/View.h"
#include "os/ui/Window.h"

namespace os::ui {

namespace {

// The animations of one block and its completion.
struct Group {
  // Emptied when it is called, so an empty function here means either nothing to tell or already
  // told.
  std::function<void(bool)> completion;
  // Animations handed to layers that have not stopped yet.
  int pending = 0;
  bool allFinished = true;
  // Set once close() has added the last animation. Until then a stop only counts, so an animation
  // that ends early cannot trigger the completion while others are still being added.
  bool closed = false;

  // Reached from the stop handler of each animation in the group. One unfinished animation makes
  // the whole group report false: stops of true, false, true give the completion false.
  void stopped(bool finished) {
    --pending;
    allFinished = allFinished && finished;
    fire();
  }
  void fire() {
    if (!closed || pending > 0 || !completion) return;
    // Moved out and cleared before the call, so a completion that leads back here finds nothing to
    // run a second time.
    auto c = std::move(completion);
    completion = nullptr;
    c(allFinished);
  }
};

// One property change seen while a block was open. The layer is held weakly: a layer that dies
// before the block closes gets no animation and is not counted as pending.
struct Change {
  std::weak_ptr<Layer> layer;
  std::string key;
  Value from;
  Value to;
};

// The settings and recorded changes of one animation block, from the moment it opens until close()
// turns them into layer animations.
struct Block {
  bool disabled = false;  // performWithoutAnimation
  bool beginCommit = false;
  std::string animationID;
  double duration = 0.2;
  double delay = 0;
  ViewAnimationOptions options = 0;
  ViewAnimationCurve curve = ViewAnimationCurve::EaseInOut;
  float repeatCount = 0;
  bool autoreverses = false;
  bool spring = false;
  double damping = 0;
  double velocity = 0;
  std::vector<Change> changes;
  std::vector<std::pair<std::weak_ptr<Layer>, AnimationPtr>> extra;  // transitions
  std::function<void(bool)> completion;
  std::function<void(const std::string&, bool)> didStop;
  std::function<void(const std::string&)> willStart;
};

// The open blocks, innermost at the back. Changes and settings go to the back block only.
// References into the vector do not survive a push, so code that runs caller blocks must fetch
// back() again afterwards.
std::vector<Block>& stack() {
  static os::NoDestructor<std::vector<Block>> s;
  return *s;
}
bool gEnabled = true;

const char* timingName(ViewAnimationCurve c) {
  switch (c) {
    case ViewAnimationCurve::EaseIn:
      return kTimingFunctionEaseIn;
    case ViewAnimationCurve::EaseOut:
      return kTimingFunctionEaseOut;
    case ViewAnimationCurve::Linear:
      return kTimingFunctionLinear;
    default:
      return kTimingFunctionEaseInEaseOut;
  }
}

// The curve sits in bits 16 and 17 of the options: 0x20000 >> 16 is 2, and the mask drops the
// higher bits, which hold other choices such as the transition kind.
ViewAnimationCurve curveFromOptions(ViewAnimationOptions o) {
  return static_cast<ViewAnimationCurve>((o >> 16) & 3);
}

// Closes the innermost block: adds one animation per changed property and
// arranges for the completion.
void close(Block block) {
  auto group = std::make_shared<Group>();
  std::function<void(bool)> completion = std::move(block.completion);
  // Both callbacks become one function, the block's completion first and the did-stop handler
  // after it, with the same finished value.
  if (block.didStop) {
    auto didStop = block.didStop;
    std::string id = block.animationID;
    auto inner = std::move(completion);
    completion = [didStop, id, inner](bool finished) {
      if (inner) inner(finished);
      didStop(id, finished);
    };
  }
  group->completion = std::move(completion);
  if (block.willStart) block.willStart(block.animationID);
  double now = dispatch::mediaTime();
  // With no duration or a disabled block the changes are dropped here. The views already hold
  // their final values, so only the completion is left to deliver.
  bool animate = block.duration > 0 && !block.disabled;
  if (animate) {
    for (auto& change : block.changes) {
      auto layer = change.layer.lock();
      if (!layer) continue;
      std::shared_ptr<BasicAnimation> a;
      if (block.spring) {
        auto s = std::make_shared<SpringAnimation>();
        s->damping = block.damping;
        s->initialVelocity = block.velocity;
        a = s;
      } else {
        a = std::make_shared<BasicAnimation>();
      }
      a->keyPath = change.key;
      a->fromValue = change.from;
      a->toValue = change.to;
      a->duration = block.duration;
      // Set only for a real delay: at media time 100 with a delay of 0.5 the animation begins at
      // 100.5.
      if (block.delay > 0) a->beginTime = now + block.delay;
      a->timingFunction = timingName(block.curve);
      a->autoreverses = block.autoreverses || (block.options & kAnimationOptionAutoreverse);
      // The repeat option wins over a count set through setAnimationRepeatCount.
      a->repeatCount =
          (block.options & kAnimationOptionRepeat) ? kRepeatForever : block.repeatCount;
      // The layer already holds the final value, so the start value has to be filled in during a
      // delay; otherwise the end state would show before the animation begins.
      a->fillMode = kFillModeBoth;
      auto keepGroup = group;
      a->stopHandler = [keepGroup](bool finished) { keepGroup->stopped(finished); };
      // Counted before the layer gets the animation, so a stop reported from inside addAnimation
      // finds it in the count.
      ++group->pending;
      layer->addAnimation(a, change.key);
    }
    for (auto& [weakLayer, anim] : block.extra) {
      auto layer = weakLayer.lock();
      if (!layer) continue;
      anim->duration = block.duration;
      if (block.delay > 0) anim->beginTime = now + block.delay;
      auto keepGroup = group;
      anim->stopHandler = [keepGroup](bool finished) { keepGroup->stopped(finished); };
      ++group->pending;
      layer->addAnimation(anim, "transition");
    }
  }
  group->closed = true;
  if (group->pending == 0 && group->completion) {
    // Nothing animates: the completion runs on the next turn (after the
    // delay when there is one), finished.
    double wait = animate ? block.delay : 0;
    // The lambda owns the group, which otherwise ends with this function. Going through the queue
    // also means the caller's code after the block runs before the completion.
    auto run = [group] { group->fire(); };
    if (wait > 0) {
      dispatch::mainQueue()->after(wait, run);
    } else {
      dispatch::mainQueue()->async(run);
    }
  }
}

void runBlock(Block block, const View::AnimationBlock& animations) {
  // The block must be on the stack while the caller's code runs, since that is where changes are
  // recorded. Anything that code opens must be closed again before it returns, or back() below is
  // a different block.
  stack().push_back(std::move(block));
  if (animations) animations();
  Block done = std::move(stack().back());
  stack().pop_back();
  // Closed after the pop, so changes made by a will-start handler are not recorded into this
  // block.
  close(std::move(done));
}

// --- layout pass ---------------------------------------------------------------------

std::atomic<bool> gLayoutScheduled{false};

// Lives as long as the queued layout task and resets the schedule flag if that task is destroyed
// unrun. Without it the flag would stay set and no later pass could be queued.
struct PassTicket {
  bool ran = false;
  ~PassTicket() {
    // Dropped without running (work discarded between tests): allow a new one.
    if (!ran) gLayoutScheduled = false;
  }
};

// All windows are laid out before any is displayed, so drawing sees final geometry.
void runLayoutPass() {
  for (auto& w : Window::allWindows()) w->layoutIfNeeded();
  for (auto& w : Window::allWindows()) w->displayIfNeeded();
}

}  // namespace

namespace detail {

// Only the innermost block decides: performWithoutAnimation inside an animated block silences it,
// and an animated block opened inside performWithoutAnimation records again.
bool viewAnimationActive() {
  auto& s = stack();
  return gEnabled && !s.empty() && !s.back().disabled;
}

void recordViewAnimation(Layer& layer, const char* key, const Value& from, const Value& to) {
  auto& s = stack();
  if (s.empty()) return;
  Block& b = s.back();
  auto self = std::static_pointer_cast<Layer>(layer.shared_from_this());
  // Repeated changes of one property merge, keeping the first start and the last end: opacity 1 to
  // 0.5, then 0.5 to 0, becomes one animation from 1 to 0.
  for (auto& c : b.changes) {
    if (c.key == key && c.layer.lock() == self) {
      c.to = to;
      return;
    }
  }
  b.changes.push_back({self, key, from, to});
}

void scheduleLayoutPass() {
  // exchange returns the earlier value, so of many calls in one turn only the first queues a pass.
  if (gLayoutScheduled.exchange(true)) return;
  auto ticket = std::make_shared<PassTicket>();
  dispatch::mainQueue()->async([ticket] {
    ticket->ran = true;
    // Cleared before the pass, so a view marked during layout can queue another one. The ticket is
    // marked as run first, so its destructor does not clear the flag of that newer pass.
    gLayoutScheduled = false;
    runLayoutPass();
  });
}

}  // namespace detail

// --- View's animation API ------------------------------------------------------------------

void View::animateWithDuration(double duration, const AnimationBlock& animations,
                               CompletionBlock completion) {
  animateWithDuration(duration, 0, 0, animations, std::move(completion));
}

void View::animateWithDuration(double duration, double delay, ViewAnimationOptions options,
                               const AnimationBlock& animations, CompletionBlock completion) {
  Block b;
  b.duration = duration;
  b.delay = delay;
  b.options = options;
  b.curve = curveFromOptions(options);
  b.completion = std::move(completion);
  if (!gEnabled) b.disabled = true;
  runBlock(std::move(b), animations);
}

void View::animateWithDuration(double duration, double delay, double dampingRatio,
                               double initialVelocity, ViewAnimationOptions options,
                               const AnimationBlock& animations, CompletionBlock completion) {
  Block b;
  b.duration = duration;
  b.delay = delay;
  b.options = options;
  b.curve = curveFromOptions(options);
  b.spring = true;
  b.damping = dampingRatio;
  b.velocity = initialVelocity;
  b.completion = std::move(completion);
  if (!gEnabled) b.disabled = true;
  runBlock(std::move(b), animations);
}

void View::animateKeyframesWithDuration(double duration, double delay, ViewAnimationOptions options,
                                        const AnimationBlock& animations,
                                        CompletionBlock completion) {
  // Clears bits 16 to 19, so the curve read from the options is always value 0 here.
  animateWithDuration(duration, delay, options & ~(0xFu << 16), animations, std::move(completion));
}

void View::addKeyframeWithRelativeStartTime(double, double, const AnimationBlock& animations) {
  // Runs inside the enclosing block, which records the changes with its own duration; the start
  // and relative duration are not used.
  if (animations) animations();
}

void View::transitionWithView(const ViewPtr& view, double duration, ViewAnimationOptions options,
                              const AnimationBlock& animations, CompletionBlock completion) {
  Block b;
  b.duration = duration;
  b.options = options;
  b.curve = curveFromOptions(options);
  b.completion = std::move(completion);
  if (!gEnabled) b.disabled = true;
  if (view) {
    auto t = std::make_shared<Transition>();
    // Three bits give 0 to 7, matching the eight table entries. 0 and 5 both give "fade", and 2 <<
    // 20 gives "flipFromRight".
    unsigned kind = (options >> 20) & 7;
    static const char* const kTypes[] = {"fade",        "flipFromLeft",  "flipFromRight",
                                         "curlUp",      "curlDown",      "fade",
                                         "flipFromTop", "flipFromBottom"};
    t->type = kTypes[kind];
    // Stored beside the property changes so that close() counts the transition towards the same
    // completion. With a null view the block still runs, without a transition.
    b.extra.push_back({view->layer(), t});
  }
  runBlock(std::move(b), animations);
}

void View::performWithoutAnimation(const AnimationBlock& actions) {
  Block b;
  b.disabled = true;
  stack().push_back(std::move(b));
  if (actions) actions();
  // Popped without close(): a disabled block records no changes and this one has no completion.
  stack().pop_back();
}

void View::setAnimationsEnabled(bool enabled) { gEnabled = enabled; }
bool View::areAnimationsEnabled() { return gEnabled; }

double View::inheritedAnimationDuration() {
  auto& s = stack();
  if (s.empty() || s.back().disabled) return 0;
  return s.back().duration;
}

void View::beginAnimations(std::string animationID, Value) {
  Block b;
  b.beginCommit = true;
  b.animationID = std::move(animationID);
  // Read when the block opens; enabling animations before the commit does not revive it.
  if (!gEnabled) b.disabled = true;
  stack().push_back(std::move(b));
}

void View::commitAnimations() {
  auto& s = stack();
  // A commit without a matching begin, or while another kind of block is innermost, does nothing.
  if (s.empty() || !s.back().beginCommit) return;
  Block done = std::move(s.back());
  s.pop_back();
  close(std::move(done));
}

namespace {
// The setters below reach only an innermost begin/commit block and are ignored elsewhere, for
// example inside animateWithDuration. The pointer is valid only until the stack changes.
Block* openBeginCommit() {
  auto& s = stack();
  if (s.empty() || !s.back().beginCommit) return nullptr;
  return &s.back();
}
}  // namespace

void View::setAnimationDuration(double duration) {
  if (auto b = openBeginCommit()) b->duration = duration;
}
void View::setAnimationDelay(double delay) {
  if (auto b = openBeginCommit()) b->delay = delay;
}
void View::setAnimationCurve(ViewAnimationCurve curve) {
  if (auto b = openBeginCommit()) b->curve = curve;
}
void View::setAnimationRepeatCount(float count) {
  if (auto b = openBeginCommit()) b->repeatCount = count;
}
void View::setAnimationRepeatAutoreverses(bool on) {
  if (auto b = openBeginCommit()) b->autoreverses = on;
}
void View::setAnimationBeginsFromCurrentState(bool on) {
  if (auto b = openBeginCommit()) {
    if (on) b->options |= kAnimationOptionBeginFromCurrentState;
  }
}
void View::setAnimationDidStopHandler(std::function<void(const std::string&, bool)> handler) {
  if (auto b = openBeginCommit()) b->didStop = std::move(handler);
}
void View::setAnimationWillStartHandler(std::function<void(const std::string&)> handler) {
  if (auto b = openBeginCommit()) b->willStart = std::move(handler);
}

}  // namespace os::ui
