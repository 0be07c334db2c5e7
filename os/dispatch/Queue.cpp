/*
 * Routes blocks to the main loop, the worker pool or a target queue, and keeps serial queues to
 * one item at a time. asyncLocked() counts the work and passes it to enqueueLocked(), which posts
 * it, holds it for drain(), or wraps and forwards it; a target takes forwarded work the same way,
 * so work can pass down a chain of queues. One core lock guards the items, flags and busy total.
 * Helpers ending in Locked need it held, while drain() releases it around each item.
 */
#include "os/dispatch/Queue.h"

#include <algorithm>
#include <array>

#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "os/dispatch/Core.h"

namespace os::dispatch {

using namespace detail;

struct Queue::Impl {
  struct Item {
    Work work;
    bool deferred = false;  // counted once the queue is resumed
  };
  std::deque<Item> items;  // serial: pending work; others: work held while suspended
  // True from the moment a drain is forwarded until it stops, so a serial queue has at most one
  // drain and its items can't overlap.
  bool draining = false;
  int suspendCount = 0;

  static Impl& of(Queue& q) { return *q.impl_; }
  static Priority priority(const Queue& q) { return q.priority_; }
};

namespace {

// The result also serves as the index into the array in globalQueue(), so the two orders must
// match.
int poolPriority(Priority p) {
  switch (p) {
    case Priority::High:
      return 0;
    case Priority::Default:
      return 1;
    case Priority::Low:
      return 2;
    case Priority::Background:
      return 3;
  }
  return 1;
}

Priority priorityOf(QoS qos) {
  switch (qos) {
    case QoS::UserInteractive:
    case QoS::UserInitiated:
      return Priority::High;
    case QoS::Default:
    case QoS::Unspecified:
      return Priority::Default;
    case QoS::Utility:
      return Priority::Low;
    case QoS::Background:
      return Priority::Background;
  }
  return Priority::Default;
}

void enqueueLocked(Queue& q, Work work);

// Appends work to the queue. If the queue is suspended, counted work leaves the busy total, so
// that waiting for idle doesn't wait for it; the deferred mark lets resume() count it again.
void holdLocked(Queue::Impl& impl, Work work) {
  Queue::Impl::Item item{std::move(work), false};
  if (impl.suspendCount > 0 && item.work.counted) {
    item.work.counted = false;
    item.deferred = true;
    --core().busy;
  }
  impl.items.push_back(std::move(item));
}

void drain(const QueuePtr& self);

// Hands work to what runs this queue's work: its target, or the pool.
void forwardLocked(Queue& q, Work work, Priority priority) {
  if (auto target = q.target()) {
    enqueueLocked(*target, std::move(work));
  } else {
    submitPoolLocked(poolPriority(priority), std::move(work));
  }
}

void maybeDrainLocked(Queue& q, Queue::Impl& impl, Priority priority) {
  if (impl.draining || impl.suspendCount > 0 || impl.items.empty()) return;
  impl.draining = true;
  QueuePtr self = q.shared_from_this();
  // The drain itself is uncounted because the items carry their own counts. Its captured pointer
  // keeps the queue alive until it has run.
  forwardLocked(q, Work{[self] { drain(self); }, false}, priority);
}

}  // namespace

Queue::Queue(Kind kind, std::string label, QueuePtr target, QoS qos, Priority priority)
    : kind_(kind),
      label_(std::move(label)),
      target_(std::move(target)),
      qos_(qos),
      priority_(priority),
      impl_(std::make_unique<Impl>()) {
  // A queue targeting itself would forward its work to itself without end.
  if (target_ && target_.get() == this) target_ = nullptr;
}

Queue::~Queue() = default;

namespace {

Queue::Impl& implOf(Queue& q) { return Queue::Impl::of(q); }
Priority priorityOfQueue(const Queue& q) { return Queue::Impl::priority(q); }

void enqueueLocked(Queue& q, Work work) {
  auto& impl = implOf(q);
  switch (q.kind()) {
    case Queue::Kind::Main:
      postLoopLocked(*core().mainLoop, std::move(work));
      return;
    case Queue::Kind::Serial:
      holdLocked(impl, std::move(work));
      maybeDrainLocked(q, impl, priorityOfQueue(q));
      return;
    case Queue::Kind::Global:
    case Queue::Kind::Concurrent: {
      if (impl.suspendCount > 0) {
        holdLocked(impl, std::move(work));
        return;
      }
      Queue* raw = &q;
      QueuePtr keep = q.shared_from_this();
      // The wrapper marks this queue as current while the block runs, and keep holds the queue
      // that the scope points to. A target wraps the result again, so its scope lies outside and
      // the queue first used stays innermost.
      auto fn = std::move(work.fn);
      work.fn = [keep, raw, fn = std::move(fn)] {
        QueueScope scope(raw);
        if (fn) fn();
      };
      forwardLocked(q, std::move(work), priorityOfQueue(q));
      return;
    }
  }
}

// Runs a serial queue's items in order on whatever thread its work was forwarded to. Suspension is
// tested between items, so an item already begun runs to its end.
void drain(const QueuePtr& self) {
  auto& impl = implOf(*self);
  QueueScope scope(self.get());
  auto& c = core();
  CoreLock lk(c.m);
  for (;;) {
    if (impl.items.empty() || impl.suspendCount > 0) {
      // Cleared under the same lock as the test for emptiness: a block added later finds the flag
      // off and starts a new drain.
      impl.draining = false;
      return;
    }
    {
      // The inner scope destroys the work before the lock is taken again, since destroying its
      // captures may run code that dispatches more work.
      Work work = std::move(impl.items.front().work);
      impl.items.pop_front();
      lk.unlock();
      runWork(work);
    }
    lk.lock();
  }
}

}  // namespace

void detail::asyncLocked(Queue& queue, std::function<void()> fn) {
  if (!fn) return;
  Work work{std::move(fn), false};
  // Counted once, at the queue first used. Forwarding to a target moves the flag along with the
  // work instead of adding to busy again.
  if (!queue.isMain()) {
    work.counted = true;
    ++core().busy;
  }
  enqueueLocked(queue, std::move(work));
}

void Queue::async(std::function<void()> work) {
  if (!work) return;
  auto& c = core();
  CoreLock lk(c.m);
  asyncLocked(*this, std::move(work));
}

void Queue::sync(std::function<void()> work) {
  if (!work) return;
  // The caller already occupies this queue, so waiting for a queued item would never end.
  if (kind_ == Kind::Main ? isMainThread() : isCurrent()) {
    work();
    return;
  }
  // These queues promise no order between items, so the calling thread runs the block itself, with
  // the queue marked as current.
  if (kind_ == Kind::Global || kind_ == Kind::Concurrent) {
    QueueScope scope(this);
    work();
    return;
  }
  auto& c = core();
  // Written and read under the core lock; shared, so the block owns it too.
  auto done = std::make_shared<bool>(false);
  CoreLock lk(c.m);
  asyncLocked(*this, [done, work = std::move(work)] {
    work();
    auto& c = core();
    CoreLock lk(c.m);
    *done = true;
    signalLocked();
  });
  blockUntil(
      lk, [&] { return *done; }, kForever);
}

void Queue::after(double seconds, std::function<void()> work) {
  if (!work) return;
  auto& c = core();
  CoreLock lk(c.m);
  QueuePtr self = shared_from_this();
  // The work joins the queue only when it falls due, so until then it isn't in the busy total.
  scheduleLocked(mediaNow() + seconds,
                 [self, work = std::move(work)]() mutable { asyncLocked(*self, std::move(work)); });
}

bool Queue::isCurrent() const {
  if (kind_ == Kind::Main) return isMainThread();
  const auto& stack = currentQueues();
  // Searches the whole stack: a block on a serial queue a with target t has both t and a on it, so
  // both are current.
  return std::find(stack.begin(), stack.end(), this) != stack.end();
}

void Queue::suspend() {
  if (kind_ == Kind::Main) return;
  auto& c = core();
  CoreLock lk(c.m);
  // Only the first of nested calls moves counts; later ones find the held items already deferred.
  if (impl_->suspendCount++ == 0) {
    for (auto& item : impl_->items) {
      if (item.work.counted) {
        item.work.counted = false;
        item.deferred = true;
        --c.busy;
      }
    }
    notifyMainLocked();
  }
}

void Queue::resume() {
  if (kind_ == Kind::Main) return;
  auto& c = core();
  CoreLock lk(c.m);
  // An extra resume is logged and ignored, which keeps the count from going below 0.
  if (impl_->suspendCount == 0) {
    os::log("dispatch: queue %s resumed more often than suspended", label_.c_str());
    return;
  }
  if (--impl_->suspendCount > 0) return;
  for (auto& item : impl_->items) {
    if (item.deferred) {
      item.deferred = false;
      item.work.counted = true;
      ++c.busy;
    }
  }
  if (kind_ == Kind::Serial) {
    maybeDrainLocked(*this, *impl_, priorityOfQueue(*this));
  } else {
    // Moved out first, then enqueued afresh: the suspend count is now 0, so the items are
    // forwarded instead of held again.
    auto held = std::move(impl_->items);
    impl_->items.clear();
    for (auto& item : held) enqueueLocked(*this, std::move(item.work));
  }
}

QueuePtr mainQueue() {
  static os::NoDestructor<QueuePtr> queue(std::make_shared<Queue>(
      Queue::Kind::Main, "com.apple.main-thread", nullptr, QoS::UserInteractive, Priority::High));
  return *queue;
}

QueuePtr globalQueue(Priority p) {
  // The three arrays share one index. QoS::Utility, for example, maps to Priority::Low, then to
  // index 2, the utility queue.
  static os::NoDestructor<std::array<QueuePtr, 4>> queues([] {
    std::array<QueuePtr, 4> made;
    const char* labels[4] = {"com.apple.root.user-initiated-qos", "com.apple.root.default-qos",
                             "com.apple.root.utility-qos", "com.apple.root.background-qos"};
    const QoS qos[4] = {QoS::UserInitiated, QoS::Default, QoS::Utility, QoS::Background};
    const Priority priorities[4] = {Priority::High, Priority::Default, Priority::Low,
                                    Priority::Background};
    for (int i = 0; i < 4; ++i) {
      made[i] =
          std::make_shared<Queue>(Queue::Kind::Global, labels[i], nullptr, qos[i], priorities[i]);
    }
    return made;
  }());
  return (*queues)[poolPriority(p)];
}

QueuePtr globalQueue(QoS qos) { return globalQueue(priorityOf(qos)); }

QueuePtr makeSerialQueue(std::string label, QueuePtr target, QoS qos) {
  return std::make_shared<Queue>(Queue::Kind::Serial, std::move(label), std::move(target), qos,
                                 priorityOf(qos));
}

QueuePtr makeConcurrentQueue(std::string label, QueuePtr target, QoS qos) {
  return std::make_shared<Queue>(Queue::Kind::Concurrent, std::move(label), std::move(target), qos,
                                 priorityOf(qos));
}

QueuePtr currentQueue() {
  const auto& stack = currentQueues();
  if (!stack.empty()) {
    if (auto q = stack.back()->weak_from_this().lock()) return q;
  }
  if (isMainThread()) return mainQueue();
  return nullptr;
}

}  // namespace os::dispatch
