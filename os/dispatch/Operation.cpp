/*
 * Runs units of work that can depend on each other and reports their state changes to observers by
 * key. A start leads through main() to setFinished, which tells observers first, then releases
 * waiters, then tells dependents that have become ready, and last queues the completion block. The
 * flags are atomics that can be read without a lock; the lists and the completion block are
 * guarded by the operation's own mutex, and finishAnnounced by the core lock.
 */
#include "os/dispatch/Operation.h"

#include <algorithm>
#include <atomic>
#include <map>

#include "os/dispatch/Core.h"
#include "os/dispatch/Group.h"

namespace os::dispatch {

using namespace detail;

struct Operation::State {
  std::mutex m;
  std::atomic<bool> cancelled{false};
  std::atomic<bool> executing{false};
  std::atomic<bool> finished{false};
  // Set under the core lock once the finish has been announced to the
  // observers: a waiter returns only then, so it sees what they recorded.
  bool finishAnnounced = false;
  std::vector<OperationPtr> dependencies;
  std::vector<std::weak_ptr<Operation>> dependents;
  std::map<int, Observer> observers;
  int nextToken = 1;
  std::function<void()> completion;
};

Operation::Operation() : state_(std::make_shared<State>()) {}

Operation::~Operation() = default;

void Operation::notify(const std::string& key) {
  std::vector<Observer> observers;
  {
    // Observers are copied under the lock and called without it, so one may add or remove
    // observers or query the operation. An observer removed after the copy can still get this
    // call.
    std::lock_guard<std::mutex> guard(state_->m);
    for (auto& [token, observer] : state_->observers) observers.push_back(observer);
  }
  for (auto& observer : observers) {
    if (observer) observer(*this, key);
  }
}

void Operation::start() {
  if (isFinished() || isExecuting()) return;
  // A cancelled operation still finishes, without running main(), so its waiters and dependents
  // aren't left hanging.
  if (isCancelled()) {
    setFinished(true);
    return;
  }
  setExecuting(true);
  main();
  setExecuting(false);
  setFinished(true);
}

void Operation::cancel() {
  // Read before the flag is set, because cancelling makes isReady() true whatever the
  // dependencies; afterwards the change could no longer be detected.
  bool wasReady = isReady();
  if (state_->cancelled.exchange(true)) return;
  notify("isCancelled");
  if (!wasReady) notify("isReady");
  CoreLock lk(core().m);
  signalLocked();
}

bool Operation::isCancelled() const { return state_->cancelled; }
bool Operation::isExecuting() const { return state_->executing; }
bool Operation::isFinished() const { return state_->finished; }

bool Operation::isReady() const {
  if (isCancelled()) return true;
  std::lock_guard<std::mutex> guard(state_->m);
  // Reads only the dependencies' atomic flags, so no second operation's mutex is taken while this
  // one is held. An empty list counts as ready.
  return std::all_of(state_->dependencies.begin(), state_->dependencies.end(),
                     [](const OperationPtr& op) { return op->isFinished(); });
}

void Operation::addDependency(const OperationPtr& operation) {
  if (!operation || operation.get() == this) return;
  {
    std::lock_guard<std::mutex> guard(state_->m);
    if (std::find(state_->dependencies.begin(), state_->dependencies.end(), operation) !=
        state_->dependencies.end()) {
      return;
    }
    state_->dependencies.push_back(operation);
  }
  // The first mutex is already released here. Holding both could deadlock two threads that link
  // the same operations in opposite directions.
  std::lock_guard<std::mutex> guard(operation->state_->m);
  // Weak, because the dependent already holds this operation strongly and a strong link back would
  // form a cycle. It also requires that the dependent is owned by a shared_ptr, or the entry would
  // be empty.
  operation->state_->dependents.push_back(weak_from_this());
}

void Operation::removeDependency(const OperationPtr& operation) {
  if (!operation) return;
  bool wasReady = isReady();
  {
    std::lock_guard<std::mutex> guard(state_->m);
    auto& deps = state_->dependencies;
    deps.erase(std::remove(deps.begin(), deps.end(), operation), deps.end());
  }
  if (!wasReady && isReady()) notify("isReady");
}

std::vector<OperationPtr> Operation::dependencies() const {
  std::lock_guard<std::mutex> guard(state_->m);
  return state_->dependencies;
}

void Operation::setCompletionBlock(std::function<void()> block) {
  std::lock_guard<std::mutex> guard(state_->m);
  state_->completion = std::move(block);
}

void Operation::waitUntilFinished() {
  CoreLock lk(core().m);
  // The predicate holds the state itself, so it stays valid even if the operation is destroyed
  // during the wait.
  auto state = state_;
  blockUntil(
      lk, [state] { return state->finishAnnounced; }, kForever);
}

int Operation::addObserver(Observer observer) {
  std::lock_guard<std::mutex> guard(state_->m);
  int token = state_->nextToken++;
  state_->observers.emplace(token, std::move(observer));
  return token;
}

void Operation::removeObserver(int token) {
  // Declared before the guard, so the observer and whatever it captured are destroyed after the
  // mutex is released.
  Observer removed;
  std::lock_guard<std::mutex> guard(state_->m);
  auto it = state_->observers.find(token);
  if (it == state_->observers.end()) return;
  removed = std::move(it->second);
  state_->observers.erase(it);
}

void Operation::setExecuting(bool executing) {
  if (state_->executing.exchange(executing) == executing) return;
  notify("isExecuting");
}

void Operation::setFinished(bool finished) {
  // The exchange lets just one of several concurrent callers go on to announce the finish.
  if (state_->finished.exchange(finished) == finished) return;
  if (!finished) return;
  state_->executing = false;
  std::function<void()> completion;
  std::vector<OperationPtr> dependents;
  {
    std::lock_guard<std::mutex> guard(state_->m);
    // Moved out, so the block runs at most once and is held by the operation no longer than
    // needed.
    completion = std::move(state_->completion);
    state_->completion = nullptr;
    for (auto& weak : state_->dependents) {
      if (auto op = weak.lock()) dependents.push_back(op);
    }
  }
  notify("isFinished");
  {
    CoreLock lk(core().m);
    state_->finishAnnounced = true;
    signalLocked();
  }
  for (auto& op : dependents) {
    // An operation with two dependencies is passed over when the first finishes and notified when
    // the second does.
    if (op->isReady()) op->notify("isReady");
  }
  if (completion) globalQueue()->async(std::move(completion));
}

std::shared_ptr<BlockOperation> BlockOperation::blockOperationWithBlock(
    std::function<void()> block) {
  auto op = std::make_shared<BlockOperation>();
  op->addExecutionBlock(std::move(block));
  return op;
}

void BlockOperation::addExecutionBlock(std::function<void()> block) {
  // Blocks offered once the operation is executing or finished are dropped, since main() walks the
  // list without a lock.
  if (block && !isExecuting() && !isFinished()) blocks_.push_back(std::move(block));
}

void BlockOperation::main() {
  if (blocks_.size() <= 1) {
    for (auto& block : blocks_) block();
    return;
  }
  // Extra blocks run concurrently; the operation finishes once all have.
  Group group;
  // With three blocks, 1 and 2 go to the global queue while block 0 runs on the calling thread;
  // the wait below then holds main() back until both have left the group.
  for (size_t i = 1; i < blocks_.size(); ++i) group.async(globalQueue(), blocks_[i]);
  blocks_[0]();
  group.wait();
}

}  // namespace os::dispatch
