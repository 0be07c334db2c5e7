/*
 * Plays an item without sound by computing its time from the media clock: position is anchorTime_
 * plus the clock time since anchorClock_, multiplied by the rate. Rate changes and the item's
 * status both lead to update, which starts or stops the clock; schedule then queues the end and
 * the observers' ticks on the main queue. Queued work carries the generation_ it was made for, and
 * raising that number makes older work do nothing.
 */
#include "os/media/Player.h"

#include <algorithm>
#include <cmath>

#include "os/dispatch/Clock.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/foundation/NotificationCenter.h"

namespace os::media {

struct Player::TimeObserver {
  double interval = 1;
  os::dispatch::QueuePtr queue;
  TimeBlock block;
  bool removed = false;
};

namespace {
// Clock steps of the manual clock add up with rounding errors; a time this
// close below a multiple of the interval counts as on it.
constexpr double kTimeSlack = 1e-9;
}  // namespace

Player::Player(PlayerItemPtr item) : item_(std::move(item)) {}

Player::~Player() {
  // Blocks already queued hold the observer by shared pointer and can outlive the player; the flag
  // makes them skip the callback.
  for (auto& observer : observers_) observer->removed = true;
}

std::shared_ptr<Player> Player::playerWithURL(os::URLPtr url) {
  return playerWithPlayerItem(PlayerItem::playerItemWithURL(std::move(url)));
}

std::shared_ptr<Player> Player::playerWithPlayerItem(PlayerItemPtr item) {
  auto player = std::make_shared<Player>(std::move(item));
  if (player->item_) {
    std::weak_ptr<Player> weak = player;
    // The weak pointer keeps the item's callback from holding the player alive.
    player->item_->whenStatusKnown([weak] {
      if (auto self = weak.lock()) self->itemStatusKnown();
    });
  }
  return player;
}

PlayerStatus Player::status() const {
  if (!item_) return PlayerStatus::Unknown;
  switch (item_->status()) {
    case PlayerItemStatus::ReadyToPlay:
      return PlayerStatus::ReadyToPlay;
    case PlayerItemStatus::Failed:
      return PlayerStatus::Failed;
    case PlayerItemStatus::Unknown:
      break;
  }
  return PlayerStatus::Unknown;
}

double Player::currentTime() const {
  if (!playing_) return anchorTime_;
  const double elapsed = (os::dispatch::mediaTime() - anchorClock_) * rate_;
  // From anchor 10 at rate 2, three clock seconds give 10 + 6 = 16, capped at the item's length.
  return std::min(anchorTime_ + std::max(0.0, elapsed), item_->duration());
}

void Player::setRate(double rate) {
  OS_DCHECK_ON_MAIN();
  // Written as a negation so that NaN, which fails every comparison, also becomes 0.
  if (!(rate > 0) || !std::isfinite(rate)) rate = 0;
  const bool wasPlaying = playing_;
  if (playing_) {
    // Fold the time played so far into the anchor before the rate changes.
    anchorTime_ = currentTime();
    anchorClock_ = os::dispatch::mediaTime();
  }
  rate_ = rate;
  update();
  // When update starts playback it schedules by itself; this covers a player that was running and
  // still is.
  if (wasPlaying && playing_) schedule();  // a new rate moves the ticks
}

void Player::itemStatusKnown() { update(); }

void Player::update() {
  const bool shouldPlay = rate_ > 0 && !ended_ && status() == PlayerStatus::ReadyToPlay &&
                          anchorTime_ < item_->duration();
  if (shouldPlay == playing_) return;
  if (shouldPlay) {
    anchorClock_ = os::dispatch::mediaTime();
    playing_ = true;
  } else {
    // The time must be taken while playing_ is still true, as currentTime otherwise returns the
    // old anchor.
    anchorTime_ = currentTime();
    playing_ = false;
  }
  ++generation_;
  notifyAll(anchorTime_);
  if (playing_) schedule();
}

void Player::schedule() {
  ++generation_;
  const std::uint64_t generation = generation_;
  const double t = currentTime();
  std::weak_ptr<Player> weak = std::static_pointer_cast<Player>(shared_from_this());
  // The remaining media time is divided by the rate: 40 seconds left at rate 2 end after 20 clock
  // seconds.
  os::dispatch::mainQueue()->after((item_->duration() - t) / rate_, [weak, generation] {
    if (auto self = weak.lock()) self->reachEnd(generation);
  });
  for (auto& observer : observers_) scheduleTick(observer);
}

void Player::scheduleTick(const TimeObserverToken& observer) {
  if (!playing_ || observer->removed) return;
  const double t = currentTime();
  // The next multiple strictly after t: at t = 1.2 with interval 0.5, floor(2.4) + 1 = 3 gives
  // 1.5. The slack makes a tick that lands a hair before 1.0 count as 1.0, so 1.0 is not delivered
  // twice.
  const double next = (std::floor(t / observer->interval + kTimeSlack) + 1) * observer->interval;
  if (next >= item_->duration()) return;  // the end calls the observer
  const std::uint64_t generation = generation_;
  std::weak_ptr<Player> weak = std::static_pointer_cast<Player>(shared_from_this());
  os::dispatch::mainQueue()->after((next - t) / rate_, [weak, observer, generation, next] {
    auto self = weak.lock();
    if (!self || observer->removed || self->generation_ != generation) return;
    auto queue = observer->queue;
    queue->async([observer, next] {
      // Checked again here because the observer can be removed between queueing and running.
      if (!observer->removed) observer->block(next);
    });
    self->scheduleTick(observer);
  });
}

void Player::reachEnd(std::uint64_t generation) {
  if (generation != generation_ || !playing_) return;
  auto keep = shared_from_this();
  anchorTime_ = item_->duration();
  playing_ = false;
  // With ended_ set, update refuses to play, so a later setRate leaves the player stopped.
  ended_ = true;
  rate_ = 0;
  ++generation_;
  notifyAll(anchorTime_);
  os::foundation::NotificationCenter::defaultCenter().post(kPlayerItemDidPlayToEndTimeNotification,
                                                           os::Value(item_));
}

void Player::notifyAll(double time) {
  for (auto& observer : observers_) {
    observer->queue->async([observer, time] {
      if (!observer->removed) observer->block(time);
    });
  }
}

Player::TimeObserverToken Player::addPeriodicTimeObserverForInterval(double interval,
                                                                     os::dispatch::QueuePtr queue,
                                                                     TimeBlock block) {
  OS_DCHECK_ON_MAIN();
  if (!(interval > 0) || !std::isfinite(interval) || !block) return nullptr;
  auto observer = std::make_shared<TimeObserver>();
  observer->interval = interval;
  observer->queue = queue ? std::move(queue) : os::dispatch::mainQueue();
  observer->block = std::move(block);
  observers_.push_back(observer);
  // A new observer joins the current run without raising generation_, so the other ticks and the
  // end stay valid.
  scheduleTick(observer);
  return observer;
}

void Player::removeTimeObserver(const TimeObserverToken& observer) {
  OS_DCHECK_ON_MAIN();
  if (!observer) return;
  observer->removed = true;
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

}  // namespace os::media
