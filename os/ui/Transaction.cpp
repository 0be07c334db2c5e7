/*
 * Keeps a stack of open transactions and runs a frame's completion block once that frame is
 * committed and the animations counted against it have stopped. Settings go to the innermost
 * frame, while a new animation is counted in every open one. The stop handlers share the counter,
 * so it outlives the frame that commit pops.
 */
#include "os/ui/Transaction.h"

#include <memory>
#include <vector>

#include "os/base/NoDestructor.h"
#include "os/dispatch/Queue.h"
#include "os/ui/Animation.h"
#include "os/ui/AnimationContext.h"

namespace os::ui {

namespace {
struct Pending {
  std::function<void()> completion;
  int count = 0;
  bool closed = false;
  // Both commit's queued task and the stop handlers call this, so whichever comes last fires the
  // block.
  void check() {
    if (closed && count == 0 && completion) {
      // Emptied before the call, so a check re-entered from inside the block cannot run it twice.
      auto c = std::move(completion);
      completion = nullptr;
      c();
    }
  }
};

struct Frame {
  bool disableActions = false;
  double duration = 0.25;
  std::string timing;
  std::shared_ptr<Pending> pending = std::make_shared<Pending>();
};

std::vector<Frame>& frames() {
  static os::NoDestructor<std::vector<Frame>> f;
  return *f;
}
}  // namespace

void Transaction::begin() {
  Frame f;
  // A nested transaction inherits these two settings but gets its own counter, so its block
  // ignores animations added before it opened.
  if (!frames().empty()) {
    f.disableActions = frames().back().disableActions;
    f.duration = frames().back().duration;
  }
  frames().push_back(std::move(f));
}

void Transaction::commit() {
  auto& fs = frames();
  if (fs.empty()) return;
  auto pending = fs.back().pending;
  fs.pop_back();
  pending->closed = true;
  if (pending->count == 0 && pending->completion) {
    // Queued, so the block does not run inside commit; with animations outstanding, the last stop
    // handler calls check instead.
    dispatch::mainQueue()->async([pending] { pending->check(); });
  }
}

void Transaction::setDisableActions(bool disable) {
  if (!frames().empty()) frames().back().disableActions = disable;
}

bool Transaction::disableActions() { return !frames().empty() && frames().back().disableActions; }

void Transaction::setAnimationDuration(double seconds) {
  if (!frames().empty()) frames().back().duration = seconds;
}

double Transaction::animationDuration() {
  return frames().empty() ? 0.25 : frames().back().duration;
}

void Transaction::setAnimationTimingFunction(std::string name) {
  if (!frames().empty()) frames().back().timing = std::move(name);
}

void Transaction::setCompletionBlock(std::function<void()> block) {
  if (frames().empty()) {
    // The implicit transaction of this turn ends when the turn does.
    if (block) dispatch::mainQueue()->async(std::move(block));
    return;
  }
  frames().back().pending->completion = std::move(block);
}

int Transaction::depth() { return static_cast<int>(frames().size()); }

namespace detail {
void noteAnimationAdded(const std::shared_ptr<Animation>& animation) {
  auto& fs = frames();
  if (fs.empty() || !animation) return;
  // Every open transaction waits for it.
  for (auto& f : fs) {
    auto pending = f.pending;
    ++pending->count;
    // Each pass wraps the previous handler: with two open frames, a stop runs the original
    // handler, then lowers the outer count, then the inner.
    auto inner = std::move(animation->stopHandler);
    animation->stopHandler = [pending, inner](bool finished) {
      if (inner) inner(finished);
      --pending->count;
      pending->check();
    };
  }
}
}  // namespace detail

}  // namespace os::ui
