// Operations: units of work for operation queues. Subclasses override main()
// (synchronous) or, for concurrent operations, start() and isAsynchronous(),
// and report progress with setExecuting()/setFinished().
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/dispatch/Queue.h"

namespace os::dispatch {

class Operation;
using OperationPtr = std::shared_ptr<Operation>;

class Operation : public std::enable_shared_from_this<Operation> {
 public:
  // Observers are told after a state changes, on the thread that changed it,
  // with the key: "isReady", "isExecuting", "isFinished" or "isCancelled".
  using Observer = std::function<void(Operation& operation, const std::string& key)>;

  Operation();
  virtual ~Operation();
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

  // Default: finished at once when cancelled; else executing, main(), finished.
  virtual void start();
  virtual void main() {}
  virtual bool isAsynchronous() const { return false; }
  bool isConcurrent() const { return isAsynchronous(); }
  // Marks the operation cancelled (only the first call counts).
  virtual void cancel();

  bool isCancelled() const;
  bool isExecuting() const;
  bool isFinished() const;
  // Ready once every dependency has finished.
  bool isReady() const;

  void addDependency(const OperationPtr& operation);
  void removeDependency(const OperationPtr& operation);
  std::vector<OperationPtr> dependencies() const;

  // Runs once the operation has finished, on a worker thread.
  void setCompletionBlock(std::function<void()> block);
  // Blocks until finished (a wait on the main thread keeps running main-queue work).
  void waitUntilFinished();

  // Returns a token for removeObserver.
  int addObserver(Observer observer);
  void removeObserver(int token);

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  QoS qualityOfService() const { return qos_; }
  void setQualityOfService(QoS qos) { qos_ = qos; }

  struct State;

 protected:
  // For concurrent operations: report state changes (observers are told).
  void setExecuting(bool executing);
  void setFinished(bool finished);

 private:
  void notify(const std::string& key);
  std::string name_;
  QoS qos_ = QoS::Unspecified;
  std::shared_ptr<State> state_;
};

// An operation running one or more blocks (concurrently, all before finishing).
class BlockOperation : public Operation {
 public:
  static std::shared_ptr<BlockOperation> blockOperationWithBlock(std::function<void()> block);
  void addExecutionBlock(std::function<void()> block);
  void main() override;

 private:
  std::vector<std::function<void()>> blocks_;
};

}  // namespace os::dispatch
