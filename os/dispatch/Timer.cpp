/*
 * Implements run-loop timers and, on top of them, delayed performs that can be cancelled. A
 * scheduled timer registers its due time with the core clock; when that passes, the clock's
 * callback posts work to the timer's loop, and that work calls the handler. The core lock guards
 * the timer state and is released while a handler runs, so handlers can use the timer themselves.
 * A generation number ties a posted fire to the schedule that made it. Delayed performs are
 * one-shot timers listed per loop under a separate mutex.
 */
#include "os/dispatch/Timer.h"

#include <algorithm>
#include <cmath>

#include "os/dispatch/Core.h"

namespace os::dispatch {

using namespace detail;

namespace {
// Repeating timers with no interval fire this often.
constexpr double kMinimumInterval = 0.0001;
}  // namespace

struct Timer::Impl {
  Handler handler;
  bool valid = true;
  double tolerance = 0;
  double due = 0;  // media time of the next fire
  RunLoopPtr loop;
  std::string mode;
  TimerKey key;
  // Bumped by scheduling and by invalidate(); a fire that carries an older number is stale.
  uint64_t generation = 0;

  static void scheduleLocked(const TimerPtr& timer);
  static void fireScheduled(const TimerPtr& timer, uint64_t generation);
};

// The core lock must be held. The closures hold the timer strongly, so a scheduled timer stays
// alive even if its creator drops it.
void Timer::Impl::scheduleLocked(const TimerPtr& timer) {
  auto& impl = *timer->impl_;
  uint64_t generation = ++impl.generation;
  RunLoopPtr loop = impl.loop;
  impl.key = detail::scheduleLocked(impl.due, [timer, loop, generation] {
    postLoopLocked(*loop, Work{[timer, generation] { fireScheduled(timer, generation); }, false});
  });
}

void Timer::Impl::fireScheduled(const TimerPtr& timer, uint64_t generation) {
  auto& impl = *timer->impl_;
  Handler handler;
  {
    CoreLock lk(core().m);
    // Covers a fire that was already posted to the loop when the timer was moved or invalidated.
    if (!impl.valid || impl.generation != generation) return;
    impl.key = {};
    if (timer->repeats_) {
      double next = impl.due + timer->interval_;
      double now = mediaNow();
      if (next <= now + kTimeEpsilon) {
        // Fires missed while the loop was busy are dropped, not queued up.
        double missed = std::floor((now - impl.due) / timer->interval_);
        // Keeps to the original grid: with due 1, interval 1 and now 3.5, missed is 2 and the next
        // fire is at 4.
        next = impl.due + (missed + 1) * timer->interval_;
        // Rounding can leave next no later than now when now sits right at a grid point; one more
        // interval keeps that moment from firing twice.
        if (next <= now + kTimeEpsilon) next += timer->interval_;
      }
      impl.due = next;
      // Rescheduled before the handler runs, so an invalidate() or setFireDate() made by the
      // handler acts on the new schedule.
      scheduleLocked(timer);
      generation = impl.generation;
    }
    handler = impl.handler;
  }
  if (handler) handler(timer);
  handler = nullptr;
  if (!timer->repeats_) {
    std::vector<std::function<void()>> trash;
    Handler released;
    CoreLock lk(core().m);
    // If the handler called setFireDate(), the generation has moved on and the one-shot timer
    // stays valid for its new date.
    if (impl.generation == generation && impl.valid) {
      impl.valid = false;
      released = std::move(impl.handler);
      impl.handler = nullptr;
    }
  }
}

Timer::Timer(double firstDelay, double interval, bool repeats, Handler handler, Value userInfo)
    : interval_(repeats ? std::max(interval, kMinimumInterval) : std::max(interval, 0.0)),
      repeats_(repeats),
      userInfo_(std::move(userInfo)),
      impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  // The due time counts from construction, not from addTimer(): a timer added late may already be
  // due.
  impl_->due = mediaNow() + std::max(firstDelay, 0.0);
}

Timer::~Timer() = default;

TimerPtr Timer::timerWithTimeInterval(double interval, bool repeats, Handler handler,
                                      Value userInfo) {
  return std::make_shared<Timer>(interval, interval, repeats, std::move(handler),
                                 std::move(userInfo));
}

TimerPtr Timer::scheduledTimerWithTimeInterval(double interval, bool repeats, Handler handler,
                                               Value userInfo) {
  auto timer = timerWithTimeInterval(interval, repeats, std::move(handler), std::move(userInfo));
  RunLoop::currentRunLoop()->addTimer(timer, kDefaultRunLoopMode);
  return timer;
}

TimerPtr Timer::timerWithFireDate(Date fireDate, double interval, bool repeats, Handler handler,
                                  Value userInfo) {
  // A past date gives a negative delay, which the constructor raises to 0.
  double delay = fireDate.timeIntervalSince1970 - now();
  return std::make_shared<Timer>(delay, interval, repeats, std::move(handler), std::move(userInfo));
}

