/*
 * Counts outstanding work and releases waiters and queued notifications when the count returns to
 * zero. Copies of a group share one state, guarded by the core lock, so an enter on one copy can
 * be matched by a leave on another.
 */
#include "os/dispatch/Group.h"

#include <utility>
#include <vector>

#include "os/base/Log.h"
#include "os/dispatch/Core.h"

namespace os::dispatch {

using namespace detail;

struct Group::State {
  long count = 0;
  std::vector<std::pair<QueuePtr, std::function<void()>>> notifications;
};

Group::Group() : state_(std::make_shared<State>()) {}

void Group::enter() const {
  CoreLock lk(core().m);
  ++state_->count;
}

void Group::leave() const {
  CoreLock lk(core().m);
  if (state_->count <= 0) {
    os::log("dispatch: group left more often than entered; ignored");
    return;
  }
  if (--state_->count > 0) return;
  // Taken out of the state, so each block is queued once even if the group fills and empties
  // again.
  auto notifications = std::move(state_->notifications);
  state_->notifications.clear();
  for (auto& [queue, block] : notifications) asyncLocked(*queue, std::move(block));
  signalLocked();
}

void Group::async(const QueuePtr& queue, std::function<void()> work) const {
  if (!queue || !work) return;
  // Entered before the work is queued; otherwise a notify or wait right after this call could find
  // the group empty.
  enter();
  Group self = *this;
  queue->async([self, work = std::move(work)] {
    work();
    self.leave();
  });
}

void Group::notify(const QueuePtr& queue, std::function<void()> block) const {
  if (!queue || !block) return;
  CoreLock lk(core().m);
  if (state_->count == 0) {
    asyncLocked(*queue, std::move(block));
  } else {
    state_->notifications.emplace_back(queue, std::move(block));
  }
}

bool Group::wait(double timeoutSeconds) const {
  CoreLock lk(core().m);
  auto state = state_;
  return blockUntil(
      lk, [state] { return state->count == 0; }, mediaNow() + timeoutSeconds);
}

}  // namespace os::dispatch
