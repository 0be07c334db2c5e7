// Operation queues: run operations in the order added, at most
// maxConcurrentOperationCount at a time, once they are ready.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/dispatch/Operation.h"
#include "os/dispatch/Queue.h"

namespace os::dispatch {

class OperationQueue;
using OperationQueuePtr = std::shared_ptr<OperationQueue>;

class OperationQueue : public std::enable_shared_from_this<OperationQueue> {
 public:
  static constexpr long kDefaultMaxConcurrentOperationCount = -1;

  static OperationQueuePtr make(std::string name = "");
  // Runs its operations on the main queue, one at a time, in the main thread's
  // one order.
  static OperationQueuePtr mainQueue();
  // Tests: forgets every operation of the main operation queue (their blocks
  // were discarded with the rest of the main queue's pending work).
  static void resetMainQueueForTesting();
  // The queue whose operation the calling thread is running, or nullptr.
  static OperationQueuePtr currentQueue();

  void addOperation(const OperationPtr& operation);
  void addOperationWithBlock(std::function<void()> block);
  void addOperations(const std::vector<OperationPtr>& operations, bool waitUntilFinished);
  void cancelAllOperations();
  // Blocks until every operation added so far has finished.
  void waitUntilAllOperationsAreFinished();
  // Operations added and not yet finished.
  std::vector<OperationPtr> operations() const;
  size_t operationCount() const;

  long maxConcurrentOperationCount() const;
  // -1 (the default) lets the system choose; 0 runs nothing.
  void setMaxConcurrentOperationCount(long count);
  bool isSuspended() const;
  void setSuspended(bool suspended);
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  QoS qualityOfService() const { return qos_; }
  void setQualityOfService(QoS qos) { qos_ = qos; }
  // Where operations are started (nullptr: the global queue of the QoS).
  QueuePtr underlyingQueue() const;
  void setUnderlyingQueue(QueuePtr queue);

  ~OperationQueue();
  OperationQueue(const OperationQueue&) = delete;
  OperationQueue& operator=(const OperationQueue&) = delete;

  struct Impl;
  OperationQueue(std::string name, bool isMain);

 private:
  std::string name_;
  QoS qos_ = QoS::Unspecified;
  std::shared_ptr<Impl> impl_;
};

}  // namespace os::dispatch
