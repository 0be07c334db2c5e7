/*
 * Runs a handler on a queue at a due time and then at every interval, with counted suspension and
 * final cancellation. setTimer() or resume() registers the due time with the core clock, the
 * clock's callback queues a fire, and the fire books the next one before it calls the handler. The
 * core lock guards the state and is released while the handler runs. Fires carry a generation
 * number, so those of a replaced schedule do nothing.
 */
#include "os/dispatch/TimerSource.h"

#include <algorithm>
#include <cmath>

#include "os/base/Log.h"
#include "os/dispatch/Core.h"

namespace os::dispatch {

using namespace detail;

struct TimerSource::Impl {
  QueuePtr queue;
  std::function<void()> handler;
  std::function<void()> cancelHandler;
  bool configured = false;
  double due = 0;
  double interval = 0;  // 0: fires once
  double leeway = 0;
  int suspendCount = 1;
  bool cancelled = false;
  bool pending = false;   // fell due while suspended
  bool done = false;      // a one-shot source that has fired
  bool inFlight = false;  // a fire is scheduled or queued
  TimerKey key;
  uint64_t generation = 0;

  static void scheduleLocked(const TimerSourcePtr& source);
  static void fire(const TimerSourcePtr& source, uint64_t generation);
};

void TimerSource::Impl::scheduleLocked(const TimerSourcePtr& source) {
  auto& impl = *source->impl_;
  uint64_t generation = ++impl.generation;
  impl.inFlight = true;
  QueuePtr queue = impl.queue;
  // Both closures hold the source, so a source with a fire in flight stays alive without outside
  // owners.
  impl.key = detail::scheduleLocked(impl.due, [source, queue, generation] {
    asyncLocked(*queue, [source, generation] { fire(source, generation); });
  });
}

void TimerSource::Impl::fire(const TimerSourcePtr& source, uint64_t generation) {
  auto& impl = *source->impl_;
  std::function<void()> handler;
  {
    CoreLock lk(core().m);
    if (impl.cancelled || impl.generation != generation) return;
    impl.key = {};
    impl.inFlight = false;
    // No next fire is booked while suspended, so a long suspension leaves a single pending fire
    // for resume().
    if (impl.suspendCount > 0) {
      impl.pending = true;
      return;
    }
    if (impl.interval > 0) {
      double now = mediaNow();
      double next = impl.due + impl.interval;
      if (next <= now + kTimeEpsilon) {
        // Skips missed fires but keeps the grid: due 3, interval 1 and now 7 give 3 + (4 + 1) * 1
        // = 8.
        next = impl.due + (std::floor((now - impl.due) / impl.interval) + 1) * impl.interval;
        if (next <= now + kTimeEpsilon) next += impl.interval;
      }
      impl.due = next;
      scheduleLocked(source);
    } else {
      impl.done = true;
    }
    handler = impl.handler;
  }
  if (handler) handler();
}

TimerSource::TimerSource(QueuePtr queue) : impl_(std::make_unique<Impl>()) {
  impl_->queue = queue ? std::move(queue) : globalQueue();
}

TimerSource::~TimerSource() = default;

TimerSourcePtr TimerSource::make(QueuePtr queue) {
  return std::make_shared<TimerSource>(std::move(queue));
}

void TimerSource::setTimer(double startAfter, double interval, double leeway) {
  std::vector<std::function<void()>> trash;
  CoreLock lk(core().m);
  if (impl_->cancelled) return;
  impl_->configured = true;
  impl_->due = mediaNow() + std::max(startAfter, 0.0);
  // Zero, negative, infinite and NaN intervals become 0, which fire() takes as one-shot.
  impl_->interval = (interval > 0 && std::isfinite(interval)) ? interval : 0;
  impl_->leeway = std::max(leeway, 0.0);
  impl_->pending = false;
  impl_->done = false;
  cancelLocked(impl_->key, trash);
  impl_->key = {};
  impl_->inFlight = false;
  // Drops a fire from the old settings that is already on the queue.
  ++impl_->generation;
  // While suspended, resume() does the scheduling; the due time still counts from this call.
  if (impl_->suspendCount == 0) Impl::scheduleLocked(shared_from_this());
}

void TimerSource::setEventHandler(std::function<void()> handler) {
  std::function<void()> old;
  CoreLock lk(core().m);
  old = std::move(impl_->handler);
  impl_->handler = std::move(handler);
}

void TimerSource::setCancelHandler(std::function<void()> handler) {
  std::function<void()> old;
  CoreLock lk(core().m);
  old = std::move(impl_->cancelHandler);
  impl_->cancelHandler = std::move(handler);
}

void TimerSource::resume() {
  CoreLock lk(core().m);
  if (impl_->cancelled) return;
  if (impl_->suspendCount == 0) {
    os::log("dispatch: timer source resumed more often than suspended; ignored");
    return;
  }
  // Nothing to start: another suspension still holds, no time has been set, or the one shot is
  // spent.
  if (--impl_->suspendCount > 0 || !impl_->configured || impl_->done) return;
  if (impl_->pending) {
    impl_->pending = false;
    // A due time already past is kept, so the fire comes at once and later ones stay on the grid.
    impl_->due = std::min(impl_->due, mediaNow());
    Impl::scheduleLocked(shared_from_this());
  } else if (!impl_->inFlight) {
    // Reached when nothing is in flight; a fire booked before the suspension and still on its way
    // is left to arrive.
    Impl::scheduleLocked(shared_from_this());
  }
}

void TimerSource::suspend() {
  CoreLock lk(core().m);
  if (!impl_->cancelled) ++impl_->suspendCount;
}

void TimerSource::cancel() {
  std::vector<std::function<void()>> trash;
  std::function<void()> handler;
  CoreLock lk(core().m);
  if (impl_->cancelled) return;
  impl_->cancelled = true;
  cancelLocked(impl_->key, trash);
  impl_->key = {};
  handler = std::move(impl_->handler);
  impl_->handler = nullptr;
  if (impl_->cancelHandler) {
    // Queued whatever the suspend count, and just once, as a second cancel() returns early.
    asyncLocked(*impl_->queue, std::move(impl_->cancelHandler));
    impl_->cancelHandler = nullptr;
  }
}

bool TimerSource::isCancelled() const {
  CoreLock lk(core().m);
  return impl_->cancelled;
}

double TimerSource::leeway() const {
  CoreLock lk(core().m);
  return impl_->leeway;
}

}  // namespace os::dispatch
