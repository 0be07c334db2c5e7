#include "os/dispatch/Core.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <ctime>
#include <thread>
#include <utility>

#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "os/dispatch/Clock.h"

namespace os::dispatch::detail {

namespace {

// Static initialisation runs on the main thread.
const std::thread::id gMainThreadId = std::this_thread::get_id();

constexpr int kMaxPoolThreads = 64;
constexpr auto kPollSlice = std::chrono::milliseconds(20);
// advance()/runUntilIdle() give up waiting for busy workers after this long.
constexpr double kStallLimitSeconds = 120;

thread_local long tlCountedDepth = 0;
thread_local std::vector<Queue*> tlQueues;

std::chrono::steady_clock::time_point steadyPoint(double mediaDeadline) {
  auto& c = core();
  double raw = mediaDeadline - c.realMediaOffset.load();
  return std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(raw)));
}

// Counts a waiter again before it is woken (see the busy accounting above).
void recountLocked(Waiter& w) {
  if (!w.counted) {
    w.counted = true;
    core().busy += w.depth;
  }
}

// Wake-ups asked for under the core lock, made when the calling thread's
// outermost hold ends (CoreMutex::unlock) or before it waits on a condition
// variable with the lock (makeDeferredWakes).
// Trivially destructible: the lock may still be taken while the thread's
// other thread-locals are being destroyed.
struct DeferredWakes {
  static constexpr int kCounts = 8;
  bool main = false;
  int poolWorkers = 0;
  int countsUsed = 0;
  std::atomic<std::uint32_t>* counts[kCounts];
  bool any() const { return main || poolWorkers > 0 || countsUsed > 0; }
};

thread_local DeferredWakes tlDeferred;
thread_local int tlCoreDepth = 0;

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
              std::atomic<std::uint32_t>::is_always_lock_free);

// Sleeps while the count still reads `seen`, for at most `timeout` seconds
// (negative: no limit). May return early; callers check again.
void sleepWhileCount(std::atomic<std::uint32_t>& count, std::uint32_t seen, double timeout) {
  timespec ts{};
  timespec* limit = nullptr;
  if (timeout >= 0) {
    ts.tv_sec = static_cast<time_t>(timeout);
    ts.tv_nsec = static_cast<long>((timeout - static_cast<double>(ts.tv_sec)) * 1e9);
    limit = &ts;
  }
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&count), FUTEX_WAIT_PRIVATE, seen, limit,
          nullptr, 0);
}

// Wakes the thread sleeping on the count. The count may belong to a run loop
// gone since the wake was asked for: the kernel then finds no sleeper there
// (or wakes one that checks again), and nothing is read or written.
void wakeCount(std::atomic<std::uint32_t>* count) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(count), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr,
          nullptr, 0);
}

// Bumps the count of a waiting run loop (lock held) and wakes its thread once
// the lock is released.
void bumpLocked(std::atomic<std::uint32_t>& count) {
  count.fetch_add(1);
  auto& d = tlDeferred;
  for (int i = 0; i < d.countsUsed; ++i) {
    if (d.counts[i] == &count) return;
  }
  if (d.countsUsed == DeferredWakes::kCounts) {
    wakeCount(&count);  // rare: many loops at once; woken at once instead
    return;
  }
  d.counts[d.countsUsed++] = &count;
}

}  // namespace

void makeDeferredWakes() {
  auto& d = tlDeferred;
  if (!d.any()) return;
  auto& c = core();
  if (d.main) {
    d.main = false;
    c.mainCv.notify_all();
  }
  for (; d.poolWorkers > 0; --d.poolWorkers) c.poolCv.notify_one();
  for (; d.countsUsed > 0; --d.countsUsed) wakeCount(d.counts[d.countsUsed - 1]);
}

