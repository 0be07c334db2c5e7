/*
 * Starts added operations on a dispatch queue, up to a width limit, as they become ready. Adding
 * an operation attaches an observer whose reports reach changed(); that drops a finished entry and
 * calls pump(), which picks the next ready entries in order and hands their start() to the queue.
 * The entries, running total and settings share one mutex, released before operations are handed
 * over or observers removed. A separate atomic count lets waiters test for emptiness under the
 * core lock alone.
 */
#include "os/dispatch/OperationQueue.h"

#include <algorithm>
#include <atomic>

#include "os/base/NoDestructor.h"
#include "os/dispatch/Core.h"

namespace os::dispatch {

using namespace detail;

namespace {
// Width of a queue left to "the system" (-1).
constexpr long kSystemWidth = 64;
// Set only around start(), so work that an asynchronous operation later does on another thread
// doesn't see it.
thread_local void* tlOperationQueueImpl = nullptr;  // the Impl whose operation runs
}  // namespace

struct OperationQueue::Impl : std::enable_shared_from_this<OperationQueue::Impl> {
  std::mutex m;
  std::weak_ptr<OperationQueue> weakOwner;
  bool isMain = false;
  struct Entry {
    OperationPtr op;
    int token;
    // Set when pump() hands the operation over, before start() runs; such an entry holds one slot
    // of running.
    bool started;
  };
  std::vector<Entry> entries;  // added and not finished, in order
  long running = 0;
  long maxCount = kDefaultMaxConcurrentOperationCount;
  bool suspended = false;
  QueuePtr underlying;
  QoS qos = QoS::Unspecified;
  // Mirrors entries.size(), so a waiter can read it without locking m.
  std::atomic<size_t> count{0};

