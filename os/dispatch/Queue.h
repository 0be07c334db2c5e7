// Dispatch queues: the main queue (serviced by the main run loop), global
// concurrent queues on a worker pool, and labelled serial and concurrent
// queues with target queues.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "os/dispatch/Clock.h"

namespace os::dispatch {

enum class Priority { High, Default, Low, Background };
// Quality-of-service classes; recorded on the queue and mapped onto the
// worker pool's priorities.
enum class QoS { UserInteractive, UserInitiated, Default, Utility, Background, Unspecified };

class Queue;
using QueuePtr = std::shared_ptr<Queue>;

class Queue : public std::enable_shared_from_this<Queue> {
 public:
  enum class Kind { Main, Global, Serial, Concurrent };

  const std::string& label() const { return label_; }
  Kind kind() const { return kind_; }
  bool isMain() const { return kind_ == Kind::Main; }
  // True for the main queue and serial queues (one item at a time).
  bool isSerial() const { return kind_ == Kind::Main || kind_ == Kind::Serial; }
  QoS qos() const { return qos_; }
  // The queue this one's work runs on (nullptr: the worker pool / main thread).
  QueuePtr target() const { return target_; }

  // Queues the work and returns at once. An empty block is ignored.
  void async(std::function<void()> work);
  // Runs the work on this queue and waits for it. Called from the queue
  // itself (or the main thread for the main queue) the work runs at once
  // instead of deadlocking. A wait on the main thread keeps running
  // main-queue work.
  void sync(std::function<void()> work);
  // Queues the work once `seconds` have passed on the clock.
  void after(double seconds, std::function<void()> work);
  // True while the calling thread runs work of this queue (or of a queue
  // targeting it). For the main queue: the caller is the main thread.
  bool isCurrent() const;

  // Suspended queues start no new work until resumed (calls are counted).
  void suspend();
  void resume();

  ~Queue();
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  struct Impl;
  Queue(Kind kind, std::string label, QueuePtr target, QoS qos, Priority priority);

 private:
  friend struct Impl;
  Kind kind_;
  std::string label_;
  QueuePtr target_;
  QoS qos_;
  Priority priority_;
  std::unique_ptr<Impl> impl_;
};

QueuePtr mainQueue();
QueuePtr globalQueue(Priority p = Priority::Default);
QueuePtr globalQueue(QoS qos);
QueuePtr makeSerialQueue(std::string label, QueuePtr target = nullptr, QoS qos = QoS::Unspecified);
QueuePtr makeConcurrentQueue(std::string label, QueuePtr target = nullptr,
                             QoS qos = QoS::Unspecified);
// The innermost queue whose work the calling thread runs (the main queue on
// the main thread outside other queues' work), or nullptr on a plain thread.
QueuePtr currentQueue();
bool isMainThread();

// Once-only initialisation.
using OnceFlag = std::once_flag;
template <typename F>
void once(OnceFlag& flag, F&& fn) {
  std::call_once(flag, std::forward<F>(fn));
}

// Work in progress outside the process (a request on the wire), not bound to a
// thread: while any is outstanding, a blocking wait on the main thread under
// the manual clock waits for real events instead of moving the clock on to
// its time-out. End it after the result has been queued (async) to its queue.
void beginExternalActivity();
void endExternalActivity();

// While alive on a thread, that thread waits on something outside the process
// (a socket, a peer): os::testing::advance and runUntilIdle don't wait for it
// to finish (its results arrive later, see os::testing::runMainUntil).
class ExternalWait {
 public:
  ExternalWait();
  ~ExternalWait();
  ExternalWait(const ExternalWait&) = delete;
  ExternalWait& operator=(const ExternalWait&) = delete;

 private:
  long depth_;
};

}  // namespace os::dispatch
