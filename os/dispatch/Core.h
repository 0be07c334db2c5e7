// Internal to os/dispatch: the one scheduler behind queues, run loops, timers
// and the clock. Everything here is guarded by Core::m (a recursive mutex, so
// destructors of blocks released under it may call back into dispatch), but
// for the pool's job queues, which have their own lock (Core::poolMutex).
//
// Accounting for the manual clock: `busy` counts work that will make progress
// without the clock moving (items queued or running on worker queues and
// thread run loops). A thread blocked in a wait stops counting until it is
// woken; whoever wakes it counts it again first, so advance() never sees a
// false idle moment.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "os/base/Value.h"
#include "os/dispatch/MainLoopHook.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/RunLoop.h"

namespace os::dispatch::detail {

// The core lock: recursive (blocks released under it may call back into
// dispatch). Wake-ups asked for while it is held (the main thread's
// condition variable, an idle pool worker, a waiting run loop) are made when
// the thread's outermost hold ends, so that the woken thread does not at once
// wait for the lock its waker still holds, and no thread holds it through a
// futex call. (The main loop hook's wake is made at once: it never blocks, and
// the hook may go away once the lock is released.)
class CoreMutex {
 public:
  void lock();
  bool try_lock();
  void unlock();

 private:
  std::recursive_mutex m_;
};
using CoreLock = std::unique_lock<CoreMutex>;

// A block to run; `counted` means it was added to Core::busy.
struct Work {
  std::function<void()> fn;
  bool counted = false;
};

struct TimerKey {
  double due = 0;
  uint64_t seq = 0;
  bool valid() const { return seq != 0; }
};

struct Waiter {
  long depth = 0;
  bool counted = true;
  // A thread run loop waiting for its items sleeps on its own wake count
  // (RunLoop::Impl::wakeCount), so that work posted to it wakes that thread
  // alone; every other waiter waits on Core::waitCv.
  std::atomic<std::uint32_t>* wakeCount = nullptr;
};

struct Core {
  CoreMutex m;
  std::condition_variable_any mainCv;   // the main thread waiting for work or idleness
  std::condition_variable_any waitCv;   // other threads blocked in waits and run loops
  std::condition_variable_any timerCv;  // the real-time timer thread

  std::atomic<bool> manual{false};
  std::atomic<double> manualMedia{0};
  std::atomic<double> realMediaOffset{0};  // media (real) = steady seconds + offset
  // Manual wall time = manualWallBase + (media - manualMediaBase); the media
  // base is a whole second so that wall times stay exact.
  std::atomic<double> manualWallBase{0};
  std::atomic<double> manualMediaBase{0};
  bool everManual = false;

  // Pending timed items; the block runs under the lock when due and hands
  // the real work to its queue or run loop.
  std::map<std::pair<double, uint64_t>, std::function<void()>> timers;
  uint64_t nextSeq = 1;
  bool timerThreadStarted = false;

  long busy = 0;
  long external = 0;
  std::vector<Waiter*> waiters;

  // The pool's job queues have a lock of their own, taken inside the core
  // lock where work is submitted and alone by the workers, so that idle
  // workers wait, wake and take their next job without the core lock.
  std::mutex poolMutex;
  std::condition_variable poolCv;  // idle pool workers
  std::deque<Work> jobs[4];        // by priority; poolMutex
  int poolThreads = 0;             // poolMutex
  int poolIdle = 0;                // poolMutex

  RunLoop* mainLoop = nullptr;

  // The program is ending (stopWorkersForExit): a worker thread starts no
  // further block. workersRunning counts the blocks worker threads are
  // running; exitCv (with poolMutex) tells the main thread when it drops.
  std::atomic<bool> exiting{false};
  std::atomic<int> workersRunning{0};
  std::condition_variable exitCv;