  void changed(Operation& op, const std::string& key);
  void pump();
};

void OperationQueue::Impl::changed(Operation& op, const std::string& key) {
  if (key == "isFinished" && op.isFinished()) {
    OperationPtr removed;
    int token = 0;
    {
      std::lock_guard<std::mutex> guard(m);
      auto it = std::find_if(entries.begin(), entries.end(),
                             [&op](const Entry& e) { return e.op.get() == &op; });
      if (it == entries.end()) return;
      if (it->started) --running;
      // Keeps the operation alive past the erase, for use after m is released.
      removed = std::move(it->op);
      token = it->token;
      entries.erase(it);
      count = entries.size();
    }
    removed->removeObserver(token);
    {
      // The count was lowered first, so a waiter woken here sees the new value.
      CoreLock lk(core().m);
      signalLocked();
    }
  } else if (key != "isReady" && key != "isCancelled") {
    // Becoming ready or cancelled may let an entry start. isExecuting can't: its slot was taken in
    // pump().
    return;
  }
  pump();
}

void OperationQueue::Impl::pump() {
  std::vector<OperationPtr> toStart;
  QueuePtr queue;
  {
    std::lock_guard<std::mutex> guard(m);
    if (suspended) return;
    // A maxCount of -1 gives a width of 64; 0 gives 0, so the loop below stops at its first entry.
    long width = isMain ? 1 : (maxCount < 0 ? kSystemWidth : maxCount);
    for (auto& entry : entries) {
      if (running >= width) break;
      // An entry that isn't ready is passed over, so a later ready one may start before it.
      if (entry.started || !entry.op->isReady()) continue;
      // Marked while m is held, so a pump() on another thread can't start the same entry twice.
      entry.started = true;
      ++running;
      toStart.push_back(entry.op);
    }
    queue = isMain ? os::dispatch::mainQueue() : (underlying ? underlying : globalQueue(qos));
  }
  // Keeps the Impl alive until the queued blocks have run, even if the OperationQueue is gone.
  auto self = shared_from_this();
  for (auto& op : toStart) {
    queue->async([self, op] {
      void* previous = tlOperationQueueImpl;
      tlOperationQueueImpl = self.get();
      op->start();
      tlOperationQueueImpl = previous;
    });
  }
}

OperationQueue::OperationQueue(std::string name, bool isMain)
    : name_(std::move(name)), impl_(std::make_shared<Impl>()) {
  impl_->isMain = isMain;
  if (isMain) impl_->maxCount = 1;
}

OperationQueue::~OperationQueue() = default;

OperationQueuePtr OperationQueue::make(std::string name) {
  auto queue = std::make_shared<OperationQueue>(std::move(name), false);
  // The constructor can't set this, as no shared_ptr owns the object yet.
  queue->impl_->weakOwner = queue;
  return queue;
}

void OperationQueue::resetMainQueueForTesting() {
  std::vector<Impl::Entry> dropped;
  auto& impl = *mainQueue()->impl_;
  {
    std::lock_guard<std::mutex> guard(impl.m);
    dropped.swap(impl.entries);
    impl.running = 0;
    impl.count = 0;
  }
  for (auto& entry : dropped) entry.op->removeObserver(entry.token);
}

OperationQueuePtr OperationQueue::mainQueue() {
  static os::NoDestructor<OperationQueuePtr> queue([] {
    auto made = std::make_shared<OperationQueue>("NSOperationQueue Main Queue", true);
    made->impl_->weakOwner = made;
    made->setQualityOfService(QoS::UserInteractive);
    return made;
  }());
  return *queue;
}

OperationQueuePtr OperationQueue::currentQueue() {
  if (tlOperationQueueImpl) {
    if (auto queue = static_cast<Impl*>(tlOperationQueueImpl)->weakOwner.lock()) return queue;
  }
  if (isMainThread()) return mainQueue();
  return nullptr;
}

void OperationQueue::addOperation(const OperationPtr& operation) {
  if (!operation || operation->isFinished()) return;
  {
    std::lock_guard<std::mutex> guard(impl_->m);
    // pump() reads this copy, so a changed QoS takes effect with the next operation added.
    impl_->qos = qos_;
    for (auto& entry : impl_->entries) {
      if (entry.op == operation) return;
    }
  }
  // Weak, because the entries own the operation and its observer would otherwise own the Impl in a
  // cycle.
  std::weak_ptr<Impl> weakImpl = impl_;
  int token = operation->addObserver([weakImpl](Operation& op, const std::string& key) {
    if (auto impl = weakImpl.lock()) impl->changed(op, key);
  });
  {
    std::lock_guard<std::mutex> guard(impl_->m);
    impl_->entries.push_back({operation, token, false});
    impl_->count = impl_->entries.size();
  }
  impl_->pump();
}

void OperationQueue::addOperationWithBlock(std::function<void()> block) {
  addOperation(BlockOperation::blockOperationWithBlock(std::move(block)));
}

void OperationQueue::addOperations(const std::vector<OperationPtr>& operations,
                                   bool waitUntilFinished) {
  // Every operation is added before the first wait, so one may depend on another later in the
  // list.
  for (auto& op : operations) addOperation(op);
  if (!waitUntilFinished) return;
  for (auto& op : operations) {
    if (op) op->waitUntilFinished();
  }
}

void OperationQueue::cancelAllOperations() {
  // Works on a copy of the list, as cancel() can lead back into changed() and pump(), which lock
  // m.
  for (auto& op : operations()) op->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
  auto impl = impl_;
  CoreLock lk(core().m);
  blockUntil(
      lk, [impl] { return impl->count.load() == 0; }, kForever);
}

std::vector<OperationPtr> OperationQueue::operations() const {
  std::lock_guard<std::mutex> guard(impl_->m);
  std::vector<OperationPtr> ops;
  for (auto& entry : impl_->entries) ops.push_back(entry.op);
  return ops;
}

size_t OperationQueue::operationCount() const { return impl_->count.load(); }

long OperationQueue::maxConcurrentOperationCount() const {
  std::lock_guard<std::mutex> guard(impl_->m);
  return impl_->maxCount;
}

void OperationQueue::setMaxConcurrentOperationCount(long count) {
  {
    std::lock_guard<std::mutex> guard(impl_->m);
    if (impl_->isMain) return;
    impl_->maxCount = count < 0 ? kDefaultMaxConcurrentOperationCount : count;
  }
  impl_->pump();
}

bool OperationQueue::isSuspended() const {
  std::lock_guard<std::mutex> guard(impl_->m);
  return impl_->suspended;
}

void OperationQueue::setSuspended(bool suspended) {
  {
    std::lock_guard<std::mutex> guard(impl_->m);
    impl_->suspended = suspended;
  }
  // Resuming needs a pump to start what has piled up. Suspending leaves operations already handed
  // over to run.
  if (!suspended) impl_->pump();
}

QueuePtr OperationQueue::underlyingQueue() const {
  std::lock_guard<std::mutex> guard(impl_->m);
  return impl_->isMain ? os::dispatch::mainQueue() : impl_->underlying;
}

void OperationQueue::setUnderlyingQueue(QueuePtr queue) {
  std::lock_guard<std::mutex> guard(impl_->m);
  if (!impl_->isMain) impl_->underlying = std::move(queue);
}

}  // namespace os::dispatch
