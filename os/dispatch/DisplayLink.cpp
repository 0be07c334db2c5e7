/*
 * Turns one-shot timers on the media clock into a repeating frame callback. Each timer posts a
 * tick to the run loop; the tick records its frame time, schedules its successor and then calls
 * the handler. After construction the link's state is read and written under the core lock, while
 * the handler runs outside it. Pausing, removal and invalidation cancel the pending timer and
 * raise the generation, so a tick that was already posted does nothing.
 */
#include "os/dispatch/DisplayLink.h"

#include <algorithm>
#include <cmath>

#include "os/dispatch/Core.h"

namespace os::dispatch {

using namespace detail;

struct DisplayLink::Impl {
  std::function<void(DisplayLink&)> handler;
  RunLoopPtr loop;
  std::string mode;
  bool paused = false;
  bool valid = true;
  long long nextFrame = 0;  // frame index (media time × 60) of the next tick
  double timestamp = 0;
  long fps = 0;
  long interval = 1;
  TimerKey key;
  uint64_t generation = 0;

  static void scheduleLocked(const DisplayLinkPtr& link);
  static void tick(const DisplayLinkPtr& link, uint64_t generation);
};

namespace {
// The first frame boundary strictly after the media time.
long long frameAfter(double media) {
  // The 1e-6 absorbs rounding: a media time that computes to 2.9999999 frames still counts as
  // frame 3 and gives 4, so a boundary just reached isn't returned again.
  return static_cast<long long>(std::floor(media * 60.0 + 1e-6)) + 1;
}
double frameTime(long long frame) { return static_cast<double>(frame) / 60.0; }
}  // namespace

void DisplayLink::Impl::scheduleLocked(const DisplayLinkPtr& link) {
  auto& impl = *link->impl_;
  uint64_t generation = ++impl.generation;
  RunLoopPtr loop = impl.loop;
  impl.key = detail::scheduleLocked(frameTime(impl.nextFrame), [link, loop, generation] {
    // The timer only posts; the handler runs later, as work of the run loop. The captured pointer
    // keeps the link alive while the timer is pending.
    postLoopLocked(*loop, Work{[link, generation] { tick(link, generation); }, false});
  });
}

void DisplayLink::Impl::tick(const DisplayLinkPtr& link, uint64_t generation) {
  auto& impl = *link->impl_;
  std::function<void(DisplayLink&)> handler;
  {
    CoreLock lk(core().m);
    // A tick posted before a pause can arrive after the resume, when paused is false again; only
    // the generation then tells it from the newly scheduled one.
    if (!impl.valid || impl.paused || impl.generation != generation) return;
    impl.key = {};
    impl.timestamp = frameTime(impl.nextFrame);
    // A late tick skips the frames it missed.
    impl.nextFrame = std::max(impl.nextFrame + impl.interval, frameAfter(mediaNow()));
    // With nextFrame 10, interval 1 and the clock at 0.2 s (frame 12), the line above picks 13, so
    // 11 and 12 get no tick. Scheduling comes before the handler so that a handler that pauses or
    // invalidates the link also cancels this timer.
    scheduleLocked(link);
    // A copy, because the handler may call invalidate(), which clears the original during the
    // call.
    handler = impl.handler;
  }
  if (handler) handler(*link);
}

DisplayLink::DisplayLink(std::function<void(DisplayLink&)> handler)
    : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  impl_->timestamp = mediaNow();
}

DisplayLink::~DisplayLink() = default;

DisplayLinkPtr DisplayLink::displayLinkWithHandler(std::function<void(DisplayLink&)> handler) {
  return std::make_shared<DisplayLink>(std::move(handler));
}

void DisplayLink::addToRunLoop(const RunLoopPtr& runLoop, const std::string& mode) {
  if (!runLoop) return;
  CoreLock lk(core().m);
  // A link serves one run loop at a time; a second add is ignored until the link is removed.
  if (!impl_->valid || impl_->loop) return;
  impl_->loop = runLoop;
  impl_->mode = mode;
  if (!impl_->paused) {
    impl_->nextFrame = frameAfter(mediaNow());
    Impl::scheduleLocked(shared_from_this());
  }
}

void DisplayLink::removeFromRunLoop(const RunLoopPtr& runLoop, const std::string&) {
  // Declared before the lock, so its contents are destroyed after the unlock.
  std::vector<std::function<void()>> trash;
  CoreLock lk(core().m);
  if (!impl_->loop || impl_->loop != runLoop) return;
  cancelLocked(impl_->key, trash);
  impl_->key = {};
  ++impl_->generation;
  impl_->loop = nullptr;
}

bool DisplayLink::isPaused() const {
  CoreLock lk(core().m);
  return impl_->paused;
}

void DisplayLink::setPaused(bool paused) {
  std::vector<std::function<void()>> trash;
  CoreLock lk(core().m);
  if (!impl_->valid || impl_->paused == paused) return;
  impl_->paused = paused;
  // Without a loop only the flag changes; addToRunLoop reads it later and schedules nothing while
  // it is set.
  if (!impl_->loop) return;
  if (paused) {
    cancelLocked(impl_->key, trash);
    impl_->key = {};
    ++impl_->generation;
  } else {
    // Counts afresh from the current time, so frames that passed during the pause aren't made up.
    impl_->nextFrame = frameAfter(mediaNow());
    Impl::scheduleLocked(shared_from_this());
  }
}

void DisplayLink::invalidate() {
  std::vector<std::function<void()>> trash;
  std::function<void(DisplayLink&)> handler;
  RunLoopPtr loop;
  CoreLock lk(core().m);
  if (!impl_->valid) return;
  impl_->valid = false;
  cancelLocked(impl_->key, trash);
  impl_->key = {};
  ++impl_->generation;
  // Moved into locals declared before the lock, so objects the handler captured are destroyed once
  // it is released.
  handler = std::move(impl_->handler);
  impl_->handler = nullptr;
  loop = std::move(impl_->loop);
}

bool DisplayLink::isValid() const {
  CoreLock lk(core().m);
  return impl_->valid;
}

double DisplayLink::timestamp() const {
  CoreLock lk(core().m);
  return impl_->timestamp;
}

double DisplayLink::targetTimestamp() const {
  CoreLock lk(core().m);
  return impl_->timestamp + kFrameDuration;
}

long DisplayLink::frameInterval() const {
  CoreLock lk(core().m);
  return impl_->interval;
}

void DisplayLink::setFrameInterval(long frameInterval) {
  CoreLock lk(core().m);
  impl_->interval = frameInterval < 1 ? 1 : frameInterval;
}

long DisplayLink::preferredFramesPerSecond() const {
  CoreLock lk(core().m);
  return impl_->fps;
}

void DisplayLink::setPreferredFramesPerSecond(long fps) {
  CoreLock lk(core().m);
  impl_->fps = fps < 0 ? 0 : fps;
}

}  // namespace os::dispatch