void RunLoop::addTimer(const std::shared_ptr<Timer>& timer, const std::string& mode) {
  if (!timer) return;
  CoreLock lk(core().m);
  auto& impl = timer->impl();
  if (!impl.valid || impl.loop) return;  // already scheduled (in another mode)
  impl.loop = shared_from_this();
  impl.mode = mode;
  Timer::Impl::scheduleLocked(timer);
}

void Timer::fire() {
  Handler handler;
  {
    CoreLock lk(core().m);
    if (!impl_->valid) return;
    handler = impl_->handler;
  }
  if (handler) handler(shared_from_this());
  if (!repeats_) invalidate();
}

void Timer::invalidate() {
  // Declared before the lock, so they are destroyed after it is released: dropping closures can
  // run destructors that take the core lock themselves.
  std::vector<std::function<void()>> trash;
  Handler released;
  RunLoopPtr loop;
  CoreLock lk(core().m);
  if (!impl_->valid) return;
  impl_->valid = false;
  ++impl_->generation;
  cancelLocked(impl_->key, trash);
  impl_->key = {};
  released = std::move(impl_->handler);
  impl_->handler = nullptr;
  loop = std::move(impl_->loop);
}

bool Timer::isValid() const {
  CoreLock lk(core().m);
  return impl_->valid;
}

Date Timer::fireDate() const {
  CoreLock lk(core().m);
  // The due time is kept in media time; its distance from now is carried over to the calendar
  // clock.
  return Date{now() + (impl_->due - mediaNow())};
}

void Timer::setFireDate(Date date) {
  std::vector<std::function<void()>> trash;
  CoreLock lk(core().m);
  if (!impl_->valid) return;
  impl_->due = mediaNow() + (date.timeIntervalSince1970 - now());
  // Without a loop just the due time changes, and addTimer() schedules with it later.
  if (impl_->loop) {
    cancelLocked(impl_->key, trash);
    Impl::scheduleLocked(shared_from_this());
  }
}

double Timer::tolerance() const {
  CoreLock lk(core().m);
  return impl_->tolerance;
}

void Timer::setTolerance(double seconds) {
  CoreLock lk(core().m);
  impl_->tolerance = std::max(seconds, 0.0);
}

// Delayed performs.

void performSelector(const void* target, const std::string& selector, const Value& argument,
                     double delay, std::function<void()> work) {
  if (!work) return;
  RunLoopPtr loop = RunLoop::currentRunLoop();
  auto& impl = loop->impl();
  // Weak, because the loop's perform list holds the timer and the timer's handler holds this
  // pointer; a strong one would close a cycle.
  std::weak_ptr<RunLoop> weakLoop = loop;
  uint64_t id;
  {
    std::lock_guard<std::mutex> guard(impl.performMutex);
    id = impl.nextPerformId++;
  }
  auto timer = Timer::timerWithTimeInterval(
      delay, false, [weakLoop, id, work = std::move(work)](const TimerPtr&) {
        if (auto loop = weakLoop.lock()) {
          auto& impl = loop->impl();
          std::shared_ptr<Timer> keep;
          {
            std::lock_guard<std::mutex> guard(impl.performMutex);
            auto it = std::find_if(impl.performs.begin(), impl.performs.end(),
                                   [id](const RunLoop::Impl::Perform& p) { return p.id == id; });
            if (it == impl.performs.end()) return;  // cancelled meanwhile
            keep = std::move(it->timer);
            impl.performs.erase(it);
          }
        }
        work();
      });
  {
    std::lock_guard<std::mutex> guard(impl.performMutex);
    // Listed before the timer is scheduled: a fire that finds no entry takes itself for cancelled
    // and skips the work.
    impl.performs.push_back({target, selector, argument, timer, id});
  }
  loop->addTimer(timer, kDefaultRunLoopMode);
}

namespace {

void cancelPerforms(const std::function<bool(const RunLoop::Impl::Perform&)>& match) {
  RunLoopPtr loop = RunLoop::currentRunLoop();
  auto& impl = loop->impl();
  std::vector<TimerPtr> cancelled;
  {
    std::lock_guard<std::mutex> guard(impl.performMutex);
    for (auto it = impl.performs.begin(); it != impl.performs.end();) {
      if (match(*it)) {
        cancelled.push_back(std::move(it->timer));
        it = impl.performs.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Invalidated outside performMutex, since releasing the work can run destructors that come back
  // to the perform list.
  for (auto& timer : cancelled) timer->invalidate();
}

}  // namespace

void cancelPreviousPerformRequestsWithTarget(const void* target) {
  cancelPerforms([target](const RunLoop::Impl::Perform& p) { return p.target == target; });
}

void cancelPreviousPerformRequestsWithTarget(const void* target, const std::string& selector,
                                             const Value& argument) {
  cancelPerforms([&](const RunLoop::Impl::Perform& p) {
    return p.target == target && p.selector == selector && p.argument.isEqual(argument);
  });
}

}  // namespace os::dispatch
