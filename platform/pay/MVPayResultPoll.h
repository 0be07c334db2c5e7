// MVPayResultPoll: asks whether a payment has arrived, at once and then
// every kInterval seconds on a main-queue timer, at most kCount + 1 times.
// The question is the poll's: after a pay page, the platform's per-player
// one (playerPaid: "Pay/getUserSuccess" for the user name, which cannot
// tell one order from another); for an order whose pay ended without an
// answer, one about that order alone (MVOrderCheck).
//
// PHASES
//   asking   a tick asks the question once while questions are left; the
//            tick after the last one stops the timer
//   paid     the first answer "paid": the timer stops and paid runs
//   ended    the timer stopped and every question asked has its answer, none
//            "paid": ended runs
//   cancelled  cancel(), or the poll released: neither block runs any more
// At most one of paid and ended runs, once.
//
// The owner keeps the poll; the timer holds it weakly, so a poll let go
// stops. A poll whose owner is gone (an order whose cashier closed) is
// kept by detach() until it is paid or ended.
//
// Main queue only; the blocks run there.
#pragma once

#include <functional>
#include <memory>

#include "os/base/Value.h"
#include "os/dispatch/TimerSource.h"

class MVPayResultPoll : public os::Object {
 public:
  static constexpr double kInterval = 2;
  static constexpr int kCount = 30;  // the counter: kCount + 1 questions

  // A question calls its answer once, on the main queue (at once or later):
  // true when the payment is known to have arrived; false when it is not
  // known (yet), a failed request included.
  using Answer = std::function<void(bool paid)>;
  using Question = std::function<void(Answer answer)>;

  // The question after a pay page: "Pay/getUserSuccess" for the user name
  // says "1" (any payment of the player's); a failed request is logged
  // ("error = %@") and answers false.
  static Question playerPaid();

  // Starts a poll: the first question goes out at once (on the next main
  // queue turn). Either block may be empty.
  static std::shared_ptr<MVPayResultPoll> start(Question question, std::function<void()> paid,
                                                std::function<void()> ended);
  ~MVPayResultPoll() override;

  // Keeps the poll alive until it is paid or ended (then it lets go).
  void detach();
  void cancel();

  // The timer while questions are still to be sent (nullptr after).
  const os::dispatch::TimerSourcePtr& timer() const { return timer_; }
  // Questions still to be sent (0 once the timer stopped).
  int requestsLeft() const { return timer_ ? counter_ + 1 : 0; }

  std::string className() const override { return "MVPayResultPoll"; }

  MVPayResultPoll(Question question, std::function<void()> paid, std::function<void()> ended);

 private:
  void tick();
  void answered(bool paid);
  void stopTimer();
  // Runs one of the blocks (at most once in the poll's life).
  void finish(bool paid);

  Question question_;
  std::function<void()> paid_;
  std::function<void()> ended_;
  os::dispatch::TimerSourcePtr timer_;
  int counter_ = kCount;
  int outstanding_ = 0;  // questions sent whose answer has not come
  bool finished_ = false;
};
