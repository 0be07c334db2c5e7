// Dispatch groups. A Group is a handle: copies share the same group, so it can
// be captured by value in blocks.
#pragma once

#include <functional>
#include <memory>

#include "os/dispatch/Clock.h"
#include "os/dispatch/Queue.h"

namespace os::dispatch {

class Group {
 public:
  Group();

  void enter() const;
  // A leave without a matching enter is logged and ignored.
  void leave() const;
  // enter(), the work on the queue, then leave().
  void async(const QueuePtr& queue, std::function<void()> work) const;
  // Queues the block on the queue once the group is empty (at once when it
  // is empty now).
  void notify(const QueuePtr& queue, std::function<void()> block) const;
  // Waits until the group is empty: true, or false after the time-out.
  bool wait(double timeoutSeconds = kForever) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace os::dispatch
