/*
 * Repeats a payment question on a main-queue timer until one answer is yes, or until the questions
 * have run out and all their answers are in. tick() counts questions out and answered() counts
 * replies back in; whichever sees the last condition met calls finish(). A null timer_ means that
 * no more questions follow, and finished_ makes late replies harmless.
 */
#include "platform/pay/MVPayResultPoll.h"

#include <set>

#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/SequenceChecker.h"
#include "platform/pay/NSObject+MVPayAPI.h"

namespace {

// Polls kept after their owner let go, until they are paid or ended.
std::set<std::shared_ptr<MVPayResultPoll>>& detachedPolls() {
  static os::NoDestructor<std::set<std::shared_ptr<MVPayResultPoll>>> polls;
  return *polls;
}

}  // namespace

MVPayResultPoll::MVPayResultPoll(Question question, std::function<void()> paid,
                                 std::function<void()> ended)
    : question_(std::move(question)), paid_(std::move(paid)), ended_(std::move(ended)) {}

MVPayResultPoll::~MVPayResultPoll() {
  if (timer_) timer_->cancel();
}

MVPayResultPoll::Question MVPayResultPoll::playerPaid() {
  return [](Answer answer) {
    NSObject_MVPayAPI::getUserSuccessWithAnswer(
        os::Object(), [answer](bool paid) { answer(paid); },
        [answer](const os::ErrorPtr& error) {
          os::log("error = %@", error ? os::Value(error->description()) : os::Value());
          answer(false);
        });
  };
}

std::shared_ptr<MVPayResultPoll> MVPayResultPoll::start(Question question,
                                                        std::function<void()> paid,
                                                        std::function<void()> ended) {
  OS_DCHECK_ON_MAIN();
  auto poll =
      std::make_shared<MVPayResultPoll>(std::move(question), std::move(paid), std::move(ended));
  poll->timer_ = os::dispatch::TimerSource::make(os::dispatch::mainQueue());
  poll->timer_->setTimer(0, kInterval, 0);
  std::weak_ptr<MVPayResultPoll> weak = poll;
  // The poll owns the timer and the timer owns this handler; a strong capture would be a cycle
  // that keeps both alive.
  poll->timer_->setEventHandler([weak] {
    if (auto self = weak.lock()) self->tick();
  });
  poll->timer_->resume();
  return poll;
}

void MVPayResultPoll::detach() {
  OS_DCHECK_ON_MAIN();
  // finish() and cancel() are what take a poll out of the registry, so one added after them would
  // stay there for good.
  if (finished_) return;
  detachedPolls().insert(std::static_pointer_cast<MVPayResultPoll>(shared_from_this()));
}

void MVPayResultPoll::cancel() {
  OS_DCHECK_ON_MAIN();
  stopTimer();
  finished_ = true;
  paid_ = nullptr;
  ended_ = nullptr;
  // Comes last: the registry may hold the only other reference, and the poll may be destroyed when
  // this statement ends.
  detachedPolls().erase(std::static_pointer_cast<MVPayResultPoll>(shared_from_this()));
}

void MVPayResultPoll::tick() {
  if (finished_ || !timer_) return;
  // The counter runs from 30 down to 0, which makes 31 questions, the last at about 60 s. The tick
  // at about 62 s finds -1 and sends nothing.
  if (counter_ < 0) {
    stopTimer();
    // With replies still out, the last of them ends the poll in answered().
    if (outstanding_ == 0) finish(false);
    return;
  }
  ++outstanding_;
  std::weak_ptr<MVPayResultPoll> weak =
      std::static_pointer_cast<MVPayResultPoll>(shared_from_this());
  --counter_;
  // The answer may come at once; the counter is already down.
  question_([weak](bool paid) {
    if (auto self = weak.lock()) self->answered(paid);
  });
}

void MVPayResultPoll::answered(bool paid) {
  --outstanding_;
  if (finished_) return;
  if (paid) {
    stopTimer();
    // A "no" while the timer runs decides nothing, since another tick is due.
    finish(true);
  } else if (!timer_ && outstanding_ == 0) {
    finish(false);
  }
}

void MVPayResultPoll::stopTimer() {
  if (!timer_) return;
  timer_->cancel();
  timer_ = nullptr;
}

void MVPayResultPoll::finish(bool paid) {
  finished_ = true;
  auto block = std::move(paid ? paid_ : ended_);
  paid_ = nullptr;
  ended_ = nullptr;
  // The block may drop the owner's reference; the registry's goes last.
  auto keep = std::static_pointer_cast<MVPayResultPoll>(shared_from_this());
  detachedPolls().erase(keep);
  if (block) block();
}