  // The second loop of the main thread (MainLoopHook.h); mainInHook is set
  // while the main thread sleeps in it, lastHookTurn is the steady time of
  // its last turn.
  std::atomic<MainLoopHook*> hook{nullptr};
  bool mainInHook = false;
  double lastHookTurn = 0;
};

Core& core();

inline constexpr double kTimeEpsilon = 1e-9;

double steadySeconds();
double mediaNow();
double wallNow();
bool onMainThread();

// Thread-local count of counted blocks the calling thread is running.
long& countedDepth();

// Schedules `deliver` to run (under the lock) at media time `due`; a due time
// not in the future delivers at once.
TimerKey scheduleLocked(double due, std::function<void()> deliver);
// Removes a pending item; its block is moved into `trash`.
void cancelLocked(TimerKey key, std::vector<std::function<void()>>& trash);
// Hands every item due by the current media time to its target; true if any.
bool deliverDueLocked();
// Something waited for may have changed: wake waiting threads and the main
// thread. A run loop's thread waiting for its own items is left asleep: only
// a post to that loop (postLoopLocked), its stop (wakeLoopLocked) or a move
// of the clock (signalTimeLocked) changes what it waits for.
void signalLocked();
// The clock moved or changed kind: as signalLocked, and the run loops'
// threads too, whose deadline may have passed.
void signalTimeLocked();
// Wakes the thread of `loop` if it waits for its items.
void wakeLoopLocked(RunLoop::Impl& loop);
// Makes the calling thread's deferred wake-ups now. CoreMutex::unlock calls it
// when the outermost hold ends; a thread about to wait on a condition variable
// with the lock calls it first, so the release inside the wait never notifies
// that same variable.
void makeDeferredWakes();
// Wakes the main thread wherever it sleeps (its condition variable or the hook).
void notifyMainLocked();
// The main thread sleeps until notified or `timeoutSeconds` of real time
// pass (negative: no limit): in the hook when one is installed (with the lock
// released), else on mainCv.
void waitMainLocked(CoreLock& lk, double timeoutSeconds);
// Gives the hook a non-blocking turn when the main queue has kept it waiting
// for kHookTurnInterval or longer (main thread, lock held, released meanwhile).
void giveHookTurnLocked(CoreLock& lk);
// Manual clock: moves media time to t (never backwards), waking waiters.
void setClockLocked(double t);

void submitPoolLocked(int priority, Work work);
// Queues work on a run loop (main or thread).
void postLoopLocked(RunLoop& loop, Work work);
// Runs a block outside the lock, then un-counts it.
void runWork(Work& work);
// Runs one main-loop item if there is one (called with the lock held, on the main thread).
bool runOneMainLocked(CoreLock& lk);

// Blocks until pred() (evaluated under the lock) holds: true, or false once
// media time reaches `deadline`. On the main thread it keeps running
// main-loop items; under the manual clock, when nothing else can make
// progress and `letTimePass`, it moves the clock to the next timed item or
// the deadline, as a nested run loop would.
// `loop`: the caller is the thread of that run loop waiting for its items
// (not on the main thread); posts to the loop then wake it alone.
bool blockUntil(CoreLock& lk, const std::function<bool()>& pred, double deadline,
                bool letTimePass = true, RunLoop::Impl* loop = nullptr);

// Runs main-loop items and waits for worker idleness (main thread, lock held).
void drainLocked(CoreLock& lk);

// Current-queue stack of the calling thread.
void pushCurrentQueue(Queue* q);
void popCurrentQueue();
const std::vector<Queue*>& currentQueues();
struct QueueScope {
  explicit QueueScope(Queue* q) { pushCurrentQueue(q); }
  ~QueueScope() { popCurrentQueue(); }
};

// Queue internals used by timers and groups.
void asyncLocked(Queue& queue, std::function<void()> fn);

}  // namespace os::dispatch::detail

namespace os::dispatch {

struct RunLoop::Impl {
  std::deque<detail::Work> items;
  bool stopRequested = false;
  int running = 0;
  bool keptAlive = false;
  // The loop's thread while it waits for items (blockUntil), and what wakes
  // it: every post bumps the count (under the core lock) and the thread
  // sleeps until the count moves from what it saw.
  detail::Waiter* waiter = nullptr;
  std::atomic<std::uint32_t> wakeCount{0};
  // Delayed performs (own mutex; never held while taking the core lock).
  struct Perform {
    const void* target;
    std::string selector;
    Value argument;
    std::shared_ptr<Timer> timer;
    uint64_t id;
  };
  std::mutex performMutex;
  std::vector<Perform> performs;
  uint64_t nextPerformId = 1;
};

}  // namespace os::dispatch