namespace {

// Every waiter but the run loops' threads waiting for their items waits on
// waitCv; those sleep on their loop's count, bumped only when `loopsToo`.
void wakeWaitersLocked(bool loopsToo) {
  auto& c = core();
  for (Waiter* w : c.waiters) {
    if (w->wakeCount) {
      if (!loopsToo) continue;
      bumpLocked(*w->wakeCount);
    }
    recountLocked(*w);
  }
  c.waitCv.notify_all();
}

void poolWorker() {
  pthread_setname_np(pthread_self(), "dispatch.worker");
  auto& c = core();
  for (;;) {
    Work work;
    {
      std::unique_lock<std::mutex> lk(c.poolMutex);
      for (;;) {
        int p = 0;
        while (p < 4 && c.jobs[p].empty()) ++p;
        if (p < 4) {
          work = std::move(c.jobs[p].front());
          c.jobs[p].pop_front();
          break;
        }
        ++c.poolIdle;
        c.poolCv.wait(lk);
        --c.poolIdle;
      }
    }
    runWork(work);
  }
}

void timerThread() {
  pthread_setname_np(pthread_self(), "dispatch.timers");
  auto& c = core();
  CoreLock lk(c.m);
  for (;;) {
    if (!c.manual.load() && !c.timers.empty()) {
      double due = c.timers.begin()->first.first;
      if (due <= mediaNow()) {
        deliverDueLocked();
        continue;
      }
      makeDeferredWakes();
      c.timerCv.wait_until(lk, steadyPoint(due));
    } else {
      makeDeferredWakes();
      c.timerCv.wait(lk);
    }
  }
}

}  // namespace

namespace {

// The core and the main run loop are never destroyed: worker threads, timers
// and objects with static lifetime still use them while the process exits.
Core& makeCore() {
  static os::NoDestructor<Core> created;
  static os::NoDestructor<RunLoop> mainLoop(true);
  created->mainLoop = mainLoop.get();
  return *created;
}

}  // namespace

Core& core() {
  static Core& c = makeCore();
  return c;
}

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double mediaNow() {
  auto& c = core();
  if (c.manual.load()) return c.manualMedia.load();
  return steadySeconds() + c.realMediaOffset.load();
}

