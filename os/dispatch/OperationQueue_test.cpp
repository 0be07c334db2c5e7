/*
 * Checks operation queues for order, width, cancellation, dependencies and state reports. Most
 * tests add operations, wait for the queue to empty and then compare a trace or counters; atomics
 * carry results from worker threads. AsyncOperation stands for work that ends on another thread
 * after start() has returned.
 */
#include "os/dispatch/OperationQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/dispatch/DispatchTestSupport_test.h"
#include "os/dispatch/Testing.h"
#include "os/dispatch/Thread.h"

namespace os::dispatch {
namespace {

using testsupport::Trace;

TEST(OperationQueue, WidthOneRunsInOrderOneAtATime) {
  auto queue = OperationQueue::make("test.ops");
  queue->setMaxConcurrentOperationCount(1);
  EXPECT_EQ(queue->maxConcurrentOperationCount(), 1);
  Trace trace;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  for (int i = 0; i < 20; ++i) {
    queue->addOperationWithBlock([&, i] {
      // fetch_add returns the value before the increment, so anything but 0 means that another
      // block is still inside.
      if (inside.fetch_add(1) != 0) overlapped = true;
      EXPECT_EQ(OperationQueue::currentQueue(), queue);
      trace.add(std::to_string(i));
      inside.fetch_sub(1);
    });
  }
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(queue->operationCount(), 0u);
  auto items = trace.get();
  ASSERT_EQ(items.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(items[i], std::to_string(i));
  EXPECT_FALSE(overlapped);
}

TEST(OperationQueue, CancelAllFinishesPendingWithoutRunningThem) {
  auto queue = OperationQueue::make();
  // Suspended first, so that none of the five can start before the cancel.
  queue->setSuspended(true);
  std::atomic<int> ran{0};
  std::vector<OperationPtr> ops;
  for (int i = 0; i < 5; ++i) {
    auto op = BlockOperation::blockOperationWithBlock([&] { ran++; });
    ops.push_back(op);
    queue->addOperation(op);
  }
  EXPECT_EQ(queue->operationCount(), 5u);
  queue->cancelAllOperations();
  // Cancelled operations still pass through start(), which finishes them without main(). The queue
  // must therefore run again for its count to reach 0.
  queue->setSuspended(false);
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(ran, 0);
  for (auto& op : ops) {
    EXPECT_TRUE(op->isCancelled());
    EXPECT_TRUE(op->isFinished());
  }
}

TEST(OperationQueue, DependenciesAndCompletionBlocks) {
  auto queue = OperationQueue::make();
  Trace trace;
  auto first = BlockOperation::blockOperationWithBlock([&] { trace.add("first"); });
  auto second = BlockOperation::blockOperationWithBlock([&] { trace.add("second"); });
  std::atomic<bool> completed{false};
  second->setCompletionBlock([&] { completed = true; });
  second->addDependency(first);
  EXPECT_FALSE(second->isReady());
  // Added ahead of its dependency: the queue passes over second until first has finished.
  queue->addOperation(second);
  queue->addOperation(first);
  queue->waitUntilAllOperationsAreFinished();
  // The completion block runs on a worker after the operation has finished, so the wait above
  // doesn't cover it.
  os::testing::runUntilIdle();
  EXPECT_EQ(trace.get(), (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(completed);
}

// A concurrent operation finishing later on another thread, as a download would.
class AsyncOperation : public Operation {
 public:
  explicit AsyncOperation(ThreadPtr thread) : thread_(std::move(thread)) {}
  bool isAsynchronous() const override { return true; }
  void start() override {
    if (isCancelled()) {
      // A cancelled operation must still report finished, or the queue would keep its entry and
      // slot.
      setFinished(true);
      return;
    }
    setExecuting(true);
    // The block holds the operation until the other thread has finished it.
    auto self = std::static_pointer_cast<AsyncOperation>(shared_from_this());
    thread_->perform([self] {
      // Executing goes off before finished goes on, giving the order of keys that the test below
      // expects.
      self->setExecuting(false);
      self->setFinished(true);
    });
  }

 private:
  ThreadPtr thread_;
};

TEST(OperationQueue, ConcurrentOperationStateChangesAreObservable) {
  auto thread = Thread::makeRunLoopThread("test.ops-network");
  auto queue = OperationQueue::make();
  auto op = std::make_shared<AsyncOperation>(thread);
  Trace keys;
  op->addObserver([&](Operation& o, const std::string& key) {
    keys.add(
        key + "=" +
        (key == "isExecuting" ? std::to_string(o.isExecuting()) : std::to_string(o.isFinished())));
  });
  EXPECT_TRUE(op->isAsynchronous());
  EXPECT_TRUE(op->isReady());
  queue->addOperation(op);
  op->waitUntilFinished();
  EXPECT_EQ(keys.get(),
            (std::vector<std::string>{"isExecuting=1", "isExecuting=0", "isFinished=1"}));
  // The wait above watches the operation only. The queue drops its entry in its own observer, so
  // the count is checked after a second wait.
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(queue->operationCount(), 0u);
}

TEST(OperationQueue, MainQueueOperationsRunOnMainInOrder) {
  Trace trace;
  auto queue = OperationQueue::mainQueue();
  EXPECT_EQ(queue->maxConcurrentOperationCount(), 1);
  queue->addOperationWithBlock([&] {
    EXPECT_TRUE(isMainThread());
    trace.add("a");
  });
  mainQueue()->async([&] { trace.add("b"); });
  // With a width of 1, "c" has to wait for the slot of "a". When "a" finishes, pump() posts "c"
  // behind "b", which is already on the main queue.
  queue->addOperationWithBlock([&] { trace.add("c"); });
  os::testing::runUntilIdle();
  EXPECT_EQ(trace.get(), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
}  // namespace os::dispatch
