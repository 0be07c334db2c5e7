// Threads with their own run loop.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "os/dispatch/Queue.h"
#include "os/dispatch/RunLoop.h"

namespace os::dispatch {

class Thread;
using ThreadPtr = std::shared_ptr<Thread>;

class Thread : public std::enable_shared_from_this<Thread> {
 public:
  // A thread (not started) that runs the body.
  static ThreadPtr make(std::string name, std::function<void()> body);
  // A started thread whose body runs its run loop for ever (kept alive, like
  // a thread with a port on its loop): perform() work on it.
  static ThreadPtr makeRunLoopThread(std::string name, QoS qos = QoS::Unspecified);
  // The calling thread's object (the main thread's, or one made on demand).
  static ThreadPtr currentThread();
  static bool isMainThread();

  void start();
  const std::string& name() const { return name_; }
  QoS qualityOfService() const { return qos_; }
  void setQualityOfService(QoS qos) { qos_ = qos; }
  // The thread's run loop (available before the thread starts).
  const RunLoopPtr& runLoop() const { return runLoop_; }

  // Runs the work on the thread's run loop ("perform selector on thread").
  // Without waiting it returns at once; with waiting it blocks until done
  // (at once when called on that thread).
  void perform(std::function<void()> work, bool waitUntilDone = false);

  void cancel() { cancelled_ = true; }
  bool isCancelled() const { return cancelled_; }
  bool isExecuting() const;
  bool isFinished() const;

  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  Thread(std::string name, std::function<void()> body, RunLoopPtr runLoop);

 private:
  std::string name_;
  std::function<void()> body_;
  RunLoopPtr runLoop_;
  QoS qos_ = QoS::Unspecified;
  std::atomic<bool> cancelled_{false};
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace os::dispatch