double wallNow() {
  auto& c = core();
  if (c.manual.load()) {
    return c.manualWallBase.load() + (c.manualMedia.load() - c.manualMediaBase.load());
  }
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool onMainThread() { return std::this_thread::get_id() == gMainThreadId; }

long& countedDepth() { return tlCountedDepth; }

TimerKey scheduleLocked(double due, std::function<void()> deliver) {
  auto& c = core();
  if (!(due > mediaNow())) {
    deliver();
    return {};
  }
  TimerKey key{due, c.nextSeq++};
  bool first = c.timers.empty() || key.due < c.timers.begin()->first.first;
  c.timers.emplace(std::make_pair(key.due, key.seq), std::move(deliver));
  if (!c.timerThreadStarted) {
    c.timerThreadStarted = true;
    std::thread(timerThread).detach();
  }
  if (first) c.timerCv.notify_all();
  return key;
}

void cancelLocked(TimerKey key, std::vector<std::function<void()>>& trash) {
  if (!key.valid()) return;
  auto& c = core();
  auto it = c.timers.find({key.due, key.seq});
  if (it == c.timers.end()) return;
  trash.push_back(std::move(it->second));
  c.timers.erase(it);
}

bool deliverDueLocked() {
  auto& c = core();
  bool any = false;
  for (;;) {
    if (c.timers.empty()) break;
    auto it = c.timers.begin();
    if (it->first.first > mediaNow() + kTimeEpsilon) break;
    auto deliver = std::move(it->second);
    c.timers.erase(it);
    deliver();
    any = true;
  }
  return any;
}

void signalLocked() {
  wakeWaitersLocked(false);
  notifyMainLocked();
}

void signalTimeLocked() {
  wakeWaitersLocked(true);
  notifyMainLocked();
}

void wakeLoopLocked(RunLoop::Impl& loop) {
  if (Waiter* w = loop.waiter) {
    recountLocked(*w);
    bumpLocked(loop.wakeCount);
  }
}

void notifyMainLocked() {
  auto& c = core();
  tlDeferred.main = true;
  // The hook's wake never blocks, and it is made under the lock: the hook
  // may be removed (and destroyed) as soon as the lock is released. The
  // main thread itself, posting from within the hook's dispatch, needs no
  // wake: every wait on the hook looks at the main queue again when the
  // hook returns, before it waits anew.
  if (c.mainInHook && !onMainThread()) {
    if (MainLoopHook* hook = c.hook.load()) hook->wake();
  }
}

void CoreMutex::lock() {
  m_.lock();
  ++tlCoreDepth;
}

bool CoreMutex::try_lock() {
  if (!m_.try_lock()) return false;
  ++tlCoreDepth;
  return true;
}

void CoreMutex::unlock() {
  --tlCoreDepth;
  m_.unlock();
  if (tlCoreDepth == 0) makeDeferredWakes();
}

void waitMainLocked(CoreLock& lk, double timeoutSeconds) {
  auto& c = core();
  MainLoopHook* hook = c.hook.load();
  if (!hook) {
    makeDeferredWakes();
    if (timeoutSeconds < 0) {
      c.mainCv.wait(lk);
    } else {
      c.mainCv.wait_for(lk, std::chrono::duration<double>(timeoutSeconds));
    }
    return;
  }
  c.mainInHook = true;
  lk.unlock();
  hook->waitAndDispatch(timeoutSeconds);
  lk.lock();
  c.mainInHook = false;
  c.lastHookTurn = steadySeconds();
}

void giveHookTurnLocked(CoreLock& lk) {
  auto& c = core();
  MainLoopHook* hook = c.hook.load();
  if (!hook) return;
  double now = steadySeconds();
  if (now - c.lastHookTurn < kHookTurnInterval) return;
  c.lastHookTurn = now;
  lk.unlock();
  hook->dispatchReady();
  lk.lock();
}

void setClockLocked(double t) {
  auto& c = core();
  if (t > c.manualMedia.load()) c.manualMedia.store(t);
  signalTimeLocked();
}

void submitPoolLocked(int priority, Work work) {
  auto& c = core();
  bool another = false;
  {
    std::lock_guard<std::mutex> guard(c.poolMutex);
    c.jobs[std::clamp(priority, 0, 3)].push_back(std::move(work));
    if (c.poolIdle == 0 && c.poolThreads < kMaxPoolThreads) {
      ++c.poolThreads;
      another = true;
    }
  }
  if (another) std::thread(poolWorker).detach();
  ++tlDeferred.poolWorkers;
}

void postLoopLocked(RunLoop& loop, Work work) {
  auto& c = core();
  auto& impl = loop.impl();
  if (loop.isMain()) {
    impl.items.push_back(std::move(work));
    notifyMainLocked();
    return;
  }
  if (!work.counted && (impl.keptAlive || impl.running > 0)) {
    work.counted = true;
    ++c.busy;
  }
  impl.items.push_back(std::move(work));
  // Only the loop's own thread waits for its items: other waiting threads
  // are left asleep.
  wakeLoopLocked(impl);
  notifyMainLocked();
}

namespace {

// The blocks the calling worker thread is running (one inside another when a
// block runs another queue's work in place).
thread_local int tlWorkerDepth = 0;

// `count` of the blocks worker threads run are done; tells stopWorkersForExit.
void workersDone(Core& c, int count) {
  if (c.workersRunning.fetch_sub(count) == count && c.exiting.load()) {
    { std::lock_guard<std::mutex> guard(c.poolMutex); }
    c.exitCv.notify_all();
  }
}

}  // namespace

void runWork(Work& work) {
  auto& c = core();
  const bool worker = !onMainThread();
  if (worker) {
    // Counted before the flag is read: stopWorkersForExit sets the flag
    // before it reads the count, so one of the two sees the other.
    c.workersRunning.fetch_add(1);
    if (c.exiting.load()) {
      // The program is ending: this thread runs nothing more (its blocks
      // and what they hold are left as they are) until the process is gone.
      workersDone(c, tlWorkerDepth + 1);
      for (;;) ::pause();
    }
    ++tlWorkerDepth;
  }
  if (work.counted) ++tlCountedDepth;
  if (work.fn) work.fn();
  work.fn = nullptr;
  if (worker) {
    --tlWorkerDepth;
    workersDone(c, 1);
  }
  if (work.counted) {
    --tlCountedDepth;
    CoreLock lk(c.m);
    if (--c.busy <= 0) notifyMainLocked();
    work.counted = false;
  }
}

bool runOneMainLocked(CoreLock& lk) {
  auto& items = core().mainLoop->impl().items;
  if (items.empty()) return false;
  {
    Work work = std::move(items.front());
    items.pop_front();
    lk.unlock();
    runWork(work);
  }
  lk.lock();
  return true;
}

namespace {

// Takes the calling thread out of the busy count while it blocks.
struct Uncount {
  long depth;
  Uncount() : depth(tlCountedDepth) {
    auto& c = core();
    tlCountedDepth = 0;
    if (depth) {
      c.busy -= depth;
      if (c.busy <= 0) notifyMainLocked();
    }
  }
  ~Uncount() {
    core().busy += depth;
    tlCountedDepth = depth;
  }
};

}  // namespace

bool blockUntil(CoreLock& lk, const std::function<bool()>& pred, double deadline, bool letTimePass,
                RunLoop::Impl* loop) {
  auto& c = core();
  if (onMainThread()) {
    Uncount uncount;
    for (;;) {
      if (pred()) return true;
      if (mediaNow() >= deadline) return false;
      if (runOneMainLocked(lk)) {
        giveHookTurnLocked(lk);
        continue;
      }
      if (c.manual.load()) {
        if (deliverDueLocked()) continue;
        if (letTimePass && c.busy <= 0 && c.external <= 0) {
          double next = c.timers.empty() ? kForever : c.timers.begin()->first.first;
          double t = std::min(next, deadline);
          if (std::isfinite(t)) {
            setClockLocked(std::max(t, mediaNow()));
            deliverDueLocked();
            continue;
          }
        }
        waitMainLocked(lk, std::chrono::duration<double>(kPollSlice).count());
      } else {
        double slice = std::chrono::duration<double>(kPollSlice).count();
        if (std::isfinite(deadline)) slice = std::clamp(deadline - mediaNow(), 0.0, slice);
        waitMainLocked(lk, slice);
      }
    }
  }
  Waiter w;
  w.depth = tlCountedDepth;
  tlCountedDepth = 0;
  c.waiters.push_back(&w);
  Waiter* outerLoopWaiter = nullptr;
  if (loop) {
    w.wakeCount = &loop->wakeCount;
    outerLoopWaiter = std::exchange(loop->waiter, &w);
  }
  bool result = false;
  for (;;) {
    if (pred()) {
      result = true;
      break;
    }
    if (mediaNow() >= deadline) break;
    if (w.counted) {
      w.counted = false;
      c.busy -= w.depth;
      if (w.depth && c.busy <= 0) notifyMainLocked();
    }
    const bool timed = !c.manual.load() && std::isfinite(deadline);
    if (w.wakeCount) {
      // Posts bump the count under the lock: one made after it is read here
      // stops the sleep from starting.
      const std::uint32_t seen = w.wakeCount->load();
      const double timeout = timed ? std::max(0.0, deadline - mediaNow()) : -1;
      lk.unlock();
      sleepWhileCount(*w.wakeCount, seen, timeout);
      lk.lock();
    } else {
      makeDeferredWakes();
      if (timed) {
        c.waitCv.wait_until(lk, steadyPoint(deadline));
      } else {
        c.waitCv.wait(lk);
      }
    }
    recountLocked(w);
  }
  if (loop) loop->waiter = outerLoopWaiter;
  c.waiters.erase(std::find(c.waiters.begin(), c.waiters.end(), &w));
  tlCountedDepth = w.depth;
  return result;
}

void drainLocked(CoreLock& lk) {
  auto& c = core();
  Uncount uncount;
  double start = steadySeconds();
  for (;;) {
    if (runOneMainLocked(lk)) continue;
    if (c.manual.load() && deliverDueLocked()) continue;
    if (c.busy <= 0) return;
    makeDeferredWakes();
    c.mainCv.wait_for(lk, kPollSlice);
    if (steadySeconds() - start > kStallLimitSeconds) {
      os::log("dispatch: workers still busy after %.0f s; going on without them",
              kStallLimitSeconds);
      return;
    }
  }
}

void pushCurrentQueue(Queue* q) { tlQueues.push_back(q); }
void popCurrentQueue() { tlQueues.pop_back(); }
const std::vector<Queue*>& currentQueues() { return tlQueues; }

}  // namespace os::dispatch::detail

