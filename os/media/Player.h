// Player (AVPlayer): plays one item on the os/dispatch clock. Nothing is
// decoded or heard: the player keeps the playback time, which moves with
// the clock at the rate while the player plays a ready item, up to the
// item's duration.
//
// Playback phases:
//   waiting  - rate 0, or the item's status still Unknown: time stands;
//   playing  - rate > 0 and the item ReadyToPlay, time below the duration:
//              time = anchorTime + (clock - anchorClock) * rate;
//   ended    - the time reached the duration: time stays there, the rate
//              falls to 0 and kPlayerItemDidPlayToEndTimeNotification is
//              posted (object the item); play() after the end plays
//              nothing further;
//   failed   - the item Failed: time stands at 0 for good.
// play() before the item is ready waits for it and starts when it is.
//
// Periodic time observers (addPeriodicTimeObserverForInterval) are called
// on their queue with the playback time: each time it crosses a multiple of
// the interval while playing, and once whenever playing starts or stops
// (play, pause, the end). removeTimeObserver stops every later call. The
// player holds the blocks until they are removed or it goes; a scheduled
// call does not keep the player alive.
//
// Main queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "os/base/URL.h"
#include "os/dispatch/Queue.h"
#include "os/media/PlayerItem.h"

namespace os::media {

enum class PlayerStatus { Unknown, ReadyToPlay, Failed };

class Player : public os::Object {
 public:
  struct TimeObserver;
  using TimeObserverToken = std::shared_ptr<TimeObserver>;
  using TimeBlock = std::function<void(double time)>;

  // A player of a new item of the URL (playerWithURL:).
  static std::shared_ptr<Player> playerWithURL(os::URLPtr url);
  static std::shared_ptr<Player> playerWithPlayerItem(PlayerItemPtr item);

  const PlayerItemPtr& currentItem() const { return item_; }
  // The item's status (Unknown without an item).
  PlayerStatus status() const;

  void play() { setRate(1); }
  void pause() { setRate(0); }
  double rate() const { return rate_; }
  // Negative rates are taken as 0 (no reverse play).
  void setRate(double rate);

  // Seconds of playback.
  double currentTime() const;
  bool isPlaying() const { return playing_; }

  // interval in seconds (> 0; anything else gives nullptr); queue nullptr
  // means the main queue.
  TimeObserverToken addPeriodicTimeObserverForInterval(double interval,
                                                       os::dispatch::QueuePtr queue,
                                                       TimeBlock block);
  void removeTimeObserver(const TimeObserverToken& observer);

  std::string className() const override { return "AVPlayer"; }

  explicit Player(PlayerItemPtr item);
  ~Player() override;

 private:
  void itemStatusKnown();
  // Starts or stops the clock-driven playback to match rate and item.
  void update();
  void schedule();
  void scheduleTick(const TimeObserverToken& observer);
  void reachEnd(std::uint64_t generation);
  void notifyAll(double time);

  PlayerItemPtr item_;
  double rate_ = 0;
  bool playing_ = false;
  bool ended_ = false;
  double anchorTime_ = 0;         // playback seconds at anchorClock_
  double anchorClock_ = 0;        // os::dispatch::mediaTime() when playing started
  std::uint64_t generation_ = 0;  // bumped at every start and stop
  std::vector<TimeObserverToken> observers_;
};

using PlayerPtr = std::shared_ptr<Player>;

}  // namespace os::media