namespace os::dispatch {

using namespace detail;

double now() { return wallNow(); }
double mediaTime() { return mediaNow(); }
bool isManualClock() { return core().manual.load(); }
bool isMainThread() { return onMainThread(); }

namespace {

// Every program linking this library has its worker threads stopped as it
// ends, whether or not its main() calls stopWorkersForExit: a worker block
// running on while objects with static lifetime are destroyed would use
// them after their end. exit() (and a return from main()) destroys the
// calling thread's thread-local objects before it starts on the static
// ones, whenever those were made, so a thread-local object of the main
// thread, made while the program starts, stops the workers there.
// (A main thread that ends with pthread_exit() stops them too: the rest of
// the process then runs without its worker queues.)
struct StopWorkersAtExit {
  ~StopWorkersAtExit() { stopWorkersForExit(); }
};

bool armStopWorkersAtExit() {
  thread_local StopWorkersAtExit stop;
  (void)stop;
  return true;
}

// Static initialisation runs on the main thread.
[[maybe_unused]] const bool gStopWorkersAtExitArmed = armStopWorkersAtExit();

}  // namespace

bool stopWorkersForExit(double timeoutSeconds) {
  auto& c = core();
  c.exiting.store(true);
  std::unique_lock<std::mutex> lk(c.poolMutex);
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(std::max(0.0, timeoutSeconds)));
  return c.exitCv.wait_until(lk, deadline, [&] { return c.workersRunning.load() == 0; });
}

void sleepFor(double seconds) {
  if (!(seconds > 0)) return;
  auto& c = core();
  if (onMainThread()) {
    CoreLock lk(c.m);
    if (c.manual.load()) {
      setClockLocked(mediaNow() + seconds);
      return;
    }
    // Nothing runs meanwhile; a stop of the main loop (stopMain) ends the
    // sleep: a program that is being stopped does not sleep on.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    auto& mainLoop = c.mainLoop->impl();
    while (!mainLoop.stopRequested) {
      makeDeferredWakes();
      if (c.mainCv.wait_until(lk, deadline) == std::cv_status::timeout) break;
    }
    return;
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void beginExternalActivity() {
  auto& c = core();
  CoreLock lk(c.m);
  ++c.external;
}

void endExternalActivity() {
  auto& c = core();
  CoreLock lk(c.m);
  if (c.external > 0) --c.external;
  notifyMainLocked();
}

ExternalWait::ExternalWait() : depth_(tlCountedDepth) {
  auto& c = core();
  CoreLock lk(c.m);
  tlCountedDepth = 0;
  c.busy -= depth_;
  ++c.external;
  notifyMainLocked();
}

ExternalWait::~ExternalWait() {
  auto& c = core();
  CoreLock lk(c.m);
  c.busy += depth_;
  --c.external;
  tlCountedDepth = depth_;
  notifyMainLocked();
}

}  // namespace os::dispatch
